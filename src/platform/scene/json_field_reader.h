#pragma once
// Reads a JSON object into a component's (or record's) described fields. References are not
// resolved here: they are collected so the loader can resolve them once every object exists.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/core/fields.h"

namespace rr {

class AssetRegistry;

struct PendingReference {
  ObjectRef* object = nullptr;  // one of these two is set
  RefBase* component = nullptr;
  std::string path;             // as written in the file
  std::string field;            // "BikeControl.cameraTarget", for messages
};

class JsonFieldReader final : public FieldVisitor {
 public:
  // Unknown assets are looked up in local_assets first, then in the engine's registry.
  JsonFieldReader(const nlohmann::json& fields, std::string owner, const AssetRegistry& local_assets,
                  const AssetRegistry& engine_assets, std::vector<PendingReference>& references);

  // Throws SceneError for keys that no field consumed (other than the listed ones).
  void finish(std::initializer_list<const char*> reserved);

  void visit(std::string_view name, bool& v) override;
  void visit(std::string_view name, int& v) override;
  void visit(std::string_view name, float& v) override;
  void visit(std::string_view name, double& v) override;
  void visit(std::string_view name, std::string& v) override;
  void visit(std::string_view name, Vec2& v) override;
  void visit(std::string_view name, Vec3& v) override;
  void visit(std::string_view name, Vec4& v) override;
  void visit(std::string_view name, Quat& v) override;
  void visit(std::string_view name, Color& v) override;
  void visit(std::string_view name, ObjectRef& v) override;
  void visit(std::string_view name, RefBase& v) override;
  void visit(std::string_view name, AssetRefBase& v) override;
  void visit_enum(std::string_view name, EnumField& field) override;
  bool begin_record(std::string_view name) override;
  void end_record() override;
  void visit_array(std::string_view name, ArrayField& array) override;

 private:
  struct Frame {
    const nlohmann::json* node;
    std::vector<std::string> consumed;
    std::string where;
  };
  const nlohmann::json* value_of(std::string_view name);
  std::string where(std::string_view name) const;
  [[noreturn]] void fail(std::string_view name, const std::string& problem) const;
  float number(std::string_view name, const nlohmann::json& value);
  void check_consumed(const Frame& frame, std::initializer_list<const char*> reserved) const;

  std::vector<Frame> stack_;
  const nlohmann::json* element_ = nullptr;  // the array element being visited under name ""
  std::string element_where_;
  std::string owner_;
  const AssetRegistry& local_assets_;
  const AssetRegistry& engine_assets_;
  std::vector<PendingReference>& references_;
};

Color parse_color(const nlohmann::json& value, bool& ok);

}  // namespace rr
