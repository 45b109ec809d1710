#pragma once
// StreetMap: the level's mini-map, drawn as a map rather than filmed from above. It is a UI widget
// (placed by anchors like any other) that draws, north up, the street grid of the city or the
// island with its lakes, the rings still to collect, the route along the streets to the next
// pick-up or drop, that stop as an icon, and the bus as an arrow turned to its heading.
//
// The map is a handful of filled rectangles per frame on the UI draw list, the same kind of work
// as the HUD's own panels: no camera, no render pass, nothing allocated per frame. The streets come
// from the scene (the generator writes the grid), the markers from the live scene objects.
//
// World positions are metres in the ground plane (x east, z north); map positions are screen pixels.

#include <array>
#include <vector>

#include "platform/core/handle.h"
#include "platform/present/ui/widgets.h"

namespace rr {

// A street grid: streets along x at z = origin.y + j * pitch (j = 0..rows) and along z at
// x = origin.x + i * pitch (i = 0..columns), each `width` wide.
struct StreetGrid {
  Vec2 origin{0.0f};
  float pitch = 100.0f;
  int columns = 0;
  int rows = 0;
  float width = 14.0f;

  // The ground area the map shows: the grid with half a street around it (min x, min z, max x, max z).
  Vec4 area() const;
};

// The way along the streets of `grid` from `from` to `to` (ground x, z): up to five points, the
// first `from` and the last `to`, with the turns at crossings between them. Returns the count.
int street_route(const StreetGrid& grid, Vec2 from, Vec2 to, std::array<Vec2, 5>& points);

// Maps ground positions into a screen rectangle, north up, keeping the ground's proportions.
struct MapFrame {
  Vec4 area;    // ground: min x, min z, max x, max z
  UiRect rect;  // screen pixels
  float scale = 1.0f;
  Vec2 offset{0.0f};

  MapFrame(Vec4 ground, const UiRect& screen);
  Vec2 to_screen(Vec2 ground) const;
};

class StreetMap : public UiWidget {
 public:
  // ---- scene-authored ----
  float streetPitch = 100.0f;
  int streetColumns = 0;
  int streetRows = 0;
  float streetWidth = 14.0f;
  Vec2 parkBlock{-1.0f};        // the block (column, row) drawn as a park; negative: none
  Vec4 islandArea{0.0f};        // the island's sand: min x, min z, max x, max z
  std::vector<Vec3> islandLakes;  // x, z, radius
  std::vector<ObjectRef> ringGroups;  // groups whose active children are drawn as rings

  // ---- run-time ----
  ObjectRef bus;     // the object tagged "Player"
  ObjectRef target;  // the shown pick-up or drop marker, if any

  StreetGrid grid() const;
  // Whether the island is shown (island mode) rather than the city.
  static bool shows_island();

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<StreetMap>& ops) { add_widget_operations(ops); }
  void on_start() override;
  void on_frame() override;
  void draw(ImDrawList& list, UiSystem& ui) const override;
};

}  // namespace rr
