/*
 * Carries out the game's phone requests on the desktop, or only notes them when there is no
 * opener. Every request goes through record() before it has any effect, so a failure asked for by
 * a test throws with the call logged and the state unchanged. Effects then go to the opener, to a
 * hook or to the current engine.
 */
#include "platform/device/phone_services.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/device/web_address.h"
#include "platform/present/ui/ui_system.h"

namespace rr {

std::unique_ptr<PhoneServices> PhoneServices::desktop(std::string opener_program) {
  // The constructor is private, so make_unique cannot be used here.
  return std::unique_ptr<PhoneServices>(
      new PhoneServices(std::make_unique<AddressOpener>(std::move(opener_program))));
}

std::unique_ptr<PhoneServices> PhoneServices::headless() {
  return std::unique_ptr<PhoneServices>(new PhoneServices(nullptr));
}

void PhoneServices::fail_next(PhoneCallKind kind, std::string message) { failures_.emplace_back(kind, std::move(message)); }

void PhoneServices::record(PhoneCall call) {
  const PhoneCallKind kind = call.kind;
  calls_.push_back(std::move(call));
  // Takes the oldest failure queued for this kind and uses it up: two queued for one kind hit the
  // next two such calls in order.
  const auto failure = std::find_if(failures_.begin(), failures_.end(), [&](const auto& f) { return f.first == kind; });
  if (failure == failures_.end()) return;
  // Copied out because the erase destroys the stored string.
  const std::string message = failure->second;
  failures_.erase(failure);
  throw std::runtime_error(message);
}

bool PhoneServices::open_address(std::string_view address) {
  const std::string refusal = web_address_refusal(address);
  // The verdict is worked out first so that the record carries it, even for a refused address.
  record({PhoneCallKind::open_address, std::string(address), refusal.empty()});
  if (opener_) return opener_->open(address);
  if (!refusal.empty()) {
    log::warning("address opener: refused \"{}\": {}; nothing opened", printable_address(address), refusal);
    return false;
  }
  log::info("address opener (headless): would open \"{}\"", address);
  return true;
}

void PhoneServices::show_spinner(bool shown) {
  // A set hook replaces the engine's spinner; without hook or engine only busy_ changes.
  if (hooks_.show_busy) {
    hooks_.show_busy(shown);
  } else if (Engine* engine = Engine::current()) {
    if (UiSystem* ui = engine->system<UiSystem>()) ui->set_busy_indicator(shown);
  }
}

void PhoneServices::start_busy_indicator() {
  record({PhoneCallKind::start_busy_indicator});
  busy_ = true;
  show_spinner(true);
}

void PhoneServices::stop_busy_indicator() {
  record({PhoneCallKind::stop_busy_indicator});
  busy_ = false;
  show_spinner(false);
}

void PhoneServices::move_task_to_back(bool) {
  record({PhoneCallKind::move_task_to_back});
  if (hooks_.minimise_window) {
    hooks_.minimise_window();
  } else if (!is_headless()) {
    log::warning("phone services: send to background asked, but no window can be minimised");
  }
}

void PhoneServices::finish() {
  record({PhoneCallKind::finish});
  if (Engine* engine = Engine::current()) {
    engine->request_quit(0);
  } else {
    log::warning("phone services: finish asked with no engine running; nothing to leave");
  }
}

}  // namespace rr
