#pragma once
// Opens web addresses with the desktop's opener program ("xdg-open" unless set otherwise). The
// program is started directly (posix_spawn), never through a shell, with the address as its one
// argument, so no character of an address can run a command. Refused addresses are logged at
// warning level and nothing starts. Children are reaped as later calls come in and when the
// opener goes; the game never waits for a browser.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace rr {

class AddressOpener {
 public:
  // `program` is a name looked up on PATH or a path to a program.
  explicit AddressOpener(std::string program = "xdg-open");
  ~AddressOpener();
  AddressOpener(const AddressOpener&) = delete;
  AddressOpener& operator=(const AddressOpener&) = delete;

  // True when the address passed the check and the opener program started.
  bool open(std::string_view address);

  // Waits for every started opener to end (tests; a quitting app). Returns how many ended.
  int wait_for_openers();

  const std::string& program() const { return program_; }

 private:
  void reap_finished();

  std::string program_;
  std::vector<pid_t> running_;
};

}  // namespace rr
