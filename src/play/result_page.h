#pragma once
// ResultPage: on each page that ends a level (complete, fuel end, game over). When its page opens
// it closes any instruction panel still open over the level; the complete page shows the stars
// the completion earned and the seconds that were left, the game-over page the score it banked. The page open at the end of a
// headless run tells its outcome for the run's summary line.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class StarRow;

enum class LevelOutcome { completed, failed, timeUp };
template <>
struct EnumNames<LevelOutcome> {
  static constexpr const char* names[] = {"completed", "failed", "timeUp"};
};

class ResultPage : public Component {
 public:
  LevelOutcome outcome = LevelOutcome::completed;
  std::vector<ObjectRef> instructionPanels;  // closed when the page opens
  Ref<StarRow> stars;                        // complete page: the stars earned
  Ref<UiText> timeLeftText;                  // complete page: the seconds left, "42 s"
  Ref<UiText> scoreText;                     // game-over page: the level score just banked

  void on_enable() override;
  void fields(FieldVisitor& v) override;

  // One line on how the level ended, for a run's summary: "level completed, 550 coins banked,
  // 42 s left, 3 stars"; "level failed, no coins banked, 0 s left"; "time up, 1500 coins banked".
  std::string describe() const;
};

// The summary of the level in `engine`: the open result page's line, "level running, N s left"
// while none is open, or "not in a level".
std::string describe_level_state(Engine& engine);

}  // namespace rr
