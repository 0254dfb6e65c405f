// Renderers whose families are not written yet. Each family's file replaces its lines here.
#include "primitives/renderers.h"

namespace kx {

#define KX_PENDING(name) \
    int32_t KX_CDECL name(PolygonRecord*, int32_t) { return 0; }

KX_PENDING(PointsFlat)
KX_PENDING(PointsFlatDepth)
KX_PENDING(PointsSmooth)
KX_PENDING(PointsSmoothDepth)
KX_PENDING(OutlineFlat)
KX_PENDING(OutlineFlatDepth)
KX_PENDING(OutlineSmooth)
KX_PENDING(OutlineSmoothDepth)
KX_PENDING(PolylineFlat)
KX_PENDING(PolylineFlatDepth)
KX_PENDING(PolylineSmooth)
KX_PENDING(PolylineSmoothDepth)
KX_PENDING(SolidFlat)
KX_PENDING(SolidFlatDepth)
KX_PENDING(SolidSmooth)
KX_PENDING(SolidSmoothDepth)
KX_PENDING(SolidFlatTranslucent)
KX_PENDING(SolidFlatTranslucentDepth)
KX_PENDING(SolidSmoothTranslucent)
KX_PENDING(SolidSmoothTranslucentDepth)

}  // namespace kx
