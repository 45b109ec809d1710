#pragma once
// Which web addresses the game may hand to the desktop's opener. Only plain http and https
// addresses pass: the scheme in any letter case, then "//", a host (letters, digits, dots and
// hyphens, or a bracketed IPv6 address), an optional port, and then any path, query or fragment.
// Refused: every other scheme, an empty host, user names before the host ("user@host" can make an
// address look like another site's), white space, control characters and non-ASCII bytes anywhere
// (addresses are expected percent-encoded). An address that passes can never begin with "-", so the
// opener cannot mistake it for an option.

#include <string>
#include <string_view>

namespace rr {

// Empty when the address may be opened, otherwise why not (for the log).
std::string web_address_refusal(std::string_view address);

// The address with control characters and non-ASCII bytes written as \xNN, so that a refused
// address cannot break or forge log lines.
std::string printable_address(std::string_view address);

}  // namespace rr
