#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, its event loop and frame
// pacing, or the null window of headless runs (no SDL video, no GL, never any events).
//
// Each frame the app calls poll_events() (SDL events go to the listeners, in the order they were
// added: the input feeder, game pads, the UI), renders, then present() (swap plus the frame cap).
// F11 toggles fullscreen. While minimised and `pause_when_minimised` is set, paused() is true:
// the loop should call wait_while_paused(), which blocks on events until the window is restored;
// entering and leaving that state calls the pause listeners (the app-pause hook) and the audio
// mute hook. Neither the time scale nor the master volume is touched here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/present/render/window_options.h"

union SDL_Event;

namespace rr::render {

// A second GL context like the window's, for a helper thread: made current there (on a hidden
// surface of its own), released before that thread ends, deleted on the thread that made it.
class HelperContext {
 public:
  virtual ~HelperContext() = default;
  virtual bool make_current() = 0;
  virtual void release() = 0;
};

class Window {
 public:
  using EventListener = std::function<void(const SDL_Event&)>;
  using PauseListener = std::function<void(bool paused)>;

  virtual ~Window() = default;
  virtual bool is_null() const = 0;

  // Pumps pending events to the listeners. False once the player asked to close the window.
  virtual bool poll_events() = 0;
  // Shows the frame and waits as long as the frame cap asks (vsync may wait already).
  virtual void present() = 0;
  virtual bool paused() const = 0;
  // Blocks until the window is usable again (or closed: then false).
  virtual bool wait_while_paused() = 0;

  virtual glm::ivec2 drawable_size() const = 0;  // pixels of the GL surface
  virtual glm::ivec2 window_size() const = 0;    // the window's own units (pointer coordinates)
  virtual void set_fullscreen(bool fullscreen) = 0;
  virtual bool fullscreen() const = 0;
  virtual void set_target_frame_rate(int frames_per_second) = 0;
  virtual int target_frame_rate() const = 0;
  virtual void set_pause_when_minimised(bool pause) = 0;
  // "Send to background": minimises the window (and so pauses, when that is on).
  virtual void minimise() = 0;
  // Null where there is no GL (headless) or it cannot have a second context.
  virtual std::unique_ptr<HelperContext> create_helper_context() { return nullptr; }

  // Listener ids start at 1; removing an unknown id does nothing.
  int add_event_listener(EventListener listener);
  void remove_event_listener(int id);
  int add_pause_listener(PauseListener listener);
  void remove_pause_listener(int id);
  // The audio system's mute switch: true while minimised, false when back.
  void set_audio_mute_hook(std::function<void(bool muted)> hook) { mute_hook_ = std::move(hook); }

 protected:
  void dispatch(const SDL_Event& event);
  void notify_paused(bool paused);

 private:
  std::vector<std::pair<int, EventListener>> event_listeners_;
  std::vector<std::pair<int, PauseListener>> pause_listeners_;
  std::function<void(bool)> mute_hook_;
  int next_id_ = 1;
};

// Opens the SDL window with its GL context current on this thread. Null, with `error` saying
// why (no display, no GL 3.3), when it cannot.
std::unique_ptr<Window> open_sdl_window(const WindowOptions& options, std::string* error = nullptr);
// The headless window: initialises nothing of SDL's video and never has events.
std::unique_ptr<Window> make_null_window(const WindowOptions& options = {});

}  // namespace rr::render
