// The AVX2 forms of the ten 16 × 16 perspective members with span loops of their own
// (small_forms.h). Built as rasterizers/affine_scalar_avx2.cpp is (CMakeLists.txt): every entry
// here has its whole draw inlined into it and realigns the stack itself; the 256-bit values never
// pass through a call, so the note on their ABI without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <utility>

#include "perspective/small_forms.h"

namespace kx {

constinit const FamilyEntries PerspSmallAvx2Entries = familyEntries<SpanFamily::PerspSmall, PerspSmallAvx2Entry>();

namespace {

template <size_t K>
constexpr SmallPixelsDraw smallPixelsOf() {
    if constexpr (Members[K].features.span == SpanFamily::PerspSmall)
        return &PerspSmallPixelsAvx2<Members[K].features>::draw;
    else return nullptr;
}
template <size_t... K>
constexpr SmallPixelForms smallPixelForms(std::index_sequence<K...>) {
    return {{smallPixelsOf<K>()...}};
}

}  // namespace

constinit const SmallPixelForms PerspSmallAvx2Pixels = smallPixelForms(std::make_index_sequence<kMemberCount>{});

}  // namespace kx
