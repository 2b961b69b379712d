/*
 * Pairs graphical objects with selection handles, passes moves and new bounds on to the object
 * after the handle's own copy has taken them, and keeps the handles in a list that owns them.
 */
#include "CASE/designer/resizers.h"

#include <algorithm>
#include <cmath>

#include "CASE/link.h"

namespace quaver {

// The bounds are copied once, so later changes made directly to the object leave the copy as it
// was.
TResizer::TResizer(TGraphicalObject* object) : TGraphicalObject(TNoHandle{}), Object(object), copy_(object->GetBounds()) {}

void TResizer::SaveToStream(TStream64&) { throw Exception("Objects of this type (TResizer) cannot be saved."); }
void TResizer::LoadFromStream(TStream64&) { throw Exception("Objects of this type (TResizer) cannot be loaded."); }

void TResizer::MoveBy(double dx, double dy) {
  // Both amounts must be negligible to stop here: dx 0 with dy 5 still moves the object.
  if (std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6) return;
  ShiftCopy(dx, dy);
  Object->MoveBy(dx, dy);
}

void TResizer::ShiftCopy(double dx, double dy) { OffsetDocRect(copy_, dx, dy); }

void TRectangularResizer::ApplyBounds(const TDocRect& bounds) {
  SetBounds(bounds);
  Object->SetBounds(bounds);
}

TResizer* TResizersCollection::FindByObject(const TGraphicalObject* object) const {
  for (const auto& item : items_)
    if (item->Object == object) return item.get();
  return nullptr;
}

// Adds without looking for an existing handle, and FindByObject returns only the first match.
TResizer* TResizersCollection::Add(TGraphicalObject* object) {
  if (dynamic_cast<TLink*>(object))
    items_.push_back(std::make_unique<TLinkResizer>(object));
  else
    items_.push_back(std::make_unique<TRectangularResizer>(object));
  return items_.back().get();
}

void TResizersCollection::Remove(TResizer* resizer) {
  std::erase_if(items_, [&](const std::unique_ptr<TResizer>& item) { return item.get() == resizer; });
}

// The list is a separate copy, so handles can be removed while a caller walks it.
std::vector<TResizer*> TResizersCollection::Items() const {
  std::vector<TResizer*> result;
  for (const auto& item : items_) result.push_back(item.get());
  return result;
}

}  // namespace quaver
