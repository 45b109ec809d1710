#pragma once
// Billboard particles simulated on the CPU: one emitter, a fixed pool, no allocation per step.
//
// The owner steps it with scaled frame time (a pause freezes the smoke) and gives the emitter's
// world position and direction; the renderer draws what `particles()` holds as camera-facing
// quads. Each particle starts with `start_color`, moves off within a cone around the direction,
// falls (or rises, with a negative gravity), grows from `start_size` to `end_size` and fades out
// over `lifetime` seconds. Units: metres, seconds, degrees.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace rr::render {

struct ParticleSettings {
  bool emitting = true;          // off: no new particles, the living ones run out
  float rate = 10.0f;            // particles per second
  glm::vec4 start_color{1.0f};   // rgba
  float lifetime = 1.0f;         // seconds
  float start_speed = 1.0f;      // m/s along the emitter direction
  float spread_degrees = 15.0f;  // half angle of the emission cone
  float start_size = 0.3f;       // m
  float end_size = 0.6f;         // m
  float gravity = 0.0f;          // m/s^2 downward
  bool additive = false;         // glow (fire, sparks) instead of alpha blending (smoke, dust)
  int max_particles = 256;
};

struct Particle {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
};

class ParticleSystem {
 public:
  explicit ParticleSystem(const ParticleSettings& settings = {}, std::uint32_t seed = 1);

  ParticleSettings& settings() { return settings_; }
  const ParticleSettings& settings() const { return settings_; }
  // Applies new settings; a larger pool is reserved here, never in `step`.
  void set_settings(const ParticleSettings& settings);

  // Ages, moves and retires particles, then emits at the settings' rate from `origin`.
  void step(float seconds, const glm::vec3& origin, const glm::vec3& direction);
  // Emits `count` particles at once (a splash), within the pool's room.
  void burst(int count, const glm::vec3& origin, const glm::vec3& direction);
  void clear();

  std::span<const Particle> particles() const { return {particles_.data(), alive_}; }
  // Colour and size of a particle at its age.
  glm::vec4 color_of(const Particle& particle) const;
  float size_of(const Particle& particle) const;

 private:
  void emit_one(const glm::vec3& origin, const glm::vec3& direction);
  float random01();

  ParticleSettings settings_;
  std::vector<Particle> particles_;  // pool; the first `alive_` are living
  std::size_t alive_ = 0;
  float emission_debt_ = 0.0f;  // fraction of a particle owed from earlier steps
  std::uint32_t random_state_;
};

}  // namespace rr::render
