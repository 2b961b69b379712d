// The off-screen pictures the editors and the navigators paint into before
// a finished part goes to the window. Each is counted: the first use makes
// it, the last frees it.
#pragma once

#include "platform/canvas/cairo_canvas.h"

namespace quaver {

void AcquireBackBuffer();
void ReleaseBackBuffer();
void CreateNavigatorBuffer();
void FreeNavigatorBuffer();
int BackBufferUses();
int NavigatorBufferUses();
// The picture, grown to at least width x height; nullptr while unused.
TCairoCanvas* EditorBackBuffer(int32_t width, int32_t height);
TCairoCanvas* NavigatorBackBuffer(int32_t width, int32_t height);

}  // namespace quaver
