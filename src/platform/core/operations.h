#pragma once
// Named operations: what a button binds to and what a delayed call by name invokes. Each takes at
// most one argument: an int, a float, a bool or a text.

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rr {

class Component;

using OperationArgument = std::variant<std::monostate, int, float, bool, std::string>;

enum class ArgumentKind { none, integer, real, boolean, text };

const char* argument_kind_name(ArgumentKind kind);

struct Operation {
  std::string name;
  ArgumentKind argument = ArgumentKind::none;
  std::function<void(Component&, const OperationArgument&)> call;

  // Converts the argument to this operation's kind (an int serves a float operation) and calls it.
  // Throws SceneError when the argument does not fit.
  void invoke(Component& target, const OperationArgument& value) const;
};

template <class T>
class OperationTable {
 public:
  explicit OperationTable(std::vector<Operation>& out) : out_(out) {}

  OperationTable& add(std::string name, void (T::*method)()) {
    return push(std::move(name), ArgumentKind::none,
                [method](Component& c, const OperationArgument&) { (static_cast<T&>(c).*method)(); });
  }
  OperationTable& add(std::string name, void (T::*method)(int)) {
    return push(std::move(name), ArgumentKind::integer, [method](Component& c, const OperationArgument& a) {
      (static_cast<T&>(c).*method)(std::get<int>(a));
    });
  }
  OperationTable& add(std::string name, void (T::*method)(float)) {
    return push(std::move(name), ArgumentKind::real, [method](Component& c, const OperationArgument& a) {
      (static_cast<T&>(c).*method)(std::get<float>(a));
    });
  }
  OperationTable& add(std::string name, void (T::*method)(bool)) {
    return push(std::move(name), ArgumentKind::boolean, [method](Component& c, const OperationArgument& a) {
      (static_cast<T&>(c).*method)(std::get<bool>(a));
    });
  }
  OperationTable& add(std::string name, void (T::*method)(const std::string&)) {
    return push(std::move(name), ArgumentKind::text, [method](Component& c, const OperationArgument& a) {
      (static_cast<T&>(c).*method)(std::get<std::string>(a));
    });
  }
  OperationTable& add(std::string name, void (T::*method)(std::string)) {
    return push(std::move(name), ArgumentKind::text, [method](Component& c, const OperationArgument& a) {
      (static_cast<T&>(c).*method)(std::get<std::string>(a));
    });
  }

 private:
  OperationTable& push(std::string name, ArgumentKind kind,
                       std::function<void(Component&, const OperationArgument&)> call) {
    out_.push_back({std::move(name), kind, std::move(call)});
    return *this;
  }
  std::vector<Operation>& out_;
};

}  // namespace rr
