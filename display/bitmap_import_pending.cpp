// GDI bitmap import is not written yet: every import fails.
#include "display/bitmap_import.h"

namespace kx {

uint32_t KX_CDECL ImportBitmap(void*, uint32_t, RasterRecord*) { return 0; }

}  // namespace kx
