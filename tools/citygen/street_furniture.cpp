#include "street_furniture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "grid_math.h"
#include "scene_json/scene_json.h"

namespace rr::citygen {

using namespace scene_json;

namespace {

// The pavement's top and its kerbstones' top, over the ground (the street's top is at 0.1).
constexpr double kPavementTop = 0.25;
constexpr double kKerbTop = 0.26;
constexpr double kKerbWidth = 0.3;
constexpr double kParkPavement = 4.5;  // the park keeps its grass inside a ring of pavement

// A square of side `size` with its corners cut `cut` along both edges, as an extrusion outline.
FurnitureJson cut_square(double size, double cut) {
  const double h = size / 2;
  FurnitureJson outline = FurnitureJson::array();
  const std::array<std::array<double, 2>, 8> points{{{-h + cut, -h}, {h - cut, -h}, {h, -h + cut}, {h, h - cut},
                                                      {h - cut, h}, {-h + cut, h}, {-h, h - cut}, {-h, -h + cut}}};
  for (const auto& p : points) outline.push_back(FurnitureJson::array({round3(p[0]), round3(p[1])}));
  return outline;
}

// A flat extruded outline lying on the ground: the outline in the plane, `bottom` to `top` high.
FurnitureJson slab(const std::string& name, double x, double z, double bottom, double top, const std::string& mesh,
                   const std::string& material) {
  FurnitureJson o = shape(name, x, (bottom + top) / 2, z, top - bottom, 1, 1, mesh, material, false);
  turned(o, 0, 0, 90);  // the extrusion's width, along x, stands up
  return o;
}

FurnitureJson tree(const std::string& name, double x, double z) {
  FurnitureJson t = node(name, x, kPavementTop, z);
  child(t, shape("Trunk", 0, 1.5, 0, 0.35, 3.0, 0.35, "TreeTrunk", "Bark", false));
  child(t, shape("Crown", 0, 4.3, 0, 3.4, 3.0, 3.4, "TreeCrown", "Leaves"));
  return t;
}

// A bench on the pavement at (x, z), its seat facing (face_x, face_z).
FurnitureJson bench(const std::string& name, double x, double z, double face_x, double face_z) {
  FurnitureJson b = shape(name, x, kPavementTop, z, 1, 1, 1, "Bench", "BenchWood", false);
  turned(b, 0, yaw_of(V2{-face_x, -face_z}));  // the back, at local +z, away from the street
  return b;
}

}  // namespace

FurnitureJson street_furniture(const nlohmann::json& d) {
  const auto& grid = d.at("grid");
  const int columns = grid.at("columns").get<int>(), rows = grid.at("rows").get<int>();
  const double pitch = grid.at("pitch").get<double>(), street = grid.at("street_width").get<double>();
  const double cut = grid.at("corner_fill").get<double>();
  const int park_i = d.at("park").at("block").at(0).get<int>(), park_j = d.at("park").at("block").at(1).get<int>();
  const double block = pitch - street;

  FurnitureJson pavements = node("Pavements", 0, 0, 0);
  FurnitureJson side = node("StreetSide", 0, 0, 0);
  for (int bi = 0; bi < columns; ++bi)
    for (int bj = 0; bj < rows; ++bj) {
      const double cx = (bi + 0.5) * pitch, cz = (bj + 0.5) * pitch;
      const std::string id = fmt::format("{}_{}", bi, bj);
      if (bi == park_i && bj == park_j) {
        // Four strips round the park, each with its kerb on the street side.
        for (int k = 0; k < 4; ++k) {
          const bool along_x = k % 2 == 0;
          const double sign = k < 2 ? -1.0 : 1.0;
          const double edge = sign * (block / 2 - kParkPavement / 2);
          const double kerb = sign * (block / 2 - kKerbWidth / 2);
          const double length = along_x ? block : block - 2 * kParkPavement;
          auto strip = [&](const std::string& name, double offset, double width, double top, const char* material) {
            return shape(name, cx + (along_x ? 0 : offset), top / 2, cz + (along_x ? offset : 0),
                         along_x ? length : width, top, along_x ? width : length, "Cube", material, false);
          };
          child(pavements, strip(fmt::format("Park{}Slab{}", id, k), edge, kParkPavement - 2 * kKerbWidth,
                               kPavementTop, "Pavement"));
          child(pavements, strip(fmt::format("Park{}Kerb{}", id, k), kerb, kKerbWidth, kKerbTop, "Kerb"));
          child(pavements, strip(fmt::format("Park{}Edge{}", id, k), edge - sign * (kParkPavement / 2 - kKerbWidth / 2),
                               kKerbWidth, kKerbTop, "Kerb"));
        }
      } else {
        child(pavements, slab("Slab" + id, cx, cz, 0.02, kPavementTop, "PavementSlab", "Pavement"));
        // Kerbstones along the edges, over the slab's rim: straight sides and the cut corners.
        const double side_length = block - 2 * cut, h = block / 2 - kKerbWidth / 2 + 0.01;
        for (int k = 0; k < 4; ++k) {
          const double ox = k == 0 ? -h : k == 1 ? h : 0, oz = k == 2 ? -h : k == 3 ? h : 0;
          child(pavements, shape(fmt::format("Kerb{}_{}", id, k), cx + ox, kKerbTop / 2, cz + oz,
                               oz != 0 ? side_length : kKerbWidth, kKerbTop, ox != 0 ? side_length : kKerbWidth,
                               "Cube", "Kerb", false));
          const double sx = k % 2 == 0 ? -1 : 1, sz = k < 2 ? -1 : 1;
          const double inset = block / 2 - cut / 2 - kKerbWidth * 0.35;
          FurnitureJson corner = shape(fmt::format("KerbCorner{}_{}", id, k), cx + sx * inset, kKerbTop / 2,
                                       cz + sz * inset, cut * std::sqrt(2.0) + 0.1, kKerbTop, kKerbWidth, "Cube",
                                       "Kerb", false);
          turned(corner, 0, sx * sz > 0 ? 45 : -45);
          child(pavements, std::move(corner));
        }
      }
      // Along each side of the block: two trees near its ends and a bench between the street's
      // lamp (30 % along) and its middle, where a bus stop may stand.
      for (int k = 0; k < 4; ++k) {
        const double out_x = k == 0 ? -1 : k == 1 ? 1 : 0, out_z = k == 2 ? -1 : k == 3 ? 1 : 0;
        const double along_x = out_z != 0 ? 1 : 0, along_z = out_x != 0 ? 1 : 0;
        const double start_x = bi * pitch, start_z = bj * pitch;  // the side's street starts at a crossing
        auto spot = [&](double fraction, double in) {
          const double edge = block / 2 - in;
          return std::array<double, 2>{
              along_x != 0 ? start_x + fraction * pitch : cx + out_x * edge,
              along_z != 0 ? start_z + fraction * pitch : cz + out_z * edge};
        };
        for (const double f : {0.17, 0.83}) {
          const auto p = spot(f, 2.3);
          child(side, tree(fmt::format("Tree{}_{}_{}", id, k, f < 0.5 ? 0 : 1), p[0], p[1]));
        }
        const auto b = spot(0.64, 1.6);
        child(side, bench(fmt::format("Bench{}_{}", id, k), b[0], b[1], out_x, out_z));
      }
    }
  return FurnitureJson::array({std::move(pavements), std::move(side)});
}

FurnitureJson zebra_crossing(const std::string& name, double dir_x, double dir_z, double street_width,
                             double stop_line) {
  // Outside the crossing's square, so the stripes of two arms never overlap, and up to the stop
  // line's far side.
  const double inner = street_width / 2 + 0.3, outer = std::max(inner + 2.5, stop_line + 1.5);
  const double middle = (inner + outer) / 2;
  FurnitureJson z = shape(name, -dir_x * middle, 0.016, -dir_z * middle, street_width - 0.8, 1, outer - inner,
                          "ZebraPlane", "Zebra", false);
  turned(z, 0, yaw_of(V2{dir_x, dir_z}));
  return z;
}

FurnitureJson roof_details(const std::string& name, double x, double z, double size, double roof, int number) {
  FurnitureJson r = node(name, x, roof, z);
  child(r, shape("Cornice", 0, 0.2, 0, size + 0.4, 0.4, size + 0.4, "Cube", "RoofTrim"));
  if (number % 3 == 0)
    child(r, shape("Plant", size * -0.2, 0.9, size * 0.1, 3.2, 1.4, 2.2, "Cube", "RoofPlant"));
  else if (number % 3 == 1)
    child(r, shape("Tank", size * 0.2, 1.6, size * -0.2, 2.4, 2.8, 2.4, "Cylinder", "RoofPlant"));
  return r;
}

void add_street_furniture_assets(FurnitureJson& assets, const nlohmann::json& d) {
  // The asset kinds keep their order in the file: look each up where it is used, as adding one
  // moves the others.
  auto mesh = [&]() -> FurnitureJson& { return assets["mesh"]; };
  // One block size for the whole grid: every block shares the two pavement meshes. The corners
  // are cut as the street surface across them is, so a car on it stays off the kerb.
  const auto& grid = d.at("grid");
  const double block = grid.at("pitch").get<double>() - grid.at("street_width").get<double>();
  const double cut = grid.at("corner_fill").get<double>();
  mesh()["PavementSlab"] = {{"shape", "extrusion"}, {"outline", cut_square(block, cut)}, {"width", 1}};
  mesh()["TreeCrown"] = {{"shape", "sphere"}, {"segments", 12}, {"rings", 8}};
  mesh()["TreeTrunk"] = {{"shape", "cylinder"}, {"segments", 8}};
  const int facade_count = static_cast<int>(d.at("buildings").at("colors").size());
  FurnitureJson& material = assets["material"];
  material["Pavement"] = {{"color", "#a7a39b"}};
  material["Kerb"] = {{"color", "#cdc9c0"}};
  material["BenchWood"] = {{"color", "#8a5a34"}};
  material["RoofTrim"] = {{"color", "#6e6a66"}};
  material["RoofPlant"] = {{"color", "#9aa0a6"}};
  material["Zebra"] = {{"texture", "ZebraStripes"}, {"uvScale", FurnitureJson::array({11, 1})}};
  mesh()["ZebraPlane"] = {{"shape", "plane"}, {"size", FurnitureJson::array({1, 1})}};
  // A bench in profile: seat, back and two legs, extruded along its length.
  mesh()["Bench"] = {{"shape", "extrusion"},
                   {"outline", FurnitureJson::array({FurnitureJson::array({-0.24, 0}), FurnitureJson::array({-0.18, 0}),
                                                     FurnitureJson::array({-0.18, 0.4}), FurnitureJson::array({0.14, 0.4}),
                                                     FurnitureJson::array({0.14, 0}), FurnitureJson::array({0.2, 0}),
                                                     FurnitureJson::array({0.2, 0.4}), FurnitureJson::array({0.28, 0.9}),
                                                     FurnitureJson::array({0.22, 0.92}), FurnitureJson::array({0.16, 0.47}),
                                                     FurnitureJson::array({-0.24, 0.47})})},
                   {"width", 1.8}};
  // Window patterns: the facades cycle through an even grid, a tall office grid and wide bays.
  assets["texture"]["ZebraStripes"] = {{"procedural", "zebra"}, {"size", 128}};
  const std::array<std::array<int, 3>, 3> patterns{{{4, 4, 3}, {6, 5, 7}, {3, 4, 9}}};
  for (size_t k = 0; k < patterns.size(); ++k)
    assets["texture"][fmt::format("FacadeWindows{}", k)] = {
        {"procedural", "windows"}, {"columns", patterns[k][0]}, {"rows", patterns[k][1]}, {"seed", patterns[k][2]}};
  for (int k = 0; k < facade_count; ++k) {
    const std::string name = fmt::format("Facade{}", k);
    if (assets["material"].contains(name)) assets["material"][name]["texture"] = fmt::format("FacadeWindows{}", k % 3);
  }
}

}  // namespace rr::citygen
