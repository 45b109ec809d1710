// The game window's events: minimising pauses the app and halts the loop, keys, the mouse, typed
// text and fingers reach the input state, F11 toggles fullscreen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <thread>

#include "render_window_fixture.h"

namespace rr::testing {
namespace {

// Records what the app-pause hook delivers.
class PauseWatcher : public Component {
 public:
  void on_app_pause(bool paused) override { calls.push_back(paused); }
  std::vector<bool> calls;
};

// Reads the window from the GL context current on the calling thread, so call it on the thread
// that owns that context; SDL keeps the current window per thread.
SDL_Event window_event(Uint8 kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = kind;
  e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  return e;
}

TEST_F(Window, MinimisingPausesTheAppAndMutesTheAudio) {
  registry().add<PauseWatcher>("PauseWatcher");
  auto& watcher = engine->create_object("Watcher").add_component<PauseWatcher>();
  std::vector<bool> mutes;
  presentation->window().set_audio_mute_hook([&](bool muted) { mutes.push_back(muted); });
  engine->run_frame(1.0f / 60);
  SDL_Event minimised = window_event(SDL_WINDOWEVENT_MINIMIZED), restored = window_event(SDL_WINDOWEVENT_RESTORED);
  SDL_PushEvent(&minimised);
  SDL_PushEvent(&restored);  // queued too, so the halted loop comes back
  // Read before the frame that handles both events, so the checks below compare against the values
  // from before the pause.
  const float scale = engine->clock().time_scale(), volume = engine->clock().master_volume;
  engine->run_frame(1.0f / 60);
  EXPECT_EQ(watcher.calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(mutes, (std::vector<bool>{true, false}));
  EXPECT_EQ(engine->clock().time_scale(), scale) << "the time scale belongs to the game's pages";
  EXPECT_EQ(engine->clock().master_volume, volume);

  // No restore is queued behind this minimise, so the next frame can return only if the loop does
  // not halt.
  presentation->window().set_pause_when_minimised(false);
  SDL_PushEvent(&minimised);
  engine->run_frame(1.0f / 60);
  // The two calls are the true and false from the first half; a third would mean the setting was
  // ignored.
  EXPECT_EQ(watcher.calls.size(), 2u) << "with the setting off, minimising pauses nothing";
}

// Counts frames and pauses, readable from another thread.
class FrameCounter : public Component {
 public:
  void on_frame() override { frames.fetch_add(1); }
  // The frame count is stored before the flag is raised. The other thread waits on the flag, so
  // once it sees true the count is already in place. The parameter hides the field of the same
  // name, hence this->.
  void on_app_pause(bool paused) override {
    if (paused) frames_at_pause = frames.load();
    this->paused = paused;
  }
  std::atomic<int> frames{0};
  // -1 means no pause has arrived; it can't equal a real frame count, so a missed pause fails the
  // comparison.
  std::atomic<int> frames_at_pause{-1};
  std::atomic<bool> paused{false};
};

TEST_F(Window, TheLoopHaltsWhileMinimised) {
  registry().add<FrameCounter>("FrameCounter");
  auto& counter = engine->create_object("Counter").add_component<FrameCounter>();
  engine->run_frame(1.0f / 60);
  SDL_Event minimised = window_event(SDL_WINDOWEVENT_MINIMIZED);
  SDL_PushEvent(&minimised);
  // Another hand restores the window once the loop has halted (as a player would).
  SDL_Event restored = window_event(SDL_WINDOWEVENT_RESTORED);  // the window is known here
  // Waiting for the flag guarantees that the restore is queued after the pause was delivered, not
  // along with the minimise. SDL_PushEvent may be called from any thread. If no pause ever came,
  // this loop would spin forever and the join would hang.
  std::thread player([&] {
    while (!counter.paused.load()) std::this_thread::yield();
    SDL_PushEvent(&restored);
  });
  // Frames advance only inside run_frame on this thread, so the count is steady here even though
  // the other thread is already running.
  const int before = counter.frames.load();
  engine->run_frame(1.0f / 60);  // returns only after the restore
  // The thread holds references to counter and restored, so it must end before they go out of
  // scope.
  player.join();
  EXPECT_EQ(counter.frames_at_pause.load(), before) << "no frame hook ran before the pause";
  EXPECT_FALSE(counter.paused.load());
  EXPECT_EQ(counter.frames.load(), before + 1) << "the frame then runs as usual";
}

// One row of the table: make fills the list of events to queue, and check looks at the input state
// after the single frame that handled them.
struct EventCase {
  const char* why;
  std::function<void(std::vector<SDL_Event>&)> make;
  std::function<bool(const InputState&, Vec2 screen)> check;
};

TEST_F(Window, EventsReachTheInputState) {
  const Uint32 id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  // Only the scancode is set, which names the key's place on the keyboard; the layout-dependent
  // keycode stays zero.
  auto key = [id](SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.keysym.scancode = code;
    return e;
  };
  auto button = [id](int x, int y, bool down, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
  };
  // SDL gives finger positions as fractions of the window, 0 to 1, with y growing downward. The
  // fixed finger id lets a later lift match its press.
  auto finger = [](Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 3;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  };
  const EventCase cases[] = {
      {"a key held", [&](auto& es) { es.push_back(key(SDL_SCANCODE_W, true)); },
       [](const InputState& in, Vec2) { return in.key_held(Key::W) && in.axis_raw("Vertical") > 0; }},
      {"arrow keys by place", [&](auto& es) { es.push_back(key(SDL_SCANCODE_LEFT, true)); },
       [](const InputState& in, Vec2) { return in.key_pressed(Key::Left); }},
      {"F11 and Escape reach the game too", [&](auto& es) { es.push_back(key(SDL_SCANCODE_ESCAPE, true)); },
       [](const InputState& in, Vec2) { return in.key_pressed(Key::Escape); }},
      {"left button at a point, y from the bottom", [&](auto& es) { es.push_back(button(100, 20, true)); },
       [](const InputState& in, Vec2 s) {
         // SDL counts y from the top, the input state from the bottom: on a screen 720 high, 20
         // becomes 700. The factor s.y / 720 scales the point for other heights.
         return in.mouse_button_pressed(0) && std::abs(in.mouse_position().y - (s.y - 20 * s.y / 720)) < 2;
       }},
      {"mouse events made from touches are not doubled",
       [&](auto& es) { es.push_back(button(100, 20, true, SDL_TOUCH_MOUSEID)); },
       [](const InputState& in, Vec2) { return !in.mouse_button_held(0); }},
      {"typed text arrives as text, as the layout made it",
       [&](auto& es) {
         SDL_Event e{};
         e.type = SDL_TEXTINPUT;
         e.text.windowID = id;
         // The two escaped bytes are one UTF-8 letter. The character after them must not be a hex
         // digit, or the compiler would read it as part of the escape.
         std::strcpy(e.text.text, "Zo\xc3\xab!");
         // Queued twice to show that text typed within one frame is joined, not overwritten.
         es.push_back(e);
         es.push_back(e);
       },
       [](const InputState& in, Vec2) { return in.text() == "Zo\xc3\xab!Zo\xc3\xab!"; }},
      {"a finger down becomes a touch", [&](auto& es) { es.push_back(finger(SDL_FINGERDOWN, 0.25f, 0.75f)); },
       [](const InputState& in, Vec2 s) {
         // y is flipped here too: 0.75 down from the top is 0.25 up from the bottom, or 180 on a
         // screen 720 high.
         return in.touch_count() == 1 && std::abs(in.touches()[0].position.x - 0.25f * s.x) < 1 &&
                std::abs(in.touches()[0].position.y - 0.25f * s.y) < 1;
       }},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Left and Escape get no key-up event at the end of the loop, so clearing them rests on this
    // call. The frame after it takes in the releases queued by the previous case, so they can't
    // mix with this case's events.
    engine->input().release_all();
    engine->run_frame(1.0f / 60);
    std::vector<SDL_Event> events;
    c.make(events);
    for (SDL_Event& e : events) SDL_PushEvent(&e);
    engine->run_frame(1.0f / 60);
    EXPECT_TRUE(c.check(engine->input(), engine->input().screen_size()));
    // The case is picked by the start of its description, so rewording that string would silently
    // skip this check.
    if (std::string_view(c.why).starts_with("typed")) {
      engine->run_frame(1.0f / 60);
      EXPECT_EQ(engine->input().text(), "") << "text belongs to the frame it was typed in";
    }
    // Queued after every case, whatever it pressed, and handled by the first frame of the next
    // one.
    SDL_Event up = key(SDL_SCANCODE_W, false);
    SDL_PushEvent(&up);
    SDL_Event lift = finger(SDL_FINGERUP, 0.25f, 0.75f);
    SDL_PushEvent(&lift);
    SDL_Event release = button(100, 20, false);
    SDL_PushEvent(&release);
  }
}

// The starting mode is read, not assumed, so the test holds from either one. The same event serves
// twice with no key-up between: its repeat field is zero, so each push counts as a fresh press.
// The second press also puts the window back as it was.
TEST_F(Window, F11TogglesFullscreen) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_F11;
  const bool before = presentation->window().fullscreen();
  SDL_PushEvent(&e);
  engine->run_frame(1.0f / 60);
  EXPECT_NE(presentation->window().fullscreen(), before);
  SDL_PushEvent(&e);
  engine->run_frame(1.0f / 60);
  EXPECT_EQ(presentation->window().fullscreen(), before);
}


}  // namespace
}  // namespace rr::testing
