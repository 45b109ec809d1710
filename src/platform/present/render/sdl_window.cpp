// The SDL2 window and the null window. See window.h for the loop they serve.
#include <algorithm>
#include <chrono>
#include <thread>

#include <SDL.h>

#include "platform/present/render/window.h"

namespace rr::render {

// Both listener lists draw ids from one counter, so an id names a single listener across the two,
// and passing it to the other list's remove method removes nothing.
int Window::add_event_listener(EventListener listener) {
  event_listeners_.emplace_back(next_id_, std::move(listener));
  return next_id_++;
}

void Window::remove_event_listener(int id) {
  std::erase_if(event_listeners_, [id](const auto& entry) { return entry.first == id; });
}

int Window::add_pause_listener(PauseListener listener) {
  pause_listeners_.emplace_back(next_id_, std::move(listener));
  return next_id_++;
}

void Window::remove_pause_listener(int id) {
  std::erase_if(pause_listeners_, [id](const auto& entry) { return entry.first == id; });
}

// Listeners may add or remove listeners while they run, so each call works on a copy.
void Window::dispatch(const SDL_Event& event) {
  // Indexing with the size read afresh on each pass survives a listener that grows the vector and
  // moves its storage. A listener added during the loop also receives this event.
  for (std::size_t i = 0; i < event_listeners_.size(); ++i) {
    const EventListener listener = event_listeners_[i].second;
    listener(event);
  }
}

void Window::notify_paused(bool paused) {
  // The mute hook runs ahead of the listeners, on pausing and on resuming alike.
  if (mute_hook_) mute_hook_(paused);
  for (std::size_t i = 0; i < pause_listeners_.size(); ++i) {
    const PauseListener listener = pause_listeners_[i].second;
    listener(paused);
  }
}

namespace {

using Clock = std::chrono::steady_clock;

// A hidden one-pixel window of the same GL kind with a context of its own (nothing shared: the
// helper's work reaches the renderer through the driver's shader cache only).
class SdlHelperContext final : public HelperContext {
 public:
  // Takes ownership of both handles; the destructor deletes the context before the window it was
  // made for.
  SdlHelperContext(SDL_Window* surface, SDL_GLContext context) : surface_(surface), context_(context) {}
  ~SdlHelperContext() override {
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(surface_);
  }
  bool make_current() override { return SDL_GL_MakeCurrent(surface_, context_) == 0; }
  // Binding a null context detaches it from the calling thread, which has to happen before another
  // thread can make it current.
  void release() override { SDL_GL_MakeCurrent(surface_, nullptr); }

 private:
  SDL_Window* surface_;
  SDL_GLContext context_;
};

// Owns the SDL video subsystem, the window and its GL context, and paces the loop. The other
// methods expect open() to have succeeded first. Events reach it through poll_events() or, during
// a pause, wait_while_paused(); both pass them to handle(), which updates the window's state
// before the listeners hear of them.
class SdlWindow final : public Window {
 public:
  // Also cleans up after an open() that stopped halfway: each guard covers one step that may not
  // have been reached, which is why open() can simply return false on failure.
  ~SdlWindow() override {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open(const WindowOptions& options, std::string& error) {
    options_ = options;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("window: no video display (") + SDL_GetError() + ")";
      return false;
    }
    video_ = true;
    // SDL reads these attributes when it creates a window and a context, so they must be set
    // before both. They stay in force afterwards, which gives create_helper_context() the same
    // kind of context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!window_) {
      error = std::string("window: cannot open a ") + std::to_string(options.width) + "x" +
              std::to_string(options.height) + " OpenGL window (" + SDL_GetError() + ")";
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      error = std::string("window: no OpenGL 3.3 core context (") + SDL_GetError() + ")";
      return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // Vsync where the display has it; the frame cap below holds the rate either way.
    if (SDL_GL_SetSwapInterval(options.vsync ? 1 : 0) != 0 && options.vsync)
      SDL_GL_SetSwapInterval(0);
    fullscreen_ = options.fullscreen;
    // Starts the frame cap's schedule at the present moment; a default time point would make the
    // first frame look far behind.
    next_frame_ = Clock::now();
    return true;
  }

  bool is_null() const override { return false; }

  // Creating a context makes it current on this thread, so the window's own context is bound again
  // before any return that follows, failure included. Call it on the thread that draws to the
  // window.
  std::unique_ptr<HelperContext> create_helper_context() override {
    SDL_Window* surface = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!surface) return nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(surface);  // current here until the line below
    SDL_GL_MakeCurrent(window_, context_);
    if (!context) {
      SDL_DestroyWindow(surface);
      return nullptr;
    }
    return std::make_unique<SdlHelperContext>(surface, context);
  }

  bool poll_events() override {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    return !quit_;
  }

  void present() override {
    SDL_GL_SwapWindow(window_);
    // Zero or a negative rate means no cap. The deadline then stands still, and if a cap is set
    // much later, the reset below brings it up to date.
    if (options_.target_frame_rate <= 0) return;
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / options_.target_frame_rate));
    // The deadline moves on from the previous deadline, not from now, so small delays do not add
    // up. At 60 frames a second a frame is about 16.7 ms; one that ends 5 ms late leaves about
    // 11.7 ms until the next deadline.
    next_frame_ += frame;
    const auto now = Clock::now();
    if (next_frame_ > now) {
      std::this_thread::sleep_until(next_frame_);
    } else if (now - next_frame_ > frame) {
      next_frame_ = now;  // far behind (a stall, a slow machine): start over, do not rush
    }
  }

  bool paused() const override { return paused_; }

  bool wait_while_paused() override {
    while (paused_ && !quit_) {
      SDL_Event event;
      // Sleeps until an event arrives or 100 ms pass, so a paused program uses little processor
      // time. The event that ends the pause or asks to quit comes through handle() here.
      if (SDL_WaitEventTimeout(&event, 100)) handle(event);
    }
    // Keeps the time spent paused from counting as lag. It runs even when there was no pause, so
    // the next deadline is counted from this call.
    next_frame_ = Clock::now();
    return !quit_;
  }

  // Size in pixels, for rendering. With high-DPI allowed it can exceed window_size(): a 1280x720
  // window may have a 2560x1440 drawable on a display scaled by two.
  glm::ivec2 drawable_size() const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
  }
  glm::ivec2 window_size() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
  }

  void set_fullscreen(bool fullscreen) override {
    // The flag changes only if SDL made the switch, so the F11 toggle works from the mode the
    // window is really in.
    if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
      fullscreen_ = fullscreen;
  }
  bool fullscreen() const override { return fullscreen_; }
  void set_target_frame_rate(int fps) override { options_.target_frame_rate = fps; }
  int target_frame_rate() const override { return options_.target_frame_rate; }
  void set_pause_when_minimised(bool pause) override {
    options_.pause_when_minimised = pause;
    // Without this, a window already paused would stay so until it was restored, although
    // minimising no longer pauses.
    if (!pause && paused_) set_paused(false);
  }
  void minimise() override { SDL_MinimizeWindow(window_); }

 private:
  void set_paused(bool paused) {
    // Several window events can report the same return to view; listeners hear only real changes.
    // The flag is set before they run, so paused() already gives them the new state.
    if (paused == paused_) return;
    paused_ = paused;
    notify_paused(paused);
  }

  void handle(const SDL_Event& event) {
    if (event.type == SDL_QUIT) quit_ = true;
    // Helper contexts have windows of their own; the id check keeps their events from closing or
    // pausing this one.
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(window_)) {
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
        case SDL_WINDOWEVENT_MINIMIZED:
          if (options_.pause_when_minimised) set_paused(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          set_paused(false);
          break;
        default: break;
      }
    }
    // Holding the key sends repeats, which would otherwise flip the mode over and over.
    if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_F11 &&
        !event.key.repeat)
      set_fullscreen(!fullscreen_);
    // Listeners get every event, including those acted on above.
    dispatch(event);
  }

  // A working copy: the frame rate and the pause choice can change after opening.
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool video_ = false;
  bool fullscreen_ = false;
  bool paused_ = false;
  bool quit_ = false;
  Clock::time_point next_frame_;
};

// Headless: a fixed size, never paused, no events; the caller's loop runs as fast as it likes.
class NullWindow final : public Window {
 public:
  explicit NullWindow(const WindowOptions& options) : options_(options) {}
  bool is_null() const override { return true; }
  bool poll_events() override { return true; }
  void present() override {}
  bool paused() const override { return false; }
  bool wait_while_paused() override { return true; }
  glm::ivec2 drawable_size() const override { return {options_.width, options_.height}; }
  glm::ivec2 window_size() const override { return {options_.width, options_.height}; }
  // Only recorded, so that fullscreen() reports what was last asked for.
  void set_fullscreen(bool fullscreen) override { options_.fullscreen = fullscreen; }
  bool fullscreen() const override { return options_.fullscreen; }
  void set_target_frame_rate(int fps) override { options_.target_frame_rate = fps; }
  int target_frame_rate() const override { return options_.target_frame_rate; }
  void set_pause_when_minimised(bool pause) override { options_.pause_when_minimised = pause; }
  void minimise() override {}

 private:
  WindowOptions options_;
};

}  // namespace

std::unique_ptr<Window> open_sdl_window(const WindowOptions& options, std::string* error) {
  auto window = std::make_unique<SdlWindow>();
  std::string why;
  // On failure the partly opened window is destroyed on return; the reason was copied into a
  // string beforehand, and a null error pointer just drops it.
  if (!window->open(options, why)) {
    if (error) *error = why;
    return nullptr;
  }
  return window;
}

std::unique_ptr<Window> make_null_window(const WindowOptions& options) {
  return std::make_unique<NullWindow>(options);
}

}  // namespace rr::render
