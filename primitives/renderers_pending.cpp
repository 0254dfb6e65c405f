// Renderers whose families are not written yet. Each family's file replaces its lines here.
#include "primitives/renderers.h"

namespace kx {

#define KX_PENDING(name) \
    int32_t KX_CDECL name(PolygonRecord*, int32_t) { return 0; }


}  // namespace kx
