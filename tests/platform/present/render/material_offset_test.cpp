// The texture-offset channel of the material animation, headless: it scrolls an own copy of
// the material in scaled time and leaves the shared material alone.
#include <gtest/gtest.h>

#include "extras/material_animation.h"
#include "platform/core/engine.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"

namespace rr {
namespace {

constexpr float kFrame = 1.0f / 50.0f;

TEST(MaterialAnimationOffset, ScrollsAnOwnCopyByWrapMode) {
  register_render_components();
  struct Case {
    AnimationWrap wrap;
    int frames;
    Vec2 offset;
    const char* why;
  };
  const Case cases[] = {  // duration 2 s, 50 frames a second
      {AnimationWrap::loop, 25, {0.125f, -0.25f}, "a quarter of the way after half a second"},
      {AnimationWrap::loop, 125, {0.125f, -0.25f}, "loop: starts over, as a seamless scroll does"},
      {AnimationWrap::once, 150, {0.5f, -1.0f}, "once: holds the end"},
      {AnimationWrap::pingPong, 100, {0.5f, -1.0f}, "ping-pong: at the far end after one duration"},
      {AnimationWrap::pingPong, 150, {0.25f, -0.5f}, "ping-pong: half way back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Engine engine;
    add_builtin_render_assets(engine);
    auto shared = engine.assets().find_as<MaterialAsset>("Default");
    SceneObject& sign = engine.create_object("Sign");
    auto& renderer = sign.add_component<MeshRenderer>();
    renderer.mesh = AssetRef<MeshAsset>(engine.assets().find_as<MeshAsset>("Cube"));
    renderer.material = AssetRef<MaterialAsset>(shared);
    auto& anim = sign.add_component<MaterialAnimation>();
    anim.duration = 2.0f;
    anim.wrap = c.wrap;
    anim.animateOffset = true;
    anim.offsetFrom = {0.0f, 0.0f};
    anim.offsetTo = {0.5f, -1.0f};
    for (int i = 0; i < c.frames; ++i) engine.run_frame(kFrame);
    // Frame times add up in floats: a few thousandths of a texture width is nothing to see.
    EXPECT_NEAR(renderer.material->material.uv_offset.x, c.offset.x, 5e-3f);
    EXPECT_NEAR(renderer.material->material.uv_offset.y, c.offset.y, 5e-3f);
    EXPECT_EQ(shared->material.uv_offset, glm::vec2(0.0f)) << "the shared material does not scroll";
    EXPECT_NE(renderer.material.get(), shared.get());
  }
}

}  // namespace
}  // namespace rr
