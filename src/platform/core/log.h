#pragma once
// The game's log: three levels (info, warning, error) on spdlog, one log path for the whole app.
// Quoted state lines of the game pass through unchanged: the message is exactly what the caller
// formatted. The free functions write under the game's own logger name; a subsystem that writes
// many diagnostic lines of its own (the ad system's dashed lines, several at error level) writes
// them through a named Logger, so that the console marks them with that name ("[ads] [error] ...")
// and a real error of the game, printed without a name, stands out. Tests attach a LogCapture to
// read what was written (every logger), and a LogMute to keep deliberate errors off the console.

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

enum class LogLevel { info, warning, error };

namespace log {

// The name of the game's own logger, which the free functions below write under.
inline constexpr std::string_view kGameLogger = "ringroad";

void write(LogLevel level, std::string_view message);
void write(std::string_view logger, LogLevel level, std::string_view message);

template <class... Args>
void info(fmt::format_string<Args...> format, Args&&... args) {
  write(LogLevel::info, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void warning(fmt::format_string<Args...> format, Args&&... args) {
  write(LogLevel::warning, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void error(fmt::format_string<Args...> format, Args&&... args) {
  write(LogLevel::error, fmt::format(format, std::forward<Args>(args)...));
}

// Console output on or off (headless benchmarks turn it off; captures still see everything).
void set_console_enabled(bool enabled);

// A named logger on the same log path: same console, same captures, same mute.
class Logger {
 public:
  explicit constexpr Logger(std::string_view name) : name_(name) {}
  std::string_view name() const { return name_; }

  void write(LogLevel level, std::string_view message) const { log::write(name_, level, message); }
  template <class... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) const {
    write(LogLevel::info, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void warning(fmt::format_string<Args...> format, Args&&... args) const {
    write(LogLevel::warning, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) const {
    write(LogLevel::error, fmt::format(format, std::forward<Args>(args)...));
  }

 private:
  std::string_view name_;
};

}  // namespace log

struct LogLine {
  LogLevel level;
  std::string text;
  std::string logger = std::string(log::kGameLogger);
};

// Collects every line written while it lives. Thread-safe: ad SDK threads may log.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  bool contains(std::string_view text) const;                    // any line containing text
  bool contains(LogLevel level, std::string_view text) const;    // at exactly this level
  bool has_line(std::string_view exact_text) const;              // a line equal to the text
  int count(std::string_view text) const;                        // lines containing text
  int count(LogLevel level) const;
  int count(std::string_view logger, LogLevel level) const;     // lines of one logger at this level
  void clear();

  void add(std::string_view logger, LogLevel level, std::string_view text);  // used by the log itself

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

// Keeps the console quiet while it lives (for tests that trigger errors on purpose).
class LogMute {
 public:
  LogMute();
  ~LogMute();
  LogMute(const LogMute&) = delete;
  LogMute& operator=(const LogMute&) = delete;
};

}  // namespace rr
