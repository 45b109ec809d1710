#pragma once
// Dense-enough storage addressed by generation-checked handles (render_types.h). Removing frees
// the slot for reuse with a new generation, so old handles stop resolving.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/present/render/render_types.h"

namespace rr::render {

template <typename Id, typename Value>
class SlotMap {
 public:
  Id insert(Value value) {
    std::uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back({});
    }
    Entry& e = entries_[slot];
    e.value = std::move(value);
    ++e.generation;
    return Id{slot + 1, e.generation};
  }
  Value* get(Id id) {
    if (id.index == 0 || id.index > entries_.size()) return nullptr;
    Entry& e = entries_[id.index - 1];
    return (e.value && e.generation == id.generation) ? &*e.value : nullptr;
  }
  const Value* get(Id id) const { return const_cast<SlotMap*>(this)->get(id); }
  bool remove(Id id) {
    if (!get(id)) return false;
    entries_[id.index - 1].value.reset();
    free_.push_back(id.index - 1);
    return true;
  }
  // Visits every live value with its handle.
  template <typename F>
  void for_each(F&& f) {
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].value) f(Id{i + 1, entries_[i].generation}, *entries_[i].value);
  }
  std::size_t slot_count() const { return entries_.size(); }
  std::size_t size() const { return entries_.size() - free_.size(); }

 private:
  struct Entry {
    std::optional<Value> value;
    std::uint32_t generation = 0;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
};

}  // namespace rr::render
