// Renderers whose families are not written yet. Each family's file replaces its lines here.
#include "primitives/renderers.h"

namespace kx {

#define KX_PENDING(name) \
    int32_t KX_CDECL name(PolygonRecord*, int32_t) { return 0; }

KX_PENDING(DispatchTable0)
KX_PENDING(DispatchTable1)
KX_PENDING(DispatchTable2)
KX_PENDING(DispatchTable3)
KX_PENDING(DispatchTable4)
KX_PENDING(DispatchTable5)
KX_PENDING(DispatchTable6)
KX_PENDING(DispatchTable7)

}  // namespace kx
