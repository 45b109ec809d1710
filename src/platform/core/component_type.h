#pragma once
// The registry of component types: name (as scene files write it), execution-order priority,
// factory, named operations and which per-frame hooks the type overrides.
//
// Execution order: components run each hook in ascending priority; equal priorities keep creation
// order. Types register from their module's register_<module>_components() function, which the app
// and the tests call; registering twice is harmless.
//
//   registry().add<GameManager>("GameManager", /*priority=*/-10);
//   // and, in the class:  static void operations(OperationTable<GameManager>& ops) {
//   //                        ops.add("Restart", &GameManager::Restart); }

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/operations.h"

namespace rr {

class Component;

// Per-frame hooks a type overrides; components only enter the engine's lists for these.
enum HookMask : unsigned {
  kHookPhysicsStep = 1u << 0,
  kHookFrame = 1u << 1,
  kHookAfterFrame = 1u << 2,
  kHookUi = 1u << 3,
};

struct ComponentType {
  std::string name;
  int priority = 0;
  unsigned hooks = 0;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::vector<Operation> operations;

  const Operation* find_operation(std::string_view operation_name) const;
};

template <class T>
concept HasOperations = requires(OperationTable<T>& table) { T::operations(table); };

class ComponentRegistry {
 public:
  template <class T>
  ComponentType& add(std::string name, int priority = 0);

  const ComponentType* find(std::string_view name) const;
  const ComponentType* find(std::type_index type) const;
  // The type's entry, registering it under its C++ name with priority 0 if needed.
  template <class T>
  const ComponentType& of();
  std::vector<const ComponentType*> all() const;

 private:
  ComponentType& insert(ComponentType type);
  std::vector<std::unique_ptr<ComponentType>> types_;
  std::unordered_map<std::string, ComponentType*> by_name_;
  std::unordered_map<std::type_index, ComponentType*> by_type_;
};

ComponentRegistry& registry();
std::string readable_type_name_of(std::type_index type);

template <class T>
unsigned overridden_hooks();

template <class T>
ComponentType& ComponentRegistry::add(std::string name, int priority) {
  if (auto it = by_type_.find(typeid(T)); it != by_type_.end()) {
    it->second->priority = priority;
    if (it->second->name != name) {
      by_name_.erase(it->second->name);
      it->second->name = name;
      by_name_[name] = it->second;
    }
    return *it->second;
  }
  ComponentType type;
  type.name = std::move(name);
  type.priority = priority;
  type.type = typeid(T);
  type.hooks = overridden_hooks<T>();
  type.create = [] { return std::unique_ptr<Component>(new T()); };
  if constexpr (HasOperations<T>) {
    OperationTable<T> table(type.operations);
    T::operations(table);
  }
  return insert(std::move(type));
}

template <class T>
const ComponentType& ComponentRegistry::of() {
  if (auto it = by_type_.find(typeid(T)); it != by_type_.end()) return *it->second;
  return add<T>(readable_type_name_of(typeid(T)), 0);
}

}  // namespace rr
