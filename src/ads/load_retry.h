#pragma once
// LoadRetry: when every network of a request cycle has failed to load, the cycle is asked again
// later instead of never. The wait doubles after each failed cycle, from `kFirstSeconds` up to
// `kLongestSeconds`, so a phone without network is not asked every frame; a fill brings it back
// to the first wait. Times are seconds of the real (unscaled) clock: pausing the game does not
// stop ads from loading.
#include <algorithm>
#include <optional>

namespace rr {

class LoadRetry {
 public:
  static constexpr double kFirstSeconds = 30;
  static constexpr double kLongestSeconds = 300;

  // A cycle failed at `now`: ask again after the current wait (a retry already due keeps its time).
  // Returns the wait taken, or 0 when one was already due.
  double schedule(double now) {
    if (due_) return 0;
    const double wait = wait_;
    due_ = now + wait;
    wait_ = std::min(wait_ * 2, kLongestSeconds);
    return wait;
  }
  // An ad loaded: the next failure waits the first wait again.
  void filled() {
    due_.reset();
    wait_ = kFirstSeconds;
  }
  // A new cycle began some other way (an ad closed, the scheduler was reset): nothing to retry.
  void cancel() { due_.reset(); }
  // True once, when the retry has come due at `now`.
  bool take_due(double now) {
    if (!due_ || now < *due_) return false;
    due_.reset();
    return true;
  }
  bool pending() const { return due_.has_value(); }

 private:
  std::optional<double> due_;
  double wait_ = kFirstSeconds;
};

}  // namespace rr
