#pragma once
// The small pages around the menu:
//
//   settings         the sound page: the sound-on and sound-off icons, "sound" in the store and
//                    the master volume
//   ExitPageHandler  the exit confirmation, opened and closed by the back key (Escape on the
//                    desktop); Yes sends the app to the background and ends it
//   AcceptPage       the consent page: links to the terms of use and the privacy policy, opened
//                    through the phone services; closing it completes the first start
//   LoadingAds       a loading page that opens the menu scene: the first visit of an app run
//                    shows the busy spinner for 5 s of game time, later visits open it at once
//   FaceBookHandler  a share button that does nothing
//
// None of them shows an ad. The exit page handler sits on an object of its own that stays active
// (hiding the page must not silence the back key).
#include <string>

#include "platform/core/component.h"

namespace rr {

class settings : public Component {
 public:
  ObjectRef SndOn;   // visible while sound is on; pressing it mutes
  ObjectRef SndOff;  // visible while muted; pressing it unmutes

  void SoundOn();   // mutes
  void SoundOff();  // unmutes

  void on_start() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<settings>& ops);
};

class ExitPageHandler : public Component {
 public:
  static Ref<ExitPageHandler> Instance;
  ObjectRef ExitPage_NoAd;
  bool IsExitPageOpened = false;

  void Open();
  void Close();
  void NoClick() { Close(); }
  // Background, then finish. A failing platform call propagates (the button logs it) and the app
  // runs on.
  void YesClick();

  void on_create() override;
  void on_frame() override;
  void on_destroy() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<ExitPageHandler>& ops);
};

class AcceptPage : public Component {
 public:
  std::string termsOfUseURL = "https://ringroad.invalid/terms";
  std::string privacyPolicyURL = "https://ringroad.invalid/privacy";

  void Termsofuse();
  void privacypolicy();
  // The page's close button: the page goes and the first-start steps are done ("FirstRun" 3).
  void Close();
  // The page's accept button: as Close, then the first-start interstitial, now that the player
  // has agreed to the terms and the privacy policy.
  void Accept();

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<AcceptPage>& ops);
};

class LoadingAds : public Component {
 public:
  static constexpr float kFirstVisitSeconds = 5.0f;

  void on_start() override;
  void on_frame() override;

 private:
  Routine loading();
  bool started_loading_ = false;
};

class FaceBookHandler : public Component {
 public:
  void FBShare() {}
  static void operations(OperationTable<FaceBookHandler>& ops);
};

}  // namespace rr
