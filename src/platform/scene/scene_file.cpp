/*
 * Builds scene objects from JSON in three stages that share one BuildState. Reading goes depth
 * first through the included files, creating objects and components in the engine while it gathers
 * assets, settings and unresolved references. Resolving then connects the references, which can
 * only happen once every object exists. Publishing last hands the gathered assets and settings to
 * the engine. SceneFileSource splits this over two calls, build and then apply_settings, while
 * load_scene_text does it all in one; errors travel as exceptions and leave as false plus a
 * message.
 */
#include "platform/scene/scene_file.h"

#include <fmt/format.h>

#include <filesystem>
#include <unordered_map>

#include "platform/core/bounded_read.h"
#include "platform/core/engine.h"
#include "platform/scene/json_field_reader.h"
#include "platform/scene/scene_extensions.h"

namespace rr {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The top file has depth 0, so a chain of eight includes below it loads and a ninth fails.
constexpr int kMaxIncludeDepth = 8;
// Included files in one load, counting repeats: depth alone does not bound the work (a few files
// each including the next many times make an endless load).
constexpr int kMaxIncludedFiles = 64;
// Bounds the recursion of build_object. Top-level entries have depth 0, and an entry at depth 64
// is still accepted.
constexpr int kMaxObjectDepth = 64;

struct LineColumn {
  size_t line = 1, column = 1;
};

LineColumn position_of(const std::string& text, size_t byte) {
  LineColumn at;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return at;
}

// Everything a build reads, kept until the scene is committed.
struct BuildState {
  Engine& engine;
  AssetRegistry assets;  // this file's assets, published at commit
  // Kept in reading order, which is also the order they are applied in; a section may occur more
  // than once when several files set it.
  std::vector<std::pair<std::string, json>> settings;
  // These hold raw pointers to fields inside the created components, so the components must stay
  // in place until the references are resolved.
  std::vector<PendingReference> references;
  // Full path to object, with "models/" in front for models; used to look up reference targets.
  std::unordered_map<std::string, SceneObject*> by_path;
  std::string file;  // for messages: the file being read now
  int included_files = 0;
};

[[noreturn]] void fail(const BuildState& state, const std::string& where, const std::string& problem) {
  if (where.empty()) throw SceneError(fmt::format("{}: {}", state.file, problem));
  throw SceneError(fmt::format("{} ({}): {}", state.file, where, problem));
}

Vec3 read_vec3(const BuildState& state, const json& value, const std::string& where, const char* key) {
  if (!value.is_array() || value.size() != 3) fail(state, where, fmt::format("\"{}\" must be an array of 3 numbers", key));
  Vec3 v;
  for (int i = 0; i < 3; ++i) {
    const json& part = value[static_cast<size_t>(i)];
    if (!part.is_number()) fail(state, where, fmt::format("\"{}\" must be an array of 3 numbers", key));
    double d = part.get<double>();
    // Checked as a double, before narrowing to float; exactly 1e9 either way still passes.
    if (!std::isfinite(d) || std::fabs(d) > 1.0e9) fail(state, where, fmt::format("\"{}\" is out of range", key));
    v[i] = static_cast<float>(d);
  }
  return v;
}

json parse_text(const std::string& text, const std::string& shown) {
  try {
    return json::parse(text, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error& error) {
    LineColumn at = position_of(text, error.byte > 0 ? error.byte - 1 : 0);
    std::string what = error.what();
    if (auto colon = what.find("]: "); colon != std::string::npos) what = what.substr(colon + 3);
    throw SceneError(fmt::format("{}:{}:{}: {}", shown, at.line, at.column, what));
  }
}

json parse_file(const std::string& path, const std::string& shown) {
  std::string text, problem;
  if (!read_bounded_file(path, text, problem)) throw SceneError(fmt::format("{}: {}", shown, problem));
  return parse_text(text, shown);
}

void build_object(BuildState& state, const json& node, SceneObject* parent, const std::string& parent_path,
                  int depth, bool is_model);

// The prefix starts every path in the list: a model "Bike" is indexed as "models/Bike", while
// entries under "objects" get no prefix. The two lists therefore cannot clash over a plain name.
void build_objects(BuildState& state, const json& list, const char* key, const std::string& prefix, bool models) {
  if (!list.is_array()) fail(state, "", fmt::format("\"{}\" must be an array of objects", key));
  for (const json& node : list) build_object(state, node, nullptr, prefix, 0, models);
}

// Creates one object, then sets its own keys, its components and finally its children, recursing
// with the path extended by each name. On an error it just throws, leaving the objects made so far
// to whoever drives the load.
void build_object(BuildState& state, const json& node, SceneObject* parent, const std::string& parent_path,
                  int depth, bool is_model) {
  if (depth > kMaxObjectDepth) fail(state, parent_path, "objects are nested too deeply");
  if (!node.is_object()) fail(state, parent_path, "an object entry must be a JSON object");
  std::string name = "Object";
  if (auto it = node.find("name"); it != node.end()) {
    if (!it->is_string()) fail(state, parent_path, "\"name\" must be a text");
    name = it->get<std::string>();
  }
  // Both characters are separators in references: "Bike/Wheel#Collider" means the component
  // Collider on Wheel under Bike. A name containing one would make such a path ambiguous.
  if (name.find('/') != std::string::npos || name.find('#') != std::string::npos)
    fail(state, parent_path, fmt::format("object name \"{}\" may not contain '/' or '#'", name));
  std::string path = parent_path.empty() ? name : parent_path + "/" + name;

  SceneObject& object = state.engine.create_object(name, parent);
  // The first object read keeps a path. A later duplicate is still created, but references by path
  // lead to the first, and since includes are read first, that may be one from an included file.
  state.by_path.try_emplace(path, &object);
  for (auto it = node.begin(); it != node.end(); ++it) {
    const std::string& key = it.key();
    const json& value = it.value();
    // These three are handled outside the loop; any other key not listed below is an error, so a
    // misspelt key is reported rather than ignored.
    if (key == "name" || key == "components" || key == "children") continue;
    if (key == "tag") {
      if (!value.is_string()) fail(state, path, "\"tag\" must be a text");
      object.tag = value.get<std::string>();
    } else if (key == "layer") {
      // Compared as long long, so that a number too large for int is refused here and not cut down
      // to one that seems valid.
      if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 31)
        fail(state, path, "\"layer\" must be a whole number from 0 to 31");
      object.layer = value.get<int>();
    } else if (key == "active") {
      if (!value.is_boolean()) fail(state, path, "\"active\" must be true or false");
      object.set_active(value.get<bool>());
    } else if (key == "position") {
      object.transform().set_local_position(read_vec3(state, value, path, "position"));
    } else if (key == "rotation") {
      object.transform().set_local_rotation(math::euler(read_vec3(state, value, path, "rotation")));
    } else if (key == "scale") {
      object.transform().set_local_scale(read_vec3(state, value, path, "scale"));
    } else {
      fail(state, path, fmt::format("unknown object key \"{}\"", key));
    }
  }

  if (auto it = node.find("components"); it != node.end()) {
    if (!it->is_array()) fail(state, path, "\"components\" must be an array");
    for (const json& entry : *it) {
      if (!entry.is_object()) fail(state, path, "a component entry must be a JSON object");
      auto type_it = entry.find("type");
      if (type_it == entry.end() || !type_it->is_string()) fail(state, path, "a component needs a \"type\" text");
      std::string type_name = type_it->get<std::string>();
      const ComponentType* type = registry().find(type_name);
      if (!type) fail(state, path, fmt::format("unknown component \"{}\"", type_name));
      Component& component = object.add_component(*type);
      if (auto enabled = entry.find("enabled"); enabled != entry.end()) {
        if (!enabled->is_boolean()) fail(state, path, fmt::format("{}: \"enabled\" must be true or false", type_name));
        component.set_enabled(enabled->get<bool>());
      }
      try {
        // Asset names are looked up among this load's assets before the engine's, so a scene can
        // use an asset it has only just described. Object and component references are merely
        // added to state.references.
        JsonFieldReader reader(entry, type_name, state.assets, state.engine.assets(), state.references);
        component.fields(reader);
        // "type" and "enabled" were read above and not by a field, so they must be excused from
        // the check for unused keys.
        reader.finish({"type", "enabled"});
      } catch (const SceneError& error) {
        // Thrown again to add the file and object path, which the reader does not know.
        fail(state, path, error.what());
      }
    }
  }

  if (auto it = node.find("children"); it != node.end()) {
    if (!it->is_array()) fail(state, path, "\"children\" must be an array");
    for (const json& child : *it) build_object(state, child, &object, path, depth + 1, is_model);
  }
  // Only the root of a model tree is marked, and only after its components and children are in
  // place.
  if (is_model && !parent) state.engine.set_model(object);
}

// Reads one file and, through recursion, its includes. `text` replaces the file's content for the
// top document only; includes are always read from disk.
void read_file(BuildState& state, const std::string& path, const std::string& shown, int depth,
               const std::string* text = nullptr) {
  if (depth > kMaxIncludeDepth) throw SceneError(fmt::format("{}: includes are nested too deeply", shown));
  json document = text ? parse_text(*text, shown) : parse_file(path, shown);
  // Messages name state.file, so it is switched to this file and put back at the end for the
  // including one.
  std::string saved_file = state.file;
  state.file = shown;
  if (!document.is_object()) fail(state, "", "a scene file must hold a JSON object");
  for (auto it = document.begin(); it != document.end(); ++it) {
    const std::string& key = it.key();
    if (key != "include" && key != "settings" && key != "assets" && key != "objects" && key != "models" &&
        key != "name" && key != "comment")
      fail(state, "", fmt::format("unknown top-level key \"{}\"", key));
  }

  // Includes go first, so their assets are available to this file's objects and their settings
  // come earlier in the list than this file's own.
  if (auto it = document.find("include"); it != document.end()) {
    if (!it->is_array()) fail(state, "", "\"include\" must be an array of file names");
    for (const json& entry : *it) {
      if (!entry.is_string()) fail(state, "", "\"include\" must be an array of file names");
      std::string name = entry.get<std::string>();
      fs::path relative(name);
      // Any ".." in the name is refused, even within a file name such as "a..b.json".
      if (relative.is_absolute() || name.find("..") != std::string::npos)
        fail(state, "", fmt::format("include \"{}\" must be a path inside the scene's folder", name));
      // Counted before the file is read: the 64th include passes and the 65th fails. The top file
      // is not counted.
      if (++state.included_files > kMaxIncludedFiles)
        fail(state, "", fmt::format("include \"{}\" goes past {} included files in one scene (repeats count)", name,
                                    kMaxIncludedFiles));
      // Taken relative to the including file, not the top one: "parts/hud.json" in
      // "scenes/race.json" gives "scenes/parts/hud.json". One path opens the file, the other
      // appears in messages.
      fs::path full = fs::path(path).parent_path() / relative;
      fs::path shown_full = fs::path(shown).parent_path() / relative;
      read_file(state, full.string(), shown_full.string(), depth + 1);
      state.file = shown;
    }
  }

  if (auto it = document.find("settings"); it != document.end()) {
    if (!it->is_object()) fail(state, "", "\"settings\" must be an object of sections");
    for (auto section = it->begin(); section != it->end(); ++section) {
      const SettingsSection* handler = find_settings_section(section.key());
      if (!handler) fail(state, "", fmt::format("unknown settings section \"{}\"", section.key()));
      try {
        // Bad settings must fail the load here, while it can still be refused; applying waits for
        // publish. A section without a validate function is accepted unchecked.
        if (handler->validate) handler->validate(section.value(), state.engine);
      } catch (const std::exception& error) {
        fail(state, "settings." + section.key(), error.what());
      }
      // Copied, because the document is destroyed when this call returns.
      state.settings.emplace_back(section.key(), section.value());
    }
  }

  if (auto it = document.find("assets"); it != document.end()) {
    if (!it->is_object()) fail(state, "", "\"assets\" must be an object of asset kinds");
    for (auto kind = it->begin(); kind != it->end(); ++kind) {
      const AssetLoader* loader = find_asset_kind(kind.key());
      if (!loader) fail(state, "", fmt::format("unknown asset kind \"{}\"", kind.key()));
      if (!kind->is_object()) fail(state, "assets." + kind.key(), "must be an object of named assets");
      for (auto entry = kind->begin(); entry != kind->end(); ++entry) {
        std::shared_ptr<Asset> asset;
        try {
          asset = (*loader)(entry.key(), entry.value(), state.engine);
        } catch (const std::exception& error) {
          fail(state, fmt::format("assets.{}.{}", kind.key(), entry.key()), error.what());
        }
        if (!asset) fail(state, fmt::format("assets.{}.{}", kind.key(), entry.key()), "could not be made");
        // The key in the file decides the name, whatever the loader may have set.
        asset->name = entry.key();
        state.assets.add(std::move(asset));
      }
    }
  }

  // Must follow the assets, which component fields look up as objects are built. The order of
  // models and objects does not matter to references, since those are resolved after all reading.
  if (auto it = document.find("models"); it != document.end()) build_objects(state, *it, "models", "models", true);
  if (auto it = document.find("objects"); it != document.end()) build_objects(state, *it, "objects", "", false);
  state.file = saved_file;
}

// Points each collected reference at its object or component; the first that cannot be resolved
// ends the load. state.file is the top file again by now, so messages name that one together with
// the field.
void resolve_references(BuildState& state) {
  for (const PendingReference& reference : state.references) {
    std::string path = reference.path;
    std::string component_name;
    if (auto hash = path.find('#'); hash != std::string::npos) {
      // Object names cannot contain '#', so the first one is the separator: "Bike#Engine" splits
      // into path "Bike" and component "Engine".
      component_name = path.substr(hash + 1);
      path = path.substr(0, hash);
    }
    auto it = state.by_path.find(path);
    if (it == state.by_path.end()) {
      throw SceneError(fmt::format("{} (field {}): no object at \"{}\"", state.file, reference.field, path));
    }
    SceneObject* target = it->second;
    if (reference.object) {
      if (!component_name.empty())
        throw SceneError(fmt::format("{} (field {}): an object reference cannot name a component (\"{}\")",
                                     state.file, reference.field, reference.path));
      reference.object->set_id(target->ref().id());
      continue;
    }
    Component* found = nullptr;
    // Takes the first component the reference's type accepts. A name after '#' narrows the choice
    // but does not replace the type check, so a component of the right name and wrong type is not
    // found.
    for (const auto& component : target->components()) {
      if (!component_name.empty() && component->type_name() != component_name) continue;
      if (reference.component->accepts(component.get())) {
        found = component.get();
        break;
      }
    }
    if (!found) {
      throw SceneError(fmt::format("{} (field {}): no {} on \"{}\"", state.file, reference.field,
                                   component_name.empty() ? reference.component->target_name() : component_name, path));
    }
    reference.component->set_id(slot_of(found));
  }
}

// Once the old scene is gone: the file's assets join the engine's, its settings sections apply.
void publish(const AssetRegistry& assets, const std::vector<std::pair<std::string, json>>& settings, Engine& engine) {
  // Assets go in before any settings are applied, so a handler can find them in the engine's
  // registry.
  for (const auto& [name, asset] : assets.entries()) engine.assets().add(asset);
  for (const auto& [name, section] : settings) {
    const SettingsSection* handler = find_settings_section(name);
    if (handler && handler->apply) handler->apply(section, engine);
  }
}

}  // namespace

// What has to outlive the BuildState between build and apply_settings.
struct SceneFileSource::Pending {
  AssetRegistry assets;
  std::vector<std::pair<std::string, json>> settings;
};

SceneFileSource::SceneFileSource(std::string path, std::string display_path)
    : path_(std::move(path)), display_path_(display_path.empty() ? path_ : std::move(display_path)) {}

bool SceneFileSource::build(Engine& engine, std::string& error) {
  BuildState state{engine, {}, {}, {}, {}, display_path_};
  try {
    read_file(state, path_, display_path_, 0);
    resolve_references(state);
  } catch (const SceneError& e) {
    error = e.what();
    return false;
  } catch (const std::exception& e) {
    // Errors raised as SceneError here already name their file; other exceptions do not, so the
    // path is added.
    error = fmt::format("{}: {}", display_path_, e.what());
    return false;
  }
  // Reached only on success, so a failed build stores nothing for apply_settings.
  pending_ = std::make_shared<Pending>();
  pending_->assets = std::move(state.assets);
  pending_->settings = std::move(state.settings);
  return true;
}

void SceneFileSource::apply_settings(Engine& engine) {
  if (!pending_) return;
  // Moved out first, which leaves pending_ null: the settings are applied once per build, and a
  // second call does nothing.
  std::shared_ptr<Pending> pending = std::move(pending_);
  publish(pending->assets, pending->settings, engine);
}

// display_path also serves as the document's location, so includes in the text are looked up in
// that path's folder.
bool load_scene_text(Engine& engine, const std::string& text, const std::string& display_path, std::string& error) {
  BuildState state{engine, {}, {}, {}, {}, display_path};
  engine.begin_staging();
  try {
    read_file(state, display_path, display_path, 0, &text);
    resolve_references(state);
  } catch (const std::exception& e) {
    error = e.what();
    engine.end_staging(false);
    return false;
  }
  publish(state.assets, state.settings, engine);
  engine.end_staging(true);
  return true;
}

// Has to run before a scene with an "app" section is loaded, because a section without a
// registered handler fails the load.
void register_scene_settings() {
  register_settings_section(
      "app", {[](const json& section, Engine&) {
                if (!section.is_object()) throw SceneError("must be an object");
                for (auto it = section.begin(); it != section.end(); ++it) {
                  if (it.key() != "target_frame_rate") throw SceneError(fmt::format("unknown setting \"{}\"", it.key()));
                  // Both ends are allowed. The check uses long long, so that the later conversion
                  // to int cannot overflow.
                  if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > 1000)
                    throw SceneError("target_frame_rate must be a whole number from 1 to 1000");
                }
              },
              [](const json& section, Engine& engine) {
                // Needs no type check, since validate has already passed this section. Without the
                // key the current frame rate stays.
                if (auto it = section.find("target_frame_rate"); it != section.end())
                  engine.clock().target_frame_rate = it->get<int>();
              }});
}

}  // namespace rr
