// Document geometry: rectangles and points in document units (doubles), and
// the small routines the drawable objects share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quaver {

struct TDocRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TDocPoint {
  double X = 0, Y = 0;
};

TDocRect DocRect(double left, double top, double right, double bottom);
bool PointInDocRect(const TDocRect& rect, const TDocPoint& point);
void OffsetDocRect(TDocRect& rect, double dx, double dy);
bool IsEmptyDocRect(const TDocRect& rect);
bool SameDocRect(const TDocRect& a, const TDocRect& b);

// Coordinates beyond +-1000000, NaN and infinities included, are out of the
// document's reach.
bool OutOfReach(double value);
bool OutOfReach(const TDocRect& rect);
bool OutOfReach(const TDocPoint& point);
// Coordinates for a message: "x, y, ..." in the general float form.
std::string CoordinatesText(const std::vector<double>& values);

// Trunc that saturates at the int32 range instead of being undefined; NaN
// gives 0.
int32_t SaturatedTrunc(double value);

// The items of a that are also in b, in a's order, each once.
template <class T>
std::vector<T*> IntersectLists(const std::vector<T*>& a, const std::vector<T*>& b) {
  std::vector<T*> result;
  for (T* item : a) {
    bool inB = false, taken = false;
    for (T* other : b) inB = inB || other == item;
    for (T* other : result) taken = taken || other == item;
    if (inB && !taken) result.push_back(item);
  }
  return result;
}

}  // namespace quaver
