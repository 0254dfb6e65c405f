// The named entries of the 24 float perspective rasterizers, each the perspective setup over the
// features its row of PerspMembers gives (perspective/features.h), with its span routine. The
// staging-line members also have a reference entry whose depth pass and compositing stage run the
// portable lane arithmetic (for tests and benchmarks); the others are their own reference.
#pragma once

#include <array>
#include <string_view>

#include "perspective/features.h"
#include "rasterizers/packed_compositing.h"
#include "rasterizers/triangle_model.h"

namespace kx {

template <PerspFeatures F, LanePath P>
void KX_CDECL PerspTriangle(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c);

using PerspEntryTable = std::array<TriangleRasterizer, PerspMemberCount>;
extern const PerspEntryTable PerspEntries;
extern const PerspEntryTable PerspReferenceEntries;

inline TriangleRasterizer perspEntry(std::string_view name) { return PerspEntries[perspMemberIndex(name)]; }
inline TriangleRasterizer perspReferenceEntry(std::string_view name) {
    return PerspReferenceEntries[perspMemberIndex(name)];
}

}  // namespace kx
