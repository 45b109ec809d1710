#pragma once
// Dense-enough storage addressed by generation-checked handles. Removing frees the slot for reuse
// with a new generation, so old handles stop resolving. `Id` is any handle type with an `index`
// and a `generation`, built as Id{index, generation}; its index is the slot plus `kIndexBase`
// (1 for handles whose index 0 names nothing, 0 for those that mark "none" otherwise).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rr {

template <typename Id, typename Value, std::uint32_t kIndexBase = 1>
class SlotMap {
 public:
  Id insert(Value value) { return insert(std::move(value), 0); }
  // The same with a generation the caller numbers (not 0), for handles that must never resolve in
  // another table, such as another engine's.
  Id insert(Value value, std::uint32_t generation) {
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
    e.live = true;
    e.generation = generation != 0 ? generation : e.generation + 1;
    return Id{slot + kIndexBase, e.generation};
  }
  Value* get(Id id) {
    const std::uint32_t slot = id.index - kIndexBase;  // wraps to a huge slot for an index below the base
    if (slot >= entries_.size()) return nullptr;
    Entry& e = entries_[slot];
    return (e.generation == id.generation && e.live) ? &e.value : nullptr;
  }
  const Value* get(Id id) const { return const_cast<SlotMap*>(this)->get(id); }
  // By slot number, for records that name each other by slot (not by handle): the slot must be
  // live, nothing is checked.
  Value& at(std::uint32_t slot) { return entries_[slot].value; }
  const Value& at(std::uint32_t slot) const { return entries_[slot].value; }
  Id id_at(std::uint32_t slot) const { return Id{slot + kIndexBase, entries_[slot].generation}; }
  bool remove(Id id) { return take(id).has_value(); }
  // Removes the value and hands it over (nothing for a dead handle).
  std::optional<Value> take(Id id) {
    Value* value = get(id);
    if (!value) return std::nullopt;
    std::optional<Value> out(std::move(*value));
    const std::uint32_t slot = id.index - kIndexBase;
    entries_[slot].value = Value{};
    entries_[slot].live = false;
    free_.push_back(slot);
    return out;
  }
  // Visits every live value with its handle, in slot order; values added meanwhile are visited too.
  template <typename F>
  void for_each(F&& f) {
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].live) f(Id{i + kIndexBase, entries_[i].generation}, entries_[i].value);
  }
  template <typename F>
  void for_each(F&& f) const {
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].live) f(Id{i + kIndexBase, entries_[i].generation}, entries_[i].value);
  }
  // The first live value in slot order that `pred` accepts, or null.
  template <typename F>
  const Value* find_first(F&& pred) const {
    for (const Entry& e : entries_)
      if (e.live && pred(e.value)) return &e.value;
    return nullptr;
  }
  std::size_t slot_count() const { return entries_.size(); }
  std::size_t size() const { return entries_.size() - free_.size(); }

 private:
  // Flat, not an optional: handles resolve by the million, and a pointer's entry stays 16 bytes.
  // A free entry holds a default value.
  struct Entry {
    Value value{};
    std::uint32_t generation = 0;
    bool live = false;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
};

}  // namespace rr
