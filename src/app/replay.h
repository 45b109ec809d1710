#pragma once
// Recorded runs. A recording holds what shaped a run besides the code: the build it ran on, the
// seed, the flags that chose the scene, mode, bus, controls and autopilot, the desktop settings,
// the save it started from, and for every frame the delta time and the input that reached the
// core (what the devices had written when the frame began). Played back on the same build, the
// run repeats bit for bit; the recording's last lines hold the bus's final transform and the save
// as the run left them, so a replay can tell whether it came out the same.
//
// The file is text, one line per record, floats as the hex of their bits:
//   ringroad-recording 1
//   build <id>            assets <hash>         seed <n>              scene <name or ->      level <n>
//   ring <n>              island <0|1>          bus <n>                controls <name or ->
//   autopilot <0|1>       window <0|1>          settings <controls> <scale> <shadows> <hud>
//   store <key> <value>   (the save at the start, one line per key)
//   frames
//   f dt=<bits> [pause=1,0..] [held=k,..] [down=..] [up=..] [mouse=x,y,ox,oy] [buttons=h,d,u]
//     [scroll=<bits>] [touch=<event>,<finger>,x,y].. [axis=<name>,<bits>].. screen=w,h [pad=<6 axes>,<buttons>] [at=x,y,z]
//   end <frames>
//   final-bus <px> <py> <pz> <qx> <qy> <qz> <qw>   (or "final-bus none")
//   final-store <key> <value>
//   eof

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/input.h"
#include "platform/core/math.h"
#include "progress/desktop_settings.h"

namespace rr {

class Engine;

using StoreEntries = std::vector<std::pair<std::string, std::int64_t>>;

// The flags of a run that a replay repeats.
struct RunFlags {
  uint64_t seed = 1;
  std::string scene;  // as given to --scene, or the level scene chosen by a mode flag
  int level = 0, ring = 0;
  bool island = false;
  int bus = -1;
  std::string controls;  // --controls, empty when not given
  bool autopilot = false;
  bool window = false;  // recorded in the window (the mouse stood in for a finger)

  bool operator==(const RunFlags&) const = default;
};

// The pad as the UI reads it (its cursor), when any stick, trigger or button was off rest.
struct RecordedPad {
  std::array<float, 6> axes{};  // in PadAxis order
  uint32_t buttons = 0;         // bit n: PadButton n held

  bool operator==(const RecordedPad&) const = default;
};

struct RecordedFrame {
  float delta = 0.0f;
  // The app's pauses and resumes since the last frame, in order (a window minimised and restored
  // between two frames gives both).
  std::vector<bool> pause_changes;
  PendingInput input;
  std::optional<RecordedPad> pad;
  // Every second (kCheckFrames), where the bus stood when the frame began: a replay that comes out
  // differently can tell from which second on.
  std::optional<Vec3> bus;

  bool operator==(const RecordedFrame&) const = default;
};

// How a run ended: the active bus's transform (when there was one) and the save.
struct RunOutcome {
  bool has_bus = false;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  StoreEntries store;

  bool operator==(const RunOutcome&) const = default;
};

struct Recording {
  std::string build;
  std::string assets;  // fingerprint of the asset files the run read
  RunFlags flags;
  DesktopSettings settings;
  StoreEntries store;
  std::vector<RecordedFrame> frames;
  RunOutcome outcome;
};

// An id of the running executable: its GNU build id, or a hash of its file where it has none.
std::string current_build_id();

// A fingerprint of every file under the assets folder (names and contents), so that a replay on
// other scene data is caught before it runs.
std::string assets_fingerprint(const std::string& assets_dir);

// The outcome of the run in `engine` as it stands.
RunOutcome run_outcome(Engine& engine);
// One line for the log: "bus at (x, y, z) turned (w, x, y, z), N keys saved" with exact floats.
std::string describe_outcome(const RunOutcome& outcome);

// Reads a whole recording. False with "line N: what" when the file is broken or cut short.
bool read_recording(const std::string& path, Recording& recording, std::string& error);
// Parses text as read_recording does (tests).
bool parse_recording(const std::string& text, Recording& recording, std::string& error);

// Writes the recording of a run as it happens: the header at once, a line per frame from `feed`
// (it runs as the engine's last input source, after the devices), the ending from `finish`.
inline constexpr uint64_t kCheckFrames = 60;

class RunRecorder final : public InputSource {
 public:
  // False with the reason when the file cannot be opened.
  bool open(const std::string& path, const Recording& header, std::string& error);
  void feed(InputState& input, uint64_t frame, double unscaled_time) override;
  // Also adds the system that tells the recorder of the app's pauses.
  void set_engine(Engine* engine);
  // Writes the ending; false with the reason when anything could not be written.
  bool finish(const RunOutcome& outcome, std::string& error);

 private:
  std::ofstream out_;
  std::string path_;
  Engine* engine_ = nullptr;
  uint64_t frames_ = 0;
  std::shared_ptr<std::vector<bool>> pause_changes_ = std::make_shared<std::vector<bool>>();
};

// Plays a recording's input back in place of the devices'. The app's loop passes `next_delta()`
// to the engine's frame; Escape pressed on the real keyboard ends the playback.
class RunPlayer final : public InputSource {
 public:
  RunPlayer(const Recording& recording, Engine& engine) : recording_(recording), engine_(engine) {}
  bool done() const { return next_ >= recording_.frames.size(); }
  float next_delta() const { return recording_.frames[next_].delta; }
  uint64_t frames_played() const { return next_; }
  bool stopped_by_escape() const { return stopped_by_escape_; }
  // The first frame (counted from 0) whose bus position differed from the recorded one.
  std::optional<uint64_t> first_difference() const { return first_difference_; }
  void feed(InputState& input, uint64_t frame, double unscaled_time) override;

 private:
  const Recording& recording_;
  Engine& engine_;
  size_t next_ = 0;
  bool stopped_by_escape_ = false;
  std::optional<uint64_t> first_difference_;
};

// True when any frame has the pad off rest (a headless playback then needs the pad system).
bool uses_pad(const Recording& recording);

// Where the active bus stands, if there is one.
std::optional<Vec3> bus_position(const Engine& engine);

// Text forms used in the file (tests).
std::string format_frame(const RecordedFrame& frame);
std::optional<RecordedFrame> parse_frame(const std::string& line, std::string& error);

}  // namespace rr
