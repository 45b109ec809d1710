/*
 * Writes a live component's described fields out as a JSON object. The component passes each field
 * to the writer, which puts the value into the container open at that moment: the result object,
 * or the top of a stack of unfinished records and arrays. Closing a container moves it into the
 * one below, so every begun record has to be ended before the result is read.
 */
#include "platform/scene/field_json.h"

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace rr {
namespace {

using nlohmann::json;

// Models get the "models/" prefix that scene loading also puts before paths from a "models" list.
// A null object gives an empty text.
std::string reference_path(SceneObject* object) {
  if (!object) return {};
  std::string path = object->path();
  return object->is_model() ? "models/" + path : path;
}

class JsonWriter final : public FieldVisitor {
 public:
  json result = json::object();

  void visit(std::string_view name, bool& v) override { put(name, v); }
  void visit(std::string_view name, int& v) override { put(name, v); }
  void visit(std::string_view name, float& v) override { put(name, v); }
  void visit(std::string_view name, double& v) override { put(name, v); }
  void visit(std::string_view name, std::string& v) override { put(name, v); }
  void visit(std::string_view name, Vec2& v) override { put(name, json::array({v.x, v.y})); }
  void visit(std::string_view name, Vec3& v) override { put(name, json::array({v.x, v.y, v.z})); }
  void visit(std::string_view name, Vec4& v) override { put(name, json::array({v.x, v.y, v.z, v.w})); }
  // Stored as three Euler angles, not four quaternion components.
  void visit(std::string_view name, Quat& v) override {
    Vec3 e = math::to_euler(v);
    put(name, json::array({e.x, e.y, e.z}));
  }
  void visit(std::string_view name, Color& v) override { put(name, json::array({v.r, v.g, v.b, v.a})); }
  void visit(std::string_view name, ObjectRef& v) override {
    SceneObject* object = v.get();
    put(name, object ? json(reference_path(object)) : json(nullptr));
  }
  void visit(std::string_view name, RefBase& v) override {
    Component* component = v.get_base();
    put(name, component ? json(reference_path(&component->object()) + "#" + component->type_name()) : json(nullptr));
  }
  void visit(std::string_view name, AssetRefBase& v) override {
    put(name, v.get_base() ? json(v.name()) : json(nullptr));
  }
  void visit_enum(std::string_view name, EnumField& field) override {
    auto names = field.names();
    int value = field.get();
    if (value >= 0 && value < static_cast<int>(names.size())) {
      put(name, names[static_cast<size_t>(value)]);
    } else {
      // A value outside the name table is kept as its number instead of being lost.
      put(name, value);
    }
  }
  bool begin_record(std::string_view name) override {
    stack_.push_back({std::string(name), json::object()});
    return true;
  }
  void end_record() override {
    // Popped before put, so that the value lands in the enclosing container and not in itself.
    Pending done = std::move(stack_.back());
    stack_.pop_back();
    put(done.name, std::move(done.value));
  }
  // The base class walks the elements; their names are ignored because put appends to an array.
  // end_record closes arrays as well as records.
  void visit_array(std::string_view name, ArrayField& array) override {
    stack_.push_back({std::string(name), json::array()});
    FieldVisitor::visit_array(name, array);
    end_record();
  }

 private:
  struct Pending {
    std::string name;
    json value;
  };
  void put(std::string_view name, json value) {
    json& target = stack_.empty() ? result : stack_.back().value;
    if (target.is_array()) {
      target.push_back(std::move(value));
    } else {
      target[std::string(name)] = std::move(value);
    }
  }
  std::vector<Pending> stack_;
};

}  // namespace

json fields_to_json(Component& component) {
  JsonWriter writer;
  component.fields(writer);
  return writer.result;
}

}  // namespace rr
