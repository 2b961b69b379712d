/*
 * Finds a right-angled route of two to four points between two objects, or from one object back to
 * itself. TraceRoute builds a TRouteSearch, whose Run prepares candidate positions along the sides
 * of the rectangles and tries the route shapes from few bends to more, first respecting obstacles
 * and then ignoring them. The shapes share one obstacle test, SegmentIsFree, and the first route
 * that passes is stored by Found and copied out. Sides are numbered 1 top, 2 right, 3 bottom and 4
 * left, with y growing downwards.
 */
#include "CASE/route_tracer.h"

#include <algorithm>
#include <cmath>

#include "CASE/document.h"
#include "CASE/link.h"
#include "CASE/linkable_object.h"

namespace quaver {

// Gives positions between x1 and x2 in halving order, the middle first, at least a margin apart
// and away from the ends. For margin 10 over 0 to 100 the quotient is 9, so 7 positions fit: 50,
// then 25 and 75, then 12.5, 37.5, 62.5 and 87.5. A span under two margins or a margin below 1e-6
// gives none.
std::vector<double> RouteCandidates(double margin, double x1, double x2) {
  std::vector<double> result;
  if (!std::isfinite(margin) || !std::isfinite(x1) || !std::isfinite(x2) || margin < 1e-6) return result;
  const double lo = std::min(x1, x2), d = std::max(x1, x2) - lo;
  const double quotient = d / margin - 1.0;
  if (!std::isfinite(quotient) || quotient < 1.0) return result;
  // A full binary level set: 1, 3, 7, ... 65535 positions.
  size_t wanted = 1;
  while (wanted * 2 + 1 <= std::min(quotient, 65535.0)) wanted = wanted * 2 + 1;
  for (size_t g = 2; result.size() < wanted; g *= 2)
    for (size_t j = 1; j < g && result.size() < wanted; j += 2) result.push_back(lo + j * d / g);
  return result;
}

namespace {

double CentreX(const TDocRect& r) { return (r.Left + r.Right) / 2; }
double CentreY(const TDocRect& r) { return (r.Top + r.Bottom) / 2; }
bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }
// A leg through the top or bottom runs vertically, so its candidates are x values; those of the
// right and left sides are y values.
bool Vertical(int side) { return side == 1 || side == 3; }
// Swaps 1 with 3 and 2 with 4: side 4 gives 5 % 4 + 1 = 2.
int Opposite(int side) { return (side + 1) % 4 + 1; }

// The coordinate of a rectangle's side: top, right, bottom or left.
double SideOf(const TDocRect& r, int side) {
  switch (side) {
    case 1: return r.Top;
    case 2: return r.Right;
    case 3: return r.Bottom;
    default: return r.Left;
  }
}

enum TLegResult { lrFree, lrBlocked, lrUnusable, lrGiveUp };

// The candidates of one object's legs; a blocked leg makes its candidate
// unusable, and a side is given up once none is left.
struct TLegs {
  explicit TLegs(const std::vector<double>& at) : At(at), Usable(at.size(), true), Left(at.size()) {}
  template <class Test>
  TLegResult Check(size_t i, const Test& legIsFree) {
    // A blocked candidate stays struck off. This relies on the callers moving their line outwards:
    // a leg blocked on the way to a near line is blocked on the way to a farther one too.
    if (!Usable[i]) return lrUnusable;
    if (legIsFree()) return lrFree;
    Usable[i] = false;
    return --Left == 0 ? lrGiveUp : lrBlocked;
  }
  // Held by reference, so the candidate list must outlive this object.
  const std::vector<double>& At;
  std::vector<bool> Usable;
  size_t Left;
};

// One search: the state a route is looked for in.
class TRouteSearch {
 public:
  TRouteSearch(TDocument* document, TArea* area, TLinkableObject* source, TLinkableObject* destination,
               const TDocRect& a, const TDocRect& b, double margin)
      : document_(document), area_(area), source_(source), destination_(destination), a_(a), b_(b), m_(margin) {
    document_->GetSize(width_, height_);
  }

  int Run(TDocPoint (&points)[4]);

 private:
  bool SegmentIsFree(bool vertical, TLinkableObject* exclude1, TLinkableObject* exclude2, double at, double from,
                     double to);
  bool SortedFree(bool vertical, TLinkableObject* exclude, double at, double u, double v) {
    return SegmentIsFree(vertical, exclude, nullptr, at, std::min(u, v), std::max(u, v));
  }
  bool Pass();
  bool Straight();
  bool LRoute(int sa, int sb);
  bool LRoutes();
  bool ZRoute(bool horizontalGap);
  bool URoute(int side);
  bool Loop(int side);
  const std::vector<double>& CandidatesA(int side) const { return Vertical(side) ? aH_ : aV_; }
  const std::vector<double>& CandidatesB(int side) const { return Vertical(side) ? bH_ : bV_; }
  bool Found(std::initializer_list<TDocPoint> points);
  // An outer line moved outwards past side s; false once it leaves the document.
  bool StepOut(int side, double& line) const;

  TDocument* document_;
  TArea* area_;
  TLinkableObject* source_;
  TLinkableObject* destination_;
  TDocRect a_, b_;
  double m_;
  int32_t width_ = 0, height_ = 0;
  bool ignoreObstacles_ = false;
  // The gaps between the rectangles along x and y: positive when they are apart, negative when
  // they overlap. Both stay 0 for a self-link.
  double gx_ = 0, gy_ = 0;
  bool aLeft_ = false, aUpper_ = false;
  std::vector<double> aH_, aV_, bH_, bV_;
  std::vector<TDocPoint> result_;
};

// For a vertical segment, at is its x and from and to bound its y; for a horizontal one the axes
// change places. The excluded objects are those the segment starts or ends at, which would
// otherwise block it. Links are tested without exclusions.
bool TRouteSearch::SegmentIsFree(bool vertical, TLinkableObject* exclude1, TLinkableObject* exclude2, double at,
                                 double from, double to) {
  if (ignoreObstacles_) return true;
  for (TDocumentMember* member : document_->Objects->Members()) {
    if (auto* link = dynamic_cast<TLink*>(member)) {
      const bool near = vertical ? link->HasVerticalSegmentNear(area_, at, from, to, m_)
                                 : link->HasHorizontalSegmentNear(area_, at, from, to, m_);
      if (near) return false;
    } else if (auto* object = dynamic_cast<TLinkableObject*>(member)) {
      if (object == exclude1 || object == exclude2) continue;
      const bool touches = vertical ? object->VertSegmentTouches(area_, at, from, to, m_)
                                    : object->HorzSegmentTouches(area_, at, from, to, m_);
      if (touches) return false;
    }
  }
  return true;
}

bool TRouteSearch::Found(std::initializer_list<TDocPoint> points) {
  result_.assign(points);
  return true;
}

bool TRouteSearch::StepOut(int side, double& line) const {
  line += (side == 1 || side == 4) ? -(m_ + 1e-6) : m_ + 1e-6;
  switch (side) {
    case 2: return line < width_;
    case 3: return line < height_;
    default: return line > 0;
  }
}

int TRouteSearch::Run(TDocPoint (&points)[4]) {
  if (source_ != destination_) {
    aLeft_ = a_.Left < b_.Left;
    gx_ = aLeft_ ? b_.Left - a_.Right : a_.Left - b_.Right;
    aUpper_ = a_.Top < b_.Top;
    gy_ = aUpper_ ? b_.Top - a_.Bottom : a_.Top - b_.Bottom;
  }
  aH_ = RouteCandidates(m_, a_.Left, a_.Right);
  aV_ = RouteCandidates(m_, a_.Top, a_.Bottom);
  if (source_ != destination_) {
    bH_ = RouteCandidates(m_, b_.Left, b_.Right);
    bV_ = RouteCandidates(m_, b_.Top, b_.Bottom);
  }
  // The second round ignores obstacles, so a route across other objects is preferred to none. The
  // result is 0 when no shape fits even then, for example when the sides are too short to hold a
  // candidate.
  for (bool ignore : {false, true}) {
    ignoreObstacles_ = ignore;
    if (Pass()) {
      std::copy(result_.begin(), result_.end(), points);
      return static_cast<int>(result_.size());
    }
  }
  return 0;
}

bool TRouteSearch::Pass() {
  // A self-link only loops: the routes between two objects need two.
  if (source_ == destination_) return Loop(1) || Loop(2) || Loop(3) || Loop(4);
  if (Straight() || LRoutes()) return true;
  // The middle leg of a Z lies in the gap, so the rectangles must be apart on that axis.
  if (gx_ > 0 && ZRoute(true)) return true;
  if (gy_ > 0 && ZRoute(false)) return true;
  return URoute(1) || URoute(2) || URoute(3) || URoute(4);
}

// The rectangles must be apart on one axis and overlap on the other, and the line keeps a margin
// from the ends of the shared stretch. With y ranges 0 to 100 and 20 to 60 and margin 10 it must
// lie within 30 to 50, where the middle candidate of the first range, 50, just fits.
bool TRouteSearch::Straight() {
  const bool horizontal = gx_ > 0 && gy_ < 0;
  if (!horizontal && !(gx_ < 0 && gy_ > 0)) return false;
  const double low = horizontal ? std::max(a_.Top, b_.Top) + m_ : std::max(a_.Left, b_.Left) + m_;
  const double high = horizontal ? std::min(a_.Bottom, b_.Bottom) - m_ : std::min(a_.Right, b_.Right) - m_;
  if (low > high) return false;
  // The segment between the two facing sides.
  const double from = horizontal ? (aLeft_ ? a_.Right : b_.Right) : (aUpper_ ? a_.Bottom : b_.Bottom);
  const double to = horizontal ? (aLeft_ ? b_.Left : a_.Left) : (aUpper_ ? b_.Top : a_.Top);
  for (const std::vector<double>* list : {horizontal ? &aV_ : &aH_, horizontal ? &bV_ : &bH_})
    for (double h : *list) {
      if (h < low || h > high) continue;
      if (!SegmentIsFree(!horizontal, source_, destination_, h, std::min(from, to), std::max(from, to))) continue;
      if (horizontal) return Found({{CentreX(a_), h}, {CentreX(b_), h}});
      return Found({{h, CentreY(a_)}, {h, CentreY(b_)}});
    }
  return false;
}

// Tries the corners of the box around both objects as bends, leaving out those an object itself
// occupies. With A from 0,50 to 20,70 and B from 50,0 to 70,20, A holds the bottom left and B the
// top right. So A is left through its top and B entered from the left, or A is left through its
// right and B entered from below.
bool TRouteSearch::LRoutes() {
  const TDocRect box = DocRect(std::min(a_.Left, b_.Left), std::min(a_.Top, b_.Top), std::max(a_.Right, b_.Right),
                               std::max(a_.Bottom, b_.Bottom));
  const bool aLeftmost = Near(a_.Left, box.Left);
  auto isCornerOf = [](const TDocRect& r, double x, double y) {
    return (Near(r.Left, x) || Near(r.Right, x)) && (Near(r.Top, y) || Near(r.Bottom, y));
  };
  struct TBend {
    double x, y;
    int sa, sb, saOther, sbOther;
  };
  const TBend bends[] = {{box.Left, box.Top, 1, 4, 4, 1},
                         {box.Right, box.Top, 2, 1, 1, 2},
                         {box.Left, box.Bottom, 3, 4, 4, 3},
                         {box.Right, box.Bottom, 2, 3, 3, 2}};
  for (const TBend& bend : bends) {
    if (isCornerOf(a_, bend.x, bend.y) || isCornerOf(b_, bend.x, bend.y)) continue;
    if (aLeftmost ? LRoute(bend.sa, bend.sb) : LRoute(bend.saOther, bend.sbOther)) return true;
  }
  return false;
}

bool TRouteSearch::LRoute(int sa, int sb) {
  const std::vector<double>& as = CandidatesA(sa);
  const std::vector<double>& bs = CandidatesB(sb);
  std::vector<bool> usable(bs.size(), true);
  size_t usableCount = bs.size();
  // Where each leg's coordinate may lie: beyond the other object's side.
  auto beyond = [this](const TDocRect& r, int side, double value) {
    switch (side) {
      case 1: return 0 <= value && value <= r.Top;
      case 2: return r.Right <= value && value <= width_;
      case 3: return r.Bottom <= value && value <= height_;
      default: return 0 <= value && value <= r.Left;
    }
  };
  // The stretch between the objects that A's leg must cross whatever b is, so one test can drop a
  // before the inner loop. Entry 0 is a filler, as sides count from 1.
  const double firstFrom[] = {0, b_.Bottom, a_.Right, a_.Bottom, b_.Right};
  const double firstTo[] = {0, a_.Top, b_.Left, b_.Top, a_.Left};
  const bool apart[] = {false, a_.Bottom < b_.Top, b_.Right < a_.Left, b_.Bottom < a_.Top, a_.Right < b_.Left};
  for (double a : as) {
    if (!SegmentIsFree(Vertical(sa), source_, nullptr, a, firstFrom[sa], firstTo[sa])) continue;
    for (size_t i = 0; i < bs.size(); ++i) {
      if (!usable[i]) continue;
      const double b = bs[i];
      // The bend must lie beyond the side each leg uses and inside the document: with sb 4, a has
      // to be between 0 and B's left.
      if (!beyond(b_, sb, a) || !beyond(a_, sa, b)) continue;
      if (!SortedFree(Vertical(sa), source_, a, SideOf(a_, sa), b)) continue;
      if (SortedFree(Vertical(sb), destination_, b, a, SideOf(b_, sb))) {
        // The end points lie on the centre lines of the objects, not on their borders.
        if (Vertical(sa)) return Found({{a, CentreY(a_)}, {a, b}, {CentreX(b_), b}});
        return Found({{CentreX(a_), a}, {b, a}, {b, CentreY(b_)}});
      }
      // The stretch between the two objects blocked too: b is no use.
      if (apart[sb] && !SortedFree(Vertical(sb), destination_, b, SideOf(a_, Opposite(sb)), SideOf(b_, sb))) {
        usable[i] = false;
        if (--usableCount == 0) return false;
      }
    }
  }
  return false;
}

bool TRouteSearch::ZRoute(bool horizontalGap) {
  // A leaves through sa, B is entered through sb; the middle leg is parallel to them.
  const bool aFirst = horizontalGap ? aLeft_ : aUpper_;
  const int sa = horizontalGap ? (aFirst ? 2 : 4) : (aFirst ? 3 : 1);
  const int sb = horizontalGap ? (aFirst ? 4 : 2) : (aFirst ? 1 : 3);
  const double aSide = SideOf(a_, sa), bSide = SideOf(b_, sb);
  const std::vector<double>& ps = CandidatesA(sa);
  const std::vector<double>& qs = CandidatesB(sb);
  // Positions for the middle leg, with the middle of the gap first; a gap narrower than two
  // margins offers none.
  const std::vector<double> hs = RouteCandidates(m_, aSide, bSide);
  double rangeLow = std::min(aSide, bSide), rangeHigh = std::max(aSide, bSide);
  // The failures recorded per candidate: the position its leg was blocked at.
  std::vector<double> aFailure(ps.size(), NAN), bFailure(qs.size(), NAN);
  // Cuts the range so that positions farther than h from the side are skipped.
  auto cut = [&](double side, double h) {
    // Called when no leg from this side reaches h; a farther position needs a longer leg over the
    // same blocked stretch. With side 100 and h 150, positions beyond 150 are dropped.
    if (side <= h)
      rangeHigh = std::min(rangeHigh, h);
    else
      rangeLow = std::max(rangeLow, h);
  };
  const bool middleLegVertical = horizontalGap;
  const double outerLow = horizontalGap ? std::max(a_.Top, b_.Top) : std::max(a_.Left, b_.Left);
  const double outerHigh = horizontalGap ? std::min(a_.Bottom, b_.Bottom) : std::min(a_.Right, b_.Right);
  // Tests a leg, with the failures recorded for its candidates.
  auto legFails = [&](std::vector<double>& failures, size_t i, double c, double side, TLinkableObject* object,
                      double h) {
    // A position farther out than a recorded failure fails untested, so the record holds the
    // nearest failure known.
    if (!std::isnan(failures[i]) && std::fabs(failures[i] - side) < std::fabs(h - side)) return true;
    if (SortedFree(!middleLegVertical, object, c, side, h)) return false;
    failures[i] = h;
    return true;
  };
  for (double h : hs) {
    // When the objects do not overlap along the middle leg, it must cross the stretch between them
    // whichever candidates are paired: y ranges 0 to 20 and 50 to 70 make that 20 to 50.
    if (outerLow > outerHigh && !SegmentIsFree(middleLegVertical, nullptr, nullptr, h, outerHigh, outerLow)) continue;
    if (h < rangeLow || h > rangeHigh) continue;
    double blockedFrom = 0, blockedTo = horizontalGap ? height_ : width_;
    size_t aFailed = 0;
    for (size_t i = 0; i < ps.size(); ++i) {
      if (legFails(aFailure, i, ps[i], aSide, source_, h)) {
        if (++aFailed == ps.size()) cut(aSide, h);
        continue;
      }
      size_t bFailed = 0;
      for (size_t j = 0; j < qs.size(); ++j) {
        if (legFails(bFailure, j, qs[j], bSide, destination_, h)) {
          if (++bFailed == qs.size()) cut(bSide, h);
          continue;
        }
        const double from = std::min(ps[i], qs[j]), to = std::max(ps[i], qs[j]);
        // A span that contains the last blocked one is blocked as well: after 20 to 60 has failed,
        // 10 to 80 is skipped.
        if (from <= blockedFrom && to >= blockedTo) continue;
        if (SegmentIsFree(middleLegVertical, nullptr, nullptr, h, from, to)) {
          if (horizontalGap) return Found({{CentreX(a_), ps[i]}, {h, ps[i]}, {h, qs[j]}, {CentreX(b_), qs[j]}});
          return Found({{ps[i], CentreY(a_)}, {ps[i], h}, {qs[j], h}, {qs[j], CentreY(b_)}});
        }
        blockedFrom = from;
        blockedTo = to;
      }
    }
  }
  return false;
}

// Leaves both objects through the same side and joins the legs on a line beyond them. The line
// starts about one margin past the outermost side and moves out until a route fits or it leaves
// the document. Candidate lists are also empty for a margin below 1e-6, so the early return keeps
// the line from creeping in tiny steps.
bool TRouteSearch::URoute(int side) {
  TLegs as(CandidatesA(side)), bs(CandidatesB(side));
  // Without a leg on either side no outer line can serve.
  if (as.At.empty() || bs.At.empty()) return false;
  double line = side == 1 ? std::min(a_.Top, b_.Top)
                : side == 2 ? std::max(a_.Right, b_.Right)
                : side == 3 ? std::max(a_.Bottom, b_.Bottom)
                            : std::min(a_.Left, b_.Left);
  const bool alongX = Vertical(side);
  const double gapFrom = alongX ? std::min(a_.Right, b_.Right) : std::min(a_.Bottom, b_.Bottom);
  const double gapTo = alongX ? std::max(a_.Left, b_.Left) : std::max(a_.Top, b_.Top);
  while (StepOut(side, line)) {
    // Whatever legs are paired, the outer line crosses the stretch between the objects; a block
    // there rules out this line but not the side.
    if (gapTo > gapFrom && !SegmentIsFree(!alongX, nullptr, nullptr, line, gapFrom, gapTo)) continue;
    for (size_t i = 0; i < as.At.size(); ++i) {
      const TLegResult a = as.Check(i, [&] { return SortedFree(alongX, source_, as.At[i], SideOf(a_, side), line); });
      if (a == lrGiveUp) return false;
      if (a != lrFree) continue;
      for (size_t j = 0; j < bs.At.size(); ++j) {
        const TLegResult b =
            bs.Check(j, [&] { return SortedFree(alongX, destination_, bs.At[j], SideOf(b_, side), line); });
        if (b == lrGiveUp) return false;
        // A blocked outer stretch is not held against the legs, which may still serve with another
        // partner or on a farther line.
        if (b != lrFree || !SortedFree(!alongX, nullptr, line, as.At[i], bs.At[j])) continue;
        if (alongX) return Found({{as.At[i], CentreY(a_)}, {as.At[i], line}, {bs.At[j], line}, {bs.At[j], CentreY(b_)}});
        return Found({{CentreX(a_), as.At[i]}, {line, as.At[i]}, {line, bs.At[j]}, {CentreX(b_), bs.At[j]}});
      }
    }
  }
  return false;
}

// Leaves and re-enters through one side, so it needs two candidates; with margin 10 the side must
// be at least 40 long, which gives three. For a top at 100 the line starts at 70, and the first
// step takes it to about 60.
bool TRouteSearch::Loop(int side) {
  TLegs cs(CandidatesA(side));
  if (cs.At.size() < 2) return false;
  const bool alongX = Vertical(side);
  const double start = SideOf(a_, side);
  double line = start + ((side == 1 || side == 4) ? -3 * m_ : 3 * m_);
  // The line is captured by reference, so the test follows it outwards. Both ends draw on the same
  // candidates, and one struck off for either is gone for both.
  auto leg = [&](size_t i) { return cs.Check(i, [&] { return SortedFree(alongX, source_, cs.At[i], start, line); }); };
  while (StepOut(side, line)) {
    for (size_t i = 0; i + 1 < cs.At.size(); ++i) {
      const TLegResult first = leg(i);
      if (first == lrGiveUp) return false;
      if (first != lrFree) continue;
      for (size_t j = i + 1; j < cs.At.size(); ++j) {
        const TLegResult second = leg(j);
        if (second == lrGiveUp) return false;
        if (second != lrFree || !SortedFree(!alongX, nullptr, line, cs.At[i], cs.At[j])) continue;
        if (alongX) return Found({{cs.At[i], CentreY(a_)}, {cs.At[i], line}, {cs.At[j], line}, {cs.At[j], CentreY(a_)}});
        return Found({{CentreX(a_), cs.At[i]}, {line, cs.At[i]}, {line, cs.At[j]}, {CentreX(a_), cs.At[j]}});
      }
    }
  }
  return false;
}

}  // namespace

// When an argument is null or no shape fits, count is 0 and points is left untouched, so callers
// must look at count first. A self-link's loop is built from the bounds at sourceAreaIndex alone.
void TraceRoute(TDocument* document, TLinkableObject* source, TLinkableObject* destination, double margin,
                TDocPoint (&points)[4], int& count, TArea* area, int sourceAreaIndex, int destinationAreaIndex) {
  count = 0;
  if (!document || !source || !destination) return;
  TRouteSearch search(document, area, source, destination, source->GetBoundsAt(sourceAreaIndex),
                      destination->GetBoundsAt(destinationAreaIndex), margin);
  count = search.Run(points);
}

}  // namespace quaver
