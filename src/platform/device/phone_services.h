#pragma once
// Phone services on the desktop: what the game asks of the phone's system, in desktop form.
//
//   open_address(url)     the browser; http and https only, started without a shell (AddressOpener)
//   busy indicator        the system's busy spinner; here a spinner overlay drawn by the UI
//   move_task_to_back()   the app goes to the background; here the window minimises
//   finish()              the app ends; here the main loop is left with exit status 0
//
// The service is an engine system: the game reaches it with engine().system<PhoneServices>().
// Two forms: the desktop one (a window build) and the headless one, which starts no program and
// touches no window. Both record every call in order, so tests and the scripted runs can check
// what the game asked for.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/system.h"
#include "platform/device/address_opener.h"

namespace rr {

enum class PhoneCallKind { open_address, start_busy_indicator, stop_busy_indicator, move_task_to_back, finish };

struct PhoneCall {
  PhoneCallKind kind;
  std::string address;    // open_address only
  bool accepted = true;   // open_address: the address passed the check
};

struct PhoneServiceHooks {
  std::function<void()> minimise_window;      // set by the window; none headless
  std::function<void(bool shown)> show_busy;  // none: the engine's UiSystem spinner, if any
};

class PhoneServices : public EngineSystem {
 public:
  // Desktop form: addresses go to `opener_program` (a PATH name or a path).
  static std::unique_ptr<PhoneServices> desktop(std::string opener_program = "xdg-open");
  // Headless form: checks and records, starts nothing.
  static std::unique_ptr<PhoneServices> headless();

  // True when the address was accepted (and, on the desktop, the opener started).
  bool open_address(std::string_view address);
  void start_busy_indicator();
  void stop_busy_indicator();
  bool busy_indicator_shown() const { return busy_; }
  // "moveTaskToBack": on the desktop there is one task, so the phone's flag changes nothing.
  void move_task_to_back(bool non_root = true);
  // "finish": leaves the main loop with exit status 0 (through the current engine).
  void finish();

  // Tests of the game's failure paths: the next call of `kind` is recorded, does nothing and
  // throws std::runtime_error with `message` (as a phone without a current activity would).
  void fail_next(PhoneCallKind kind, std::string message);

  void set_hooks(PhoneServiceHooks hooks) { hooks_ = std::move(hooks); }
  const std::vector<PhoneCall>& calls() const { return calls_; }
  bool is_headless() const { return opener_ == nullptr; }
  AddressOpener* opener() { return opener_.get(); }

 private:
  explicit PhoneServices(std::unique_ptr<AddressOpener> opener) : opener_(std::move(opener)) {}
  void show_spinner(bool shown);
  void record(PhoneCall call);  // throws when a failure was asked for this kind

  std::unique_ptr<AddressOpener> opener_;  // null: headless
  PhoneServiceHooks hooks_;
  std::vector<PhoneCall> calls_;
  std::vector<std::pair<PhoneCallKind, std::string>> failures_;
  bool busy_ = false;
};

}  // namespace rr
