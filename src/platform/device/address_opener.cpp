/*
 * Checks an address, starts the opener program on it as a child process and remembers the child's
 * pid until it has been waited for. Each open first collects children that have ended, without
 * blocking, so finished ones do not pile up as zombies.
 */
#include "platform/device/address_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/core/log.h"
#include "platform/device/web_address.h"

extern char** environ;

namespace rr {

AddressOpener::AddressOpener(std::string program) : program_(std::move(program)) {}

// Does not block: a child still running is left to run.
AddressOpener::~AddressOpener() { reap_finished(); }

bool AddressOpener::open(std::string_view address) {
  reap_finished();
  if (const std::string refusal = web_address_refusal(address); !refusal.empty()) {
    log::warning("address opener: refused \"{}\": {}; nothing opened", printable_address(address), refusal);
    return false;
  }
  // The view may lack a terminator and argv needs writable, null-terminated strings, hence the
  // copy.
  std::string argument(address);
  char* argv[] = {program_.data(), argument.data(), nullptr};

  // The opener gets no stdin of ours (a browser must not read the game's terminal).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t child = 0;
  const int result = posix_spawnp(&child, program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (result != 0) {
    log::error("address opener: cannot start \"{}\" for \"{}\": {}; nothing opened", program_,
               printable_address(address), std::strerror(result));
    return false;
  }
  running_.push_back(child);
  log::info("address opener: opening \"{}\" with {}", address, program_);
  return true;
}

int AddressOpener::wait_for_openers() {
  int ended = 0;
  for (pid_t child : running_) {
    int status = 0;
    // A signal can interrupt the wait, so only EINTR tries again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ++ended;
  }
  running_.clear();
  return ended;
}

void AddressOpener::reap_finished() {
  std::erase_if(running_, [](pid_t child) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    // A result of 0 means still running, so the pid stays; ECHILD means there is nothing left to
    // wait for.
    return done == child || (done < 0 && errno == ECHILD);
  });
}

}  // namespace rr
