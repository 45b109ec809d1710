// ./bench render — 5 000 boxes in a city-like grid seen from street level at 1280x720.
//
// Three ways to draw the same boxes, measured in one run, interleaved in rounds so that a busy
// machine slows all of them alike: the floor (a minimal loop below: CPU frustum culling,
// back faces culled, one instanced draw, no light), our renderer with its full look (sun with
// per-vertex lighting, shadow map, fog, sky) with frustum culling, and the same without
// culling. A fourth figure, for information, dresses the boxes as a player sees a city: window
// textures on the facades and an asphalt ground; a fifth adds the edge-smoothing pass. The full
// look is measured as a first start on two processors sets it up, without that pass. Each frame is presented and finished
// (glFinish) before the clock stops; every figure is the median of 200 frames.
//
// Mesa's llvmpipe starts one thread per CPU; LP_NUM_THREADS defaults to 2 here, as on the
// machines the game is checked on, unless the caller sets it. `--screenshot FILE` also writes
// our culled frame as a PNG to look at; `--only VARIANT` runs one variant alone (for a profiler;
// the other figures then read 0).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/present/render/coordinates.h"
#include "platform/present/render/frustum.h"
#include "platform/present/render/renderer.h"
#include "platform/present/render/window.h"

namespace {

using namespace rr::render;

constexpr int kBoxes = 5000;
constexpr int kFramesPerVariant = 200;
constexpr int kRounds = 4;

struct Box {
  glm::vec3 centre;
  glm::vec3 size;
  int style;
};

// Blocks of 4 x 4 buildings between 16 m streets; heights from 6 to 45 m, taller downtown.
std::vector<Box> make_city() {
  std::vector<Box> boxes;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int per_side = 72;  // 72 x 72 lots, of which the first 5 000 are built
  const float lot = 11.0f, street = 16.0f;
  for (int j = 0; j < per_side && static_cast<int>(boxes.size()) < kBoxes; ++j)
    for (int i = 0; i < per_side && static_cast<int>(boxes.size()) < kBoxes; ++i) {
      const float x = static_cast<float>(i) * lot + static_cast<float>(i / 4) * street;
      const float z = static_cast<float>(j) * lot + static_cast<float>(j / 4) * street;
      const float downtown = 1.0f - std::min(1.0f, glm::length(glm::vec2(i - 36, j - 36)) / 40.0f);
      const float height = 6.0f + unit(random) * (10.0f + 30.0f * downtown);
      const glm::vec2 footprint(8.0f + unit(random) * 2.5f, 8.0f + unit(random) * 2.5f);
      boxes.push_back({{x, height * 0.5f, z}, {footprint.x, height, footprint.y},
                       static_cast<int>(random() % 6)});
    }
  return boxes;
}

glm::mat4 box_transform(const Box& b) {
  return glm::scale(glm::translate(glm::mat4(1.0f), b.centre), b.size);
}

// Street level in the avenue between the first two block columns, looking down it.
CameraView street_camera(int frame) {
  CameraView camera;
  const float avenue_x = 4.0f * 11.0f - 0.5f * 11.0f + 0.5f * 16.0f;
  camera.position = {avenue_x + 2.0f, 2.6f, -20.0f + static_cast<float>(frame % 50) * 0.4f};
  camera.rotation = glm::angleAxis(glm::radians(12.0f), glm::vec3(0, 1, 0)) *
                    glm::angleAxis(glm::radians(-3.0f), glm::vec3(1, 0, 0));
  camera.vertical_fov = 60.0f;
  camera.near_plane = 0.3f;
  camera.far_plane = 1000.0f;
  return camera;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// --- the floor: the least a renderer must do to show these boxes ----------------------------
struct Floor {
  GLuint program = 0, vao = 0, cube = 0, instances = 0;
  GLint clip = -1;
  std::vector<glm::vec4> visible;  // per box: centre.xyz + style, then size.xyz + 0

  GLuint stage(GLenum kind, const char* body) {
    const GLuint s = glCreateShader(kind);
    std::string text = std::string("#version 330 core\nprecision highp float;\n") + body;
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  }
  void init() {
    program = glCreateProgram();
    glAttachShader(program, stage(GL_VERTEX_SHADER,
        "layout(location=0) in vec3 p; layout(location=1) in vec4 c; layout(location=2) in vec4 s;"
        "uniform mat4 u_clip; flat out float style;"
        "void main(){ style = c.w; gl_Position = u_clip * vec4(c.xyz + p * s.xyz, 1.0); }"));
    glAttachShader(program, stage(GL_FRAGMENT_SHADER,
        "flat in float style; out vec4 o;"
        "void main(){ o = vec4(0.4 + 0.1 * style, 0.5, 0.6 - 0.05 * style, 1.0); }"));
    glLinkProgram(program);
    clip = glGetUniformLocation(program, "u_clip");
    const float corners[] = {-.5f,-.5f,-.5f, .5f,-.5f,-.5f, .5f,.5f,-.5f, -.5f,.5f,-.5f,
                             -.5f,-.5f,.5f,  .5f,-.5f,.5f,  .5f,.5f,.5f,  -.5f,.5f,.5f};
    const GLubyte faces[] = {0,1,2, 0,2,3, 4,6,5, 4,7,6, 0,4,5, 0,5,1,
                             3,2,6, 3,6,7, 0,3,7, 0,7,4, 1,5,6, 1,6,2};
    GLuint buffers[2];
    glGenVertexArrays(1, &vao);
    glGenBuffers(2, buffers);
    cube = buffers[0];
    glGenBuffers(1, &instances);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, cube);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof faces, faces, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    for (GLuint a = 1; a <= 2; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>((a - 1) * 16));
      glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
  }
  void draw(const std::vector<Box>& boxes, const glm::mat4& clip_from_world, glm::ivec2 size) {
    const Frustum frustum(clip_from_world);
    visible.clear();
    for (const Box& b : boxes)
      if (frustum.intersects(b.centre, b.size * 0.5f)) {
        visible.emplace_back(b.centre, static_cast<float>(b.style));
        visible.emplace_back(b.size, 0.0f);
      }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.7f, 0.8f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);  // the cube's faces run counter-clockwise seen from outside
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glUseProgram(program);
    glUniformMatrix4fv(clip, 1, GL_FALSE, glm::value_ptr(clip_from_world));
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(visible.size() * 16), visible.data(), GL_STREAM_DRAW);
    glBindVertexArray(vao);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_BYTE, nullptr, static_cast<GLsizei>(visible.size() / 2));
    glBindVertexArray(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot, only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  setenv("LP_NUM_THREADS", "2", 0);

  WindowOptions options;
  options.title = "ringroad render benchmark";
  options.vsync = false;
  options.target_frame_rate = 0;
  std::string error;
  auto window = open_sdl_window(options, &error);
  if (!window) {
    std::fprintf(stderr, "bench render: %s\n", error.c_str());
    return 1;
  }
  auto renderer = make_gl_renderer(&error);
  if (!renderer) {
    std::fprintf(stderr, "bench render: %s\n", error.c_str());
    return 1;
  }
  const std::vector<Box> boxes = make_city();

  // Our scene: the same boxes in six colours under the default sun and sky; the facade textures
  // and the ground are switched on for the dressed figure only.
  const MeshId box_mesh = renderer->create_mesh(make_box());
  const TextureId windows = renderer->create_texture(make_windows(256, 4, 4));
  const TextureId asphalt = renderer->create_texture(make_asphalt());
  const glm::vec4 styles[6] = {{0.85f, 0.78f, 0.66f, 1}, {0.62f, 0.66f, 0.72f, 1},
                               {0.78f, 0.52f, 0.42f, 1}, {0.9f, 0.9f, 0.86f, 1},
                               {0.55f, 0.6f, 0.52f, 1},  {0.72f, 0.68f, 0.78f, 1}};
  std::vector<MaterialId> facades;
  for (const glm::vec4& colour : styles) {
    Material m;
    m.color = colour;
    m.texture = windows;
    m.world_uv = true;
    m.uv_scale = glm::vec2(1.0f / 12.0f);  // four windows per 12 m, per floor of 3 m
    facades.push_back(renderer->create_material(m));
  }
  for (const Box& b : boxes) renderer->add_object(box_mesh, facades[b.style], box_transform(b));
  Material ground;
  ground.texture = asphalt;
  ground.world_uv = true;
  ground.uv_scale = glm::vec2(1.0f / 8.0f);
  const MeshId plane = renderer->create_mesh(make_plane({2000.0f, 2000.0f}));
  const ObjectId ground_object = renderer->add_object(
      plane, renderer->create_material(ground), glm::translate(glm::mat4(1.0f), glm::vec3(500, 0, 500)));
  renderer->set_casts_shadows(ground_object, false);

  Floor floor;
  floor.init();
  const glm::ivec2 size = window->drawable_size();
  const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);

  enum Variant { kFloor, kCulled, kUnculled, kDressed, kSmoothed, kVariants };
  std::vector<double> samples[kVariants];
  int frame = 0;
  int drawn[kVariants] = {};
  int shadow_redraws[kVariants] = {};  // frames that drew the kept shadow map of the boxes again
  // `--only floor|culled|unculled|dressed` runs that variant alone, for a profiler.
  const char* const names[kVariants] = {"floor", "culled", "unculled", "dressed", "smoothed"};
  auto run = [&](Variant v, int frames) {
    if (!only.empty() && only != names[v]) return;
    renderer->settings().frustum_culling = v != kUnculled;
    renderer->settings().anti_aliasing = v == kSmoothed;
    for (MaterialId f : facades) renderer->material(f)->texture = v == kDressed ? windows : TextureId{};
    renderer->set_visible(ground_object, v == kDressed);
    for (int i = 0; i < frames; ++i, ++frame) {
      window->poll_events();
      const CameraView camera = street_camera(frame);
      const auto start = std::chrono::steady_clock::now();
      if (v == kFloor) {
        floor.draw(boxes, Renderer::clip_matrix(camera, aspect), size);
        drawn[v] = static_cast<int>(floor.visible.size() / 2);
      } else {
        renderer->begin_frame(size.x, size.y);
        renderer->render_view(camera);
        renderer->render_ui(nullptr);
        renderer->end_frame();
        drawn[v] = renderer->stats().objects_drawn;
        shadow_redraws[v] += renderer->stats().static_shadow_redraws;
      }
      window->present();
      glFinish();
      samples[v].push_back(std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - start).count());
    }
  };
  const Variant all[] = {kFloor, kCulled, kUnculled, kDressed, kSmoothed};
  for (Variant v : all) run(v, 10), samples[v].clear();  // warm up
  for (int round = 0; round < kRounds; ++round)
    for (Variant v : all) run(v, kFramesPerVariant / kRounds);

  if (!screenshot.empty()) {
    renderer->settings().frustum_culling = true;
    renderer->settings().anti_aliasing = false;
    for (MaterialId f : facades) renderer->material(f)->texture = {};
    renderer->set_visible(ground_object, false);
    renderer->begin_frame(size.x, size.y);
    renderer->render_view(street_camera(0));
    renderer->render_ui(nullptr);
    if (!renderer->capture_png(screenshot, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    renderer->end_frame();
  }

  const double floor_ms = median(samples[kFloor]);
  const double culled_ms = median(samples[kCulled]);
  const double unculled_ms = median(samples[kUnculled]);
  const double dressed_ms = median(samples[kDressed]);
  const double smoothed_ms = median(samples[kSmoothed]);
  std::printf("render: %d boxes, %dx%d, %s, LP_NUM_THREADS=%s\n", kBoxes, size.x, size.y,
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), std::getenv("LP_NUM_THREADS"));
  std::printf("floor (culled, instanced, unlit):   %6.2f ms/frame  (%d boxes drawn)\n", floor_ms, drawn[kFloor]);
  std::printf("ours, full look, culled:            %6.2f ms/frame  (%d objects drawn)\n", culled_ms, drawn[kCulled]);
  std::printf("ours, full look, no culling:        %6.2f ms/frame  (%d objects drawn)\n", unculled_ms, drawn[kUnculled]);
  std::printf("ours, dressed (textures, ground):    %6.2f ms/frame  (for information)\n", dressed_ms);
  std::printf("ours, full look, edges smoothed:    %6.2f ms/frame  (for information)\n", smoothed_ms);
  std::printf("medians of %d frames each; every frame presented and finished\n", kFramesPerVariant);
  std::printf("kept shadow map drawn again in %d of %d culled frames\n", shadow_redraws[kCulled],
              kFramesPerVariant + 10);
  std::printf("render-vs-floor: %.2f\n", culled_ms / floor_ms);
  renderer.reset();
  return 0;
}
