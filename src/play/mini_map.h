#pragma once
// The mini-map: a top-down camera that hovers at its own height straight above the bus and turns
// with its heading (miniCameraScript), a generic follower doing the same for any target
// (FollowCharacter), and the overlay that draws the camera's picture into the upper left corner
// of the screen (GUIManager1).
#include "platform/core/component.h"
#include "platform/present/render/render_assets.h"

namespace rr {

// Copies the target's x, z and yaw onto `follower`, keeping its own height, pitch and roll.
void follow_from_above(Transform& follower, const Transform& target);

class miniCameraScript : public Component {
 public:
  ObjectRef MiniMapTarget;  // found at start: the object tagged "Player"
  void on_start() override;
  void on_after_frame() override;
  void fields(FieldVisitor& v) override { v("MiniMapTarget", MiniMapTarget); }
};

class FollowCharacter : public Component {
 public:
  ObjectRef MainTarget;
  void on_after_frame() override;
  void fields(FieldVisitor& v) override { v("MainTarget", MainTarget); }
};

class GUIManager1 : public Component {
 public:
  AssetRef<RenderTextureAsset> MiniMapTexture;
  AssetRef<MaterialAsset> MiniMapMaterial;

  // Where the picture goes on a screen of `screen` pixels: x, y from the top left, width, height.
  static Vec4 mini_map_rect(Vec2 screen);

  void on_ui() override;
  void fields(FieldVisitor& v) override;
};

}  // namespace rr
