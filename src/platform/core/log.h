#pragma once
// The game's log: three levels (info, warning, error) on spdlog, one logger for the whole app.
// Quoted state lines of the game pass through unchanged: the message is exactly what the caller
// formatted. Tests attach a LogCapture to read what was written, and a LogMute to keep deliberate
// errors off the console so that real ones stand out.

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

enum class LogLevel { info, warning, error };

namespace log {

void write(LogLevel level, std::string_view message);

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

}  // namespace log

struct LogLine {
  LogLevel level;
  std::string text;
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
  void clear();

  void add(LogLevel level, std::string_view text);  // used by the log itself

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
