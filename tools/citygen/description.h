/*
 * Checked reads from a parsed JSON object: number, integer and text fetch their entry through
 * need, test its type before converting it, and throw std::runtime_error at the first mismatch.
 * `where` serves only to label the message.
 */
#pragma once
// Reading the city description: each reader names the entry that is missing or wrong.
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace rr::citygen {

using nlohmann::json;

// The result refers into `d`, so `d` must outlive it. A key holding null counts as present here
// and fails only at the callers' type tests.
inline const json& need(const json& d, const char* key, const std::string& where) {
  if (!d.is_object() || !d.contains(key)) throw std::runtime_error(fmt::format("{}: \"{}\" is missing", where, key));
  return d.at(key);
}
inline double number(const json& d, const char* key, const std::string& where) {
  const json& v = need(d, key, where);
  // Whole numbers pass too: 60 reads as 60.0.
  if (!v.is_number()) throw std::runtime_error(fmt::format("{}.{}: must be a number", where, key));
  return v.get<double>();
}
inline int integer(const json& d, const char* key, const std::string& where, int lo, int hi) {
  const json& v = need(d, key, where);
  // Both bounds are allowed: with 2 to 20, 20 passes and 21 throws. A value written 5.0 is parsed
  // as floating point, so it is refused.
  if (!v.is_number_integer() || v.get<int>() < lo || v.get<int>() > hi)
    throw std::runtime_error(fmt::format("{}.{}: must be a whole number from {} to {}", where, key, lo, hi));
  return v.get<int>();
}
inline std::string text(const json& d, const char* key, const std::string& where) {
  const json& v = need(d, key, where);
  if (!v.is_string()) throw std::runtime_error(fmt::format("{}.{}: must be a text", where, key));
  return v.get<std::string>();
}

}  // namespace rr::citygen
