// The headless renderer: keeps the same world and culls it like the GL one, so headless runs
// and tests see the same counts, but it owns no GL object and never touches a display.
#include "platform/present/render/renderer.h"

namespace rr::render {

namespace {

// Meshes are recorded in the base class's table, while textures and render targets exist only as
// slot map entries, so that their ids still resolve. The counters in stats_ add up over the views
// of a frame and stay readable until the next begin_frame.
class NullRenderer final : public Renderer {
 public:
  bool is_null() const override { return true; }

  MeshId create_mesh(const MeshData& data, bool) override {
    return mesh_infos().insert({data.bounds(), 1, data.triangle_count()});
  }
  void update_mesh(MeshId mesh, const MeshData& data) override {
    // The entry is changed in place, so the id stays valid; an id that is not found is ignored.
    if (MeshInfo* info = mesh_infos().get(mesh)) {
      info->bounds = data.bounds();
      info->triangles = data.triangle_count();
      ++info->version;
      info->changed_frame = frame_number();
    }
  }
  void destroy_mesh(MeshId mesh) override { mesh_infos().remove(mesh); }
  TextureId create_texture(const Image&, const TextureSampling&) override {
    return textures_.insert(0);
  }
  RenderTextureId create_render_texture(int, int) override {
    // The colour texture's id is stored as the target's own value, which is how
    // render_texture_color finds it later.
    const TextureId color = textures_.insert(0);
    return targets_.insert(color);
  }
  TextureId render_texture_color(RenderTextureId id) const override {
    const TextureId* color = targets_.get(id);
    return color ? *color : TextureId{};
  }
  void* imgui_texture(TextureId) const override { return nullptr; }

  // Must come before render_view, which takes its aspect ratio from the size stored here.
  void begin_frame(int width, int height) override {
    next_frame();
    stats_ = {};
    screen_size_ = {width, height};
  }
  void render_view(const CameraView& camera) override {
    // A zero height falls back to a square view instead of dividing by zero; 1280 by 720 gives
    // about 1.78.
    const float aspect = screen_size_.y > 0 ? static_cast<float>(screen_size_.x) /
                                                  static_cast<float>(screen_size_.y)
                                            : 1.0f;
    collect_visible(clip_matrix(camera, aspect), settings_.frustum_culling, false, visible_);
    ++stats_.views;
    // Counts every object once per view, so 100 objects seen through two cameras add 200.
    stats_.objects_considered += static_cast<int>(object_count());
    stats_.objects_drawn += static_cast<int>(visible_.size());
  }
  void render_ui(ImDrawData*) override {
    stats_.ui_rects += static_cast<int>(queued_rects_.size());
    queued_rects_.clear();
  }
  // Drops rectangles still queued when render_ui was not called, so they cannot be counted in the
  // next frame.
  void end_frame() override { queued_rects_.clear(); }
  bool read_screen(std::vector<std::uint8_t>&, int&, int&) override { return false; }

 private:
  SlotMap<TextureId, int> textures_;
  SlotMap<RenderTextureId, TextureId> targets_;
  std::vector<Object*> visible_;
};

}  // namespace

std::unique_ptr<Renderer> make_null_renderer() { return std::make_unique<NullRenderer>(); }

}  // namespace rr::render
