/*
 * Copies settings between two components in two walks over their field descriptions: a Recorder
 * lists the source's fields, then an Applier visits the destination and takes one entry per field.
 * The entry list is the only link between the walks and carries no names or types, so both must
 * visit the same fields in the same order. Entries point into the source, which must stay alive
 * and unresized until the second walk ends.
 */
#include "platform/core/field_copy.h"

#include <cassert>
#include <variant>
#include <vector>

#include "platform/core/component.h"

namespace rr {
namespace {

// Walks the source and records where each field lives; the destination walk then reads them back
// in the same order. Both components have the same type, so the walks match once every array has
// been given the source's size.
struct Entry {
  // Points at the source's own field, not at a copy; null for arrays and enums, which use the
  // members below.
  void* field;
  size_t array_size;  // for arrays
  int enum_value;     // for enums
};

class Recorder final : public FieldVisitor {
 public:
  std::vector<Entry> entries;
  void visit(std::string_view, bool& v) override { push(&v); }
  void visit(std::string_view, int& v) override { push(&v); }
  void visit(std::string_view, float& v) override { push(&v); }
  void visit(std::string_view, double& v) override { push(&v); }
  void visit(std::string_view, std::string& v) override { push(&v); }
  void visit(std::string_view, Vec2& v) override { push(&v); }
  void visit(std::string_view, Vec3& v) override { push(&v); }
  void visit(std::string_view, Vec4& v) override { push(&v); }
  void visit(std::string_view, Quat& v) override { push(&v); }
  void visit(std::string_view, Color& v) override { push(&v); }
  void visit(std::string_view, ObjectRef& v) override { push(&v); }
  void visit(std::string_view, RefBase& v) override { push(&v); }
  void visit(std::string_view, AssetRefBase& v) override { push(&v); }
  // The enum's value is stored rather than an address, because field is a temporary adapter that
  // FieldVisitor's call operator builds on its stack.
  void visit_enum(std::string_view, EnumField& field) override { entries.push_back({nullptr, 0, field.get()}); }
  void visit_array(std::string_view name, ArrayField& array) override {
    // The size goes in ahead of the elements, so a vector of two floats gives three entries: size
    // 2, then two pointers.
    entries.push_back({nullptr, array.size(), 0});
    FieldVisitor::visit_array(name, array);
  }

 private:
  void push(void* field) { entries.push_back({field, 0, 0}); }
};

class Applier final : public FieldVisitor {
 public:
  Applier(const std::vector<Entry>& entries, const SlotRemap& remap) : entries_(entries), remap_(remap) {}
  void visit(std::string_view, bool& v) override { v = *next<bool>(); }
  void visit(std::string_view, int& v) override { v = *next<int>(); }
  void visit(std::string_view, float& v) override { v = *next<float>(); }
  void visit(std::string_view, double& v) override { v = *next<double>(); }
  void visit(std::string_view, std::string& v) override { v = *next<std::string>(); }
  void visit(std::string_view, Vec2& v) override { v = *next<Vec2>(); }
  void visit(std::string_view, Vec3& v) override { v = *next<Vec3>(); }
  void visit(std::string_view, Vec4& v) override { v = *next<Vec4>(); }
  void visit(std::string_view, Quat& v) override { v = *next<Quat>(); }
  void visit(std::string_view, Color& v) override { v = *next<Color>(); }
  // Unset ids pass through remap as well, so it must accept them.
  void visit(std::string_view, ObjectRef& v) override { v.set_id(remap_(next<ObjectRef>()->id())); }
  void visit(std::string_view, RefBase& v) override { v.set_id(remap_(next<RefBase>()->id())); }
  void visit(std::string_view, AssetRefBase& v) override {
    const AssetRefBase* source = next<AssetRefBase>();
    // The name is copied even when the asset is null, and the asset itself is shared, not
    // duplicated.
    v.assign(source->name(), source->shared_base());
  }
  void visit_enum(std::string_view, EnumField& field) override { field.set(entries_[at_++].enum_value); }
  void visit_array(std::string_view name, ArrayField& array) override {
    size_t size = entries_[at_++].array_size;
    // Resizing must come before the descent, which visits as many elements as the destination
    // holds.
    if (!array.resize(size)) return;
    FieldVisitor::visit_array(name, array);
  }

 private:
  template <class T>
  T* next() {
    assert(at_ < entries_.size() && "field walks of one type must match");
    // T must be the exact type whose address was pushed, so handles are read back as RefBase, not
    // as their Ref type.
    return static_cast<T*>(entries_[at_++].field);
  }
  const std::vector<Entry>& entries_;
  const SlotRemap& remap_;
  size_t at_ = 0;
};

}  // namespace

void copy_fields(Component& source, Component& destination, const SlotRemap& remap) {
  Recorder recorder;
  source.fields(recorder);
  Applier applier(recorder.entries, remap);
  destination.fields(applier);
}

}  // namespace rr
