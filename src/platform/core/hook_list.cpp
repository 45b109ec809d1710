#include "platform/core/hook_list.h"

#include <algorithm>

#include "platform/core/hook_order.h"

namespace rr {
namespace {

// Stands in a list for a component that may not run: every hook is the base class's empty one.
Component& idle_component() {
  static Component idle;
  return idle;
}

}  // namespace

Component* HookList::call_for(const Component& component) {
  return component.runnable_ ? const_cast<Component*>(&component) : &idle_component();
}

HookList::HookList(std::size_t reserve) {
  members_.reserve(reserve);
  calls_.reserve(reserve);
}

void HookList::insert(Component& component) {
  // Components mostly come in hook order (one type, in creation order): they go at the end.
  if (members_.empty() || !runs_before(&component, members_.back())) {
    members_.push_back(&component);
    calls_.push_back(call_for(component));
    return;
  }
  auto at = std::upper_bound(members_.begin(), members_.end(), &component, runs_before);
  std::ptrdiff_t index = at - members_.begin();
  members_.insert(at, &component);
  calls_.insert(calls_.begin() + index, call_for(component));
}

void HookList::refresh(const Component& component) {
  // The list is sorted by hook order, and no two components share a place in it.
  auto at = std::lower_bound(members_.begin(), members_.end(), &component, runs_before);
  if (at == members_.end() || *at != &component) {
    // Only if a type's priority changed under its live components; a search still finds it.
    at = std::find(members_.begin(), members_.end(), &component);
    if (at == members_.end()) return;  // waiting among the deferred adds
  }
  calls_[static_cast<std::size_t>(at - members_.begin())] = call_for(component);
}

void HookList::refresh_all() {
  for (std::size_t i = 0; i < members_.size(); ++i) calls_[i] = call_for(*members_[i]);
}

void HookList::compact() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Component* component = members_[i];
    if (component->destroying_) continue;
    members_[kept] = component;
    calls_[kept] = calls_[i];
    ++kept;
  }
  members_.resize(kept);
  calls_.resize(kept);
}

}  // namespace rr
