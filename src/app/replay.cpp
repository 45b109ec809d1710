/*
 * Writes a run of the game to a text file, line by line, and plays it back. RunRecorder::open()
 * writes the header, feed() adds a line per frame from the pending input, and finish() adds the
 * frame count, the final state and an eof line. read_recording() takes the file back through
 * parse_recording() and parse_frame(), and RunPlayer::feed() puts each stored frame in place of
 * the live input. Floats travel as their bits, since a playback is compared with its recording
 * exactly. The formatting and parsing functions form pairs: a change to one needs the matching
 * change in the other.
 */
#include "app/replay.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/core/bounded_read.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/input/gamepad_input.h"

namespace rr {

namespace {

constexpr const char* kMagic = "ringroad-recording 1";
// Axes are copied by index, and parse_frame() expects seven values in a pad= item, the axes and
// the button mask, so a new axis has to be added there too.
static_assert(std::tuple_size_v<decltype(RecordedPad::axes)> == static_cast<size_t>(PadAxis::count));
static_assert(static_cast<size_t>(PadButton::count) <= 32);

// Writes the bit pattern, because rounded decimal text would let a playback drift from the run.
// 1.0f becomes 3f800000.
std::string hex_bits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, bits);
  return text;
}

// Takes only the form hex_bits() writes, eight lower-case digits. These tests also leave
// std::stoul nothing to throw on, and no sign or 0x prefix to accept.
bool parse_bits(const std::string& text, float& value) {
  if (text.size() != 8 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  const uint32_t bits = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

// The character test keeps out the spaces and plus sign that std::stoll would take. In "1-2"
// reading stops after one character, so `used` differs from the size and the text is refused.
// Overflow throws and counts as bad. `value` may have changed even when the result is false.
bool parse_int(const std::string& text, long long lo, long long hi, long long& value) {
  if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
  try {
    size_t used = 0;
    value = std::stoll(text, &used);
    return used == text.size() && value >= lo && value <= hi;
  } catch (const std::exception&) {
    return false;
  }
}

// Store keys and names go into the file percent-encoded, so no space or comma can split a line.
std::string encode(const std::string& text) {
  // A lone dash stands for empty text, so the item still counts as a word on its line. A real dash
  // is escaped to %2D and cannot be mistaken for it.
  if (text.empty()) return "-";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

bool decode(const std::string& text, std::string& out) {
  out.clear();
  if (text == "-") return true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: in "%4" the sum i + 2 equals the size, and the text is refused.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return true;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // std::getline yields nothing after a final separator, so "1,2," would pass for two parts; this
  // adds the empty third, which the callers then refuse.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

std::string join_keys(const std::vector<Key>& keys) {
  std::string out;
  for (Key key : keys) {
    if (!out.empty()) out += ',';
    out += std::to_string(static_cast<int>(key));
  }
  return out;
}

bool parse_keys(const std::string& text, std::vector<Key>& keys) {
  for (const std::string& part : split(text, ',')) {
    long long value = 0;
    if (!parse_int(part, 1, static_cast<int>(Key::Count) - 1, value)) return false;
    keys.push_back(static_cast<Key>(value));
  }
  return true;
}

// Buttons 0 and 2 give 1 + 4 = 5, and unmask(5) sets the same two flags again.
int mask(const std::array<bool, 3>& flags) { return (flags[0] ? 1 : 0) | (flags[1] ? 2 : 0) | (flags[2] ? 4 : 0); }
std::array<bool, 3> unmask(long long bits) { return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0}; }

std::string format_store(const char* tag, const StoreEntries& store) {
  std::string out;
  for (const auto& [key, value] : store) out += std::string(tag) + " " + encode(key) + " " + std::to_string(value) + "\n";
  return out;
}

bool parse_store_line(const std::vector<std::string>& w, StoreEntries& store) {
  std::string key;
  long long value = 0;
  if (w.size() != 3 || !decode(w[1], key) || key.empty() || !parse_int(w[2], INT64_MIN, INT64_MAX, value)) return false;
  store.emplace_back(key, static_cast<std::int64_t>(value));
  return true;
}

constexpr uint64_t kFnvStart = 1469598103934665603ull;  // FNV-1a, 64 bits

// Goes on from the hash it is given, so names and file contents can be fed in turn into one
// result. The order of the bytes counts.
void hash_bytes(uint64_t& hash, const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
}

bool hash_file(uint64_t& hash, const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  unsigned char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) hash_bytes(hash, buffer, got);
  std::fclose(file);
  return true;
}

std::string hex_hash(uint64_t hash) {
  char text[32];
  std::snprintf(text, sizeof text, "fnv-%016" PRIx64, hash);
  return text;
}

std::string hash_of_file(const char* path) {
  uint64_t hash = kFnvStart;
  return hash_file(hash, path) ? hex_hash(hash) : "unknown";
}

// Callback for dl_iterate_phdr(), which passes one loaded object per call and stops at a nonzero
// result. It walks the object's note segments and appends the build ID found there, as hex, to the
// string behind `data`. The string stays empty when there is no such note.
int read_build_note(dl_phdr_info* info, size_t, void* data) {
  std::string& out = *static_cast<std::string*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const char* at = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
    const char* end = at + header.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) note;
      std::memcpy(&note, at, sizeof note);
      const char* name = at + sizeof note;
      // Name and descriptor are each padded to a multiple of 4: a name of 4 bytes takes 4, one of
      // 5 takes 8.
      const char* desc = name + ((note.n_namesz + 3u) & ~3u);
      if (desc + note.n_descsz > end) break;
      // The four bytes are the letters GNU and their closing zero; another owner may use the same
      // type number for something else.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        char hex[3];
        for (size_t b = 0; b < note.n_descsz; ++b) {
          std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(desc[b]));
          out += hex;
        }
        return 1;
      }
      at = desc + ((note.n_descsz + 3u) & ~3u);
    }
  }
  return 1;  // the first entry is the executable itself: no need to look further
}

}  // namespace

// Worked out at the first call and kept for the rest of the process. Without a build note it falls
// back on a hash of the executable file, or on "unknown" when that cannot be opened.
std::string current_build_id() {
  static const std::string id = [] {
    std::string found;
    dl_iterate_phdr(&read_build_note, &found);
    return found.empty() ? hash_of_file("/proc/self/exe") : found;
  }();
  return id;
}

// The recorder stores a pad only where its state differs from the default, so one such frame is
// enough. main() decides by this whether a playback needs the gamepad system.
bool uses_pad(const Recording& recording) {
  return std::any_of(recording.frames.begin(), recording.frames.end(),
                     [](const RecordedFrame& frame) { return frame.pad.has_value(); });
}

std::optional<Vec3> bus_position(const Engine& engine) {
  if (const SceneObject* bus = engine.find_with_tag("Player")) return bus->transform().position();
  return std::nullopt;
}

// Takes in file paths relative to the folder as well as contents, so the same data in another
// place gives the same result, while a renamed file changes it.
std::string assets_fingerprint(const std::string& assets_dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(assets_dir, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) files.push_back(fs::relative(it->path(), assets_dir, error).generic_string());
  // The directory iterator promises no order, and the hash depends on it.
  std::sort(files.begin(), files.end());
  uint64_t hash = kFnvStart;
  for (const std::string& file : files) {
    // The extra byte is the string's closing zero. It parts the name from the contents, so a file
    // "ab" holding "c" is not hashed like "a" holding "bc".
    hash_bytes(hash, reinterpret_cast<const unsigned char*>(file.c_str()), file.size() + 1);
    hash_file(hash, (fs::path(assets_dir) / file).c_str());
  }
  return hex_hash(hash);
}

RunOutcome run_outcome(Engine& engine) {
  RunOutcome outcome;
  if (const SceneObject* bus = engine.find_with_tag("Player")) {
    outcome.has_bus = true;
    outcome.position = bus->transform().position();
    outcome.rotation = bus->transform().rotation();
  }
  outcome.store = engine.store().entries();
  return outcome;
}

std::string describe_outcome(const RunOutcome& outcome) {
  std::string out;
  if (outcome.has_bus) {
    const Vec3& p = outcome.position;
    const Quat& q = outcome.rotation;
    char text[256];
    std::snprintf(text, sizeof text, "bus at (%a, %a, %a) turned (%a, %a, %a, %a)", p.x, p.y, p.z, q.w, q.x, q.y, q.z);
    out = text;
  } else {
    out = "no bus";
  }
  return out + ", " + std::to_string(outcome.store.size()) + " keys saved";
}

// Leaves out what has its default value, as parse_frame() starts from an empty frame and fills in
// what it reads. Only dt= and screen= are written each time; a quiet frame of 1/60 s begins "f
// dt=3c888889".
std::string format_frame(const RecordedFrame& frame) {
  const PendingInput& in = frame.input;
  std::string line = "f dt=" + hex_bits(frame.delta);
  if (!frame.pause_changes.empty()) {
    line += " pause=";
    for (size_t i = 0; i < frame.pause_changes.size(); ++i) line += std::string(i ? "," : "") + (frame.pause_changes[i] ? "1" : "0");
  }
  if (!in.held.empty()) line += " held=" + join_keys(in.held);
  if (!in.went_down.empty()) line += " down=" + join_keys(in.went_down);
  if (!in.went_up.empty()) line += " up=" + join_keys(in.went_up);
  if (in.has_mouse_position) {
    line += " mouse=" + hex_bits(in.mouse_position.x) + "," + hex_bits(in.mouse_position.y) + "," +
            hex_bits(in.mouse_delta_origin.x) + "," + hex_bits(in.mouse_delta_origin.y);
  }
  if (mask(in.mouse_held) || mask(in.mouse_went_down) || mask(in.mouse_went_up)) {
    line += " buttons=" + std::to_string(mask(in.mouse_held)) + "," + std::to_string(mask(in.mouse_went_down)) + "," +
            std::to_string(mask(in.mouse_went_up));
  }
  if (in.scroll != 0.0f) line += " scroll=" + hex_bits(in.scroll);
  for (const PendingInput::TouchChange& touch : in.touches) {
    line += " touch=" + std::to_string(static_cast<int>(touch.event)) + "," + std::to_string(touch.finger_id) + "," +
            hex_bits(touch.position.x) + "," + hex_bits(touch.position.y);
  }
  for (const PendingInput::AnalogAxis& axis : in.analog) line += " axis=" + encode(axis.name) + "," + hex_bits(axis.value);
  line += " screen=" + hex_bits(in.screen_size.x) + "," + hex_bits(in.screen_size.y);
  if (frame.pad) {
    line += " pad=";
    for (float axis : frame.pad->axes) line += hex_bits(axis) + ",";
    line += std::to_string(frame.pad->buttons);
  }
  // A check and not an input: RunPlayer::feed() compares it with where the bus stands in the
  // playback.
  if (frame.bus) line += " at=" + hex_bits(frame.bus->x) + "," + hex_bits(frame.bus->y) + "," + hex_bits(frame.bus->z);
  return line;
}

// Items may come in any order. A repeated key, pause, touch or axis item adds to the earlier ones,
// while a repeat of the others overwrites. The first bad item ends the reading, so a frame read in
// part is not returned.
std::optional<RecordedFrame> parse_frame(const std::string& line, std::string& error) {
  const std::vector<std::string> tokens = words(line);
  if (tokens.empty() || tokens[0] != "f") {
    error = "expected a frame line";
    return std::nullopt;
  }
  RecordedFrame frame;
  bool have_delta = false, have_screen = false;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    const size_t equals = token.find('=');
    if (equals == std::string::npos) {
      error = "unknown item '" + token + "'";
      return std::nullopt;
    }
    const std::string tag = token.substr(0, equals);
    const std::vector<std::string> v = split(token.substr(equals + 1), ',');
    PendingInput& in = frame.input;
    bool ok = false;
    if (tag == "dt") {
      ok = v.size() == 1 && parse_bits(v[0], frame.delta) && frame.delta >= 0.0f && frame.delta < 3600.0f;
      have_delta = ok;
    } else if (tag == "pause") {
      ok = true;
      for (const std::string& change : v) {
        ok = ok && (change == "0" || change == "1");
        frame.pause_changes.push_back(change == "1");
      }
    } else if (tag == "held") {
      ok = parse_keys(token.substr(equals + 1), in.held);
    } else if (tag == "down") {
      ok = parse_keys(token.substr(equals + 1), in.went_down);
    } else if (tag == "up") {
      ok = parse_keys(token.substr(equals + 1), in.went_up);
    } else if (tag == "mouse") {
      ok = v.size() == 4 && parse_bits(v[0], in.mouse_position.x) && parse_bits(v[1], in.mouse_position.y) &&
           parse_bits(v[2], in.mouse_delta_origin.x) && parse_bits(v[3], in.mouse_delta_origin.y);
      in.has_mouse_position = ok;
    } else if (tag == "buttons") {
      long long held = 0, down = 0, up = 0;
      ok = v.size() == 3 && parse_int(v[0], 0, 7, held) && parse_int(v[1], 0, 7, down) && parse_int(v[2], 0, 7, up);
      in.mouse_held = unmask(held);
      in.mouse_went_down = unmask(down);
      in.mouse_went_up = unmask(up);
    } else if (tag == "scroll") {
      ok = v.size() == 1 && parse_bits(v[0], in.scroll);
    } else if (tag == "touch") {
      long long event = 0, finger = 0;
      PendingInput::TouchChange touch;
      ok = v.size() == 4 && parse_int(v[0], 0, 3, event) && parse_int(v[1], INT32_MIN, INT32_MAX, finger) &&
           parse_bits(v[2], touch.position.x) && parse_bits(v[3], touch.position.y);
      touch.event = static_cast<PendingInput::TouchEvent>(event);
      touch.finger_id = static_cast<int>(finger);
      if (ok) in.touches.push_back(touch);
    } else if (tag == "axis") {
      PendingInput::AnalogAxis axis;
      ok = v.size() == 2 && decode(v[0], axis.name) && !axis.name.empty() && parse_bits(v[1], axis.value) &&
           axis.value >= -1.0f && axis.value <= 1.0f;
      if (ok) in.analog.push_back(axis);
    } else if (tag == "pad") {
      RecordedPad pad;
      long long buttons = 0;
      ok = v.size() == 7 && parse_int(v[6], 0, (1 << static_cast<int>(PadButton::count)) - 1, buttons);
      // With a wrong count `ok` is already false and the loop does not touch `v`, which may be too
      // short. A NaN fails the comparison and is refused.
      for (size_t a = 0; ok && a < pad.axes.size(); ++a) ok = parse_bits(v[a], pad.axes[a]) && std::fabs(pad.axes[a]) <= 1.0f;
      pad.buttons = static_cast<uint32_t>(buttons);
      frame.pad = pad;
    } else if (tag == "at") {
      Vec3 at(0.0f);
      ok = v.size() == 3 && parse_bits(v[0], at.x) && parse_bits(v[1], at.y) && parse_bits(v[2], at.z);
      frame.bus = at;
    } else if (tag == "screen") {
      ok = v.size() == 2 && parse_bits(v[0], in.screen_size.x) && parse_bits(v[1], in.screen_size.y);
      have_screen = ok;
    } else {
      error = "unknown item '" + token + "'";
      return std::nullopt;
    }
    if (!ok) {
      error = "bad value in '" + token + "'";
      return std::nullopt;
    }
  }
  if (!have_delta || !have_screen) {
    error = "a frame needs dt= and screen=";
    return std::nullopt;
  }
  return frame;
}

// Reads the parts in a fixed order: magic line, header, frames, ending, and nothing after eof. The
// first fault stops the reading and, in most cases, names its line in `error`. `recording` then
// holds only what was read up to there and must not be used.
bool parse_recording(const std::string& text, Recording& recording, std::string& error) {
  recording = Recording{};
  // The recorder ends each line with a newline, so a missing one means a cut. Tested first, or the
  // cut would show up as a bad value in the last line.
  if (!text.empty() && text.back() != '\n') {
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    error = "cut short: the file ends inside line " + std::to_string(lines);
    return false;
  }
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  enum class Part { magic, header, frames, ending, done } part = Part::magic;
  bool have_build = false, have_settings = false, have_bus = false;
  uint64_t ended_with = 0;
  while (std::getline(in, line)) {
    ++number;
    if (part == Part::done) return fail("text after the end of the recording");
    if (part == Part::magic) {
      if (line != kMagic) return fail("not a ringroad recording (it starts with '" + std::string(kMagic) + "')");
      part = Part::header;
      continue;
    }
    if (part == Part::frames && line.rfind("f ", 0) == 0) {
      std::string why;
      std::optional<RecordedFrame> frame = parse_frame(line, why);
      if (!frame) return fail(why);
      recording.frames.push_back(std::move(*frame));
      continue;
    }
    const std::vector<std::string> w = words(line);
    if (w.empty()) return fail("empty line");
    const std::string& tag = w[0];
    long long value = 0;
    if (part == Part::header) {
      RunFlags& f = recording.flags;
      // Also refuses a missing or extra word. After a failure `value` may be out of range and
      // still be stored in a flag, but the test of `ok` below then refuses the whole recording.
      auto number_of = [&](long long lo, long long hi) { return w.size() == 2 && parse_int(w[1], lo, hi, value); };
      bool ok = true;
      if (tag == "build") {
        ok = w.size() == 2;
        if (ok) recording.build = w[1];
        have_build = ok;
      } else if (tag == "assets") {
        ok = w.size() == 2;
        if (ok) recording.assets = w[1];
      } else if (tag == "seed") {
        // The seed is unsigned 64-bit: read it as such.
        ok = w.size() == 2 && w[1].find_first_not_of("0123456789") == std::string::npos && w[1].size() <= 20;
        if (ok) {
          // Twenty digits are enough for the largest seed, 18446744073709551615, but also for
          // larger numbers, on which std::stoull throws.
          try {
            f.seed = std::stoull(w[1]);
          } catch (const std::exception&) {
            ok = false;
          }
        }
      } else if (tag == "scene") {
        ok = w.size() == 2 && decode(w[1], f.scene);
      } else if (tag == "level") {
        ok = number_of(0, 1000);
        f.level = static_cast<int>(value);
      } else if (tag == "ring") {
        ok = number_of(0, 1000);
        f.ring = static_cast<int>(value);
      } else if (tag == "island") {
        ok = number_of(0, 1);
        f.island = value == 1;
      } else if (tag == "bus") {
        ok = number_of(-1, 1000);
        f.bus = static_cast<int>(value);
      } else if (tag == "controls") {
        ok = w.size() == 2 && decode(w[1], f.controls) && (f.controls.empty() || parse_controls_name(f.controls));
      } else if (tag == "autopilot") {
        ok = number_of(0, 1);
        f.autopilot = value == 1;
      } else if (tag == "window") {
        ok = number_of(0, 1);
        f.window = value == 1;
      } else if (tag == "settings") {
        long long scale = 0, shadows = 0, hud = 0;
        // The count is tested before w[1] is read, and an empty `controls` stops the next line
        // before it reaches w[2] to w[4].
        std::optional<ControlsChoice> controls = w.size() == 5 ? parse_controls_name(w[1]) : std::nullopt;
        ok = controls && parse_int(w[2], 1, 1000, scale) && parse_int(w[3], 0, 1, shadows) && parse_int(w[4], 0, 1, hud);
        if (ok) recording.settings = {*controls, static_cast<int>(scale), shadows == 1, hud == 1};
        have_settings = ok;
      } else if (tag == "store") {
        ok = parse_store_line(w, recording.store);
      } else if (tag == "frames" && w.size() == 1) {
        // Other header lines may be missing and leave their defaults. Without an assets line the
        // fingerprint stays empty, and main() refuses the playback as made on other data.
        if (!have_build || !have_settings) return fail("the header lacks its build or settings line");
        part = Part::frames;
      } else {
        return fail("unknown header line '" + tag + "'");
      }
      if (!ok) return fail("bad " + tag + " line");
      continue;
    }
    if (part == Part::frames) {
      if (tag != "end") return fail("expected a frame or the end line");
      if (!(w.size() == 2 && parse_int(w[1], 0, INT64_MAX, value))) return fail("bad end line");
      ended_with = static_cast<uint64_t>(value);
      if (ended_with != recording.frames.size())
        return fail("the end line counts " + w[1] + " frames but " + std::to_string(recording.frames.size()) +
                    " were read");
      part = Part::ending;
      continue;
    }
    // The ending.
    RunOutcome& outcome = recording.outcome;
    if (tag == "final-bus") {
      // `have_bus` records that the line was seen, not that there was a bus; outcome.has_bus stays
      // false here.
      if (w.size() == 2 && w[1] == "none") {
        have_bus = true;
        continue;
      }
      float v[7];
      bool ok = w.size() == 8;
      for (size_t i = 0; ok && i < 7; ++i) ok = parse_bits(w[i + 1], v[i]);
      if (!ok) return fail("bad final-bus line");
      outcome.has_bus = true;
      outcome.position = Vec3(v[0], v[1], v[2]);
      // The file holds the rotation as x, y, z, w, but the constructor takes w first, hence v[6]
      // before v[3].
      outcome.rotation = Quat(v[6], v[3], v[4], v[5]);
      have_bus = true;
    } else if (tag == "final-store") {
      if (!parse_store_line(w, outcome.store)) return fail("bad final-store line");
    } else if (tag == "eof" && w.size() == 1) {
      if (!have_bus) return fail("the ending lacks its final-bus line");
      part = Part::done;
    } else {
      return fail("unknown line '" + tag + "' in the ending");
    }
  }
  // The lines ran out before eof. Still being among the frames means finish() did not write its
  // end line, as when the process was killed.
  if (part != Part::done) {
    error = "cut short after line " + std::to_string(number) +
            (part == Part::frames ? " (the run did not end: no end line)" : " (no eof line)");
    return false;
  }
  return true;
}

bool read_recording(const std::string& path, Recording& recording, std::string& error) {
  std::string text;
  if (!read_bounded_file(path, text, error)) return false;
  return parse_recording(text, recording, error);
}

namespace {

// Hears the app's pauses and resumes for a recorder.
class PauseLog final : public EngineSystem {
 public:
  explicit PauseLog(std::shared_ptr<std::vector<bool>> changes) : changes_(std::move(changes)) {}
  void on_app_pause(Engine&, bool paused) override { changes_->push_back(paused); }

 private:
  // Shared with the RunRecorder, because the engine owns this system: whichever of the two goes
  // first, the list stays valid for the other.
  std::shared_ptr<std::vector<bool>> changes_;
};

}  // namespace

// Call it once per engine: each call adds another PauseLog on the same list, and two of them would
// record a pause twice. Null only clears the pointer; a log already added stays in its engine.
void RunRecorder::set_engine(Engine* engine) {
  engine_ = engine;
  if (engine) engine->add_system(std::make_unique<PauseLog>(pause_changes_));
}

bool RunRecorder::open(const std::string& path, const Recording& header, std::string& error) {
  path_ = path;
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "cannot be written";
    return false;
  }
  const RunFlags& f = header.flags;
  const DesktopSettings& s = header.settings;
  out_ << kMagic << "\n"
       << "build " << header.build << "\n"
       << "assets " << (header.assets.empty() ? "-" : header.assets) << "\n"
       << "seed " << f.seed << "\n"
       << "scene " << encode(f.scene) << "\n"
       << "level " << f.level << "\n"
       << "ring " << f.ring << "\n"
       << "island " << (f.island ? 1 : 0) << "\n"
       << "bus " << f.bus << "\n"
       << "controls " << encode(f.controls) << "\n"
       << "autopilot " << (f.autopilot ? 1 : 0) << "\n"
       << "window " << (f.window ? 1 : 0) << "\n"
       << "settings " << controls_name(s.controls) << " " << s.render_scale_percent << " " << (s.shadows ? 1 : 0) << " "
       << (s.hud ? 1 : 0) << "\n"
       << format_store("store", header.store) << "frames\n";
  // The stream buffers its output, so this catches early failures only; finish() tests again after
  // closing the file.
  if (!out_) {
    error = "cannot be written";
    return false;
  }
  return true;
}

// Has to run after the other input sources, since it copies what they have left pending. It does
// nothing before open() or after finish().
void RunRecorder::feed(InputState& input, uint64_t, double) {
  if (!out_.is_open()) return;
  RecordedFrame frame;
  frame.delta = engine_ ? engine_->clock().unscaled_delta_time() : 0.0f;
  // `frame` starts with an empty list, so the swap takes the changes since the last frame and
  // clears the shared list in one step.
  frame.pause_changes.swap(*pause_changes_);
  frame.input = input.pending();
  if (const GamepadInput* pads = engine_ ? engine_->system<GamepadInput>() : nullptr) {
    const GamepadSnapshot& snapshot = pads->snapshot();
    RecordedPad pad;
    for (size_t a = 0; a < pad.axes.size(); ++a) pad.axes[a] = snapshot.axes[a];
    for (size_t b = 0; b < snapshot.buttons.size(); ++b)
      if (snapshot.buttons[b]) pad.buttons |= 1u << b;
    // A pad in its default state is left out, which RunPlayer::feed() reads back as a default
    // snapshot.
    if (pad != RecordedPad{}) frame.pad = pad;
  }
  // Frame 0 is checked too, as 0 % kCheckFrames is 0. The position is taken while input is
  // gathered, the same point at which RunPlayer::feed() compares it.
  if (engine_ && frames_ % kCheckFrames == 0) frame.bus = bus_position(*engine_);
  out_ << format_frame(frame) << "\n";
  ++frames_;
}

// No frame may follow the end line, so main() first removes the recorder from the input sources. A
// file without this ending is refused by parse_recording().
bool RunRecorder::finish(const RunOutcome& outcome, std::string& error) {
  out_ << "end " << frames_ << "\n";
  if (outcome.has_bus) {
    const Vec3& p = outcome.position;
    const Quat& q = outcome.rotation;
    out_ << "final-bus " << hex_bits(p.x) << " " << hex_bits(p.y) << " " << hex_bits(p.z) << " " << hex_bits(q.x) << " "
         << hex_bits(q.y) << " " << hex_bits(q.z) << " " << hex_bits(q.w) << "\n";
  } else {
    out_ << "final-bus none\n";
  }
  out_ << format_store("final-store", outcome.store) << "eof\n";
  out_.close();
  // Closing writes out what is still buffered, and a stream keeps its failure state, so this one
  // test covers the writes since open() as well.
  if (out_.fail()) {
    error = "could not be written in full";
    return false;
  }
  return true;
}

void RunPlayer::feed(InputState& input, uint64_t, double) {
  if (done()) return;
  // The real keyboard still ends a playback: Escape pressed since the last frame.
  if (input.key_went_down_pending(Key::Escape)) {
    // The quit is a request, so this frame is still fed. main() uses the flag to report a stopped
    // playback and not a different result.
    stopped_by_escape_ = true;
    engine_.request_quit(0);
  }
  const RecordedFrame& frame = recording_.frames[next_];
  // Compared exactly, before this frame's input goes in, so a difference comes from the frames
  // already played. A bus that is missing now counts as one too, since an empty optional does not
  // equal a filled one. Only the first is kept, as later ones may just follow from it.
  if (frame.bus && !first_difference_ && bus_position(engine_) != frame.bus) {
    first_difference_ = next_;
    log::warning("replay: frame {}: the bus is not where it was in the recording", next_);
  }
  ++next_;
  for (bool paused : frame.pause_changes) engine_.set_app_paused(paused);
  if (GamepadInput* pads = engine_.system<GamepadInput>()) {
    // A default snapshot goes in even when the frame has no pad; otherwise the buttons of an
    // earlier frame or of a real pad would stay in force.
    GamepadSnapshot snapshot;
    if (frame.pad) {
      for (size_t a = 0; a < frame.pad->axes.size(); ++a) snapshot.axes[a] = frame.pad->axes[a];
      for (size_t b = 0; b < snapshot.buttons.size(); ++b) snapshot.buttons[b] = (frame.pad->buttons >> b) & 1u;
    }
    pads->replace_snapshot(snapshot);
  }
  // Comes after the test for Escape, which needs the live input that this overwrites.
  input.replace_pending(frame.input);
}

}  // namespace rr
