/*
 * Builds the menu scene and the loading scene as JSON trees and returns them as file names with
 * their text. Small helpers turn a placement, a colour and a caption into UI components, page
 * functions assemble those into pages, and canvas() and showroom() gather the UI and the 3D garage
 * for scene(). Pages have no code of their own: buttons carry lists of bindings that name a target
 * object by its path, an operation and an argument. Those paths are plain strings, so an object's
 * name here and the paths that mention it elsewhere have to change together.
 */
#include "menu_generator.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "menu/garage_figures.h"
#include "progress/level_stars.h"
#include "scene_json/scene_json.h"

namespace rr::menugen {

namespace {

using Json = scene_json::Json;
using scene_json::object;
using scene_json::vec2;
using scene_json::vec3;

// Palette: a dark blue night over the showroom, one warm accent for titles and coins.
constexpr const char* kPageShade = "#08111ecc";
// Fill of the dialog boxes on the settings, accept and exit pages; its alpha of ff keeps the page
// below from showing through the text.
constexpr const char* kBoxColor = "#15233aff";
// The TurntableRim and Accent materials in scene() repeat this value as a literal, so a new accent
// has to be entered there as well to keep the showroom and the UI in one colour.
constexpr const char* kAccent = "#ffc83a";
constexpr const char* kBlue = "#2f7de1";
constexpr const char* kGreen = "#2fb35a";
constexpr const char* kRed = "#d9473c";
constexpr const char* kOrange = "#f08a24";
// choice_row() paints its buttons in this colour and desktop_settings_component() passes the same
// one as otherColor, so the buttons look alike before and after that component has coloured them.
constexpr const char* kSlate = "#3a4658";
constexpr const char* kMuted = "#b8c4d6";


// Placement of a widget, reference pixels of a 1920 x 1080 screen, y down from its anchor.
struct Place {
  // x and y place the widget's centre relative to its anchor, w and h are its size. The anchors
  // are fractions of the parent, 0 to 1, and default to its middle.
  double x = 0, y = 0, w = 100, h = 100;
  double ax0 = 0.5, ay0 = 0.5, ax1 = 0.5, ay1 = 0.5;
};
Place centred(double x, double y, double w, double h) { return {x, y, w, h}; }
// Stretches over the whole parent: the anchors span 0 to 1 on both axes and the size adds nothing
// to that span.
Place full() { return {0, 0, 0, 0, 0, 0, 1, 1}; }
// Uses one point for both anchors, so the widget keeps its size and follows an edge or corner. For
// example anchored(1, 0, -230, 90, 380, 100) hangs on the top right corner: its right side is 230
// - 190 = 40 pixels from the edge and its top is 90 - 50 = 40 below it.
Place anchored(double ax, double ay, double x, double y, double w, double h) { return {x, y, w, h, ax, ay, ax, ay}; }

// Writes the four rectangle fields into an existing component, so it serves panels, texts,
// buttons, images and bars alike. The component has to be an object or still null, since the
// fields are set by key.
void place(Json& component, const Place& p) {
  component["anchorMin"] = vec2(p.ax0, p.ay0);
  component["anchorMax"] = vec2(p.ax1, p.ay1);
  component["anchoredPosition"] = vec2(p.x, p.y);
  component["sizeDelta"] = vec2(p.w, p.h);
}

Json panel_component(const Place& p, std::string_view color, bool blocks = true, double corner = 0, int sort = 0) {
  Json c;
  c["type"] = "UiPanel";
  place(c, p);
  c["color"] = color;
  // Corner radius, raycastTarget and sortOrder are written only when they differ from the
  // parameter's default. A panel without raycastTarget therefore takes taps, and decoration inside
  // a button has to pass blocks = false to let them through.
  if (corner > 0) c["cornerRadius"] = corner;
  if (!blocks) c["raycastTarget"] = false;
  if (sort != 0) c["sortOrder"] = sort;
  return c;
}

Json text_component(std::string_view text, double size, const Place& p, std::string_view color = "#ffffff",
                    bool bold = true, std::string_view alignment = "middleCenter", bool wrap = false) {
  Json c;
  c["type"] = "UiText";
  place(c, p);
  c["text"] = text;
  c["fontSize"] = size;
  c["color"] = color;
  c["alignment"] = alignment;
  // Bold and wrap appear in the output only when true. Without wrap a long text stays on one line,
  // so body texts pass true and a width to break at.
  if (bold) c["bold"] = true;
  if (wrap) c["wrap"] = true;
  c["shadow"] = true;
  return c;
}

Json text(std::string_view name, std::string_view value, double size, const Place& p, std::string_view color = "#ffffff",
          bool bold = true, std::string_view alignment = "middleCenter", bool wrap = false) {
  // Wraps the component in an object of its own, because the name is what paths such as
  // "Canvas/Garage/BusName" look up.
  return object(name, Json::array({text_component(value, size, p, color, bold, alignment, wrap)}));
}

// A binding on `target`: on its component `component` when one is named, else on the object.
Json on(std::string_view target, std::string_view operation, std::string_view argument = "",
        std::string_view component = "") {
  return scene_json::binding(target, component, operation, argument);
}
Json show(std::string_view page) { return on(page, "Show"); }
Json hide(std::string_view page) { return on(page, "Hide"); }

// A rounded button with a centred caption (child "Caption") and its click bindings in order.
Json button(std::string_view name, std::string_view caption, std::string_view color, const Place& p, Json bindings,
            double caption_size = 44, Json extra_children = Json::array(), bool active = true) {
  Json c;
  c["type"] = "UiButton";
  place(c, p);
  c["color"] = color;
  // The radius is 22 % of the shorter side, at most 40: a 560 x 150 button gets 33, while a 460 x
  // 520 mode card would get 101.2 and is held at 40.
  c["cornerRadius"] = std::min(std::min(p.h, p.w) * 0.22, 40.0);
  c["onClick"] = std::move(bindings);
  Json children = Json::array();
  // An empty caption adds no "Caption" child. The mode cards, level tiles and the Buy button rely
  // on this to bring their own texts, and their caption size of 0 then has no effect.
  if (!caption.empty()) children.push_back(text("Caption", caption, caption_size, full()));
  // Extra children follow the caption, so they are drawn over it. The array was taken by value,
  // which is why its elements can be moved out.
  for (auto& child : extra_children) children.push_back(std::move(child));
  return object(name, Json::array({c}), std::move(children), active);
}

// A full-screen page: a shade that takes the taps it does not pass to its buttons.
Json page(std::string_view name, Json children, bool active, int sort, std::string_view shade = kPageShade) {
  // The sort number sits on the page's root panel. Pages that replace each other share 10; those
  // that open over another page go higher: settings 20, accept 30, exit 40, the loading panel 60.
  // A new overlay needs a number that fits this order.
  return object(name, Json::array({panel_component(full(), shade, true, 0, sort)}), std::move(children), active);
}

Json title(std::string_view value, double y = -400) { return text("Title", value, 84, centred(0, y, 1400, 110), kAccent); }

// Sits in the top left corner on each page that has one; the caller supplies the bindings, since
// the way back differs by page.
Json back_button(Json bindings) {
  return button("Back", "BACK", kSlate, anchored(0, 0, 170, 90, 240, 96), std::move(bindings), 38);
}

// ---- pages ---------------------------------------------------------------------------------

constexpr const char* kStart = "Canvas/StartPanel";
// These paths must equal the nesting of object names built below: the root "Canvas" and then the
// name given to page() or object(). A renamed page whose path stays as it was leaves its show and
// hide bindings pointing at nothing.
constexpr const char* kModes = "Canvas/ModeSelection";
constexpr const char* kLevels = "Canvas/LevelPage";
constexpr const char* kRings = "Canvas/RingPage";
constexpr const char* kGarage = "Canvas/Garage";
constexpr const char* kSettings = "Canvas/SettingsPage";
constexpr const char* kAccept = "Canvas/AcceptPage";
constexpr const char* kExit = "Canvas/ExitPage";
constexpr const char* kLoading = "Canvas/LoadingPanel";
// The controller and the exit handler are root objects beside the canvas, so their paths have no
// parent part and hiding a page does not touch them.
constexpr const char* kMenu = "MenuController";
constexpr const char* kExitHandler = "ExitHandler";

// A coin balance box: a label and the value (child "Value"), which the menu controller keeps up.
Json coins_box(const Place& p) {
  // scene() hands the controller "Coins/Value" under both the start page and the garage, so the
  // two names here are part of those paths. The value is right-aligned so that it grows to the
  // left, towards the label.
  return object("Coins", Json::array({panel_component(p, "#0b1424d0", true, 24)}),
                Json::array({text("Label", "COINS", 30, centred(-100, 0, 150, 60), kMuted),
                             text("Value", "0", 48, centred(70, 0, 220, 70), kAccent, true, "middleRight")}));
}

// Play swaps this page for the mode page. Settings and Exit leave it showing and open over it,
// which works because their pages have higher sort numbers.
Json start_page() {
  Json children = Json::array({
      coins_box(anchored(1, 0, -230, 90, 380, 100)),
      // The menu column on the left; the bus on its turntable fills the right of the screen.
      text("Title", "RINGROAD", 150, centred(-470, -300, 900, 180), kAccent),
      text("Subtitle", "CITY BUS DRIVER", 54, centred(-470, -180, 900, 70), "#ffffff"),
      button("Play", "PLAY", kGreen, centred(-470, 10, 560, 150), Json::array({hide(kStart), show(kModes)}), 72),
      button("Settings", "SETTINGS", kBlue, centred(-470, 180, 560, 110), Json::array({show(kSettings)}), 44),
      button("Exit", "EXIT", kRed, centred(-470, 320, 560, 110), Json::array({on(kExitHandler, "Open")}), 44),
      button("Share", "SHARE", "#3b5998", anchored(1, 1, -170, -80, 260, 90),
             Json::array({on("Canvas/StartPanel/Share", "FBShare", "", "FaceBookHandler")}), 34),
  });
  // The shade's alpha of 70 is lighter than the usual one, so the showroom stays visible behind
  // the column. Share has to remain the last child in the list above, because back() picks it by
  // position.
  Json p = page("StartPanel", std::move(children), true, 10, "#08111e70");
  // The share button carries its own (inert) handler.
  Json& share = p["children"].back();
  // button() creates an object with a UiButton alone. The click binding names a FaceBookHandler on
  // this same object, so the component is added here for it to find.
  share["components"].push_back(Json{{"type", "FaceBookHandler"}});
  return p;
}

// A mode card is one large button: the caption, blurb and tag are its children. The tag's panel
// does not block taps, so a tap on it still counts for the card.
Json mode_card(std::string_view name, std::string_view caption, std::string_view blurb, std::string_view tag,
               std::string_view color, double x, Json bindings) {
  Json children = Json::array({
      text("Caption", caption, 60, centred(0, -170, 440, 90)),
      text("Blurb", blurb, 36, centred(0, 0, 390, 200), "#ffffff", false, "middleCenter", true),
      object("Tag", Json::array({panel_component(centred(0, 180, 300, 70), "#00000040", false, 35)}),
             Json::array({text("Text", tag, 32, full())})),
  });
  // The caption argument is empty because the children already hold a "Caption", placed near the
  // top of the card and not in its centre.
  return button(name, "", color, centred(x, 40, 460, 520), std::move(bindings), 0, std::move(children));
}

// Transport and Ring lead to a page of levels. Island has none, so its card makes the selection
// itself and goes straight to the garage. The level counts in the tags are written out by hand and
// do not follow kTransportLevels or kRingLevels. Cards are 460 wide and 540 apart, which leaves
// gaps of 80.
Json mode_page() {
  Json children = Json::array({
      title("SELECT MODE"),
      mode_card("Transport", "TRANSPORT", "Pick up cargo and deliver it across the city.", "10 LEVELS", kBlue, -540,
                Json::array({hide(kModes), show(kLevels)})),
      mode_card("Ring", "RING MODE", "Collect the rings before the clock runs out.", "4 LEVELS", kOrange, 0,
                Json::array({hide(kModes), show(kRings)})),
      mode_card("Island", "ISLAND", "Free drive on the island for a high score.", "HIGH SCORE", kGreen, 540,
                Json::array({on(kMenu, "SelectLevels", "30"), hide(kModes), show(kGarage)})),
      back_button(Json::array({hide(kModes), show(kStart)})),
  });
  return page("ModeSelection", std::move(children), false, 10);
}

// A level page: numbered buttons in rows of five, and over them (later siblings, so on top) one
// lock overlay per level from 2 on. An overlay is a pointer target without a handler: a tap on a
// locked level lands on the lock and goes no further.
Json level_page(std::string_view name, std::string_view heading, std::string_view button_prefix, int count,
                std::string_view page_path, bool ring) {
  Json levels = Json::array();
  Json locks = Json::array();
  const int per_row = 5;
  // Rounds up to whole rows: 10 levels give 14 / 5 = 2 rows, 4 levels give 8 / 5 = 1.
  const int rows = (count + per_row - 1) / per_row;
  for (int n = 1; n <= count; ++n) {
    const int row = (n - 1) / per_row;
    // The last row may be short, and it is centred by its own length. With 4 levels in_row is 4,
    // and x runs -435, -145, 145, 435.
    const int in_row = std::min(per_row, count - row * per_row);
    const double x = ((n - 1) % per_row - (in_row - 1) / 2.0) * 290;
    // Rows are spaced 260 apart around the page's middle and moved down 40 to clear the title: two
    // rows land at -90 and 170.
    const double y = (row - (rows - 1) / 2.0) * 260 + 40;
    Json bindings = Json::array();
    // A ring tile needs two calls, a fixed "20" to SelectLevels and then its own number to
    // SelectRingLevels. A transport tile passes its number to SelectLevels directly. Either way
    // the selection comes before the garage is shown.
    if (ring) {
      bindings.push_back(on(kMenu, "SelectLevels", "20"));
      bindings.push_back(on(kMenu, "SelectRingLevels", std::to_string(n)));
    } else {
      bindings.push_back(on(kMenu, "SelectLevels", std::to_string(n)));
    }
    bindings.push_back(hide(page_path));
    bindings.push_back(show(kGarage));
    // The tile: "LEVEL", its number, and the best stars it has earned (a StarRow on its key).
    const std::string tile = std::string(button_prefix) + std::to_string(n);
    // The StarRow finds its stars by full path, so this has to match the tree assembled below:
    // page, "Levels", tile, "Stars", star. The first star of transport level 3 is
    // "Canvas/LevelPage/Levels/Level3/Stars/Star1".
    const std::string tile_path = std::string(page_path) + "/Levels/" + tile;
    Json star_children = Json::array();
    Json star_paths = Json::array();
    for (int k = 0; k < 3; ++k) {
      Json star{{"type", "UiImage"}, {"shape", "star"}, {"raycastTarget", false}, {"color", "#00000045"}};
      // Three stars of 48 at -56, 0 and 56 leave gaps of 8 and span 160, inside the 200 wide row.
      place(star, centred((k - 1) * 56.0, 0, 48, 48));
      const std::string star_name = "Star" + std::to_string(k + 1);
      star_children.push_back(object(star_name, Json::array({star})));
      star_paths.push_back(tile_path + "/Stars/" + star_name);
    }
    // The two modes keep their best stars under different keys, so ring level 1 and transport
    // level 1 do not share a result.
    Json star_row{{"type", "StarRow"},
                  {"stars", std::move(star_paths)},
                  {"key", ring ? keys::best_ring_stars(n) : keys::best_level_stars(n)},
                  {"litColor", "#fff4c0"},
                  {"dimColor", "#00000045"}};
    // The row's panel is fully transparent and lets taps through; it gives the stars a common
    // parent and carries the StarRow component.
    Json stars = object("Stars", Json::array({panel_component(centred(0, 72, 200, 56), "#00000000", false), star_row}),
                        std::move(star_children));
    Json extra = Json::array({text("Label", "LEVEL", 28, centred(0, -78, 240, 40), "#ffffffd0"), std::move(stars)});
    Json b = button(tile, "", ring ? kOrange : kBlue, centred(x, y, 240, 220), std::move(bindings), 0, std::move(extra));
    // Goes in at the front so that the number is the tile's first child, below the label and stars
    // in drawing order. The tile was built with an empty caption, so no other centred text
    // competes with it.
    b["children"].insert(b["children"].begin(), text("Number", std::to_string(n), 90, centred(0, -8, 240, 100)));
    levels.push_back(std::move(b));
    // Level 1 gets no lock and so is open from the start. The overlay has the tile's exact
    // position and size and an opaque colour, which hides the tile fully. Its name carries the
    // level number, and scene() lists the locks by those names, also from 2 on.
    if (n >= 2) {
      // Over a locked tile: its number, dimmed, under a padlock of rounded rectangles (the shackle,
      // a ring: a light rectangle with the overlay's colour inside, then the body over its lower
      // half), and "LOCKED" where the stars would be.
      Json lock = object("Lock" + std::to_string(n),
                         Json::array({panel_component(centred(x, y, 240, 220), "#101a2cff", true, 40)}),
                         Json::array({text("Number", std::to_string(n), 80, centred(0, 6, 240, 90), "#5c6a80"),
                                      object("Shackle", Json::array({panel_component(centred(0, -84, 40, 46), "#8090a8", false, 18)})),
                                      object("ShackleHole", Json::array({panel_component(centred(0, -80, 20, 36), "#101a2cff", false, 10)})),
                                      object("Body", Json::array({panel_component(centred(0, -56, 60, 40), "#8090a8", false, 8)})),
                                      text("Label", "LOCKED", 30, centred(0, 72, 240, 50), kMuted)}));
      locks.push_back(std::move(lock));
    }
  }
  // Levels and locks are kept in two groups and not tile by tile, so that all locks come after all
  // tiles; the group names are part of the star and lock paths.
  Json children = Json::array({
      title(heading),
      object("Levels", Json::array(), std::move(levels)),
      object("Locks", Json::array(), std::move(locks)),
      back_button(Json::array({hide(page_path), show(kModes)})),
  });
  return page(name, std::move(children), false, 10);
}

// The garage comes after all three modes. Buy and Select are centred on the same spot, and the
// menu controller receives both paths as CostBtn and SelBtn to switch between them.
Json garage_page() {
  Json coins = coins_box(anchored(1, 0, -230, 90, 380, 100));
  // The bus's driving figures as labelled bars, bottom left, clear of the bus and the buttons.
  Json figure_rows = Json::array();
  // Each figure takes 68 pixels, its bar 30 below its label. The box is 310 high, so it reaches
  // 155 below its middle: the fourth bar ends at 138, while a fifth label would be centred at 167
  // and needs a taller box.
  for (int k = 0; k < kGarageBars; ++k) {
    const double y = -105 + k * 68;
    figure_rows.push_back(text(std::string("Label") + std::to_string(k + 1), kGarageBarNames[k], 26,
                               centred(0, y, 400, 34), kMuted, true, "middleLeft"));
    // The bar runs from 0 to 1, so figures have to be scaled to that range; 0.5 is what it shows
    // until a value is set.
    Json bar{{"type", "UiBar"}, {"maximum", 1}, {"value", 0.5}, {"fillColor", kAccent}, {"backgroundColor", "#ffffff26"}};
    place(bar, centred(0, y + 30, 400, 18));
    // Names count from 1 and must match the "Figures/Bar" paths that scene() puts in
    // busFigureBars.
    figure_rows.push_back(object(std::string("Bar") + std::to_string(k + 1), Json::array({bar})));
  }
  Json figures = object("Figures", Json::array({panel_component(anchored(0, 1, 280, -210, 460, 310), "#0b1424d0", true, 24)}),
                        std::move(figure_rows));
  // Buy: the caption on the left, a coin and the price on the right; over the bus a "LOCKED"
  // badge that comes and goes with the button.
  Json buy_children = Json::array({
      text("Caption", "BUY", 56, centred(-120, 0, 180, 80)),
      object("Coin", Json::array({panel_component(centred(20, 0, 50, 50), kAccent, false, 25)})),
      text("Price", "0", 50, centred(150, 0, 200, 80), "#ffffff", true, "middleLeft"),
      object("Locked", Json::array({panel_component(centred(0, -650, 260, 64), "#b03a32ee", false, 20)}),
             Json::array({text("Text", "LOCKED", 36, full())})),
  });
  // The "LOCKED" badge is a child of this button, so it disappears with it. Its offset counts from
  // the button's middle: 380 - 650 = -270 on the page, in the gap between the bus name above and
  // the bus index below.
  Json buy = button("Buy", "", kOrange, centred(0, 380, 520, 130), Json::array({on(kMenu, "BuyBtnFun")}), 0,
                    std::move(buy_children));
  // The garage can be reached from the level, ring and mode pages, so its Back names no page to
  // show and calls OpenStagePage on the controller instead. The loading panel goes up before
  // BackBtnAds is called, as the last step.
  Json children = Json::array({
      text("Title", "GARAGE", 72, centred(0, -430, 800, 100), kAccent),
      text("BusName", "", 60, centred(0, -345, 800, 80), "#ffffff"),
      text("BusIndex", "BUS 1 / 10", 30, centred(0, -212, 600, 44), kMuted),
      coins,
      std::move(figures),
      button("Prev", "<", kSlate, centred(-760, 0, 150, 150), Json::array({on(kMenu, "PrevClick")}), 80),
      button("Next", ">", kSlate, centred(760, 0, 150, 150), Json::array({on(kMenu, "NextClick")}), 80),
      button("Select", "PLAY", kGreen, centred(0, 380, 440, 130), Json::array({on(kMenu, "Play")}), 60),
      std::move(buy),
      back_button(Json::array({on(kMenu, "levelselectionBack"), hide(kGarage), on(kMenu, "OpenStagePage"),
                               show(kLoading), on(kMenu, "BackBtnAds")})),
  });
  // No shade: the bus on the turntable is the page; only the buttons take taps.
  return object("Garage", Json::array({panel_component(full(), "#00000000", false, 0, 10)}), std::move(children), false);
}

// One settings line: a label on the left and one button per choice, given as object name, caption
// and click binding. The names end up in the paths that desktop_settings_component() lists.
Json choice_row(std::string_view name, std::string_view label, double y,
                const std::vector<std::tuple<std::string, std::string, Json>>& choices) {
  Json children = Json::array({text("Label", label, 40, centred(-380, 0, 360, 80), "#ffffff", true, "middleLeft")});
  const double width = choices.size() == 3 ? 200 : 260;
  for (size_t i = 0; i < choices.size(); ++i) {
    const auto& [child, caption, binding] = choices[i];
    // Centres the buttons on x = 90. Three choices are 200 wide and stand at -130, 90 and 310; two
    // are 260 wide and stand at -50 and 230. An empty list skips the loop and leaves just the
    // label.
    const double x = 90 + (static_cast<double>(i) - (choices.size() - 1) / 2.0) * (width + 20);
    children.push_back(button(child, caption, kSlate, centred(x, 0, width, 84), Json::array({binding}), 32));
  }
  return object(name, Json::array({panel_component(centred(0, y, 1040, 100), "#00000000", false)}), std::move(children));
}

// Two components serve this page: "settings" on the page itself switches the sound, and
// DesktopSettingsPage on the controller handles the other rows. The rows are 105 apart from -255
// to 270, with DONE below them in a box that ends at 450.
Json settings_page() {
  const std::string page_path = kSettings;
  // The desktop extras sit on the menu controller's object, which is always there: they apply the
  // saved display settings on every menu visit, not only once the page has been opened.
  auto desktop = [&](const char* op, const char* arg) { return on(kMenu, op, arg, "DesktopSettingsPage"); };
  // The two sound buttons lie on the same spot and SOUND OFF starts inactive, so one is visible at
  // first. The "settings" component gets both paths further down to swap them.
  Json sound = object(
      "Sound", Json::array({panel_component(centred(0, -255, 1040, 100), "#00000000", false)}),
      Json::array({
          text("Label", "SOUND", 40, centred(-380, 0, 360, 80), "#ffffff", true, "middleLeft"),
          button("SndOn", "SOUND ON", kGreen, centred(90, 0, 420, 84),
                 Json::array({on(page_path, "SoundOn", "", "settings")}), 34),
          button("SndOff", "SOUND OFF", kRed, centred(90, 0, 420, 84),
                 Json::array({on(page_path, "SoundOff", "", "settings")}), 34, Json::array(), false),
      }));
  Json box_children = Json::array({
      text("Title", "SETTINGS", 72, centred(0, -355, 800, 100), kAccent),
      sound,
      choice_row("Controls", "CONTROLS", -150,
                 {{"Keyboard", "KEYBOARD", desktop("SetControls", "keyboard")},
                  {"Gamepad", "GAMEPAD", desktop("SetControls", "gamepad")},
                  {"Touch", "ON-SCREEN", desktop("SetControls", "touch")}}),
      choice_row("RenderScale", "RENDER SCALE", -45,
                 {{"Scale50", "50 %", desktop("SetRenderScale", "50")},
                  {"Scale75", "75 %", desktop("SetRenderScale", "75")},
                  {"Scale100", "100 %", desktop("SetRenderScale", "100")}}),
      choice_row("Shadows", "SHADOWS", 60,
                 {{"On", "ON", desktop("SetShadows", "true")}, {"Off", "OFF", desktop("SetShadows", "false")}}),
      choice_row("AntiAliasing", "SMOOTH EDGES", 165,
                 {{"On", "ON", desktop("SetAntiAliasing", "true")}, {"Off", "OFF", desktop("SetAntiAliasing", "false")}}),
      choice_row("Hud", "HUD", 270, {{"On", "ON", desktop("SetHud", "true")}, {"Off", "OFF", desktop("SetHud", "false")}}),
      button("Close", "DONE", kBlue, centred(0, 380, 360, 96), Json::array({hide(kSettings)}), 40),
  });
  Json box = object("Box", Json::array({panel_component(centred(0, 0, 1200, 900), kBoxColor, true, 36)}), std::move(box_children));
  Json p = page("SettingsPage", Json::array({std::move(box)}), false, 20);
  // The rows are children of "Box" and not of the page, so paths into them need that extra step.
  const std::string row = page_path + "/Box/";
  Json settings_component{{"type", "settings"}, {"SndOn", row + "Sound/SndOn"}, {"SndOff", row + "Sound/SndOff"}};
  // Appended after the page's own panel. Its type has to stay "settings", the component name that
  // the sound buttons' bindings ask for.
  p["components"].push_back(std::move(settings_component));
  return p;
}

// Gives the controller's settings component the paths of the choice buttons. Each list follows the
// order in which settings_page() creates the choices, for example keyboard, gamepad, touch; a
// choice that is added, renamed or moved there has to be changed here too.
Json desktop_settings_component() {
  const std::string row = std::string(kSettings) + "/Box/";
  return Json{{"type", "DesktopSettingsPage"},
              {"controlsButtons", Json::array({row + "Controls/Keyboard", row + "Controls/Gamepad", row + "Controls/Touch"})},
              {"renderScaleButtons",
               Json::array({row + "RenderScale/Scale50", row + "RenderScale/Scale75", row + "RenderScale/Scale100"})},
              {"shadowsButtons", Json::array({row + "Shadows/On", row + "Shadows/Off"})},
              {"hudButtons", Json::array({row + "Hud/On", row + "Hud/Off"})},
              {"antiAliasingButtons", Json::array({row + "AntiAliasing/On", row + "AntiAliasing/Off"})},
              {"otherColor", kSlate}};
}

// Starts hidden, and no button in the menu opens it; its path goes to the menu controller as
// "acceptpage". Its own buttons all call the AcceptPage component on the page's root.
Json accept_page() {
  const std::string page_path = kAccept;
  auto op = [&](const char* name) { return on(page_path, name, "", "AcceptPage"); };
  Json box_children = Json::array({
      text("Title", "WELCOME TO RINGROAD", 64, centred(0, -250, 1000, 90), kAccent),
      text("Body",
           "Before you drive: please read our Terms of Use and Privacy Policy. This game shows ads. "
           "By tapping ACCEPT you agree to both.",
           36, centred(0, -90, 940, 200), "#e8eef8", false, "middleCenter", true),
      button("Terms", "TERMS OF USE", kSlate, centred(-250, 70, 440, 90), Json::array({op("Termsofuse")}), 34),
      button("Privacy", "PRIVACY POLICY", kSlate, centred(250, 70, 440, 90), Json::array({op("privacypolicy")}), 34),
      button("Accept", "ACCEPT", kGreen, centred(0, 230, 460, 120), Json::array({op("Accept")}), 52),
      button("Close", "X", kRed, centred(500, -300, 90, 90), Json::array({op("Close")}), 44),
  });
  Json box = object("Box", Json::array({panel_component(centred(0, 0, 1120, 720), kBoxColor, true, 36)}), std::move(box_children));
  Json p = page("AcceptPage", Json::array({std::move(box)}), false, 30);
  // The component must sit on the page object itself, since the button bindings above target
  // kAccept and look for this type there.
  p["components"].push_back(Json{{"type", "AcceptPage"},
                                 {"termsOfUseURL", "https://www.example.com/ringroad/terms-of-use"},
                                 {"privacyPolicyURL", "https://www.example.com/ringroad/privacy-policy"}});
  return p;
}

// Neither button hides the page directly. Both report to the exit handler, which scene() gives
// this page's path, so opening and closing stay in one place.
Json exit_page() {
  Json box_children = Json::array({
      text("Title", "EXIT GAME?", 72, centred(0, -130, 800, 100), kAccent),
      text("Body", "Your progress is saved.", 38, centred(0, -40, 800, 60), "#e8eef8", false),
      button("Yes", "YES", kRed, centred(-180, 110, 300, 110), Json::array({on(kExitHandler, "YesClick")}), 48),
      button("No", "NO", kGreen, centred(180, 110, 300, 110), Json::array({on(kExitHandler, "NoClick")}), 48),
  });
  Json box = object("Box", Json::array({panel_component(centred(0, 0, 860, 440), kBoxColor, true, 36)}), std::move(box_children));
  return page("ExitPage", Json::array({std::move(box)}), false, 40);
}

// Puts all pages side by side under "Canvas", the first step of their paths. The video notice has
// sort number 50, over the dialogs, and the loading panel 60 with an opaque shade, so that it
// covers whatever is open.
Json canvas() {
  Json video_not = object("VideoNot", Json::array({panel_component(anchored(0.5, 1, 0, -120, 900, 100), "#000000d0", false, 30, 50)}),
                          Json::array({text("Text", "No video available right now", 40, full())}));
  Json loading = page("LoadingPanel", Json::array({text("Text", "LOADING...", 80, centred(0, 0, 900, 120))}), false, 60,
                      "#05080eff");
  return object("Canvas", Json::array(),
                Json::array({start_page(), mode_page(), level_page("LevelPage", "TRANSPORT LEVELS", "Level", kTransportLevels, kLevels, false),
                             level_page("RingPage", "RING LEVELS", "Ring", kRingLevels, kRings, true), garage_page(),
                             settings_page(), accept_page(), exit_page(), std::move(video_not), std::move(loading)}));
}

// ---- the showroom ----------------------------------------------------------------------------

Json mesh(std::string_view name, std::string_view shape, std::string_view material, Json position, Json scale,
          Json rotation = nullptr, bool shadows = true) {
  Json o;
  o["name"] = name;
  o["position"] = std::move(position);
  // A null rotation is left out of the output altogether, so unrotated meshes can omit the
  // argument. Passing nullptr before the shadow flag, as the stripe does, means the same.
  if (!rotation.is_null()) o["rotation"] = std::move(rotation);
  o["scale"] = std::move(scale);
  scene_json::component(o, scene_json::mesh(std::string(shape), std::string(material), shadows));
  return o;
}

// Euler angles (pitch about x, yaw about y, degrees) that look from `eye` at `target`.
Json look_at(double ex, double ey, double ez, double tx, double ty, double tz) {
  // Yaw 0 looks along +z and a positive pitch looks down, hence the minus on dy. The menu camera
  // has dx = -2.5, dy = -3 and dz = 19, which gives a yaw of -7.5 and a pitch of 8.9. The length
  // of the view line does not matter, just its direction.
  const double dx = tx - ex, dy = ty - ey, dz = tz - ez;
  const double yaw = std::atan2(dx, dz) * 180.0 / M_PI;
  const double pitch = std::atan2(-dy, std::hypot(dx, dz)) * 180.0 / M_PI;
  auto round2 = [](double v) { return std::round(v * 100.0) / 100.0; };
  return vec3(round2(pitch), round2(yaw), 0.0);
}

// Both menu cameras carry the MainCamera tag, so one of them has to start inactive. The flag is
// written only in that case.
Json camera(std::string_view name, Json position, Json rotation, double fov, bool active) {
  Json o;
  o["name"] = name;
  o["tag"] = "MainCamera";
  if (!active) o["active"] = false;
  o["position"] = std::move(position);
  o["rotation"] = std::move(rotation);
  o["components"] = Json::array({Json{{"type", "Camera"}, {"fieldOfView", fov}, {"farClipPlane", 400}}});
  return o;
}

// A point light without a halo: haloSize is set to 0 so the lamp lights the room but shows no glow
// of its own.
Json lamp(std::string_view name, Json position, std::string_view color, double intensity, double range) {
  Json o;
  o["name"] = name;
  o["position"] = std::move(position);
  o["components"] = Json::array({Json{{"type", "Light"}, {"lightType", "point"}, {"color", color},
                                      {"intensity", intensity}, {"range", range}, {"haloSize", 0.0}}});
  return o;
}

Json showroom() {
  Json buses_models = Json::array();
  // Model names count from 0, "models/Bus0" to "models/Bus9". Adding a bus also concerns the price
  // list and the "BUS 1 / 10" text in garage_page().
  for (int i = 0; i < 10; ++i) buses_models.push_back("models/Bus" + std::to_string(i));
  // The showroom component lives on a child of the turntable, so what is placed under it turns
  // with the disc. It gets the controller's path as its link to the menu.
  Json buses{{"name", "Buses"},
             {"components", Json::array({Json{{"type", "GarageShowroom"},
                                               {"models", buses_models},
                                               {"busPosition", vec3(0, 0.75, 0)},
                                               {"menu", kMenu}}})}};
  // The rim is wider than the disc, 13.6 to 13, and half its height, so it shows as a low step
  // around it.
  Json turntable{{"name", "Turntable"},
                 {"position", vec3(0, 0, 0)},
                 {"components", Json::array({Json{{"type", "ObjectRotate"}, {"speed", 14}}})},
                 {"children", Json::array({mesh("Disc", "Cylinder", "Turntable", vec3(0, 0.12, 0), vec3(13, 0.24, 13)),
                                           mesh("Rim", "Cylinder", "TurntableRim", vec3(0, 0.06, 0), vec3(13.6, 0.12, 13.6)),
                                           std::move(buses)})}};
  // The floor is 0.2 thick and centred at -0.1, which puts its top at height 0, where the walls
  // and pillars start: they are 12 high and centred at 6. The stripe's back touches the front of
  // the back wall at z = 21.75.
  Json children = Json::array({
      mesh("Floor", "Cube", "GarageFloor", vec3(0, -0.1, 0), vec3(80, 0.2, 80)),
      mesh("BackWall", "Cube", "GarageWall", vec3(0, 6, 22), vec3(80, 12, 0.5)),
      mesh("LeftWall", "Cube", "GarageWall", vec3(-26, 6, 0), vec3(0.5, 12, 60)),
      mesh("RightWall", "Cube", "GarageWall", vec3(26, 6, 0), vec3(0.5, 12, 60)),
      mesh("Stripe", "Cube", "Accent", vec3(0, 2.2, 21.7), vec3(80, 0.4, 0.1), nullptr, false),
      mesh("Pillar1", "Cube", "GaragePillar", vec3(-25, 6, 21), vec3(1.2, 12, 1.2)),
      mesh("Pillar2", "Cube", "GaragePillar", vec3(25, 6, 21), vec3(1.2, 12, 1.2)),
      std::move(turntable),
      lamp("LampLeft", vec3(-9, 7, -4), "#fff1d6", 1.0, 20),
      lamp("LampRight", vec3(9, 7, -4), "#fff1d6", 1.0, 20),
      lamp("LampBack", vec3(0, 8, 10), "#cfe0ff", 1.2, 24),
      lamp("LampFront", vec3(0, 6, -11), "#fff6e8", 1.0, 18),
  });
  return object("Garage", Json::array(), std::move(children));
}

Json scene() {
  Json s;
  s["include"] = Json::array({"buses.json"});
  // The reference resolution has to stay 1920 x 1080, because the positions and sizes in Place are
  // counted in those pixels.
  s["settings"] = Json{
      {"app", {{"target_frame_rate", 60}}},
      {"ui", {{"referenceResolution", vec2(1920, 1080)}, {"match", 0.5}, {"focusNavigation", true}}},
      {"render",
       {{"fog", false}, {"skyZenith", vec3(0.05, 0.08, 0.16)}, {"skyHorizon", vec3(0.16, 0.2, 0.3)},
        {"skyAmbient", vec3(0.45, 0.48, 0.58)}, {"groundAmbient", vec3(0.22, 0.2, 0.2)}}},
  };
  // The keys are the material names passed to mesh() in showroom(). In these nested braces a list
  // of pairs that start with a string becomes a JSON object, so even a single property needs its
  // double braces.
  s["assets"] = Json{{"material",
                      {{"GarageFloor", {{"color", "#2a2f38"}}},
                       {"GarageWall", {{"color", "#1b2232"}}},
                       {"GaragePillar", {{"color", "#30394c"}}},
                       {"Turntable", {{"color", "#5b6474"}}},
                       {"TurntableRim", {{"color", "#ffc83a"}, {"emissive", vec3(0.35, 0.25, 0.05)}}},
                       {"Accent", {{"color", "#ffc83a"}, {"emissive", vec3(0.6, 0.45, 0.1)}}}}}};

  // Connects the menu controller to the UI by path. The fields set to Json::array() start empty
  // and are filled by the loops below; giving them an array here keeps them lists in the output
  // even if a loop adds nothing.
  Json menu_manager{{"type", "MenuManager"},
                    {"carsPrice", Json::array()},
                    {"priceText", "Canvas/Garage/Buy/Price"},
                    {"SelBtn", "Canvas/Garage/Select"},
                    {"CostBtn", "Canvas/Garage/Buy"},
                    {"BikeSelTotalScoretxt", "Canvas/Garage/Coins/Value"},
                    {"lockImages", Json::array()},
                    {"lockImages1", Json::array()},
                    {"MenuCam", "MenuCam"},
                    {"BikeCam", "BikeCam"},
                    {"StartPanel", kStart},
                    {"modeselection", kModes},
                    {"ls1", kLevels},
                    {"ls2", kRings},
                    {"acceptpage", kAccept},
                    {"VideoNot", "Canvas/VideoNot"},
                    {"loadingPanel", kLoading},
                    {"busNameText", "Canvas/Garage/BusName"},
                    {"busIndexText", "Canvas/Garage/BusIndex"},
                    {"busFigureBars", Json::array()},
                    {"startCoinsText", "Canvas/StartPanel/Coins/Value"}};
  // Counts from 1 because garage_page() names the bars Bar1, Bar2 and so on.
  for (int k = 1; k <= kGarageBars; ++k)
    menu_manager["busFigureBars"].push_back("Canvas/Garage/Figures/Bar" + std::to_string(k));
  // Prices keep the order of kBusPrices, so an entry's position is what ties it to a bus.
  for (int price : kBusPrices) menu_manager["carsPrice"].push_back(price);
  // Starts at 2 as level_page() does, so entry 0 is the lock of level 2 and level n is found at n
  // - 2. Both loops have to use the same counts as canvas().
  for (int n = 2; n <= kTransportLevels; ++n) menu_manager["lockImages"].push_back("Canvas/LevelPage/Locks/Lock" + std::to_string(n));
  for (int n = 2; n <= kRingLevels; ++n) menu_manager["lockImages1"].push_back("Canvas/RingPage/Locks/Lock" + std::to_string(n));

  Json sun{{"name", "Sun"},
           {"rotation", vec3(55, -35, 0)},
           {"components", Json::array({Json{{"type", "Light"}, {"lightType", "directional"}, {"intensity", 0.9}}})}};

  // The controller object carries two components. Bindings on kMenu without a component name
  // address the object, and those from the settings page name DesktopSettingsPage. Each camera's
  // position is repeated as the eye of its look_at(), so the two must be changed together.
  s["objects"] = Json::array({
      object(kMenu, Json::array({menu_manager, desktop_settings_component()})),
      object(kExitHandler, Json::array({Json{{"type", "ExitPageHandler"}, {"ExitPage_NoAd", kExit}}})),
      // The menu view has the turntable on the right, beside the start page's column of
      // buttons; the garage view frames the bus between the carousel arrows.
      camera("MenuCam", vec3(-4, 4.5, -19), look_at(-4, 4.5, -19, -6.5, 1.5, 0), 50, true),
      camera("BikeCam", vec3(10.5, 4.2, -12.5), look_at(10.5, 4.2, -12.5, 0, 1.3, 0), 45, false),
      sun,
      showroom(),
      canvas(),
  });
  return s;
}

// The loading page: a scene of its own ("Loading") whose page opens the menu, after the busy
// spinner's 5 s on its first visit of an app run and at once later on.
Json loading_scene() {
  // This scene is loaded by itself, so it repeats the frame rate and UI settings that it shares
  // with the menu; a change to the reference resolution belongs in both.
  Json s;
  s["settings"] = Json{{"app", {{"target_frame_rate", 60}}},
                       {"ui", {{"referenceResolution", vec2(1920, 1080)}, {"match", 0.5}, {"focusNavigation", true}}}};
  Json children = Json::array({
      text("Title", "RINGROAD", 120, centred(0, -200, 1400, 150), kAccent),
      text("Text", "LOADING...", 64, centred(0, 220, 900, 90)),
      text("Tip", "Tip: brake before the corners, the bus is heavy.", 36, centred(0, 320, 1400, 60), kMuted, false),
  });
  // Unlike the menu's LoadingPanel, this page starts active, since it is all the scene shows. Sort
  // number 0 is the default and is left out of the output.
  Json page_object = page("LoadingPage", std::move(children), true, 0, "#05080eff");
  page_object["components"].push_back(Json{{"type", "LoadingAds"}});
  Json camera_object{{"name", "Camera"}, {"components", Json::array({Json{{"type", "Camera"}}})}};
  s["objects"] = Json::array({camera_object, object("Canvas", Json::array(), Json::array({std::move(page_object)}))});
  return s;
}

}  // namespace

// Builds both scenes anew on each call and writes nothing to disk; the caller gets the names and
// contents. The text is indented by one space per level and ends with a newline.
std::vector<std::pair<std::string, std::string>> generate() {
  return {{"menu.json", scene().dump(1) + "\n"}, {"loading.json", loading_scene().dump(1) + "\n"}};
}

}  // namespace rr::menugen
