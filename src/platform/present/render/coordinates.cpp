/*
 * Takes points from game space to GL clip space: view_matrix leads to eye space, projection_matrix
 * on to clip space, and project_point divides by w.
 */
#include "platform/present/render/coordinates.h"

#include <glm/gtc/matrix_transform.hpp>

namespace rr::render {

glm::mat4 game_to_gl() { return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)); }

glm::mat4 view_matrix(const glm::vec3& position, const glm::quat& rotation) {
  const glm::mat4 camera_to_world =
      glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(glm::normalize(rotation));
  // The mirror comes last: a point 5 m ahead has z = +5 after the inverse and -5 in eye space.
  return game_to_gl() * glm::inverse(camera_to_world);
}

glm::mat4 projection_matrix(float vertical_fov_degrees, float aspect, float near_plane,
                            float far_plane) {
  return glm::perspectiveRH_NO(glm::radians(vertical_fov_degrees), aspect, near_plane, far_plane);
}

glm::vec4 project_point(const glm::mat4& clip_from_world, const glm::vec3& point) {
  const glm::vec4 clip = clip_from_world * glm::vec4(point, 1.0f);
  if (clip.w == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  // A negative w (behind a perspective camera) flips x and y.
  return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, clip.w};
}

}  // namespace rr::render
