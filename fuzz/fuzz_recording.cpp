// libFuzzer target: arbitrary bytes as a recording (--replay FILE). It is read or refused with a
// message; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rr::Recording recording;
  std::string error;
  if (!rr::parse_recording(std::string(reinterpret_cast<const char*>(data), size), recording, error) && error.empty())
    __builtin_trap();
  return 0;
}
