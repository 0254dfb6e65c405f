// DirectDraw presentation is not written yet: a mode-3 open fails cleanly.
#include "display/ddraw_presentation.h"

namespace kx {

int32_t OpenDirectDraw(plat::Window) { return 0; }
void CloseDirectDraw() {}
int32_t SetDisplayMode(int32_t) { return 0; }

}  // namespace kx
