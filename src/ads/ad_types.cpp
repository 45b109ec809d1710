/*
 * Turns the ad enumerations into their names for display, giving an empty string for a value
 * outside them.
 */
#include "ads/ad_types.h"

namespace rr {

const char* ad_type_name(AdType type) {
  switch (type) {
    case AdType::Admob: return "Admob";
    case AdType::IronSource: return "IronSource";
    case AdType::Facebook: return "Facebook";
    case AdType::Tavvy: return "Tavvy";
  }
  return "";
}

const char* page_type_name(PageType type) {
  static const char* const names[] = {"Menu",  "LvlSelection", "Upgrade",   "InGame", "LC",
                                      "LF",    "PreLF",        "PLFToLF",   "PLFToGame",
                                      "LCPage", "LFPage",      "Pause",     "Resume", "Settings"};
  const auto index = static_cast<std::int32_t>(type);
  // The value is the index, so the table must keep the enumerators' order: LCPage = 9 reads
  // names[9]. A new page type needs both a name and a higher bound.
  return index >= 0 && index < 14 ? names[index] : "";
}

}  // namespace rr
