// Selection handles: one per selected object, holding the object and its
// own copy of the object's bounds. Dragging a handle moves or resizes the
// object; a link's handle offers the link's control points as grips.
#pragma once

#include <memory>
#include <vector>

#include "CASE/graphical_object.h"

namespace quaver {

class TResizer : public TGraphicalObject {
 public:
  explicit TResizer(TGraphicalObject* object);
  std::string GetTypeName() const override { return "TResizer"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  // Never stored, never in a snapshot.
  bool SaveState(TStream64*) override { return false; }
  // The handle's own copy of the bounds.
  TDocRect GetBounds() const { return copy_; }
  void SetBounds(const TDocRect& rect) override { copy_ = rect; }
  // Moves the copy, then the object by the same amount.
  void MoveBy(double dx, double dy) override;
  // The copy alone, as when a link's handle moves with the selection.
  void ShiftCopy(double dx, double dy);

  TGraphicalObject* Object;

 private:
  TDocRect copy_;
};

class TRectangularResizer : public TResizer {
 public:
  using TResizer::TResizer;
  // The copy, then the object, take the bounds.
  virtual void ApplyBounds(const TDocRect& bounds);
};

class TLinkResizer : public TResizer {
 public:
  using TResizer::TResizer;
};

// The editor's handles; removing one frees it, never its object.
class TResizersCollection {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TResizer* operator[](int index) const { return items_[index].get(); }
  TResizer* FindByObject(const TGraphicalObject* object) const;
  // A TLinkResizer for a link, a TRectangularResizer for anything else.
  TResizer* Add(TGraphicalObject* object);
  void Remove(TResizer* resizer);
  void Clear() { items_.clear(); }
  std::vector<TResizer*> Items() const;

 private:
  std::vector<std::unique_ptr<TResizer>> items_;
};

}  // namespace quaver
