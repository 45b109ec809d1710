// Phone services: the headless form records every call, finish leaves the main loop with
// status 0, and the desktop form reaches the window and the UI through its hooks.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/device/phone_services.h"
#include "platform/present/ui/ui_system.h"

namespace rr {
namespace {

// Checks the service that stands for the phone's own functions: opening an address, the busy
// spinner, going to the background and finishing the app. The service is added to an engine as a
// system, and through that engine finish asks the main loop to stop. Each call is recorded in
// order with its kind and whether it was accepted, and the tests read that record. The spinner and
// minimising go to hooks when these are set, and without hooks the spinner goes to the engine's UI
// system.
TEST(PhoneServices, TheHeadlessFormRecordsEachCallAndStartsNothing) {
  LogMute quiet;
  Engine engine;
  PhoneServices& phone = engine.add_system(PhoneServices::headless());
  EXPECT_TRUE(phone.open_address("https://example.org/terms"));
  // A refused address is still recorded, with accepted false, so it takes up an entry of its own
  // in the list below.
  EXPECT_FALSE(phone.open_address("javascript:alert(1)"));
  phone.start_busy_indicator();
  EXPECT_TRUE(phone.busy_indicator_shown());
  phone.stop_busy_indicator();
  phone.move_task_to_back();
  EXPECT_FALSE(engine.quit_requested());
  phone.finish();
  EXPECT_TRUE(engine.quit_requested()) << "finish leaves the main loop";
  EXPECT_EQ(engine.exit_status(), 0);

  const auto& calls = phone.calls();
  // This has to stop the test on failure, because the lines below index up to calls[5].
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].kind, PhoneCallKind::open_address);
  EXPECT_EQ(calls[0].address, "https://example.org/terms");
  EXPECT_TRUE(calls[0].accepted);
  EXPECT_FALSE(calls[1].accepted);
  EXPECT_EQ(calls[2].kind, PhoneCallKind::start_busy_indicator);
  EXPECT_EQ(calls[3].kind, PhoneCallKind::stop_busy_indicator);
  EXPECT_EQ(calls[4].kind, PhoneCallKind::move_task_to_back);
  EXPECT_EQ(calls[5].kind, PhoneCallKind::finish);
  EXPECT_EQ(engine.system<PhoneServices>(), &phone) << "the game reaches it as an engine system";
}

TEST(PhoneServices, TheDesktopFormMinimisesAndShowsTheSpinnerThroughItsHooks) {
  Engine engine;
  PhoneServices& phone = engine.add_system(PhoneServices::desktop("ringroad-no-such-opener"));
  int minimised = 0;
  bool spinner = false;
  // The first hook minimises the window and the second shows or hides the spinner. Both capture
  // locals by reference, so these have to outlive the calls made below.
  phone.set_hooks({[&] { ++minimised; }, [&](bool shown) { spinner = shown; }});
  phone.start_busy_indicator();
  EXPECT_TRUE(spinner);
  phone.move_task_to_back();
  EXPECT_EQ(minimised, 1);
  phone.stop_busy_indicator();
  EXPECT_FALSE(spinner);
  LogCapture log;
  LogMute quiet;
  EXPECT_FALSE(phone.open_address("https://example.org/privacy")) << "the opener program is missing";
  EXPECT_TRUE(log.contains(LogLevel::error, "ringroad-no-such-opener"));
  // The record's accepted flag covers only the check of the address. A program that can't be
  // started shows in open_address returning false and in the log.
  EXPECT_TRUE(phone.calls().back().accepted) << "the address itself was fine";
}

TEST(PhoneServices, AFailureAskedForByATestThrowsOnceAndChangesNothing) {
  Engine engine;
  PhoneServices& phone = engine.add_system(PhoneServices::headless());
  // The failure is armed for one call of this kind and used up by it, so the second finish goes
  // through. The failing call is recorded too, which makes two entries.
  phone.fail_next(PhoneCallKind::finish, "no current activity");
  EXPECT_THROW(phone.finish(), std::runtime_error);
  EXPECT_FALSE(engine.quit_requested()) << "a failed finish leaves the app running";
  phone.finish();
  EXPECT_TRUE(engine.quit_requested()) << "only the next call failed";
  EXPECT_EQ(phone.calls().size(), 2u) << "both were recorded";
}

TEST(PhoneServices, WithoutHooksTheBusyIndicatorIsTheUisSpinner) {
  Engine engine;
  // With drawing off the UI system only keeps its state, and that is all this test reads.
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>(UiOptions{.draw = false}));
  PhoneServices& phone = engine.add_system(PhoneServices::headless());
  phone.start_busy_indicator();
  EXPECT_TRUE(ui.busy_indicator());
  phone.stop_busy_indicator();
  EXPECT_FALSE(ui.busy_indicator());
}

}  // namespace
}  // namespace rr
