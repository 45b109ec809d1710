#pragma once
// One per-frame hook's run list: the components whose type overrides the hook, in hook order, and
// beside each the component a pass calls there. A component that may not run now (disabled, on an
// inactive object, not started yet, going) keeps its place in the list, but the pass calls a shared
// idle component in its stead, whose hooks do nothing. So a pass makes one virtual call per entry
// and tests nothing, and a component that stops being runnable mid-pass (disabled or destroyed by
// an earlier one) is skipped from then on, because its entry changes at once.
//
// Entries only change in place while a pass runs; inserting and compacting wait until it ends.
// Outside a pass, the engine leaves the entries of what it destroys as they are and compacts the
// lists before the next pass, so tearing down many objects costs no search per component.

#include <cstddef>
#include <vector>

#include "platform/core/component.h"

namespace rr {

class HookList {
 public:
  explicit HookList(std::size_t reserve = 0);
  // Puts the component at its place in hook order; it runs from now on if it is runnable.
  void insert(Component& component);
  // The component's entry follows its runnable flag (nothing if it is not in the list).
  void refresh(const Component& component);
  // Every entry follows its component's runnable flag: one sweep, for many changes at once.
  void refresh_all();
  // Drops the components that are going.
  void compact();

  Component* const* calls() const { return calls_.data(); }
  std::size_t size() const { return calls_.size(); }
  // The component at an entry, whatever the pass calls there.
  Component& member(std::size_t index) const { return *members_[index]; }

 private:
  static Component* call_for(const Component& component);

  std::vector<Component*> members_;  // in hook order
  std::vector<Component*> calls_;    // members_[i], or the idle component while it may not run
};

}  // namespace rr
