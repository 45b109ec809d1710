// The scene-file loader: a valid file, the errors that name their place, copies of models, and a
// seeded mutation run over a real scene file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "app/demo_components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/scene/field_json.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace {

// Returns the demo scene's text, or an empty string if the file cannot be opened. The tests below
// feed scenes to the loader in two ways: load_scene_text takes text and hands back its error,
// while the scene manager opens a file by build-list index and logs the error. Both must leave the
// engine as it was when a scene is refused, which is why the tests count objects or look for old
// ones afterwards.
std::string read_demo() {
  std::ifstream in(std::string(RINGROAD_SOURCE_DIR) + "/assets/scenes/demo.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SceneFileTest : public ::testing::Test {
 protected:
  // Component types and settings sections are found by name, so both must be registered before a
  // scene is parsed; otherwise a valid file would be refused for unknown names.
  void SetUp() override {
    register_demo_components();
    register_scene_settings();
  }
};

TEST_F(SceneFileTest, ValidFileLoadsWithFieldsReferencesAndModels) {
  Engine engine;
  std::string error;
  ASSERT_TRUE(load_scene_text(engine, read_demo(), "assets/scenes/demo.json", error)) << error;
  SceneObject* turntable = engine.find("Turntable");
  ASSERT_NE(turntable, nullptr);
  EXPECT_EQ(turntable->get_component<Spinner>()->degrees_per_second, 90.0f);
  SceneObject* marker = engine.find("Turntable/Marker");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->tag, "Finish");
  EXPECT_NEAR(marker->transform().local_euler_angles().y, 45.0f, 1e-3f);
  EXPECT_NEAR(marker->transform().position().z, 5.0f, 1e-5f);
  auto* counter = engine.find("Referee")->get_component<LapCounter>();
  // The references in the file are paths. They must end up at the very component and object found
  // in this engine, not at equal ones.
  EXPECT_EQ(counter->spinner.get(), turntable->get_component<Spinner>());
  EXPECT_EQ(counter->marker.get(), marker);
  EXPECT_EQ(counter->checkpoints, (std::vector<float>{0, 90, 180, 270}));
  // A plain find passes over inactive objects; the second argument includes them.
  EXPECT_EQ(engine.find("Parked"), nullptr);
  SceneObject* parked = engine.find("Parked", true);
  ASSERT_NE(parked, nullptr);
  EXPECT_FALSE(parked->get_component<Spinner>()->enabled());
  EXPECT_EQ(engine.find("Cone", true), nullptr) << "models are not scene objects";
  // The settings section acts on the engine itself and not on an object.
  EXPECT_EQ(engine.clock().target_frame_rate, 60);
}

TEST_F(SceneFileTest, CopyOfAModelReproducesItsFields) {
  Engine engine;
  std::string error;
  // Both references name the model's child by object path. For the spinner field the loader picks
  // the Spinner on that object, while marker refers to the object itself.
  const std::string text = R"({"models": [{"name": "Cone", "components": [
      {"type": "LapCounter", "spinner": "models/Cone/Top", "marker": "models/Cone/Top", "checkpoints": [1, 2]}],
      "children": [{"name": "Top", "position": [0, 1, 0], "components": [{"type": "Spinner", "degrees_per_second": 12}]}]}],
      "objects": [{"name": "Holder"}]})";
  ASSERT_TRUE(load_scene_text(engine, text, "copy.json", error)) << error;
  // Find the model through a copy made by code: copy_from_model from the model root.
  SceneObject* model = nullptr;
  // find() does not return models, but roots() lists them too, so the model is picked out by
  // is_model().
  for (SceneObject* root : engine.roots())
    if (root->is_model()) model = root;
  ASSERT_NE(model, nullptr);
  SceneObject& copy = engine.copy_from_model(*model);
  // Writes a reference back as a path, with "#" and the type for a component. That makes visible
  // whether the copy's spinner points into the copy or still into the model.
  nlohmann::json model_fields = fields_to_json(*model->get_component<LapCounter>());
  nlohmann::json copy_fields = fields_to_json(*copy.get_component<LapCounter>());
  EXPECT_EQ(model_fields["checkpoints"], copy_fields["checkpoints"]);
  EXPECT_EQ(model_fields["spinner"], "models/Cone/Top#Spinner");
  EXPECT_EQ(copy_fields["spinner"], "Cone/Top#Spinner") << "the copy points at its own part";
  EXPECT_EQ(fields_to_json(*copy.find_child("Top")->get_component<Spinner>())["degrees_per_second"], 12.0);
}

struct BadFile {
  const char* text;
  const char* expected;  // a piece of the error message
  const char* why;
};

TEST_F(SceneFileTest, BadFilesAreRefusedWithTheirPlaceAndLoadNothing) {
  const BadFile cases[] = {
      {"{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}", "bad.json:3:", "malformed JSON gives line and column"},
      {R"({"objects": [{"name": "City", "children": [{"name": "Depot", "components": [{"type": "CargoTriger"}]}]}]})",
       "bad.json (City/Depot): unknown component \"CargoTriger\"", "unknown component names the object path"},
      {R"({"objects": [{"name": "T", "components": [{"type": "Spinner", "degrees_per_second": "fast"}]}]})",
       "(T): field Spinner.degrees_per_second: expected a number", "wrong field type"},
      {R"({"objects": [{"name": "R", "components": [{"type": "LapCounter", "spinner": "Nowhere"}]}]})",
       "field LapCounter.spinner): no object at \"Nowhere\"", "dangling reference"},
      {R"({"objects": [{"name": "R", "components": [{"type": "LapCounter", "marker": "R", "spinner": "R"}]}]})",
       "no Spinner on \"R\"", "reference to an object without the component"},
      {R"({"objects": [{"name": "T", "components": [{"type": "Spinner", "sped": 3}]}]})",
       "Spinner.sped: no such field", "misspelt field"},
      {R"({"objects": [{"name": "T", "layer": 40}]})", "layer", "layer out of range"},
      {R"({"objects": [{"name": "T", "position": [1, 2]}]})", "position", "short vector"},
      {R"({"object": []})", "unknown top-level key \"object\"", "misspelt section"},
      {R"({"settings": {"app": {"target_frame_rate": 0}}})", "target_frame_rate", "bad setting"},
      {R"({"include": ["../../etc/passwd"]})", "inside the scene's folder", "include outside the folder"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.why);
    Engine engine;
    // An object from before the load. The count of 1 at the end shows both that it survived the
    // refusal and that nothing was added to it.
    engine.create_object("Existing");
    std::string error;
    EXPECT_FALSE(load_scene_text(engine, c.text, "bad.json", error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(engine.object_count(), 1u) << "nothing half-loaded is kept";
  }
}

TEST_F(SceneFileTest, SceneManagerKeepsTheCurrentSceneWhenAFileIsBad) {
  LogMute mute;
  LogCapture log;
  Engine engine;
  std::string demo = std::string(RINGROAD_SOURCE_DIR) + "/assets/scenes/demo.json";
  // The first path is the one opened; the second is the name used in messages.
  engine.scenes().add_to_build_list("demo", std::make_shared<SceneFileSource>(demo, "assets/scenes/demo.json"));
  engine.scenes().add_to_build_list("missing", std::make_shared<SceneFileSource>("/nonexistent/scene.json", "missing.json"));
  // Scenes are numbered in the order they were added, so 0 is the demo and 1 the missing file.
  ASSERT_TRUE(engine.scenes().load_now(0));
  // Only requests the change; the next frame tries the load and finds the file missing.
  engine.scenes().load(1);
  engine.run_frame(1.0f / 60);
  EXPECT_TRUE(log.contains(LogLevel::error, "missing.json: cannot open the file"));
  EXPECT_NE(engine.find("Turntable"), nullptr);
}

// A folder of scene files for one test, removed afterwards.
class SceneFolder {
 public:
  // The process id keeps test processes running at the same time apart. A folder left behind under
  // the same name is cleared first, so each test starts with an empty one.
  explicit SceneFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / ("ringroad_scene_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~SceneFolder() { std::filesystem::remove_all(path_); }
  std::string at(const std::string& name) const { return (path_ / name).string(); }
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before a
  // load reads it. An existing file is overwritten.
  void write(const std::string& name, const std::string& text) const { std::ofstream(at(name)) << text; }

 private:
  std::filesystem::path path_;
};

// Loads a scene file the way the game does, through the scene manager; the error it logged.
std::string load_error(const std::string& path) {
  LogCapture log;
  Engine engine;
  // Messages use the bare file name, so expected texts do not depend on the temporary folder.
  engine.scenes().add_to_build_list("scene", std::make_shared<SceneFileSource>(path, std::filesystem::path(path).filename().string()));
  // For scenes that must fail only: a load that succeeds fails the calling test.
  EXPECT_FALSE(engine.scenes().load_now(0));
  EXPECT_EQ(engine.object_count(), 0u) << "nothing half-loaded is kept";
  // Keeps each error line, since the text a caller looks for may not be in the first.
  std::string errors;
  for (const LogLine& line : log.lines())
    if (line.level == LogLevel::error) errors += line.text + "\n";
  return errors;
}

// An include that is not a plain file of sane size would hang the load or fill the memory: it is
// refused, naming the file, before it is read.
TEST_F(SceneFileTest, IncludesThatAreNotPlainFilesOfSaneSizeAreRefusedNamingThem) {
  LogMute mute;
  SceneFolder folder("unbounded");
  // Stays the same for all rows, and is valid apart from what part.json turns out to be.
  folder.write("scene.json", R"({"include": ["part.json"], "objects": [{"name": "Root"}]})");
  struct Case {
    std::function<void(const std::string&)> make;  // makes part.json
    std::string message;
    const char* why;
  };
  const Case cases[] = {
      {[](const std::string& part) { std::filesystem::create_symlink("/dev/zero", part); },
       "part.json: not a regular file (a character device)", "a link to an endless device"},
      {[](const std::string& part) { ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0); },
       "part.json: not a regular file (a FIFO)", "a FIFO nobody writes to"},
      {[](const std::string& part) { std::filesystem::create_directory(part); },
       "part.json: not a regular file (a folder)", "a folder"},
      {[](const std::string& part) {
         // resize_file needs an existing file, so it is created first and then extended to 64 *
         // 1048576 + 1 = 67108865 bytes.
         std::ofstream(part) << "{}";
         std::filesystem::resize_file(part, (std::uintmax_t{64} << 20) + 1);  // sparse: no disk used
       },
       "part.json: larger than 64 MB", "one byte past the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The last row may have left a link, a FIFO, a folder or a file; remove_all takes them all,
    // and removes a link without touching its target.
    std::filesystem::remove_all(folder.at("part.json"));
    c.make(folder.at("part.json"));
    const std::string error = load_error(folder.at("scene.json"));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Depth alone does not bound a load: files that each include the next several times multiply.
// The included files of one load are counted, repeats too, and the load stops past the limit.
TEST_F(SceneFileTest, IncludeFanOutIsRefusedPastTheLimitNamingTheFile) {
  LogMute mute;
  SceneFolder folder("fanout");
  // Writes f0.json to f(files - 1).json. Each has one object, Part0, Part1 and so on, and includes
  // the next file includes_each times; the last includes nothing, so there is no cycle.
  auto chain = [&](int files, int includes_each) {
    for (int i = 0; i < files; ++i) {
      std::string text = R"({"objects": [{"name": "Part)" + std::to_string(i) + R"("}])";
      if (i + 1 < files) {
        text += R"(, "include": [)";
        for (int k = 0; k < includes_each; ++k)
          text += (k ? ", \"" : "\"") + std::string("f") + std::to_string(i + 1) + ".json\"";
        text += "]";
      }
      folder.write("f" + std::to_string(i) + ".json", text + "}");
    }
  };
  chain(4, 8);  // 8 + 64 + 512 included files
  const std::string error = load_error(folder.at("f0.json"));
  EXPECT_NE(error.find("included files in one scene"), std::string::npos) << error;
  EXPECT_NE(error.find(".json: include \"f"), std::string::npos) << "names the including file: " << error;

  // At the limit a load still goes through: 64 included files, all of one file.
  chain(2, 64);
  Engine engine;
  engine.scenes().add_to_build_list("f0", std::make_shared<SceneFileSource>(folder.at("f0.json"), "f0.json"));
  ASSERT_TRUE(engine.scenes().load_now(0));
  int parts = 0;
  // Adds 1 for each matching root. Every repeat of the include creates its own object, so 64
  // includes give 64 roots named Part1.
  for (SceneObject* root : engine.roots()) parts += root->name == "Part1";
  EXPECT_EQ(parts, 64);
}

// Mutations of the demo scene: flipped bytes, cut and doubled spans, swapped value kinds. Every
// copy loads or is refused with a message; none may crash (the sanitizer builds run this too).
TEST_F(SceneFileTest, MutatedCopiesOfARealSceneLoadOrAreRefused) {
  const std::string original = read_demo();
  // A fixed seed makes each run produce the same edits, so a failure can be repeated.
  std::mt19937 random(20261222);
  // Values to paste over a span: other JSON kinds, a number too large for a double, and strings
  // shaped like a colour or a reference, which get past the parser to the field checks.
  const char* replacements[] = {"null", "\"x\"", "-1", "1e400", "[]", "{}", "true", "\"#zz\"", "\"models/\"", "\"A#B\""};
  int loaded = 0, refused = 0;
  LogMute mute;
  for (int i = 0; i < 3000; ++i) {
    std::string text = original;
    int edits = 1 + static_cast<int>(random() % 3);
    // One to three edits are stacked. The loop stops at empty text, since the position is taken
    // modulo its size.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = random() % text.size();
      size_t span = 1 + random() % 12;
      switch (random() % 5) {
        case 0: text[at] = static_cast<char>(random() % 256); break;
        case 1: text.erase(at, span); break;
        case 2: text.insert(at, text.substr(at, span)); break;
        // The span is limited to what is left after the position, so an edit near the end replaces
        // the tail.
        case 3: text.replace(at, std::min(span, text.size() - at), replacements[random() % std::size(replacements)]); break;
        // Cuts the text off at the position. Position 0 leaves it empty, and the loader must
        // refuse that too.
        case 4: text.resize(at); break;
      }
    }
    Engine engine;
    std::string error;
    if (load_scene_text(engine, text, "mutated.json", error)) {
      ++loaded;
      // Values that pass the loader may still upset a component, so an accepted scene also runs
      // for 1.5 s of game time.
      for (int f = 0; f < 3; ++f) engine.run_frame(0.5f);
    } else {
      ++refused;
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(engine.object_count(), 0u);
    }
  }
  // Both outcomes must occur; otherwise the edits would be too harsh or too mild to test one of
  // the two paths.
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace rr
