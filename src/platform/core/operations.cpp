/*
 * Checks a given argument against the kind an operation declares, then runs its stored call. The
 * variant is first reduced to an ArgumentKind, which decides between calling as is, converting,
 * dropping the argument and throwing.
 */
#include "platform/core/operations.h"

#include <fmt/format.h>

#include "platform/core/handle.h"

namespace rr {

const char* argument_kind_name(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::none: return "no argument";
    case ArgumentKind::integer: return "an int";
    case ArgumentKind::real: return "a float";
    case ArgumentKind::boolean: return "a bool";
    case ArgumentKind::text: return "a text";
  }
  return "?";
}

namespace {
ArgumentKind kind_of(const OperationArgument& value) {
  // The case numbers are positions in OperationArgument, so reordering its alternatives means
  // changing them too.
  switch (value.index()) {
    case 1: return ArgumentKind::integer;
    case 2: return ArgumentKind::real;
    case 3: return ArgumentKind::boolean;
    case 4: return ArgumentKind::text;
    default: return ArgumentKind::none;
  }
}
}  // namespace

void Operation::invoke(Component& target, const OperationArgument& value) const {
  ArgumentKind given = kind_of(value);
  if (given == argument) {
    call(target, value);
  } else if (argument == ArgumentKind::real && given == ArgumentKind::integer) {
    // The stored call uses std::get<float>, which throws on an int, so 3 is passed on as 3.0f. The
    // reverse is refused: 2.5 for an int operation throws SceneError.
    call(target, OperationArgument(static_cast<float>(std::get<int>(value))));
  } else if (argument == ArgumentKind::none) {
    call(target, OperationArgument());  // an unused argument is ignored
  } else {
    throw SceneError(fmt::format("operation \"{}\" takes {}, was given {}", name,
                                 argument_kind_name(argument), argument_kind_name(given)));
  }
}

}  // namespace rr
