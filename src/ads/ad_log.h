#pragma once
// The ad system's own logger. Its diagnostic lines (the runs of dashes, several at error level,
// the adapters' event lines, the caught failures with their fixed prefixes) are written word for
// word under the name "ads", so that the console marks them and a real error of the game stands
// out. A broken ad settings file and the sandbox networks' own reports stay on the game's logger.
#include "platform/core/log.h"

namespace rr {

inline constexpr log::Logger ad_log{"ads"};

}  // namespace rr
