/*
 * Draws the mini-map straight onto the UI draw list and works out the street route it shows.
 * on_start finds the bus once, on_frame keeps the handle of the current stop marker up to date,
 * and draw only reads those handles and the live positions behind them. Ground metres become
 * pixels through a MapFrame built anew on each draw, so a moved or resized widget needs no extra
 * step. The city and the island share the rings, stop and bus drawing but differ in ground, and
 * only the city has a route.
 */
#include "play/street_map.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/present/ui/ui_draw.h"
#include "platform/present/ui/ui_system.h"
#include "progress/progress_keys.h"

namespace rr {
namespace {

constexpr int kIslandStage = 30;
constexpr int kLastTransportStage = 19;
constexpr int kMarkerSearchFrames = 15;  // how often a missing marker is looked for again
constexpr float kEdgeGround = 12.0f;     // m of ground shown beyond the outer streets

ImU32 rgba(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }
using ui_draw::im;

// Rounds to the closest street line and holds the index on the grid, so a point outside it gets
// the outer street. With origin 0, pitch 100 and last 2, a value of 260 rounds to index 3, is held
// to 2 and returns 200.
float nearest_line(float value, float origin, float pitch, int last, int& index) {
  index = std::clamp(static_cast<int>(std::lround((value - origin) / pitch)), 0, last);
  return origin + static_cast<float>(index) * pitch;
}

// Of the street lines origin, origin + pitch, ... (last + 1 of them), the one crossed on the
// shortest way from a to b; the first of equals.
float best_crossing(float a, float b, float origin, float pitch, int last) {
  float best = origin, best_cost = INFINITY;
  for (int k = 0; k <= last; ++k) {
    const float line = origin + static_cast<float>(k) * pitch;
    const float cost = std::abs(a - line) + std::abs(line - b);
    if (cost < best_cost - 1e-3f) {
      best_cost = cost;
      best = line;
    }
  }
  return best;
}

}  // namespace

Vec4 StreetGrid::area() const {
  // A little ground beyond the outer streets, so the bus on one is not cut by the map's edge.
  const float pad = width * 0.5f + kEdgeGround;
  // With 14 m streets the pad is 7 + 12 = 19 m, so two columns of 100 m show x from -19 to 219.
  return {origin.x - pad, origin.y - pad, origin.x + columns * pitch + pad, origin.y + rows * pitch + pad};
}

// Snaps both ends to their nearest streets and adds the turns between them: one when the streets
// cross, two when they are parallel, none when both ends are on the same street. The ends
// themselves are not snapped, so the first and last legs can run slightly aslant. The longest case
// fills four points.
int street_route(const StreetGrid& grid, Vec2 from, Vec2 to, std::array<Vec2, 5>& points) {
  int n = 0;
  points[n++] = from;
  int i_from = 0, j_from = 0, i_to = 0, j_to = 0;
  const float col_from = nearest_line(from.x, grid.origin.x, grid.pitch, grid.columns, i_from);
  const float row_from = nearest_line(from.y, grid.origin.y, grid.pitch, grid.rows, j_from);
  const float col_to = nearest_line(to.x, grid.origin.x, grid.pitch, grid.columns, i_to);
  const float row_to = nearest_line(to.y, grid.origin.y, grid.pitch, grid.rows, j_to);
  // Each end is on the street it is nearest to: one running north-south (a column) or east-west.
  const bool from_on_column = std::abs(from.x - col_from) <= std::abs(from.y - row_from);
  // A tie, as in the middle of a crossing, counts as being on the column.
  const bool to_on_column = std::abs(to.x - col_to) <= std::abs(to.y - row_to);
  if (from_on_column && !to_on_column) {
    // The two streets meet at one crossing. From (100, 30) on column 100 to (240, 200) on row 200,
    // the turn is at (100, 200).
    points[n++] = {col_from, row_to};
  } else if (!from_on_column && to_on_column) {
    points[n++] = {col_to, row_from};
  } else if (from_on_column && i_from != i_to) {
    // Two different columns need a row to link them: the one that adds the least driving north or
    // south.
    const float row = best_crossing(from.y, to.y, grid.origin.y, grid.pitch, grid.rows);
    points[n++] = {col_from, row};
    points[n++] = {col_to, row};
  } else if (!from_on_column && j_from != j_to) {
    const float column = best_crossing(from.x, to.x, grid.origin.x, grid.pitch, grid.columns);
    points[n++] = {column, row_from};
    points[n++] = {column, row_to};
  }
  points[n++] = to;
  return n;
}

MapFrame::MapFrame(Vec4 ground, const UiRect& screen) : area(ground), rect(screen) {
  // The lower bound keeps the divisions below finite when the area is empty, as islandArea is
  // until the scene sets it.
  const float w = std::max(ground.z - ground.x, 1e-3f), h = std::max(ground.w - ground.y, 1e-3f);
  // The smaller ratio makes the whole area fit, and the offset centres it along the other side.
  // Ground of 200 by 100 m in a 400 by 400 pixel rectangle gets scale 2 and 100 pixels free above
  // and below.
  scale = std::min(screen.size.x / w, screen.size.y / h);
  offset = screen.min + (screen.size - Vec2(w, h) * scale) * 0.5f;
}

Vec2 MapFrame::to_screen(Vec2 ground) const {
  return offset + Vec2(ground.x - area.x, area.w - ground.y) * scale;  // north up
}

StreetGrid StreetMap::grid() const {
  // The origin keeps its default of (0, 0), so the scene's streets have to start there.
  StreetGrid g;
  g.pitch = streetPitch;
  g.columns = streetColumns;
  g.rows = streetRows;
  g.width = streetWidth;
  return g;
}

bool StreetMap::shows_island() { return SelectionState::StageSelection == kIslandStage; }

void StreetMap::fields(FieldVisitor& v) {
  UiWidget::fields(v);
  v("streetPitch", streetPitch);
  v("streetColumns", streetColumns);
  v("streetRows", streetRows);
  v("streetWidth", streetWidth);
  v("parkBlock", parkBlock);
  v("islandArea", islandArea);
  v("islandLakes", islandLakes);
  v("ringGroups", ringGroups);
}

void StreetMap::on_start() {
  raycastTarget = false;
  if (SceneObject* player = engine().find_with_tag("Player")) bus = *player;
}

void StreetMap::on_frame() {
  const int stage = SelectionState::StageSelection;
  // The island stage lies outside this range too, so no stop is marked there.
  if (stage < 1 || stage > kLastTransportStage) {
    target = ObjectRef();
    return;
  }
  // The marker shown over the next stop; the search walks the scene, so keep what was found.
  SceneObject* marker = target.get();
  // A marker that is switched off is dropped at once, but its successor is only looked for on
  // frames divisible by kMarkerSearchFrames, so the map can go some frames without a stop.
  if (marker && marker->active_in_hierarchy()) return;
  target = ObjectRef();
  if (engine().frame_count() % kMarkerSearchFrames != 0) return;
  // The order matters: a pick-up marker is taken before a drop marker if both can be found.
  for (const char* tag : {"PickUpArrow", "DropArrow"})
    if (SceneObject* found = engine().find_with_tag(tag)) {
      target = *found;
      return;
    }
}

// Paints from back to front: ground, rings, route, stop, then the bus, so the bus is never hidden.
// The clip rectangle pushed here must be popped before the border is drawn.
void StreetMap::draw(ImDrawList& list, UiSystem& ui) const {
  const UiRect& r = screen_quad().rect;
  const float px = ui.scale();
  list.AddRectFilled(im(r.min), im(r.max()), rgba(20, 24, 30, 200), 10.0f * px);
  list.PushClipRect(im(r.min), im(r.max()), true);
  const bool island = shows_island();
  const StreetGrid g = grid();
  const MapFrame frame(island ? islandArea : g.area(), r);
  // Turning north up swaps the lower and upper corners in y, so they are sorted again before ImGui
  // gets them as minimum and maximum.
  auto rect_at = [&](Vec2 a, Vec2 b, ImU32 colour) {
    const Vec2 p = frame.to_screen(a), q = frame.to_screen(b);
    list.AddRectFilled(im(glm::min(p, q)), im(glm::max(p, q)), colour);
  };

  if (island) {
    list.AddRectFilled(im(r.min), im(r.max()), rgba(40, 90, 150, 230), 10.0f * px);
    rect_at({islandArea.x, islandArea.y}, {islandArea.z, islandArea.w}, rgba(226, 207, 150));
    for (const Vec3& lake : islandLakes)
      list.AddCircleFilled(im(frame.to_screen({lake.x, lake.y})), lake.z * frame.scale, rgba(60, 120, 190), 20);
  } else {
    const Vec4 a = g.area();
    const float half = g.width * 0.5f;
    const Vec2 lo_street = g.origin - Vec2(half);
    const Vec2 hi_street = g.origin + Vec2(g.columns * g.pitch, g.rows * g.pitch) + Vec2(half);
    rect_at({a.x, a.y}, {a.z, a.w}, rgba(120, 150, 100));  // grass round the city
    rect_at(lo_street, hi_street, rgba(200, 190, 170));    // the blocks
    if (parkBlock.x >= 0.0f && parkBlock.y >= 0.0f) {
      // The park reaches from street centre to street centre, and the streets painted afterwards
      // cover its rim. Block (1, 0) with pitch 100 fills x 100 to 200 and z 0 to 100.
      const Vec2 lo = g.origin + parkBlock * g.pitch;
      rect_at(lo, lo + Vec2(g.pitch), rgba(110, 160, 90));
    }
    for (int j = 0; j <= g.rows; ++j) {
      const float z = g.origin.y + static_cast<float>(j) * g.pitch;
      rect_at({lo_street.x, z - half}, {hi_street.x, z + half}, rgba(70, 76, 86));
    }
    for (int i = 0; i <= g.columns; ++i) {
      const float x = g.origin.x + static_cast<float>(i) * g.pitch;
      rect_at({x - half, lo_street.y}, {x + half, hi_street.y}, rgba(70, 76, 86));
    }
  }

  // The lower bound keeps dots visible at small UI scales: at 0.2 the radius would be 3.6 and
  // becomes 4.
  const float icon = std::max(4.0f, 18.0f * px);  // a stop's dot radius, screen pixels
  for (const ObjectRef& group_ref : ringGroups) {
    const SceneObject* group = group_ref.get();
    if (!group || !group->active_in_hierarchy()) continue;
    for (const SceneObject* ring : group->children()) {
      // The ring's own flag is enough, since its parent group was just found active in the
      // hierarchy.
      if (!ring->active_self()) continue;
      const Vec3 at = ring->transform().position();
      list.AddCircleFilled(im(frame.to_screen({at.x, at.z})), icon * 0.45f, rgba(240, 192, 32), 10);
    }
  }

  const SceneObject* bus_object = bus.get();
  const SceneObject* marker = target.get();
  if (bus_object && marker && !island) {
    const Vec3 from = bus_object->transform().position(), to = marker->transform().position();
    // Fixed arrays on the stack hold the route, so drawing it needs no heap memory of its own.
    std::array<Vec2, 5> route{};
    const int n = street_route(g, {from.x, from.z}, {to.x, to.z}, route);
    std::array<ImVec2, 5> line{};
    for (int k = 0; k < n; ++k) line[static_cast<size_t>(k)] = im(frame.to_screen(route[static_cast<size_t>(k)]));
    list.AddPolyline(line.data(), n, rgba(255, 230, 60), ImDrawFlags_None, std::max(2.0f, 6.0f * px));
  }
  if (marker) {
    const Vec3 at = marker->transform().position();
    const ImVec2 c = im(frame.to_screen({at.x, at.z}));
    const bool pick = marker->compare_tag("PickUpArrow");
    list.AddCircleFilled(c, icon, pick ? rgba(48, 224, 96) : rgba(240, 64, 64), 16);
    list.AddCircle(c, icon, rgba(255, 255, 255), 16, std::max(1.5f, 3.0f * px));
  }
  if (bus_object) {
    const Transform& t = bus_object->transform();
    const Vec3 at = t.position();
    // The heading from the forward axis: angles read back from a tilted body can come out as
    // (180 - pitch, yaw + 180, roll + 180), the same rotation with the yaw turned round.
    const Vec3 forward = t.rotation() * Vec3(0, 0, 1);
    Vec2 ahead(forward.x, -forward.z);  // screen y grows southward
    // A bus pointing straight up or down has no heading on the ground; the arrow then points north
    // instead of dividing by zero.
    ahead = glm::length(ahead) > 1e-4f ? glm::normalize(ahead) : Vec2(0, -1);
    const Vec2 side(-ahead.y, ahead.x);
    const float size = icon * 1.4f;
    // Off the map (past the city's edge), the arrow waits at the border nearest the bus.
    const Vec2 c = glm::clamp(frame.to_screen({at.x, at.z}), r.min + Vec2(size), r.max() - Vec2(size));
    // The wings sit 0.7 of the size behind the centre and the notch only 0.3, which gives the
    // arrow its indented tail. Going north, ahead is (0, -1) and side is (1, 0), the right of the
    // screen.
    const Vec2 tip = c + ahead * size, left = c - ahead * size * 0.7f - side * size * 0.75f,
               right = c - ahead * size * 0.7f + side * size * 0.75f, notch = c - ahead * size * 0.3f;
    list.AddQuadFilled(im(tip), im(right), im(notch), im(left), rgba(40, 140, 255));
    list.AddQuad(im(tip), im(right), im(notch), im(left), rgba(255, 255, 255), std::max(1.5f, 3.0f * px));
  }
  list.PopClipRect();
  list.AddRect(im(r.min), im(r.max()), rgba(255, 255, 255, 150), 10.0f * px, 0, std::max(1.0f, 3.0f * px));
}

}  // namespace rr
