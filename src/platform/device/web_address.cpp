/*
 * Decides whether an address may be opened by checking bytes, then scheme, then the part between
 * the scheme and the first slash, question mark or hash. The first rule broken gives the reason
 * returned, and an empty string means accepted. A separate function makes any address printable
 * for the log.
 */
#include "platform/device/web_address.h"

#include <cctype>
#include <cstdio>

namespace rr {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must be given in lower case. The cast matters
    // because tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string host_refusal(std::string_view authority) {
  if (authority.empty()) return "no host";
  // Must come before the split at the colon: "a:b@c" would otherwise be read as host "a" with port
  // "b@c".
  if (authority.find('@') != std::string_view::npos) return "a user name before the host";
  std::string_view host = authority;
  std::string_view port;
  if (host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return "an unclosed IPv6 host";
    // Looks only at what stands between the brackets; the colons there belong to the address, so
    // the port is sought after the closing one.
    for (char c : host.substr(1, close - 1)) {
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return "a bad IPv6 host";
    }
    if (close == 1) return "no host";
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return "characters after the IPv6 host";
    if (!rest.empty()) port = rest.substr(1);
    if (!rest.empty() && port.empty()) return "an empty port";
  } else {
    // Splits at the first colon, so "a:1:2" has port "1:2" and fails the digit check below.
    if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
      if (port.empty()) return "an empty port";
    }
    if (host.empty()) return "no host";
    if (host.front() == '-' || host.front() == '.') return "a host beginning with '-' or '.'";
    for (char c : host) {
      if (!(is_ascii_letter(c) || is_digit(c) || c == '-' || c == '.')) return "a character not allowed in a host";
    }
  }
  if (!port.empty()) {
    // The length limit comes before the sum and keeps value at 99999 or less, so it cannot
    // overflow. Leading zeros count: "00080" is port 80, "000080" is refused.
    if (port.size() > 5) return "a port out of range";
    long value = 0;
    for (char c : port) {
      if (!is_digit(c)) return "a port that is not a number";
      value = value * 10 + (c - '0');
    }
    if (value == 0 || value > 65535) return "a port out of range";
  }
  return {};
}

}  // namespace

std::string web_address_refusal(std::string_view address) {
  if (address.empty()) return "empty address";
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return "white space or a control character in the address";
    if (byte >= 0x80) return "a non-ASCII byte in the address";
  }
  size_t after_scheme = 0;
  if (starts_with_ignoring_case(address, "https://")) {
    after_scheme = 8;
  } else if (starts_with_ignoring_case(address, "http://")) {
    after_scheme = 7;
  } else {
    return "only http and https addresses are opened";
  }
  const std::string_view rest = address.substr(after_scheme);
  // For "host:8080/a" after the scheme, end is 9 and "host:8080" is checked. With no separator end
  // is npos and substr takes everything. An '@' later in the path is therefore allowed.
  const size_t end = rest.find_first_of("/?#");
  return host_refusal(rest.substr(0, end));
}

std::string printable_address(std::string_view address) {
  std::string out;
  out.reserve(address.size());
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      // Room for the backslash, the x, two hex digits and the terminator; a line feed becomes
      // \x0A.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace rr
