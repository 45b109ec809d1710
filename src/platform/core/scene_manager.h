#pragma once
// Scenes by build index (0 start, 1 menu, 2 level) and by name. A load replaces the current scene
// at the end of the frame: the new scene is built first, staged (no hooks run), and only when it
// built cleanly are the old scene's objects (all but the kept ones) destroyed and the new ones
// activated. A scene that fails to build leaves the current one in place and logs why; so does an
// index or name that is not in the build list. An asynchronous load completes on a later frame.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

class Engine;
class SceneObject;

// Builds a scene's objects. Objects created through the engine while a source builds are staged;
// on failure the source returns false with a message and the engine discards what it staged.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual bool build(Engine& engine, std::string& error) = 0;
  // Runs after the old scene is gone and before the new objects activate (scene settings).
  virtual void apply_settings(Engine&) {}
};

// A scene built by code (tests, demo scenes).
class FunctionSceneSource final : public SceneSource {
 public:
  explicit FunctionSceneSource(std::function<void(Engine&)> build) : build_(std::move(build)) {}
  bool build(Engine& engine, std::string&) override {
    build_(engine);
    return true;
  }

 private:
  std::function<void(Engine&)> build_;
};

struct SceneInfo {
  std::string name;
  int build_index = -1;  // -1 for a named scene outside the build list
};

class AsyncSceneLoad {
 public:
  bool is_done() const { return done_; }
  float progress() const { return done_ ? 1.0f : 0.0f; }
  bool succeeded() const { return succeeded_; }

 private:
  friend class SceneManager;
  bool done_ = false;
  bool succeeded_ = false;
};

class SceneManager {
 public:
  explicit SceneManager(Engine& engine) : engine_(engine) {}

  // The build list: the order of calls gives the indices 0, 1, 2, ...
  int add_to_build_list(std::string name, std::shared_ptr<SceneSource> source);
  void add_named(std::string name, std::shared_ptr<SceneSource> source);
  int build_index_of(std::string_view name) const;  // -1 when not in the build list
  int build_list_size() const { return static_cast<int>(build_list_.size()); }
  bool has_scene(std::string_view name) const;

  // Deferred to the end of the frame. Unknown scenes log an error and keep the current one.
  void load(int build_index);
  void load(std::string_view name);
  std::shared_ptr<AsyncSceneLoad> load_async(int build_index);
  std::shared_ptr<AsyncSceneLoad> load_async(std::string_view name);
  // Loads at once (app start, tests); returns false when the scene is unknown or fails to build.
  bool load_now(int build_index);
  bool load_now(std::string_view name);

  const SceneInfo& active() const { return active_; }
  int active_build_index() const { return active_.build_index; }
  bool load_pending() const { return pending_ != nullptr; }

  // The scene-loaded notification; returns an id for unsubscribe.
  int on_loaded(std::function<void(const SceneInfo&)> callback);
  void unsubscribe(int id);

  // Called by the engine at the end of each frame.
  void process_pending();

 private:
  struct Entry {
    std::string name;
    int build_index;
    std::shared_ptr<SceneSource> source;
  };
  struct Pending {
    const Entry* entry;
    int frames_to_wait;
    std::shared_ptr<AsyncSceneLoad> operation;
  };
  const Entry* find(int build_index) const;
  const Entry* find(std::string_view name) const;
  void request(const Entry* entry, int frames_to_wait, std::shared_ptr<AsyncSceneLoad> operation);
  bool perform(const Entry& entry);

  Engine& engine_;
  std::vector<Entry> build_list_;
  std::vector<Entry> named_;
  std::unique_ptr<Pending> pending_;
  SceneInfo active_;
  std::vector<std::pair<int, std::function<void(const SceneInfo&)>>> listeners_;
  int next_listener_id_ = 1;
};

}  // namespace rr
