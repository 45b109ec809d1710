#pragma once
// Shared types of the ad code: the controller's network identifiers, the page events of the
// scheduler and the reward callback.
//
// Network codes (the entries of the scheduler's rotation lists) are plain integers: 1 AdMob,
// 2 IronSource, 3 Tavvy, 4 Facebook Audience Network; any other value stands for nothing. They are
// not the `AdType` values.
#include <cstdint>
#include <functional>

namespace rr {

enum class AdType : std::int32_t { Admob = 0, IronSource = 1, Facebook = 2, Tavvy = 3 };

const char* ad_type_name(AdType type);  // "Admob", "IronSource", "Facebook", "Tavvy"

enum class PageType : std::int32_t {
  Menu = 0,
  LvlSelection = 1,
  Upgrade = 2,
  InGame = 3,
  LC = 4,
  LF = 5,
  PreLF = 6,
  PLFToLF = 7,
  PLFToGame = 8,
  LCPage = 9,
  LFPage = 10,
  Pause = 11,
  Resume = 12,
  Settings = 13,
};

const char* page_type_name(PageType type);  // the enumerator's name; "" outside the table

// Called with true when the user earned the reward, with false when the video closed without it.
using RewardVideoCallback = std::function<void(bool rewarded)>;

namespace network_code {
inline constexpr int kAdmob = 1;
inline constexpr int kIronSource = 2;
inline constexpr int kTavvy = 3;
inline constexpr int kFacebook = 4;
}  // namespace network_code

}  // namespace rr
