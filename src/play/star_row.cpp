/*
 * Colours star images by a count that comes from the store on each enable when a key is set, or
 * from a call to Show.
 */
#include "play/star_row.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "progress/level_stars.h"

namespace rr {

void StarRow::fields(FieldVisitor& v) {
  v("stars", stars);
  v("key", key);
  v("litColor", litColor);
  v("dimColor", dimColor);
}

void StarRow::operations(OperationTable<StarRow>& ops) { ops.add("Show", &StarRow::Show); }

void StarRow::on_enable() {
  if (!key.empty()) Show(engine().store().get_int(key, keys::kBestStarsAbsent));
}

void StarRow::Show(int count) {
  // With three stars, 5 becomes 3 and -1 becomes 0.
  shown_ = std::clamp(count, 0, static_cast<int>(stars.size()));
  for (size_t i = 0; i < stars.size(); ++i)
    if (UiImage* star = stars[i].get()) star->color = static_cast<int>(i) < shown_ ? litColor : dimColor;
}

}  // namespace rr
