#pragma once
// Checked handles to things that can vanish: scene objects, components and named assets.
//
// A handle holds a slot index and the generation of the occupant it was taken from. Reading a
// handle whose occupant was destroyed (or that was never set) gives null; dereferencing it throws
// SceneError, which the engine catches around every component hook and logs as a scene error. This
// is how a missing scene reference behaves: the hook that first uses it stops for that call, and the
// game goes on. Generations are unique for the whole process, so a static handle kept across
// engine instances (a singleton's Instance) can never alias a newer object.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace rr {

class SceneObject;
class Component;

// A missing or dead scene reference, or scene data that cannot be used.
struct SceneError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SlotId {
  static constexpr uint32_t kNone = ~0u;
  uint32_t index = kNone;
  uint32_t generation = 0;
  bool is_set() const { return index != kNone; }
  friend bool operator==(const SlotId&, const SlotId&) = default;
};

// Resolution through the current engine (see engine.h); null when there is none.
SceneObject* resolve_object(SlotId id);
Component* resolve_component(SlotId id);
SlotId slot_of(const SceneObject* object);
SlotId slot_of(const Component* component);

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  ObjectRef(SceneObject* object) : id_(slot_of(object)) {}
  ObjectRef(SceneObject& object) : id_(slot_of(&object)) {}

  SceneObject* get() const { return resolve_object(id_); }
  bool is_set() const { return id_.is_set(); }
  explicit operator bool() const { return get() != nullptr; }
  SceneObject* operator->() const { return &checked(); }
  SceneObject& operator*() const { return checked(); }
  SceneObject& checked() const;

  SlotId id() const { return id_; }
  void set_id(SlotId id) { id_ = id; }
  void reset() { id_ = {}; }
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.id_ == b.id_; }

 private:
  SlotId id_;
};

// The type-erased part of Ref<T>, which scene loading and copying work on.
class RefBase {
 public:
  using Accepts = bool (*)(const Component*);

  Component* get_base() const { return resolve_component(id_); }
  bool is_set() const { return id_.is_set(); }
  SlotId id() const { return id_; }
  void set_id(SlotId id) { id_ = id; }
  void reset() { id_ = {}; }
  // True when a component is of the handle's target type.
  bool accepts(const Component* component) const { return accepts_(component); }
  const char* target_name() const { return target_name_; }

 protected:
  RefBase(Accepts accepts, const char* target_name) : accepts_(accepts), target_name_(target_name) {}
  Component& checked_base() const;

  SlotId id_;
  Accepts accepts_;
  const char* target_name_;
};

const char* readable_type_name(const std::type_info& type);

template <class T>
class Ref : public RefBase {
 public:
  Ref() : RefBase(&accept, readable_type_name(typeid(T))) {}
  Ref(std::nullptr_t) : Ref() {}
  Ref(T* component) : Ref() { id_ = slot_of(component); }
  Ref(T& component) : Ref(&component) {}
  Ref& operator=(T* component) {
    id_ = slot_of(component);
    return *this;
  }

  T* get() const { return static_cast<T*>(get_base()); }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return static_cast<T*>(&checked_base()); }
  T& operator*() const { return static_cast<T&>(checked_base()); }
  friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }

 private:
  static bool accept(const Component* component) {
    return dynamic_cast<const T*>(component) != nullptr;
  }
};

// Something a scene file names: a mesh, a material, a texture, an audio clip.
class Asset {
 public:
  virtual ~Asset() = default;
  std::string name;
};

class AssetRefBase {
 public:
  using Accepts = bool (*)(const Asset*);

  const std::string& name() const { return name_; }
  Asset* get_base() const { return asset_.get(); }
  const std::shared_ptr<Asset>& shared_base() const { return asset_; }
  bool accepts(const Asset* asset) const { return accepts_(asset); }
  const char* target_name() const { return target_name_; }
  void assign(std::string name, std::shared_ptr<Asset> asset) {
    name_ = std::move(name);
    asset_ = std::move(asset);
  }

 protected:
  AssetRefBase(Accepts accepts, const char* target_name) : accepts_(accepts), target_name_(target_name) {}
  Asset& checked_base() const;

  std::string name_;
  std::shared_ptr<Asset> asset_;
  Accepts accepts_;
  const char* target_name_;
};

template <class T>
class AssetRef : public AssetRefBase {
 public:
  AssetRef() : AssetRefBase(&accept, readable_type_name(typeid(T))) {}
  AssetRef(std::shared_ptr<T> asset) : AssetRef() {
    if (!asset) return;
    std::string asset_name = asset->name;  // read before the pointer moves
    assign(std::move(asset_name), std::move(asset));
  }
  T* get() const { return static_cast<T*>(asset_.get()); }
  std::shared_ptr<T> shared() const { return std::static_pointer_cast<T>(asset_); }
  explicit operator bool() const { return asset_ != nullptr; }
  T* operator->() const { return static_cast<T*>(&checked_base()); }
  T& operator*() const { return static_cast<T&>(checked_base()); }

 private:
  static bool accept(const Asset* asset) { return dynamic_cast<const T*>(asset) != nullptr; }
};

}  // namespace rr
