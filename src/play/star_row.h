#pragma once
// StarRow: a row of rating stars (star-shaped images), the first `count` lit and the rest dim.
// With a `key` it shows the best stars saved under that key each time it is shown (a level tile
// of the menu); without one its owner sets the count (the level's complete page).
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class StarRow : public Component {
 public:
  std::vector<Ref<UiImage>> stars;  // left to right
  std::string key;                  // optional: a best-stars key of the store
  Color litColor{1.0f, 0.78f, 0.23f, 1.0f};
  Color dimColor{1.0f, 1.0f, 1.0f, 0.18f};

  int shown() const { return shown_; }
  void Show(int count);

  void on_enable() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<StarRow>& ops);

 private:
  int shown_ = 0;
};

}  // namespace rr
