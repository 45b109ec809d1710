#pragma once
// Engine systems: the backends the frame loop calls at fixed points (physics world, window and
// renderer, UI, audio). The engine owns them; components reach one through engine().system<T>().
// Every hook has an empty default.

namespace rr {

class Engine;

class EngineSystem {
 public:
  virtual ~EngineSystem() = default;

  virtual void on_frame_begin(Engine&) {}               // poll devices into the input state
  virtual void on_input(Engine&) {}                     // input edges are known (UI pointer events)
  virtual void on_physics_step(Engine&, float /*dt*/) {}  // after the components' physics hooks
  virtual void on_ui_begin(Engine&) {}                  // around the components' UI pass
  virtual void on_ui_end(Engine&) {}
  virtual void on_render(Engine&) {}                    // after the UI pass
  virtual void on_frame_end(Engine&) {}                 // after destroys and scene loads
  virtual void on_scene_unload(Engine&) {}              // the current scene is about to go
  virtual void on_scene_loaded(Engine&) {}              // a new scene is active (before its starts)
  virtual void on_app_pause(Engine&, bool /*paused*/) {}
};

}  // namespace rr
