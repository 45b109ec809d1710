/*
 * Hands each log line to the attached captures first, then prints it to stderr unless a mute is
 * alive or the console is off. One LogState, built on first use, holds the console logger, the
 * list of captures and the two console switches. A LogCapture adds itself to that list while it
 * lives and answers its queries from its own copies, under its own lock.
 */
#include "platform/core/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>

namespace rr {
namespace {

struct LogState {
  // One console logger and one sink for every logger name: the line is composed here, so lines
  // from any thread come out whole and in the order written.
  std::shared_ptr<spdlog::logger> console;
  std::mutex captures_mutex;
  std::vector<LogCapture*> captures;
  // A count rather than a flag, so mutes can overlap: with two LogMutes alive it is 2, and ending
  // one leaves 1, still quiet.
  std::atomic<int> mutes{0};
  std::atomic<bool> console_enabled{true};

  LogState() {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console = std::make_shared<spdlog::logger>(std::string(log::kGameLogger), sink);
    // Prints the message alone, because write() already puts the logger name and level into it.
    console->set_pattern("%v");
    console->set_level(spdlog::level::info);
  }
};

LogState& state() {
  static LogState instance;
  return instance;
}

spdlog::level::level_enum to_spdlog(LogLevel level) {
  switch (level) {
    case LogLevel::info: return spdlog::level::info;
    case LogLevel::warning: return spdlog::level::warn;
    case LogLevel::error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

namespace log {

void write(LogLevel level, std::string_view message) { write(kGameLogger, level, message); }

void write(std::string_view logger, LogLevel level, std::string_view message) {
  LogState& s = state();
  {
    // Held through the whole loop, so a capture cannot finish its destructor while a line is being
    // added to it. The order is captures_mutex first, then the capture's own mutex_.
    std::lock_guard lock(s.captures_mutex);
    for (LogCapture* capture : s.captures) capture->add(logger, level, message);
  }
  if (s.mutes.load() == 0 && s.console_enabled.load()) {
    const spdlog::level::level_enum spd = to_spdlog(level);
    const spdlog::string_view_t level_name = spdlog::level::to_string_view(spd);
    // The message goes in as an argument, so braces inside it print as they are.
    if (logger == kGameLogger) {
      s.console->log(spd, "[{}] {}", level_name, message);
    } else {
      s.console->log(spd, "[{}] [{}] {}", logger, level_name, message);  // the name first: not the game's own line
    }
  }
}

void set_console_enabled(bool enabled) { state().console_enabled = enabled; }

}  // namespace log

LogCapture::LogCapture() {
  std::lock_guard lock(state().captures_mutex);
  state().captures.push_back(this);
}

// Leaves the list before the members are destroyed, so no writer can reach a dead capture.
LogCapture::~LogCapture() {
  std::lock_guard lock(state().captures_mutex);
  auto& list = state().captures;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void LogCapture::add(std::string_view logger, LogLevel level, std::string_view text) {
  std::lock_guard lock(mutex_);
  // Copies both views, since the caller's text need not outlive the call.
  lines_.push_back({level, std::string(text), std::string(logger)});
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Takes no lock here: count() locks mutex_, which is not recursive.
bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

bool LogCapture::contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.level == level && line.text.find(text) != std::string::npos;
  });
}

bool LogCapture::has_line(std::string_view exact_text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& line) { return line.text == exact_text; });
}

// Counts lines, not occurrences: a line holding the text twice adds 1.
int LogCapture::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.text.find(text) != std::string::npos;
  }));
}

int LogCapture::count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                        [&](const LogLine& line) { return line.level == level; }));
}

int LogCapture::count(std::string_view logger, LogLevel level) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.level == level && line.logger == logger;
  }));
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

LogMute::LogMute() { ++state().mutes; }
LogMute::~LogMute() { --state().mutes; }

}  // namespace rr
