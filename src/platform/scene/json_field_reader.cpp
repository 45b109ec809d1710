/*
 * Fills a component's fields from a JSON object and rejects whatever does not fit. Each visit asks
 * value_of for the JSON under the field's name: a missing key leaves the field as it was, and a
 * value of the wrong shape throws a SceneError that names the field. Records push a frame and
 * arrays set a current element, so the same visits serve nested data. Every frame remembers the
 * keys that were read; end_record, and finish for the outermost object, throw for any left over.
 * Object and component references are only queued, with the address of the field to fill in later.
 */
#include "platform/scene/json_field_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/core/assets.h"

namespace rr {

using nlohmann::json;

namespace {
// The article is part of the text because callers place it straight after "found".
const char* kind_of(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "an unusable value";
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// The result counts only when ok is true; on failure the returned colour is just the default.
// Alpha is 1 when left out, and array values are not clamped to 1. Text takes two hex digits per
// channel: "#ff8000" gives 255/255, 128/255 and 0/255, so about (1, 0.502, 0, 1).
Color parse_color(const json& value, bool& ok) {
  ok = false;
  Color color;
  if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
    float parts[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < value.size(); ++i) {
      if (!value[i].is_number()) return color;
      parts[i] = value[i].get<float>();
      if (!std::isfinite(parts[i])) return color;
    }
    ok = true;
    return {parts[0], parts[1], parts[2], parts[3]};
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return color;
    float parts[4] = {1, 1, 1, 1};
    // Channel i has its digits at 1 + 2i and 2 + 2i. Seven characters give three rounds, and nine
    // give a fourth that overwrites the default alpha.
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
      int hi = hex_digit(text[1 + i * 2]), lo = hex_digit(text[2 + i * 2]);
      if (hi < 0 || lo < 0) return color;
      parts[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    ok = true;
    return {parts[0], parts[1], parts[2], parts[3]};
  }
  return color;
}

JsonFieldReader::JsonFieldReader(const json& fields, std::string owner, const AssetRegistry& local_assets,
                                 const AssetRegistry& engine_assets, std::vector<PendingReference>& references)
    : owner_(std::move(owner)), local_assets_(local_assets), engine_assets_(engine_assets), references_(references) {
  // This must use the member, since the parameter has already been moved from. The frame keeps a
  // pointer to the JSON, so that object has to outlive the reader.
  stack_.push_back({&fields, {}, owner_});
}

// Builds the path shown in messages, such as "Bike.wheels[1].radius" for a field of a record in an
// array. An empty name means the current array element, whose path visit_array has already
// composed.
std::string JsonFieldReader::where(std::string_view name) const {
  if (name.empty()) return element_where_;
  return fmt::format("{}.{}", stack_.back().where, name);
}

void JsonFieldReader::fail(std::string_view name, const std::string& problem) const {
  throw SceneError(fmt::format("field {}: {}", where(name), problem));
}

// Returns null when the key is absent, which callers take as "keep the current value". A key that
// is found is marked as consumed here, so a field that skipped this call would later be reported
// as unknown.
const json* JsonFieldReader::value_of(std::string_view name) {
  if (name.empty()) return element_;
  Frame& frame = stack_.back();
  if (!frame.node->is_object()) return nullptr;
  auto it = frame.node->find(std::string(name));
  if (it == frame.node->end()) return nullptr;
  frame.consumed.emplace_back(name);
  return &*it;
}

float JsonFieldReader::number(std::string_view name, const json& value) {
  if (!value.is_number()) fail(name, fmt::format("expected a number, found {}", kind_of(value)));
  double d = value.get<double>();
  // The limit lies just under the largest float, so the narrowing below cannot overflow.
  if (!std::isfinite(d) || std::fabs(d) > 3.0e38) fail(name, "the number is out of range");
  return static_cast<float>(d);
}

void JsonFieldReader::visit(std::string_view name, bool& v) {
  const json* value = value_of(name);
  if (!value) return;
  if (!value->is_boolean()) fail(name, fmt::format("expected true or false, found {}", kind_of(*value)));
  v = value->get<bool>();
}

void JsonFieldReader::visit(std::string_view name, int& v) {
  const json* value = value_of(name);
  if (!value) return;
  if (!value->is_number()) fail(name, fmt::format("expected a whole number, found {}", kind_of(*value)));
  double d = value->get<double>();
  // The test is on the value and not on how it is written, so 3.0 is accepted and 3.5 is not. The
  // range is checked while still a double, because converting an out-of-range double to int is
  // undefined.
  if (d != std::floor(d)) fail(name, fmt::format("expected a whole number, found {}", d));
  if (d < -2147483648.0 || d > 2147483647.0) fail(name, "the number is out of range");
  v = static_cast<int>(d);
}

void JsonFieldReader::visit(std::string_view name, float& v) {
  if (const json* value = value_of(name)) v = number(name, *value);
}

void JsonFieldReader::visit(std::string_view name, double& v) {
  if (const json* value = value_of(name)) v = number(name, *value);
}

void JsonFieldReader::visit(std::string_view name, std::string& v) {
  const json* value = value_of(name);
  if (!value) return;
  if (!value->is_string()) fail(name, fmt::format("expected a text, found {}", kind_of(*value)));
  v = value->get<std::string>();
}

namespace {
// The length must match exactly; a short array is refused rather than padded. The caller's field
// is untouched on failure, since only the local buffer has been written.
template <int N>
bool read_floats(const json& value, float (&out)[N]) {
  if (!value.is_array() || value.size() != N) return false;
  for (int i = 0; i < N; ++i) {
    if (!value[static_cast<size_t>(i)].is_number()) return false;
    double d = value[static_cast<size_t>(i)].get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
    out[i] = static_cast<float>(d);
  }
  return true;
}
}  // namespace

void JsonFieldReader::visit(std::string_view name, Vec2& v) {
  const json* value = value_of(name);
  if (!value) return;
  float f[2];
  if (!read_floats(*value, f)) fail(name, "expected an array of 2 numbers");
  v = {f[0], f[1]};
}

void JsonFieldReader::visit(std::string_view name, Vec3& v) {
  const json* value = value_of(name);
  if (!value) return;
  float f[3];
  if (!read_floats(*value, f)) fail(name, "expected an array of 3 numbers");
  v = {f[0], f[1], f[2]};
}

void JsonFieldReader::visit(std::string_view name, Vec4& v) {
  const json* value = value_of(name);
  if (!value) return;
  float f[4];
  if (!read_floats(*value, f)) fail(name, "expected an array of 4 numbers");
  v = {f[0], f[1], f[2], f[3]};
}

void JsonFieldReader::visit(std::string_view name, Quat& v) {
  const json* value = value_of(name);
  if (!value) return;
  float f[3];
  if (!read_floats(*value, f)) fail(name, "expected Euler angles, an array of 3 numbers");
  // Files hold Euler angles, the form JsonWriter produces with to_euler, so a quaternion's four
  // components are refused by the length check.
  v = math::euler(f[0], f[1], f[2]);
}

void JsonFieldReader::visit(std::string_view name, Color& v) {
  const json* value = value_of(name);
  if (!value) return;
  bool ok = false;
  Color color = parse_color(*value, ok);
  if (!ok) fail(name, "expected a colour: [r, g, b], [r, g, b, a] or \"#rrggbb\"");
  v = color;
}

void JsonFieldReader::visit(std::string_view name, ObjectRef& v) {
  const json* value = value_of(name);
  if (!value) return;
  if (value->is_null()) {
    v.reset();
    return;
  }
  if (!value->is_string()) fail(name, fmt::format("expected an object path or null, found {}", kind_of(*value)));
  // The target may not have been created yet, so only the path and the address of the field are
  // stored. The field must stay where it is until the references are resolved. Null needs no
  // lookup and is applied at once.
  references_.push_back({&v, nullptr, value->get<std::string>(), where(name)});
}

void JsonFieldReader::visit(std::string_view name, RefBase& v) {
  const json* value = value_of(name);
  if (!value) return;
  if (value->is_null()) {
    v.reset();
    return;
  }
  if (!value->is_string()) fail(name, fmt::format("expected a component path or null, found {}", kind_of(*value)));
  references_.push_back({nullptr, &v, value->get<std::string>(), where(name)});
}

void JsonFieldReader::visit(std::string_view name, AssetRefBase& v) {
  const json* value = value_of(name);
  if (!value) return;
  if (value->is_null()) {
    v.assign("", nullptr);
    return;
  }
  if (!value->is_string()) fail(name, fmt::format("expected an asset name or null, found {}", kind_of(*value)));
  std::string asset_name = value->get<std::string>();
  // The file's own assets come first, so one of them hides an engine asset of the same name.
  std::shared_ptr<Asset> asset = local_assets_.find(asset_name);
  if (!asset) asset = engine_assets_.find(asset_name);
  if (!asset) fail(name, fmt::format("unknown asset \"{}\"", asset_name));
  if (!v.accepts(asset.get())) fail(name, fmt::format("asset \"{}\" is not a {}", asset_name, v.target_name()));
  v.assign(asset_name, std::move(asset));
}

void JsonFieldReader::visit_enum(std::string_view name, EnumField& field) {
  const json* value = value_of(name);
  if (!value) return;
  auto names = field.names();
  if (value->is_string()) {
    // The position in the list of names is the enum's number, so that list has to follow the order
    // of the enumerators.
    auto it = std::find(names.begin(), names.end(), value->get<std::string>());
    if (it == names.end()) {
      std::string choices;
      for (const char* choice : names) choices += fmt::format("{}\"{}\"", choices.empty() ? "" : ", ", choice);
      fail(name, fmt::format("unknown value \"{}\" (one of {})", value->get<std::string>(), choices));
    }
    field.set(static_cast<int>(it - names.begin()));
    return;
  }
  if (value->is_number_integer()) {
    int index = value->get<int>();
    // An enum that supplies no names has nothing to check against, so its number is taken as it
    // is.
    if (!names.empty() && (index < 0 || index >= static_cast<int>(names.size())))
      fail(name, fmt::format("value {} is out of range", index));
    field.set(index);
    return;
  }
  fail(name, fmt::format("expected a name, found {}", kind_of(*value)));
}

bool JsonFieldReader::begin_record(std::string_view name) {
  const json* value = value_of(name);
  if (!value) return false;
  if (!value->is_object()) fail(name, fmt::format("expected an object, found {}", kind_of(*value)));
  stack_.push_back({value, {}, where(name)});
  // Inside the record, an empty name must not pick up the element of the array around it.
  // visit_array puts the old element back afterwards.
  element_ = nullptr;
  return true;
}

void JsonFieldReader::end_record() {
  // The check runs before the pop because it needs this record's own list of consumed keys.
  // Nothing is reserved inside a record, so any unread key is an error.
  check_consumed(stack_.back(), {});
  stack_.pop_back();
}

void JsonFieldReader::visit_array(std::string_view name, ArrayField& array) {
  const json* value = value_of(name);
  if (!value) return;
  if (!value->is_array()) fail(name, fmt::format("expected an array, found {}", kind_of(*value)));
  // Resizing comes before any element is visited, so addresses queued for references inside the
  // elements are not moved by it. An array that cannot take the size refuses, and the message
  // gives the size it has.
  if (!array.resize(value->size()))
    fail(name, fmt::format("expected exactly {} elements, found {}", array.size(), value->size()));
  // Composed before the loop: for an array within an array the name is empty, and where would then
  // return the text that the loop overwrites.
  std::string base = where(name);
  for (size_t i = 0; i < value->size(); ++i) {
    // Elements are visited under the empty name; records push their own frame.
    const json* saved = element_;
    std::string saved_where = element_where_;
    element_ = &(*value)[i];
    element_where_ = fmt::format("{}[{}]", base, i);
    array.visit_element(i, *this);
    element_ = saved;
    element_where_ = saved_where;
  }
}

// Catches misspelt keys, which would otherwise leave a field silently at its default: "raduis" in
// place of "radius" throws "no such field". Reserved keys are those the caller has read itself.
void JsonFieldReader::check_consumed(const Frame& frame, std::initializer_list<const char*> reserved) const {
  if (!frame.node->is_object()) return;
  for (auto it = frame.node->begin(); it != frame.node->end(); ++it) {
    const std::string& key = it.key();
    if (std::find(frame.consumed.begin(), frame.consumed.end(), key) != frame.consumed.end()) continue;
    if (std::any_of(reserved.begin(), reserved.end(), [&](const char* r) { return key == r; })) continue;
    throw SceneError(fmt::format("field {}.{}: no such field", frame.where, key));
  }
}

// Call this once the component has visited its fields; before that, every key would look unread.
void JsonFieldReader::finish(std::initializer_list<const char*> reserved) { check_consumed(stack_.front(), reserved); }

}  // namespace rr
