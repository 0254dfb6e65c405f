// The three dither seed sequences, each stored twice in a row so that a base offset of 0..7 plus an
// index of 0..7 stays inside. In the column and row sequences w XOR (w >> 6) is the next word.
#pragma once

#include "kx_abi.h"

namespace kx {

inline constexpr uint32_t ColumnDitherSeeds[16] = {
    0x08022002, 0x08222882, 0x0802A020, 0x0822AAA0, 0x0802200A, 0x0822288A, 0x0802A028, 0x0822AAA8,
    0x08022002, 0x08222882, 0x0802A020, 0x0822AAA0, 0x0802200A, 0x0822288A, 0x0802A028, 0x0822AAA8,
};
inline constexpr uint32_t RowDitherSeeds[16] = {
    0x0C033003, 0x0C333CC3, 0x0C03F030, 0x0C33FFF0, 0x0C03300F, 0x0C333CCF, 0x0C03F03C, 0x0C33FFFC,
    0x0C033003, 0x0C333CC3, 0x0C03F030, 0x0C33FFF0, 0x0C03300F, 0x0C333CCF, 0x0C03F03C, 0x0C33FFFC,
};
inline constexpr uint32_t ColumnDitherSeedsAlt[16] = {
    0x080220A8, 0x0822AA02, 0x0802A082, 0x08222820, 0x080220A0, 0x0822AA0A, 0x0802A08A, 0x08222828,
    0x080220A8, 0x0822AA02, 0x0802A082, 0x08222820, 0x080220A0, 0x0822AA0A, 0x0802A08A, 0x08222828,
};

constexpr bool stepsThrough(const uint32_t (&seeds)[16]) {
    for (int i = 0; i < 8; ++i)
        if ((seeds[i] ^ (seeds[i] >> 6)) != seeds[(i + 1) % 8]) return false;
    return true;
}
static_assert(stepsThrough(ColumnDitherSeeds) && stepsThrough(RowDitherSeeds));

}  // namespace kx
