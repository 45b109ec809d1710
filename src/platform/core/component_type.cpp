/*
 * Stores component types and looks them up by name or by C++ type. Each entry is a separate heap
 * object owned by types_, so the pointers in both maps and those handed to callers stay valid as
 * the registry grows.
 */
#include "platform/core/component_type.h"

#include <cxxabi.h>

#include <cstdlib>

namespace rr {

const Operation* ComponentType::find_operation(std::string_view operation_name) const {
  for (const Operation& op : operations)
    if (op.name == operation_name) return &op;
  return nullptr;
}

ComponentRegistry& registry() {
  static ComponentRegistry instance;
  return instance;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::find(std::type_index type) const {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::all() const {
  std::vector<const ComponentType*> out;
  for (const auto& type : types_) out.push_back(type.get());
  return out;
}

ComponentType& ComponentRegistry::insert(ComponentType type) {
  types_.push_back(std::make_unique<ComponentType>(std::move(type)));
  ComponentType* stored = types_.back().get();
  // A second type under the same name takes over the name lookup, while the older entry can still
  // be found by type.
  by_name_[stored->name] = stored;
  by_type_.emplace(stored->type, stored);
  return *stored;
}

std::string readable_type_name_of(std::type_index type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  // Keeps what follows the last "::", so "rr::GameManager" becomes "GameManager".
  if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

}  // namespace rr
