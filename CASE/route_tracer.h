// The link route tracer: a path of horizontal and vertical segments from one
// linkable object to another that keeps clear of the other objects and of
// the routed links of a subject area. Model code: it draws nothing.
#pragma once

#include <vector>

#include "CASE/doc_geometry.h"

namespace quaver {

class TArea;
class TDocument;
class TLinkableObject;

// Positions strictly between x1 and x2, at least margin apart: the middle
// first, then the quarters, the eighths and so on. At most 65535 of them,
// none for a margin below 1e-6 or a span or margin that is not finite.
std::vector<double> RouteCandidates(double margin, double x1, double x2);

// The whole search; count receives 0, 2, 3 or 4 and points that many
// points. The indexes are the area's positions in the objects' area lists.
void TraceRoute(TDocument* document, TLinkableObject* source, TLinkableObject* destination, double margin,
                TDocPoint (&points)[4], int& count, TArea* area, int sourceAreaIndex, int destinationAreaIndex);

}  // namespace quaver
