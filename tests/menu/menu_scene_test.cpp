// The menu scene as the player meets it: first start, level locks, the garage and its purchases,
// the return from a level through Next, and the choice of mode and level; run from the committed
// scene file, pressed through the UI's hit test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "ads/ad_controller.h"
#include "ads/ad_manager.h"
#include "ads/ad_sandbox_system.h"
#include "app/game_start.h"
#include "menu/menu_world.h"
#include "menugen/menu_generator.h"
#include "menu/garage_figures.h"
#include "menu/garage_showroom.h"
#include "play/car_collision.h"
#include "play/star_row.h"
#include "progress/level_stars.h"
#include "play/level_data.h"
#include "progress/level_table.h"
#include "platform/present/render/render_components.h"
#include "platform/physics/physics_components.h"
#include "play/game_manager.h"

namespace rr::testing {
namespace {

// Compares the committed scene files with the generator's output as whole texts, so a single
// changed byte fails. EXPECT lets the loop go on and name every stale file in one run, and
// comparing inside EXPECT_TRUE keeps a failure from printing two whole scenes.
TEST(MenuScene, CommittedFileIsWhatTheGeneratorMakes) {
  for (const auto& [name, text] : menugen::generate()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(read_file(source_dir() + "/assets/scenes/" + name) == text) << "regenerate: menugen assets/scenes";
  }
}

TEST(MenuScene, FreshInstall) {
  MenuWorld w;
  w.open_menu();
  MenuManager& menu = w.menu();
  PreferenceStore& store = w.store();
  // The fallback of -1 tells a key the menu has written as 0 from a key that is missing, which a
  // fallback of 0 would hide.
  EXPECT_EQ(store.get_int(keys::kTotalScores, -1), 0);
  EXPECT_EQ(store.get_int(keys::kHighScores, -1), 0);
  EXPECT_EQ(store.get_int(keys::kIslandHighScores, -1), 0);
  EXPECT_EQ(store.get_int(keys::kUnlockedLevels, -1), 1);
  EXPECT_EQ(store.get_int(keys::kUnlockedRingLevels, -1), 1);
  // This key counts buses from 1 while busSelector counts from 0, so BusStatus1 belongs to bus 0.
  EXPECT_EQ(store.get_int("BusStatus1", -1), 1);
  EXPECT_EQ(menu.busSelector, 0);
  EXPECT_FALSE(w.shown("Canvas/Garage")) << "the garage opens with a level choice";
  EXPECT_TRUE(menu.SelBtn->active_self()) << "bus 0 is owned: the select button is the one offered";
  EXPECT_FALSE(menu.CostBtn->active_self());
  // The locks start at 2 because the first level of a page is open from the start. With one level
  // unlocked, locks 2 to 10 have to be up.
  for (int n = 2; n <= 10; ++n)
    EXPECT_TRUE(w.find("Canvas/LevelPage/Locks/Lock" + std::to_string(n))->active_self()) << "level " << n << " locked";
  for (int n = 2; n <= 4; ++n) EXPECT_TRUE(w.find("Canvas/RingPage/Locks/Lock" + std::to_string(n))->active_self())
      << "ring level " << n << " locked";
  EXPECT_TRUE(w.shown("Canvas/AcceptPage")) << "the consent page on the first start";
  EXPECT_TRUE(w.shown("Canvas/StartPanel"));
  EXPECT_TRUE(w.shown("MenuCam"));
  EXPECT_FALSE(w.shown("BikeCam"));
  EXPECT_FALSE(w.shown("Canvas/VideoNot"));
  EXPECT_TRUE(w.log.has_line("CUrrentBus0"));

  // The consent page sits over the start page: Play underneath cannot be pressed until it closes.
  EXPECT_NE(w.click("Canvas/StartPanel/Play"), "Canvas/StartPanel/Play");
  EXPECT_TRUE(w.shown("Canvas/StartPanel"));
  EXPECT_EQ(store.get_int(keys::kFirstRun), 0) << "first-start steps still due while the page is open";
  // click() aims at the widget with this path and returns the path of the widget that took the
  // press. Getting the same path back shows that nothing lies over the button; a different path
  // names what covers it.
  EXPECT_EQ(w.click("Canvas/AcceptPage/Box/Accept"), "Canvas/AcceptPage/Box/Accept");
  EXPECT_FALSE(w.shown("Canvas/AcceptPage"));
  EXPECT_EQ(store.get_int(keys::kFirstRun), keys::kFirstRunDone);
}

// The persistent ad object of the start scene, on sandbox networks that fill at once; as in the
// game, its scheduler opens the menu 3 s after the start.
void start_with_ads(MenuWorld& w) {
  ads_sandbox::SandboxSettings settings;
  for (auto& n : settings.networks) {
    n.delivery = ads_sandbox::Delivery::pumping_thread;
    n.init_delay_seconds = 0.05;
    // Equal lower and upper bounds fix the load time at 0.1 s, so the run does not depend on a
    // random delay.
    n.load_delay_min_seconds = n.load_delay_max_seconds = 0.1;
    n.interstitial_seconds = 2;
  }
  w.engine.add_system(std::make_unique<AdSandboxSystem>(settings));
  SceneObject& ads = w.engine.create_object("AdObject");
  ads.add_component<AdController>();
  ads.add_component<AdManager>();
  // 3.5 s runs past the scheduler's 3 s, so the menu is open on return. The sandbox delays of 0.05
  // s and 0.1 s fit well inside that time.
  w.run(3.5);
}

// A world without the sandbox system counts as showing no ad, so the function can be called on any
// MenuWorld.
bool ad_on_screen(MenuWorld& w) {
  AdSandboxSystem* sandbox = w.engine.system<AdSandboxSystem>();
  return sandbox && sandbox->sandbox().screen().showing().has_value();
}

// Both ways of closing the consent page end the first start, but an ad may follow Accept alone.
// Each case gets a world of its own, since the first-start steps run once per store.
TEST(MenuScene, FirstStartAdWaitsForTheConsentPagesAccept) {
  struct Case {
    const char* button;
    bool ad;
    const char* why;
  };
  const Case cases[] = {
      {"Canvas/AcceptPage/Box/Accept", true, "accepted: the first-start interstitial"},
      {"Canvas/AcceptPage/Box/Close", false, "closed with the X: no consent, no first-start ad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    MenuWorld w;
    start_with_ads(w);
    // open_menu() is not called here: the menu has to come from the scheduler, and the checks
    // below would have no page to look at if it had not.
    ASSERT_NE(MenuManager::Instance.get(), nullptr) << "the scheduler opened the menu";
    ASSERT_TRUE(w.shown("Canvas/AcceptPage"));
    w.run(5);  // reading the terms
    EXPECT_FALSE(ad_on_screen(w)) << "an ad before the player accepted the terms and the privacy policy";
    // The screen check sees an ad only while it is up. An interstitial lasts 2 s here and the wait
    // was 5 s, so one could have come and gone; the log line would still be there.
    EXPECT_FALSE(w.log.has_line("----- Show Admobe Interstitial Ad"));
    EXPECT_EQ(w.click(c.button), c.button);
    EXPECT_FALSE(w.shown("Canvas/AcceptPage"));
    // Closing with the X marks the first start as done too, so the page is not due again although
    // no ad was shown.
    EXPECT_EQ(w.store().get_int(keys::kFirstRun), keys::kFirstRunDone);
    EXPECT_EQ(ad_on_screen(w), c.ad);
    EXPECT_EQ(w.log.has_line("----- Show Admobe Interstitial Ad"), c.ad);
  }
}

// Walks the ten garage buses in order and checks what was kept and what was removed when they were
// copied from the level's models.
TEST(MenuScene, GarageCopiesShowOnlyWhatIsSeenOfTheLevelsBuses) {
  MenuWorld w;
  w.open_menu();
  MenuManager& menu = w.menu();
  ASSERT_EQ(menu.Allbus.size(), 10u);
  int shown = 0;
  for (size_t i = 0; i < menu.Allbus.size(); ++i) {
    SCOPED_TRACE("bus " + std::to_string(i));
    SceneObject* bus = menu.Allbus[i].get();
    ASSERT_NE(bus, nullptr);
    EXPECT_FALSE(bus->is_model());
    EXPECT_EQ(bus->name, "Bus" + std::to_string(i)) << "in garage order, named after the shared model";
    // The search has to include inactive objects: nine of the ten buses are hidden, and each must
    // still count more than five renderers.
    EXPECT_GT(bus->get_components_in_children<MeshRenderer>(true).size(), 5u);
    EXPECT_EQ(bus->get_components_in_children<RigidBody>(true).size(), 0u) << "a showroom bus does not fall or drive";
    EXPECT_EQ(bus->get_components_in_children<Collider>(true).size(), 0u);
    EXPECT_EQ(bus->find_child("Arrow"), nullptr) << "the level's guidance arrow is not shown";
    // active_self() adds 0 or 1, so the sum is the number of buses switched on.
    shown += bus->active_self();
  }
  EXPECT_EQ(shown, 1);
  // The bus is active with all its parents although the garage page is still closed at this point.
  // Its visibility does not hang on the Canvas/Garage page.
  EXPECT_TRUE(menu.Allbus[0]->active_in_hierarchy());
}

// The turntable idles round, and a mouse drag (standing in for a moving touch) turns it by hand.
TEST(MenuScene, TurntableSpinsAndFollowsAMouseDrag) {
  MenuWorld w;
  // Storing the finished first start before the menu opens keeps the consent page away. The order
  // matters, because the menu decides about that page as it opens; the later tests that press
  // other pages do the same.
  w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  w.engine.input().set_mouse_as_touch(true);
  w.open_menu();
  Transform& turntable = w.find("Garage/Turntable")->transform();
  const float idle_from = turntable.euler_angles().y;
  w.run(1.0);
  // std::remainder brings the difference into -180 to 180 degrees, so passing 360 does not look
  // like a huge turn. From 358 to 8 the plain difference is -350 and the remainder is 10.
  EXPECT_GT(std::abs(std::remainder(turntable.euler_angles().y - idle_from, 360.0f)), 5.0f) << "it turns on its own";

  InputState& input = w.engine.input();
  input.set_mouse_position({640, 300});
  input.set_mouse_button(0, true);
  // This frame sees the button go down at x = 640 and gives the drag its starting point. Without
  // it there would be no earlier position for the move to 700 to be measured from.
  w.frame();
  input.set_mouse_position({700, 300});  // 60 px right: "Mouse X" 6, the yaw goes to -10.5 (349.5)
  w.frame();
  // The expected yaw is a fixed number with no term for the idle turn before it. Euler angles are
  // read back in the range 0 to 360, hence 349.5 for -10.5.
  EXPECT_NEAR(turntable.euler_angles().y, 349.5f, 0.1f);
  w.frame();  // the finger rests: nothing changes
  // The button is still down, so this also shows that the idle spin pauses while the turntable is
  // held.
  EXPECT_NEAR(turntable.euler_angles().y, 349.5f, 0.1f);
  input.set_mouse_button(0, false);
  w.frame();
}

// Checks that the prices rise strictly from bus to bus, and that bus 1 costs between two and three
// transport levels' worth of coins.
TEST(MenuScene, PricesRiseAndTheFirstPurchaseTakesTwoOrThreeLevels) {
  MenuWorld w;
  w.open_menu();
  const std::vector<int>& prices = w.menu().carsPrice;
  ASSERT_EQ(prices.size(), 10u);
  for (size_t i = 1; i < prices.size(); ++i) EXPECT_GT(prices[i], prices[i - 1]) << "bus " << i;
  // This reward is written out here, while the next test takes its rewards from CarCollision and
  // LevelData. With 550 coins a level, the first price has to lie between 1100 and 1650. A change
  // of the reward elsewhere does not move this range.
  constexpr int kTransportLevelCoins = 550;
  EXPECT_GE(prices[1], 2 * kTransportLevelCoins);
  EXPECT_LE(prices[1], 3 * kTransportLevelCoins);
}

// One pass through the game, every transport and ring level completed once, buys about three
// buses in garage order, and the whole garage takes about three such passes.
TEST(MenuScene, OnePassBuysAboutThreeBusesAndThreePassesTheGarage) {
  MenuWorld w;
  w.open_menu();
  const std::vector<int>& prices = w.menu().carsPrice;
  // The income of one pass: each transport level pays its completion score once, and each ring
  // level pays for its target number of rings plus a completion score.
  int pass = level_table::kTransportLevels * CarCollision::kTransportCompleteScore;
  for (const RingLevelRow& ring : level_table::rings())
    pass += ring.target * CarCollision::kRingScore + LevelData::kCompleteScore;
  int coins = 0, passes = 0, bought_in_first_pass = 0;
  // Bus 0 is owned from the start, so buying begins at bus 1.
  size_t next = 1;
  // The limit of 10 passes ends the loop even when the prices are far too high for the income. The
  // expectations below then fail instead of the test hanging.
  while (next < prices.size() && passes < 10) {
    coins += pass;
    ++passes;
    // Buys in garage order until the next bus is too dear and carries the rest into the next pass.
    // With made-up prices of 100, 200 and 400 and an income of 350, the first pass buys two buses
    // and keeps 50; the second reaches 400 and buys the third, leaving 0.
    while (next < prices.size() && prices[next] <= coins) {
      coins -= prices[next++];
      if (passes == 1) ++bought_in_first_pass;
    }
  }
  std::printf("one pass banks %d coins; it buys %d buses; the garage takes %d passes\n", pass, bought_in_first_pass, passes);
  EXPECT_EQ(bought_in_first_pass, 3);
  EXPECT_EQ(passes, 3);
}

// Purchases, through the Buy button with the coins the store holds.
struct PurchaseCase {
  // An index from 0, used for the price table, the stored selection and Allbus alike.
  int bus;
  int balance;
  bool bought;
  // The whole balance expected in the store after the press, not the amount spent. For a refused
  // purchase it equals balance.
  int balance_after;
  const char* why;
};
// Writing the rows through price() keeps them on the boundary when a price changes: exact balance,
// and one coin less. The fixed 100000 has to stay at or above the price of bus 9.
constexpr int price(int bus) { return menugen::kBusPrices[bus]; }
const PurchaseCase kPurchases[] = {
    {2, price(2), true, 0, "a price equal to the balance is accepted and leaves 0"},
    {2, price(2) - 1, false, price(2) - 1, "one coin short: refused, nothing changes"},
    {1, price(1), true, 0, "the first purchase"},
    {9, 100000, true, 100000 - price(9), "the dearest bus"},
    {1, 0, false, 0, "no coins at all"},
};

TEST(MenuScene, BuyingABus) {
  for (const auto& c : kPurchases) {
    SCOPED_TRACE(c.why);
    MenuWorld w;
    w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
    // Balance and bus go into the store before the menu opens, because the menu takes its starting
    // bus from there.
    w.store().set_int(keys::kTotalScores, c.balance);
    w.store().set_int(keys::kSelectBus, c.bus);
    w.open_menu();
    MenuManager& menu = w.menu();
    // The level choice is made by a direct call and the pages are switched by hand, so the test
    // reaches the garage without depending on the mode and level pages.
    menu.SelectLevels(1);
    w.find("Canvas/StartPanel")->set_active(false);
    w.find("Canvas/Garage")->set_active(true);
    w.frame();
    ASSERT_TRUE(w.shown("Canvas/Garage/Buy")) << "a bus not yet owned offers Buy";
    EXPECT_EQ(menu.priceText->text, std::to_string(menugen::kBusPrices[c.bus]));
    EXPECT_EQ(w.click("Canvas/Garage/Buy"), "Canvas/Garage/Buy");
    EXPECT_EQ(w.store().get_int(keys::kTotalScores), c.balance_after);
    // The comparison with 1 turns the stored status into a bool, so one line covers both outcomes:
    // owned after a purchase, and still not owned after a refusal.
    EXPECT_EQ(w.store().get_int(keys::bus_status(c.bus)) == 1, c.bought);
    EXPECT_EQ(w.shown("Canvas/Garage/Select"), c.bought);
    EXPECT_EQ(w.shown("Canvas/Garage/Buy"), !c.bought);
    EXPECT_EQ(w.log.has_line("BUS IS LOCKED"), !c.bought);
    // The bus on show stays on the turntable whether the purchase went through or not.
    EXPECT_EQ(menu.Allbus[c.bus]->active_self(), true);
    if (c.bought) {
      // Checked after a purchase only; the rows make no claim about remainingCost when Buy is
      // refused.
      EXPECT_EQ(menu.remainingCost, c.balance_after);
      EXPECT_EQ(w.menu().BikeSelTotalScoretxt->text, std::to_string(c.balance_after)) << "the balance shown is the new one";
    }
  }
}

struct CarouselCase {
  int from;
  const char* button;
  int to;
  const char* why;
};
// The two ends check that the carousel does not wrap round, and the two middle rows that it moves
// by exactly one bus.
const CarouselCase kCarousel[] = {
    {0, "Canvas/Garage/Prev", 0, "Prev on the first bus stays"},
    {9, "Canvas/Garage/Next", 9, "Next on the last bus stays"},
    {4, "Canvas/Garage/Next", 5, "one on"},
    {4, "Canvas/Garage/Prev", 3, "one back"},
};

TEST(MenuScene, CarouselStopsAtBothEnds) {
  for (const auto& c : kCarousel) {
    SCOPED_TRACE(c.why);
    MenuWorld w;
    w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
    // The stored selection is where the carousel starts, so a row can begin at bus 9 without nine
    // presses.
    w.store().set_int(keys::kSelectBus, c.from);
    w.open_menu();
    w.find("Canvas/StartPanel")->set_active(false);
    w.find("Canvas/Garage")->set_active(true);
    w.frame();
    EXPECT_EQ(w.click(c.button), c.button);
    MenuManager& menu = w.menu();
    EXPECT_EQ(menu.busSelector, c.to);
    // Comparing with i == c.to checks both sides at once: the chosen bus is on and the other nine
    // are off.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(menu.Allbus[i]->active_self(), i == c.to) << "bus " << i;
    EXPECT_TRUE(w.log.has_line("CUrrentBus" + std::to_string(c.to)));
    // The label counts from 1: after Next from bus 4 the selector is 5 and the text reads "BUS 6 /
    // 10".
    EXPECT_EQ(w.find("Canvas/Garage/BusIndex")->get_component<UiText>()->text, "BUS " + std::to_string(c.to + 1) + " / 10");
  }
}

// The garage card of every bus, stepped through with the carousel's own button: the name of its
// entry in the city description and bars from the driving figures the level gives that bus. The
// fastest bus fills the top-speed bar, the slowest a fifth of it, and so on for every figure.
TEST(MenuScene, TheGarageShowsEachBusWithItsNameAndItsDrivingFigures) {
  const auto city = nlohmann::json::parse(read_file(source_dir() + "/assets/city/city.json"));
  MenuWorld w;
  w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  w.open_menu();
  w.find("Canvas/StartPanel")->set_active(false);
  w.find("Canvas/Garage")->set_active(true);
  w.frame();
  const std::string figures = "Canvas/Garage/Figures/";
  // The bar lengths of the whole fleet are gathered first, because a bar can only be judged
  // against those of the other buses.
  std::vector<std::array<float, kGarageBars>> shown(10);
  for (int bus = 0; bus < 10; ++bus) {
    SCOPED_TRACE("bus " + std::to_string(bus));
    if (bus > 0) {
      // A press that missed would leave the previous bus on show and compare it with the wrong
      // entry from here on, so the test stops instead of going on.
      ASSERT_EQ(w.click("Canvas/Garage/Next"), "Canvas/Garage/Next");
    }
    ASSERT_EQ(w.menu().busSelector, bus);
    EXPECT_EQ(w.find("Canvas/Garage/BusName")->get_component<UiText>()->text, city["buses"][bus]["name"].get<std::string>());
    for (int k = 0; k < kGarageBars; ++k) {
      const std::string n = std::to_string(k + 1);
      ASSERT_TRUE(w.shown(figures + "Bar" + n));
      EXPECT_EQ(w.find(figures + "Label" + n)->get_component<UiText>()->text, kGarageBarNames[k]);
      shown[bus][k] = w.find(figures + "Bar" + n)->get_component<UiBar>()->fraction();
    }
  }
  // Each bar follows its figure: the same order over the fleet as the figures the level drives.
  const GarageShowroom* showroom = w.find("Garage/Turntable/Buses")->get_component<GarageShowroom>();
  ASSERT_NE(showroom, nullptr);
  // The figures are read from the showroom's models and not from the turntable copies, which carry
  // no RigidBody or Collider.
  auto figures_of_bus = [&](int bus) { return figures_of(*showroom->models[static_cast<size_t>(bus)]); };
  for (int k = 0; k < kGarageBars; ++k) {
    SCOPED_TRACE(kGarageBarNames[k]);
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 10; ++b) {
        const BusFigures fa = figures_of_bus(a);
        const BusFigures fb = figures_of_bus(b);
        // The order of these entries has to match kGarageBarNames, and there must be one for each
        // of the kGarageBars bars, since k indexes both arrays and the gathered bar lengths.
        const float figure_a[] = {fa.topSpeed, fa.acceleration, fa.braking, fa.steering};
        const float figure_b[] = {fb.topSpeed, fb.acceleration, fb.braking, fb.steering};
        // Both loops run over all ten buses, so a pair comes up as (a, b) and as (b, a), and
        // testing one direction is enough. Equal figures make no claim about their bars.
        if (figure_a[k] > figure_b[k]) {
          EXPECT_GT(shown[a][k], shown[b][k]) << "bus " << a << " over bus " << b;
        }
      }
    const auto [lo, hi] = std::minmax_element(shown.begin(), shown.end(), [&](auto& x, auto& y) { return x[k] < y[k]; });
    // When the whole fleet shares one figure there is no fastest or slowest bus, so the ends of
    // the scale are not checked.
    if ((*hi)[k] > (*lo)[k]) {
      EXPECT_FLOAT_EQ((*hi)[k], 1.0f);
      EXPECT_FLOAT_EQ((*lo)[k], 0.2f);
    }
  }
  const float classic_top_speed = city["buses"][0]["tuning"]["LimitForwardSpeed"].get<float>();
  // The comparison is exact: the number from the city description has to reach the figures
  // unrounded and in the same unit.
  EXPECT_EQ(figures_of_bus(0).topSpeed, classic_top_speed) << "the figures are the level's";
}

// The start page shows the balance; level tiles show their best stars, and locked ones their number.
TEST(MenuScene, StartPageCoinsTileStarsAndLockedNumbers) {
  MenuWorld w;
  PreferenceStore& store = w.store();
  store.set_int(keys::kFirstRun, keys::kFirstRunDone);
  store.set_int(keys::kTotalScores, 4321);
  // With three levels unlocked, tiles 1 to 3 can show stars and locks 4 to 10 cover the rest,
  // which is how the two loops below divide the page.
  store.set_int(keys::kUnlockedLevels, 3);
  store.set_int(keys::best_level_stars(1), 3);
  store.set_int(keys::best_level_stars(2), 1);
  store.set_int(keys::best_ring_stars(1), 2);
  w.open_menu();
  EXPECT_EQ(w.find("Canvas/StartPanel/Coins/Value")->get_component<UiText>()->text, "4321");
  ASSERT_EQ(w.click("Canvas/StartPanel/Play"), "Canvas/StartPanel/Play");
  ASSERT_EQ(w.click("Canvas/ModeSelection/Transport"), "Canvas/ModeSelection/Transport");
  struct TileCase {
    std::string stars;
    int lit;
    const char* why;
  };
  const TileCase tiles[] = {
      {"Canvas/LevelPage/Levels/Level1/Stars", 3, "three stars earned"},
      {"Canvas/LevelPage/Levels/Level2/Stars", 1, "one star"},
      {"Canvas/LevelPage/Levels/Level3/Stars", 0, "unlocked, never completed"},
  };
  for (const TileCase& c : tiles) {
    SCOPED_TRACE(c.why);
    const StarRow* row = w.find(c.stars)->get_component<StarRow>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(w.shown(c.stars));
    EXPECT_EQ(row->shown(), c.lit);
    for (int k = 0; k < 3; ++k) {
      const Color& colour = row->stars[static_cast<size_t>(k)]->color;
      // Stars fill from the left. With one star earned, k = 0 must have the alpha of litColor, and
      // k = 1 and 2 that of dimColor.
      EXPECT_EQ(colour.a, (k < c.lit ? row->litColor : row->dimColor).a) << "star " << k + 1;
    }
  }
  for (int level = 4; level <= 10; ++level) {
    const std::string lock = "Canvas/LevelPage/Locks/Lock" + std::to_string(level);
    EXPECT_TRUE(w.shown(lock));
    EXPECT_EQ(w.find(lock + "/Number")->get_component<UiText>()->text, std::to_string(level)) << "under the padlock";
  }
  // Back leads to the mode selection, where the ring page can be opened; the Ring button could not
  // be pressed from the level page.
  ASSERT_EQ(w.click("Canvas/LevelPage/Back"), "Canvas/LevelPage/Back");
  ASSERT_EQ(w.click("Canvas/ModeSelection/Ring"), "Canvas/ModeSelection/Ring");
  // Ring stars are stored under keys of their own: ring level 1 shows 2 although transport level 1
  // has 3.
  EXPECT_EQ(w.find("Canvas/RingPage/Levels/Ring1/Stars")->get_component<StarRow>()->shown(), 2);
}

struct StoredBusCase {
  int stored;
  int shown;
  const char* why;
};
// Shared by the next two tests, so the menu and the level are held to the same limits for the same
// stored values.
const StoredBusCase kStoredBuses[] = {
    {3, 3, "a garage bus is shown as stored"},
    {12, 9, "past the garage: the last bus"},
    {-3, 0, "below the garage: the first bus"},
};

TEST(MenuScene, StoredBusOutsideTheGarageIsClamped) {
  for (const auto& c : kStoredBuses) {
    SCOPED_TRACE(c.why);
    MenuWorld w;
    // The first start is not marked as done, so the consent page is open here. That does no harm,
    // since the test reads state and presses nothing.
    w.store().set_int(keys::kSelectBus, c.stored);
    w.open_menu();
    EXPECT_EQ(w.menu().busSelector, c.shown);
    EXPECT_TRUE(w.menu().Allbus[c.shown]->active_self());
    EXPECT_FALSE(w.log.contains(LogLevel::error, "MenuManager")) << "no scene error on the way";
  }
}

// The bus the garage shows is the bus the level drives, also for a stored value outside it.
TEST(MenuScene, TheLevelDrivesTheBusTheGarageShows) {
  for (const auto& c : kStoredBuses) {
    SCOPED_TRACE(c.why);
    MenuWorld w({}, /*real_level=*/true);
    w.store().set_int(keys::kSelectBus, c.stored);
    w.open_menu();
    const int shown = w.menu().busSelector;
    // No level tile is pressed in this test, so the stage is set by hand before the level loads.
    SelectionState::StageSelection = 1;
    // The level is loaded directly and not through the Select button, which would store the menu's
    // own bus first. The out-of-range value is still in the store, and the level has to bring it
    // into range itself.
    ASSERT_TRUE(w.engine.scenes().load_now(MenuWorld::kLevelScene));
    w.frame();
    const GameManager* level = GameManager::instance.get();
    ASSERT_NE(level, nullptr);
    const SceneObject* driven = w.engine.find_with_tag("Player");
    ASSERT_NE(driven, nullptr);
    // Compares the objects themselves: the one tagged as the player must be the very entry of
    // Bikes that the garage index names.
    EXPECT_EQ(driven, level->Bikes.at(static_cast<size_t>(shown)).get()) << "garage shows bus " << shown;
  }
}

struct UnlockCase {
  int unlocked;
  int unlocked_rings;
  const char* why;
};
// The last row goes past both pages, which have locks up to 10 and up to 4, so a loop that trusted
// the stored number as an index would run off the end.
const UnlockCase kUnlocks[] = {
    {1, 1, "fresh: only the first of each page"},
    {4, 2, "levels 2 to 4 and ring level 2 playable"},
    {10, 4, "everything unlocked"},
    {11, 9, "past the last level: every lock hidden, the rest of the start still runs"},
};

TEST(MenuScene, LockImagesFollowTheUnlockedLevels) {
  for (const auto& c : kUnlocks) {
    SCOPED_TRACE(c.why);
    MenuWorld w;
    w.store().set_int(keys::kUnlockedLevels, c.unlocked);
    w.store().set_int(keys::kUnlockedRingLevels, c.unlocked_rings);
    w.open_menu();
    // A lock is up when its number is above the unlocked count. With 4 unlocked, locks 2 to 4 are
    // hidden and 5 to 10 are shown.
    for (int n = 2; n <= 10; ++n)
      EXPECT_EQ(w.find("Canvas/LevelPage/Locks/Lock" + std::to_string(n))->active_self(), n > c.unlocked) << "level " << n;
    for (int n = 2; n <= 4; ++n)
      EXPECT_EQ(w.find("Canvas/RingPage/Locks/Lock" + std::to_string(n))->active_self(), n > c.unlocked_rings)
          << "ring level " << n;
    EXPECT_TRUE(w.log.has_line("CUrrentBus0")) << "the garage was still refreshed";
  }
}

// A save whose values are out of any sensible range (edited by hand, written by a broken build):
// the game opens it as the executable does, reads each such value as the nearest sensible one with
// one warning line each, and the menu shows a fresh player's locks and no negative balance.
TEST(MenuScene, SavedValuesOutOfRangeAreReadAsTheNearestSensibleOne) {
  TempFolder folder;
  const std::string path = PreferenceStore::path_in(folder.file("save"));
  {
    // Opening a store first creates the file with its preferences table, which the INSERT below
    // needs. The block ends its life before the database is opened a second time.
    PreferenceStore store(path);
    store.set_int(keys::kFirstRun, keys::kFirstRunDone);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The values are written by SQL, past the store's own interface. The first is the lowest 32-bit
  // integer, and the second is far outside the 32-bit range.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO preferences (key, value) VALUES ('UnlockedLevels', -2147483648), "
                         "('UnlockedLevels1', -9223372036854775807), ('TotalScores', -5)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  MenuWorld w;
  // The damaged save has to replace the world's store before the menu opens, as the menu reads its
  // locks and balance on opening.
  w.engine.set_store(open_player_data(path));
  w.open_menu();
  for (int n = 2; n <= 10; ++n)
    EXPECT_TRUE(w.find("Canvas/LevelPage/Locks/Lock" + std::to_string(n))->active_self()) << "level " << n;
  for (int n = 2; n <= 4; ++n)
    EXPECT_TRUE(w.find("Canvas/RingPage/Locks/Lock" + std::to_string(n))->active_self()) << "ring level " << n;
  EXPECT_EQ(w.menu().BikeSelTotalScoretxt->text, "0");
  // The quotes are part of the search text. Without the closing one, UnlockedLevels would also
  // match the warning for UnlockedLevels1 and be counted twice.
  for (const char* key : {"\"UnlockedLevels\"", "\"UnlockedLevels1\"", "\"TotalScores\""})
    EXPECT_EQ(w.log.count(key), 1) << key << ": one warning line, however often it is read";
}

TEST(MenuScene, ALockedLevelCannotBePressedAnOpenOneOpensTheGarage) {
  MenuWorld w;
  w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  w.store().set_int(keys::kUnlockedLevels, 4);
  w.open_menu();
  ASSERT_EQ(w.click("Canvas/StartPanel/Play"), "Canvas/StartPanel/Play");
  ASSERT_EQ(w.click("Canvas/ModeSelection/Transport"), "Canvas/ModeSelection/Transport");
  ASSERT_TRUE(w.shown("Canvas/LevelPage"));

  EXPECT_EQ(w.click("Canvas/LevelPage/Levels/Level5"), "Canvas/LevelPage/Locks/Lock5") << "the lock takes the tap";
  // The lock swallowed the press, so the tile's own bindings did not run and no stage was chosen.
  EXPECT_EQ(SelectionState::StageSelection, 0);
  EXPECT_TRUE(w.shown("Canvas/LevelPage"));
  EXPECT_FALSE(w.shown("Canvas/Garage"));

  EXPECT_EQ(w.click("Canvas/LevelPage/Levels/Level4"), "Canvas/LevelPage/Levels/Level4");
  EXPECT_EQ(SelectionState::StageSelection, 4);
  EXPECT_TRUE(SelectionState::instPanel);
  EXPECT_TRUE(w.shown("Canvas/Garage"));
  EXPECT_TRUE(w.shown("BikeCam"));
  EXPECT_FALSE(w.shown("MenuCam"));
  EXPECT_FALSE(w.shown("Canvas/LevelPage"));

  // Back from the garage: the level page again, under the loading overlay for two seconds.
  EXPECT_EQ(w.click("Canvas/Garage/Back"), "Canvas/Garage/Back");
  EXPECT_TRUE(w.shown("MenuCam"));
  EXPECT_TRUE(w.shown("Canvas/LevelPage"));
  EXPECT_TRUE(w.shown("Canvas/LoadingPanel"));
  // 1.9 s and then 0.2 s more put the two checks on either side of the overlay's two seconds.
  w.run(1.9);
  EXPECT_TRUE(w.shown("Canvas/LoadingPanel"));
  w.run(0.2);
  EXPECT_FALSE(w.shown("Canvas/LoadingPanel"));
}

// One button, several bindings in order: ring level 3 is stage 20 with ring selection 3.
TEST(MenuScene, RingLevelButtonSelectsRingModeAndItsLevel) {
  MenuWorld w;
  w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  w.store().set_int(keys::kUnlockedRingLevels, 3);
  w.open_menu();
  ASSERT_EQ(w.click("Canvas/StartPanel/Play"), "Canvas/StartPanel/Play");
  ASSERT_EQ(w.click("Canvas/ModeSelection/Ring"), "Canvas/ModeSelection/Ring");
  // The press on the lock leaves the ring page open, so ring level 3 can be pressed straight
  // afterwards.
  EXPECT_EQ(w.click("Canvas/RingPage/Levels/Ring4"), "Canvas/RingPage/Locks/Lock4");
  EXPECT_EQ(w.click("Canvas/RingPage/Levels/Ring3"), "Canvas/RingPage/Levels/Ring3");
  EXPECT_EQ(SelectionState::StageSelection, kStageRingMode);
  EXPECT_EQ(SelectionState::RingSelection, 3);
  EXPECT_TRUE(w.shown("Canvas/Garage"));

  // Play with the owned bus on show: "SelectBus" stored, the level scene loads.
  EXPECT_EQ(w.click("Canvas/Garage/Select"), "Canvas/Garage/Select");
  // The fallback of -1 shows that Select really stored bus 0, as a missing key would otherwise
  // read the same.
  EXPECT_EQ(w.store().get_int(keys::kSelectBus, -1), 0);
  // The level scene is already the active one when click() returns; no further frame is run here.
  EXPECT_EQ(w.engine.scenes().active_build_index(), MenuWorld::kLevelScene);
}

TEST(MenuScene, IslandGoesStraightToTheGarage) {
  MenuWorld w;
  w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  w.open_menu();
  ASSERT_EQ(w.click("Canvas/StartPanel/Play"), "Canvas/StartPanel/Play");
  // The island has no level page: this one press sets the stage and opens the garage.
  EXPECT_EQ(w.click("Canvas/ModeSelection/Island"), "Canvas/ModeSelection/Island");
  EXPECT_EQ(SelectionState::StageSelection, kStageIslandMode);
  EXPECT_TRUE(w.shown("Canvas/Garage"));
}

struct ReturnCase {
  // Decides which page the menu opens on return: 5 is an ordinary transport level, while 20 and 30
  // stand for a whole mode.
  int stage;
  const char* page;
  const char* why;
};
const ReturnCase kReturns[] = {
    {5, "Canvas/LevelPage", "from transport level 5: the transport level page"},
    {20, "Canvas/RingPage", "from ring mode: the ring level page"},
    {30, "Canvas/ModeSelection", "from the island: the mode selection"},
};

TEST(MenuScene, ReturnThroughNextOpensTheModesPageOnce) {
  for (const auto& c : kReturns) {
    SCOPED_TRACE(c.why);
    MenuWorld w;
    w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
    // This flag marks a return through Next. The menu acts on it and sets it back to 0, so it
    // works for one visit.
    w.store().set_int(keys::kLastLevelContinued, 1);
    SelectionState::StageSelection = c.stage;
    w.open_menu();
    EXPECT_TRUE(w.shown(c.page));
    EXPECT_FALSE(w.shown("Canvas/StartPanel"));
    EXPECT_EQ(w.store().get_int(keys::kLastLevelContinued, -1), 0);
    // The next visit is an ordinary one.
    ASSERT_TRUE(w.engine.scenes().load_now(MenuWorld::kMenuScene));
    // The test leaves StageSelection as it was, so the start page on this second visit has to come
    // from the cleared flag.
    w.frame();
    w.frame();
    EXPECT_TRUE(w.shown("Canvas/StartPanel"));
    EXPECT_FALSE(w.shown(c.page));
  }
}

TEST(MenuScene, FirstBusIsOwnedAfterEveryVisit) {
  MenuWorld w;
  // An owned status of 0 for the first bus would leave a player with nothing to drive; opening the
  // menu has to write it back to 1.
  w.store().set_int("BusStatus1", 0);
  w.open_menu();
  EXPECT_EQ(w.store().get_int("BusStatus1"), 1);
  EXPECT_TRUE(w.menu().SelBtn->active_self());
}

// The first-start interstitial: asked once when a scheduler exists, skipped without one, and not
// at all on the second start of the app.
TEST(MenuScene, FirstStartAdOnlyOnTheFirstStart) {
  TempFolder folder;
  // Each MenuWorld built on this path stands for one start of the app with the same saved
  // progress. The blocks destroy one world before the next opens the file.
  const std::string store = folder.file("progress.sqlite");
  {
    MenuWorld w(store);
    w.open_menu();
    EXPECT_FALSE(w.log.contains(LogLevel::error, "on_start")) << "no scene error";
    EXPECT_TRUE(w.shown("Canvas/AcceptPage"));
    EXPECT_EQ(w.click("Canvas/AcceptPage/Box/Accept"), "Canvas/AcceptPage/Box/Accept");  // no scheduler: skipped
    EXPECT_FALSE(w.log.contains(LogLevel::error, "Accept")) << "nothing fails";
  }
  // Two later starts are run, so a first-start mark that lasted for just one restart would be
  // noticed.
  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    MenuWorld w(store);
    SceneObject& ads = w.engine.create_object("AdObject");
    AdManager& scheduler = ads.add_component<AdManager>();
    scheduler.set_enabled(false);  // only its ShowAd is wanted here
    w.open_menu();
    EXPECT_FALSE(w.shown("Canvas/AcceptPage"));
    EXPECT_FALSE(w.log.contains("Wait for addelay")) << "no first-start ad";
  }
  {
    // The save above has its first start behind it, so the case with a scheduler present needs a
    // new folder to be a first start again.
    TempFolder fresh;
    MenuWorld w(fresh.file("progress.sqlite"));
    SceneObject& ads = w.engine.create_object("AdObject");
    ads.add_component<AdManager>().set_enabled(false);
    w.open_menu();
    EXPECT_FALSE(w.log.contains("Wait for addelay")) << "nothing is asked while the consent page is open";
    EXPECT_EQ(w.click("Canvas/AcceptPage/Box/Accept"), "Canvas/AcceptPage/Box/Accept");
    // Counting the lines, rather than looking for one, also catches a second request after the
    // same press.
    EXPECT_EQ(w.log.count("Wait for addelay"), 1) << "a fresh install asks the scheduler once, after Accept";
  }
}

// A player who leaves on the consent page is asked again at the next start.
TEST(MenuScene, ConsentPageLeftOpenIsShownAgain) {
  TempFolder folder;
  const std::string store = folder.file("progress.sqlite");
  {
    // This world ends with neither Accept nor Close pressed, so the first start is not recorded as
    // done and the next world on the same file has to show the page again.
    MenuWorld w(store);
    w.open_menu();
    EXPECT_TRUE(w.shown("Canvas/AcceptPage"));
  }
  MenuWorld w(store);
  w.open_menu();
  EXPECT_TRUE(w.shown("Canvas/AcceptPage"));
}

TEST(MenuScene, ConsentLinksOpenThroughThePhoneServices) {
  MenuWorld w;
  w.open_menu();
  EXPECT_EQ(w.click("Canvas/AcceptPage/Box/Terms"), "Canvas/AcceptPage/Box/Terms");
  EXPECT_EQ(w.click("Canvas/AcceptPage/Box/Privacy"), "Canvas/AcceptPage/Box/Privacy");
  const auto& calls = w.phone->calls();
  // The entries are read by index below, so a wrong number of calls ends the test here. They stand
  // in the order of the presses: terms first, then privacy.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, PhoneCallKind::open_address);
  EXPECT_EQ(calls[0].address, "https://www.example.com/ringroad/terms-of-use");
  EXPECT_TRUE(calls[0].accepted);
  EXPECT_EQ(calls[1].address, "https://www.example.com/ringroad/privacy-policy");
  EXPECT_TRUE(w.shown("Canvas/AcceptPage")) << "the links leave the page open";
}

}  // namespace
}  // namespace rr::testing
