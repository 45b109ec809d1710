// The HUD and the level's pages: the play page (time, counters, readouts, drive buttons, the
// mini-map), pause, the result pages, the instructions and the loading page.
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "generator.h"
#include "scene_effects.h"

namespace rr::citygen {

namespace {

using scene_json::binding;

// A point or size of the UI, reference pixels.
struct Vec2Like {
  double x = 0, y = 0;
};

Json widget(const std::string& name, const char* type, Vec2Like amin, Vec2Like amax, Vec2Like pivot,
            Vec2Like pos, Vec2Like size) {
  Json o = object(name);
  Json w;
  w["type"] = type;
  w["anchorMin"] = vec2(amin.x, amin.y);
  w["anchorMax"] = vec2(amax.x, amax.y);
  w["pivot"] = vec2(pivot.x, pivot.y);
  w["anchoredPosition"] = vec2(pos.x, pos.y);
  w["sizeDelta"] = vec2(size.x, size.y);
  component(o, w);
  return o;
}
Json& widget_component(Json& o) { return o["components"][0]; }
Json label(const std::string& name, const std::string& value, Vec2Like anchor, Vec2Like pos, Vec2Like size,
           double font, const char* alignment = "middleCenter") {
  Json o = widget(name, "UiText", anchor, anchor, anchor, pos, size);
  Json& w = widget_component(o);
  w["text"] = value;
  w["fontSize"] = font;
  w["alignment"] = alignment;
  w["shadow"] = true;
  w["bold"] = true;
  return o;
}
Json button(const std::string& name, const std::string& caption, Vec2Like anchor, Vec2Like pos,
            Vec2Like size, Json on_click, const char* color = "#2f7de1") {
  Json o = widget(name, "UiButton", anchor, anchor, anchor, pos, size);
  Json& w = widget_component(o);
  w["color"] = color;
  w["cornerRadius"] = 14;
  w["onClick"] = std::move(on_click);
  Json text = label("Caption", caption, {0.5, 0.5}, {0, 0}, size, 40);
  child(o, std::move(text));
  return o;
}
// A dark rounded panel behind HUD text, so it reads over any part of the city.
Json backing(const std::string& name, Vec2Like amin, Vec2Like amax, Vec2Like pos, Vec2Like size) {
  Json o = widget(name, "UiImage", amin, amax, {amin.x, amin.y}, pos, size);
  Json& w = widget_component(o);
  w["color"] = Json::array({0, 0, 0, 0.5});
  w["cornerRadius"] = 14;
  w["raycastTarget"] = false;
  return o;
}
// The engine-speed dial's scale: a tick every 500 rpm up to 5000 and the thousands as figures,
// on the needle's sweep (pointing down at rest, turning clockwise, 20 rpm a degree).
void add_dial_scale(Json& dial) {
  for (int rpm = 0; rpm <= 5000; rpm += 500) {
    const double turn = 175.0 - rpm / 20.0;  // the needle's counter-clockwise turn from up
    const double ax = -std::sin(rad(turn)), ay = -std::cos(rad(turn));
    const bool major = rpm % 1000 == 0;
    const double radius = major ? 126 : 130;
    Json tick = widget(fmt::format("Tick{}", rpm), "UiImage", {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5},
                       {round3(ax * radius), round3(ay * radius)}, {major ? 6.0 : 4.0, major ? 26.0 : 14.0});
    Json& w = widget_component(tick);
    w["color"] = rpm >= 4500 ? "#ff5a3c" : "#ffffff";
    w["raycastTarget"] = false;
    turned(tick, 0, 0, round3(turn));
    child(dial, std::move(tick));
    if (major)
      child(dial, label(fmt::format("Figure{}", rpm / 1000), std::to_string(rpm / 1000), {0.5, 0.5},
                        {round3(ax * 96), round3(ay * 96)}, {40, 36}, 30));
  }
  // The unit inside the dial, between the figures 2 and 5, where it reads on the dial's own dark.
  child(dial, label("Caption", "rpm x1000", {0.5, 0.5}, {0, -40}, {130, 28}, 22));
}

Json page(const std::string& name, const char* color, bool active) {
  Json o = widget(name, "UiPanel", {0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0});
  widget_component(o)["color"] = color;
  if (!active) o["active"] = false;
  return o;
}


// The pause page and the result pages: out of time, time up and level complete.
void add_result_pages(Json& canvas) {
  const std::string gm = "LevelController";
  auto result_buttons = [&](Json& p, bool with_next) {
    const double y = 320;
    child(p, button("Menu", "MENU", {0.5, 0.5}, {with_next ? -340.0 : -170.0, y}, {300, 110},
                    Json::array({binding(gm, "GameManager", "BackToMenu")})));
    child(p, button("Restart", "RESTART", {0.5, 0.5}, {with_next ? 0.0 : 170.0, y}, {300, 110},
                    Json::array({binding(gm, "GameManager", "Restart")})));
    if (with_next)
      child(p, button("Next", "NEXT", {0.5, 0.5}, {340, y}, {300, 110},
                      Json::array({binding(gm, "GameManager", "Next")}), "#2fb35a"));
  };
  Json pause = page("PausePanel", "#000000a0", false);
  child(pause, label("Title", "PAUSED", {0.5, 0.5}, {0, -200}, {800, 140}, 110));
  child(pause, button("Resume", "RESUME", {0.5, 0.5}, {0, 0}, {360, 120},
                      Json::array({binding(gm, "GameManager", "Resume")}), "#2fb35a"));
  result_buttons(pause, false);
  child(canvas, std::move(pause));

  // Every result page closes the instruction panels; the complete page also shows the stars.
  const Json instruction_panels =
      Json::array({"Canvas/TransportInstructions", "Canvas/RingInstructions", "Canvas/IslandInstructions"});
  auto result_page = [&](Json& p, const char* outcome) {
    Json r{{"type", "ResultPage"}, {"outcome", outcome}, {"instructionPanels", instruction_panels}};
    if (std::string(outcome) == "completed") {
      r["stars"] = "Canvas/CompletePanel/Stars";
      r["timeLeftText"] = "Canvas/CompletePanel/TimeLeft";
    } else if (std::string(outcome) == "timeUp") {
      r["scoreText"] = "Canvas/GameOverPanel/Score";
    }
    component(p, std::move(r));
  };
  // A row of a result page: the label ends left of the centre line, the value starts right of it.
  auto result_row = [&](Json& p, const std::string& name, const std::string& caption, double y) {
    child(p, label(name + "Label", caption, {0.5, 0.5}, {-300, y}, {540, 80}, 48, "middleRight"));
    child(p, label(name, "0", {0.5, 0.5}, {200, y}, {340, 80}, 56, "middleLeft"));
  };

  Json fuel = page("FuelEndPanel", "#300000b0", false);
  child(fuel, label("Title", "OUT OF TIME", {0.5, 0.5}, {0, -200}, {1000, 140}, 110));
  child(fuel, label("Hint", "The time ran out before the last delivery.", {0.5, 0.5}, {0, -60}, {1200, 80}, 44));
  result_buttons(fuel, false);
  result_page(fuel, "failed");
  child(canvas, std::move(fuel));

  Json over = page("GameOverPanel", "#000030b0", false);
  child(over, label("Title", "TIME UP", {0.5, 0.5}, {0, -260}, {1000, 140}, 110));
  result_row(over, "Score", "LEVEL SCORE", -120);
  child(over, label("Highest", "Highest Scores : 0", {0.5, 0.5}, {0, -10}, {1000, 80}, 56));
  child(over, label("Total", "Total Scores : 0", {0.5, 0.5}, {0, 90}, {1000, 80}, 56));
  result_buttons(over, false);
  result_page(over, "timeUp");
  child(canvas, std::move(over));

  Json complete = page("CompletePanel", "#003000b0", false);
  child(complete, label("Title", "LEVEL COMPLETE", {0.5, 0.5}, {0, -320}, {1200, 140}, 110));
  Json stars = object("Stars");
  Json star_paths = Json::array();
  for (int k = 0; k < 3; ++k) {
    const std::string name = fmt::format("Star{}", k + 1);
    Json star = widget(name, "UiImage", {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {(k - 1) * 150.0, -185}, {130, 130});
    widget_component(star)["shape"] = "star";
    widget_component(star)["raycastTarget"] = false;
    child(stars, std::move(star));
    star_paths.push_back("Canvas/CompletePanel/Stars/" + name);
  }
  component(stars, {{"type", "StarRow"}, {"stars", std::move(star_paths)}});
  child(complete, std::move(stars));
  result_row(complete, "Earned", "LEVEL SCORE", -50);
  result_row(complete, "TimeLeft", "TIME LEFT", 40);
  child(complete, label("Total", "Total Scores : 0", {0.5, 0.5}, {0, 150}, {1000, 80}, 56));
  result_buttons(complete, true);
  result_page(complete, "completed");
  child(canvas, std::move(complete));
}

}  // namespace

// The mini-map in the upper left corner: the streets (or the island) as a map with the bus,
// the next stop and the way there.
Json Generator::street_map() const {
  Json o = widget("MiniMap", "StreetMap", {0.03, 0.05}, {0.21, 0.33}, {0, 0}, {0, 0}, {0, 0});
  Json& w = widget_component(o);
  w["streetPitch"] = pitch_;
  w["streetColumns"] = columns_;
  w["streetRows"] = rows_;
  w["streetWidth"] = street_;
  if (park_i_ >= 0) w["parkBlock"] = vec2(park_i_, park_j_);
  w["islandArea"] = island_area_;
  w["islandLakes"] = island_lakes_;
  w["ringGroups"] = Json::array({"RingRings", "IslandRings"});
  return o;
}

// The play page: the time, the counters, the readouts, the drive buttons and the mini-map.
Json Generator::play_page() const {
  const std::string gm = "LevelController";
  Json play = widget("GamePlay", "UiImage", {0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0});
  widget_component(play)["color"] = "#00000000";
  widget_component(play)["raycastTarget"] = false;
  // Top middle: the time left, as a bar (transport levels) and as minutes:seconds on a panel.
  Json bar_group = object("TimeBarGroup");
  Json bar = widget("Bar", "UiBar", {0.5, 0}, {0.5, 0}, {0.5, 0}, {0, 24}, {640, 30});
  widget_component(bar)["fillColor"] = "#3ccf5a";
  child(bar_group, std::move(bar));
  child(play, std::move(bar_group));
  child(play, backing("TimeBacking", {0.5, 0}, {0.5, 0}, {0, 62}, {440, 84}));
  // Ring and island mode show no bar; the clock alone tells the time there.
  child(play, object("TimerGroup"));
  Json time = label("TimeText", "0:00", {0.5, 0}, {60, 68}, {220, 72}, 60, "middleLeft");
  Json time_label = label("Label", "TIME", {0, 0.5}, {-16, 0}, {150, 60}, 40, "middleRight");
  widget_component(time_label)["pivot"] = vec2(1, 0.5);
  child(time, std::move(time_label));
  child(play, std::move(time));
  // Left edge, under the mini-map: the level's counters, each row on its own panel. DELIVERIES
  // (transport) and SCORE (ring and island) never show together, so they share the first row.
  auto counter = [&](const std::string& name, const std::string& caption, double top) {
    Json row = backing(name, {0, 0}, {0, 0}, {24, top}, {440, 70});
    widget_component(row)["pivot"] = vec2(0, 0);
    child(row, label("Label", caption, {0, 0.5}, {18, 0}, {240, 60}, 34, "middleLeft"));
    child(row, label("Value", "0", {1, 0.5}, {-18, 0}, {160, 64}, 44, "middleRight"));
    return row;
  };
  child(play, counter("Score", "SCORE", 380));
  child(play, counter("CheckPoint", "DELIVERIES", 380));
  child(play, counter("RingCount", "RINGS", 460));
  Json popup = label("RingPopup", "+250", {0.5, 0.5}, {0, -180}, {400, 120}, 90);
  widget_component(popup)["color"] = "#ffd23c";
  popup["active"] = false;
  child(play, std::move(popup));
  // Top right: the readouts the chase camera keeps up to date. Speed in km/h with its unit and
  // the boost charge on one panel; the engine-speed dial with its scale and the gear beside it.
  Json readouts = object("Readouts");
  child(readouts, backing("Panel", {1, 0}, {1, 0}, {-630, 50}, {270, 260}));
  widget_component(readouts["children"].back())["pivot"] = vec2(0, 0);
  Json dial = widget("Dial", "UiImage", {1, 0}, {1, 0}, {0.5, 0.5}, {-200, 200}, {300, 300});
  widget_component(dial)["color"] = Json::array({0, 0, 0, 0.55});
  widget_component(dial)["cornerRadius"] = 150;
  widget_component(dial)["raycastTarget"] = false;
  add_dial_scale(dial);
  Json needle = widget("Needle", "UiImage", {0.5, 0.5}, {0.5, 0.5}, {0.5, 1.0}, {0, 0}, {8, 130});
  widget_component(needle)["color"] = Json::array({1, 0.25, 0.1, 1});
  widget_component(needle)["raycastTarget"] = false;
  child(dial, std::move(needle));
  // The gear sits in the dial's bottom right quarter, which the scale leaves free.
  child(dial, label("Gear", "N", {0.5, 0.5}, {50, 50}, {80, 70}, 56));
  child(readouts, std::move(dial));
  Json speed = label("Speed", "0", {1, 0}, {-375, 62}, {240, 100}, 88, "middleRight");
  widget_component(speed)["pivot"] = vec2(1, 0);
  child(readouts, std::move(speed));
  Json unit = label("SpeedUnit", "km/h", {1, 0}, {-375, 164}, {240, 44}, 34, "middleRight");
  widget_component(unit)["pivot"] = vec2(1, 0);
  child(readouts, std::move(unit));
  Json boost = widget("Boost", "UiImage", {1, 0}, {1, 0}, {0, 0}, {-615, 226}, {240, 22});
  widget_component(boost)["color"] = Json::array({0, 0, 0, 0.55});
  widget_component(boost)["raycastTarget"] = false;
  Json fill = widget("Fill", "UiImage", {0, 0}, {0, 1}, {0, 0.5}, {0, 0}, {240, 0});
  widget_component(fill)["color"] = Json::array({0.3, 0.7, 1.0, 1});
  widget_component(fill)["raycastTarget"] = false;
  child(boost, std::move(fill));
  child(readouts, std::move(boost));
  Json boost_label = label("BoostLabel", "BOOST", {1, 0}, {-615, 254}, {240, 40}, 28, "middleLeft");
  widget_component(boost_label)["pivot"] = vec2(0, 0);
  child(readouts, std::move(boost_label));
  child(play, std::move(readouts));
  // On-screen drive buttons feeding the chase camera's touch relay: a press sets the axis, the
  // release sets it back. They act when the bus is in touch control. Throttle runs from -1 to 1:
  // BRAKE passes a negative value, which brakes and, from rest, reverses.
  Json drive = object("DriveButtons");
  auto drive_button = [&](const std::string& name, const std::string& caption, Vec2Like anchor, Vec2Like pos,
                          const std::string& operation, const std::string& pressed, const std::string& released,
                          const char* color) {
    Json o = button(name, caption, anchor, pos, {180, 180}, Json::array(), color);
    widget_component(o)["onPress"] = Json::array({binding("MainCamera", "BikeCamera", operation, pressed)});
    widget_component(o)["onRelease"] = Json::array({binding("MainCamera", "BikeCamera", operation, released)});
    return o;
  };
  // The steering pair sits in the bottom left corner and the pedals in the bottom right, at the
  // screen's edges where the thumbs rest (each button's corner is its anchor). The buttons sit in "Pad", which the level controller shows only for touch control (the
  // timer switches the group itself off at time-up).
  Json pad = object("Pad");
  child(pad, drive_button("Left", "<", {0, 1}, {30, -40}, "BikeSteer", "-1", "0", "#ffffff55"));
  child(pad, drive_button("Right", ">", {0, 1}, {230, -40}, "BikeSteer", "1", "0", "#ffffff55"));
  child(pad, drive_button("Brake", "BRAKE", {1, 1}, {-230, -40}, "BikeAccelBack", "-1", "0", "#e0404066"));
  child(pad, drive_button("Accelerate", "GO", {1, 1}, {-30, -40}, "BikeAccelForward", "1", "0", "#40e06066"));
  child(pad, drive_button("HandBrake", "STOP", {1, 1}, {-230, -240}, "BikeHandBrake", "true", "false", "#e0a04066"));
  child(pad, drive_button("Boost", "BOOST", {1, 1}, {-30, -240}, "BikeShift", "true", "false", "#40a0e066"));
  // The horn holds the on-screen horn control through the same relay; it sits above the siren
  // switch.
  Json horn = button("Horn", "HORN", {1, 0.5}, {-30, -130}, {180, 100}, Json::array(), "#e0c04066");
  widget_component(horn)["pivot"] = vec2(1, 0.5);
  widget_component(horn)["onPress"] = Json::array({binding("MainCamera", "BikeCamera", "BikeHorn", "true")});
  widget_component(horn)["onRelease"] = Json::array({binding("MainCamera", "BikeCamera", "BikeHorn", "false")});
  child(pad, std::move(horn));
  child(drive, std::move(pad));
  child(play, std::move(drive));
  child(play, police_lights_button());
  child(play, button("Pause", "II", {0.5, 0}, {-450, 70}, {110, 110},
                     Json::array({binding(gm, "GameManager", "Pause")}), "#00000088"));
  child(play, street_map());
  return play;
}

Json Generator::build_hud() const {
  const std::string gm = "LevelController";
  Json canvas = object("Canvas");

  child(canvas, play_page());
  add_result_pages(canvas);

  auto instructions = [&](const std::string& name, const std::string& title, const std::string& body,
                          bool ring_line) {
    Json p = page(name, "#000000c0", false);
    child(p, label("Title", title, {0.5, 0.5}, {0, -280}, {1200, 120}, 90));
    Json b = label("Body", body, {0.5, 0.5}, {0, -90}, {1300, 260}, 44);
    widget_component(b)["wrap"] = true;
    child(p, std::move(b));
    if (ring_line) {
      Json line = label("Target", "0", {0.5, 0.5}, {0, 80}, {400, 90}, 64);
      widget_component(line)["color"] = "#ffd23c";
      child(p, std::move(line));
      Json instruction;
      instruction["type"] = "Instruction";
      instruction["RingsCountinLevels"] = "Canvas/" + name + "/Target";
      component(p, instruction);
    }
    child(p, button("Ok", "OK", {0.5, 0.5}, {0, 300}, {320, 120},
                    Json::array({binding("Canvas/" + name, "UiPanel", "Hide"), binding(gm, "GameManager", "Resume")}),
                    "#2fb35a"));
    return p;
  };
  child(canvas, instructions("TransportInstructions", "DELIVER THE CARGO",
                             "Follow the arrow to the green marker and bump the crate to load it, then drive into "
                             "the red marker to deliver. Finish every delivery before the time runs out: the green bar and "
                             "the clock at the top show what is left.",
                             false));
  child(canvas, instructions("RingInstructions", "COLLECT THE RINGS",
                             "Drive through the golden rings. Every ring adds 250 points and 5 seconds. Rings "
                             "needed in this level:",
                             true));
  child(canvas, instructions("IslandInstructions", "ISLAND RUN",
                             "Jump the ramps, splash through the lakes and collect as many rings as you can "
                             "before the time is up.",
                             false));
  Json loading = page("Loading", "#000000ff", false);
  child(loading, label("Text", "LOADING...", {0.5, 0.5}, {0, 0}, {800, 120}, 80));
  child(canvas, std::move(loading));
  return canvas;
}

}  // namespace rr::citygen
