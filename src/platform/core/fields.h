#pragma once
// Field descriptions: how a component (or a nested record) lists its scene-authored settings.
//
//   struct WheelSetting {
//     float radius = 0.4f;
//     void fields(FieldVisitor& v) { v("radius", radius); }
//   };
//   class BikeControl : public Component {
//     void fields(FieldVisitor& v) override { v("bikeSetting", bikeSetting); v("wheels", wheels); }
//   };
//
// One description serves the scene loader (JSON in), copying from a model (field by field, with
// references into the copied tree remapped) and any other walk over a component's settings.
// Supported: bool, int, float, double, std::string, Vec2/3/4, Quat, Color, enums with EnumNames,
// ObjectRef, Ref<T>, AssetRef<T>, records with fields(), std::vector and std::array of any of these.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace rr {

class FieldVisitor;

// Names of an enum's values in scene files, in value order starting at 0:
//   template <> struct EnumNames<ControlMode> { static constexpr const char* names[] = {"simple", "touch"}; };
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::names; };

template <class T>
concept FieldRecord = requires(T& record, FieldVisitor& visitor) { record.fields(visitor); };

class EnumField {
 public:
  virtual ~EnumField() = default;
  virtual int get() const = 0;
  virtual void set(int value) = 0;
  virtual std::span<const char* const> names() const = 0;  // empty: plain integers
};

class ArrayField {
 public:
  virtual ~ArrayField() = default;
  virtual size_t size() const = 0;
  virtual bool resize(size_t size) = 0;  // false for fixed-size arrays of another size
  virtual void visit_element(size_t index, FieldVisitor& visitor) = 0;
};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  template <class T>
  void operator()(std::string_view name, T& value);

  // Each overload sees one field; the defaults ignore it (records and arrays are descended).
  virtual void visit(std::string_view, bool&) {}
  virtual void visit(std::string_view, int&) {}
  virtual void visit(std::string_view, float&) {}
  virtual void visit(std::string_view, double&) {}
  virtual void visit(std::string_view, std::string&) {}
  virtual void visit(std::string_view, Vec2&) {}
  virtual void visit(std::string_view, Vec3&) {}
  virtual void visit(std::string_view, Vec4&) {}
  virtual void visit(std::string_view, Quat&) {}
  virtual void visit(std::string_view, Color&) {}
  virtual void visit(std::string_view, ObjectRef&) {}
  virtual void visit(std::string_view, RefBase&) {}
  virtual void visit(std::string_view, AssetRefBase&) {}
  virtual void visit_enum(std::string_view, EnumField&) {}
  // Return false to skip the record's fields.
  virtual bool begin_record(std::string_view) { return true; }
  virtual void end_record() {}
  virtual void visit_array(std::string_view, ArrayField& array) {
    for (size_t i = 0; i < array.size(); ++i) array.visit_element(i, *this);
  }
};

namespace detail {

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_std_array : std::false_type {};
template <class T, size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

template <class E>
class EnumFieldOf final : public EnumField {
 public:
  explicit EnumFieldOf(E& value) : value_(value) {}
  int get() const override { return static_cast<int>(value_); }
  void set(int value) override { value_ = static_cast<E>(value); }
  std::span<const char* const> names() const override {
    if constexpr (NamedEnum<E>) {
      return std::span<const char* const>(EnumNames<E>::names);
    } else {
      return {};
    }
  }

 private:
  E& value_;
};

template <class V>
class VectorField final : public ArrayField {
 public:
  explicit VectorField(V& values) : values_(values) {}
  size_t size() const override { return values_.size(); }
  bool resize(size_t size) override {
    values_.resize(size);
    return true;
  }
  void visit_element(size_t index, FieldVisitor& visitor) override { visitor("", values_[index]); }

 private:
  V& values_;
};

template <class A>
class FixedArrayField final : public ArrayField {
 public:
  explicit FixedArrayField(A& values) : values_(values) {}
  size_t size() const override { return values_.size(); }
  bool resize(size_t size) override { return size == values_.size(); }
  void visit_element(size_t index, FieldVisitor& visitor) override { visitor("", values_[index]); }

 private:
  A& values_;
};

}  // namespace detail

template <class T>
void FieldVisitor::operator()(std::string_view name, T& value) {
  if constexpr (std::is_enum_v<T>) {
    detail::EnumFieldOf<T> field(value);
    visit_enum(name, field);
  } else if constexpr (std::is_base_of_v<RefBase, T>) {
    visit(name, static_cast<RefBase&>(value));
  } else if constexpr (std::is_base_of_v<AssetRefBase, T>) {
    visit(name, static_cast<AssetRefBase&>(value));
  } else if constexpr (detail::is_vector<T>::value) {
    detail::VectorField<T> field(value);
    visit_array(name, field);
  } else if constexpr (detail::is_std_array<T>::value) {
    detail::FixedArrayField<T> field(value);
    visit_array(name, field);
  } else if constexpr (FieldRecord<T>) {
    if (begin_record(name)) {
      value.fields(*this);
      end_record();
    }
  } else {
    visit(name, value);
  }
}

}  // namespace rr
