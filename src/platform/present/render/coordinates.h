#pragma once
// The one place where the game's coordinates meet OpenGL's.
//
// The game is left-handed: x right, y up, +z forward, distances in metres, rotations as the core
// builds them (quaternions; a positive yaw turns +z toward +x). OpenGL eye space is right-handed
// with the camera looking down -z. Everything in the renderer (meshes, transforms, bounds, lights)
// stays in game space; only the camera's view matrix mirrors z, right here. The mirror keeps the
// screen x and y of every point, so a triangle that is clockwise as the camera sees it in game
// space is clockwise on screen: meshes use clockwise front faces and the GL state says so.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace rr::render {

// Mirror of the z axis: game space to GL's handedness (its own inverse).
glm::mat4 game_to_gl();

// World to GL eye space for a camera at `position` turned by `rotation` (game space).
glm::mat4 view_matrix(const glm::vec3& position, const glm::quat& rotation);

// GL clip space from GL eye space; vertical field of view in degrees, depth range -1..1.
glm::mat4 projection_matrix(float vertical_fov_degrees, float aspect, float near_plane,
                            float far_plane);

// Projects a game-space point through a full clip matrix: x, y in normalised device
// coordinates (-1..1, +y up), z the depth (-1 near, 1 far), w > 0 when in front of the camera.
glm::vec4 project_point(const glm::mat4& clip_from_world, const glm::vec3& point);

}  // namespace rr::render
