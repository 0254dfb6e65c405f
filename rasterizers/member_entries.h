// What a family file uses to build its FamilyEntries from the member table: the entry of every row
// of its family, each an instantiation of the family's entry template for that row's features.
#pragma once

#include <utility>

#include "rasterizers/member_table.h"

namespace kx {

template <SpanFamily S, template <MemberFeatures> class Entry, size_t I>
constexpr TriangleRasterizer familyEntry() {
    if constexpr (Members[I].features.span == S) return &Entry<Members[I].features>::draw;
    else return nullptr;
}

// The entries of the rows of family S: Entry<features>::draw, and Reference<features>::draw as
// their reference twins.
template <SpanFamily S, template <MemberFeatures> class Entry, template <MemberFeatures> class Reference = Entry>
constexpr FamilyEntries familyEntries() {
    return []<size_t... I>(std::index_sequence<I...>) {
        return FamilyEntries{{familyEntry<S, Entry, I>()...}, {familyEntry<S, Reference, I>()...}};
    }(std::make_index_sequence<kMemberCount>{});
}

}  // namespace kx
