#include "menu/menu_pages.h"

#include <memory>
#include <stdexcept>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/device/phone_services.h"
#include "platform/present/ui/ui_system.h"
#include "play/play_helpers.h"
#include "progress/progress_keys.h"

namespace rr {

Ref<ExitPageHandler> ExitPageHandler::Instance;

namespace {

constexpr int kMenuScene = 1;

void show(const ObjectRef& object, bool shown, const char* owner, const char* field) {
  if (!object) throw SceneError(std::string(owner) + ": `" + field + "` is not set in the scene");
  object->set_active(shown);
}

PhoneServices* phone_services(Engine& e, const char* caller) {
  PhoneServices* phone = e.system<PhoneServices>();
  if (!phone) log::warning("{}: no phone services in this run; nothing done", caller);
  return phone;
}

}  // namespace

// ---- settings ----

void settings::fields(FieldVisitor& v) {
  v("SndOn", SndOn);
  v("SndOff", SndOff);
}

void settings::operations(OperationTable<settings>& ops) {
  ops.add("SoundOn", &settings::SoundOn);
  ops.add("SoundOff", &settings::SoundOff);
}

void settings::on_start() {
  const PreferenceStore::Value sound = engine().store().get_int(keys::kSound, keys::kSoundAbsent);
  if (sound == 1) {
    show(SndOn, false, "settings", "SndOn");
    show(SndOff, true, "settings", "SndOff");
    engine().clock().master_volume = 0;
  } else if (sound == 0) {
    show(SndOn, true, "settings", "SndOn");
    show(SndOff, false, "settings", "SndOff");
    engine().clock().master_volume = 1;
  }
  // Any other stored value leaves the icons and the volume as they are.
}

void settings::SoundOn() {
  show(SndOn, false, "settings", "SndOn");
  show(SndOff, true, "settings", "SndOff");
  engine().store().set_int(keys::kSound, 1);
  engine().clock().master_volume = 0;
}

void settings::SoundOff() {
  show(SndOn, true, "settings", "SndOn");
  show(SndOff, false, "settings", "SndOff");
  engine().store().set_int(keys::kSound, 0);
  engine().clock().master_volume = 1;
}

// ---- ExitPageHandler ----

void ExitPageHandler::fields(FieldVisitor& v) { v("ExitPage_NoAd", ExitPage_NoAd); }

void ExitPageHandler::operations(OperationTable<ExitPageHandler>& ops) {
  ops.add("Open", &ExitPageHandler::Open);
  ops.add("Close", &ExitPageHandler::Close);
  ops.add("NoClick", &ExitPageHandler::NoClick);
  ops.add("YesClick", &ExitPageHandler::YesClick);
}

void ExitPageHandler::on_create() {
  Instance = this;
  show(ExitPage_NoAd, false, "ExitPageHandler", "ExitPage_NoAd");
  IsExitPageOpened = false;
}

void ExitPageHandler::on_destroy() {
  if (Instance.get() == this) Instance = nullptr;
}

void ExitPageHandler::on_frame() {
  if (!engine().input().key_pressed(kBackKey)) return;
  if (IsExitPageOpened) {
    Close();
  } else {
    Open();
  }
}

void ExitPageHandler::Open() {
  show(ExitPage_NoAd, true, "ExitPageHandler", "ExitPage_NoAd");
  IsExitPageOpened = true;
  object().set_active(true);
}

void ExitPageHandler::Close() {
  show(ExitPage_NoAd, false, "ExitPageHandler", "ExitPage_NoAd");
  IsExitPageOpened = false;
}

void ExitPageHandler::YesClick() {
  // The phone's current activity; on the desktop the phone services stand in for it.
  PhoneServices* activity = engine().system<PhoneServices>();
  if (!activity) throw std::runtime_error("ExitPageHandler.YesClick: no current activity (no phone services); the app runs on");
  // Released on every way out, also when a call throws.
  struct Release {
    ~Release() { log::info("ExitPageHandler: activity handles released"); }
  } release;
  activity->move_task_to_back(true);
  activity->finish();
}

// ---- AcceptPage ----

void AcceptPage::fields(FieldVisitor& v) {
  v("termsOfUseURL", termsOfUseURL);
  v("privacyPolicyURL", privacyPolicyURL);
}

void AcceptPage::operations(OperationTable<AcceptPage>& ops) {
  ops.add("Termsofuse", &AcceptPage::Termsofuse);
  ops.add("privacypolicy", &AcceptPage::privacypolicy);
  ops.add("Close", &AcceptPage::Close);
  ops.add("Accept", &AcceptPage::Accept);
}

void AcceptPage::Termsofuse() {
  if (PhoneServices* phone = phone_services(engine(), "AcceptPage.Termsofuse")) phone->open_address(termsOfUseURL);
}

void AcceptPage::privacypolicy() {
  if (PhoneServices* phone = phone_services(engine(), "AcceptPage.privacypolicy")) phone->open_address(privacyPolicyURL);
}

void AcceptPage::Close() {
  engine().store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  object().set_active(false);
}

void AcceptPage::Accept() {
  Close();
  play::show_ad_if_any();
}

// ---- LoadingAds ----

void LoadingAds::on_start() { engine().clock().resume(); }

void LoadingAds::on_frame() {
  if (started_loading_) return;
  started_loading_ = true;
  start_routine(loading());
}

Routine LoadingAds::loading() {
  Engine& e = engine();
  if (SelectionState::checkLoading != 0) {
    e.scenes().load(kMenuScene);
    co_return;
  }
  PhoneServices* phone = phone_services(e, "LoadingAds");
  if (phone) {
    phone->start_busy_indicator();
    // The spinner belongs to this load: it stops when the menu scene is there. The listener is
    // kept by the scene manager (this page goes with the load) and removes itself.
    auto id = std::make_shared<int>(0);
    SceneManager& scenes = e.scenes();
    *id = scenes.on_loaded([phone, id, &scenes](const SceneInfo& loaded) {
      if (loaded.build_index != kMenuScene) return;
      phone->stop_busy_indicator();
      scenes.unsubscribe(*id);
    });
  }
  co_await wait_seconds(kFirstVisitSeconds);
  e.scenes().load(kMenuScene);
  SelectionState::checkLoading = 1;
  // A load that works takes this page, and this routine with it, away at the end of the frame.
  // One that fails leaves the page up: the spinner must not turn for ever.
  co_await next_frame();
  log::error("LoadingAds: the menu scene did not load (see above); the busy indicator stops");
  if (phone) phone->stop_busy_indicator();
}

// ---- FaceBookHandler ----

void FaceBookHandler::operations(OperationTable<FaceBookHandler>& ops) { ops.add("FBShare", &FaceBookHandler::FBShare); }

}  // namespace rr
