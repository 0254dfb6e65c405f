// `scripts/bench --accuracy`: the texel error of every perspective member beside its affine
// counterpart on seeded receding planes at 640 × 480 (bench/perspective_accuracy.h).
#include "bench/perspective_accuracy.h"

#include <cstdio>
#include <string_view>

#include "rasterizers/member_table.h"

namespace {

// One row of the report: a perspective member and the affine member it is compared with.
struct AccuracyRow {
    // Both are views that own no text: this one refers to the member table's name, the other to a
    // string kept in accuracyRows.
    std::string_view member;
    std::string_view counterpart;
};

// Every perspective member of the member table (both projections) with the affine member of the
// same name after "Persp".
std::vector<AccuracyRow> accuracyRows() {
    // The rows hold views into the static strings, which is why the list is sized once and never
    // grows: moving a short string would move its text too. Later calls write the same names into
    // the same slots.
    std::vector<AccuracyRow> rows;
    static std::vector<std::string> counterparts(kx::kMemberCount);
    for (int i = 0; i < kx::kMemberCount; ++i) {
        const kx::Member& m = kx::Members[i];
        if (m.features.projection == kx::Projection::Affine) continue;
        // Cuts the five letters of "Persp", so "PerspUnlit" is compared with "AffineUnlit".
        counterparts[i] = "Affine" + std::string(m.name.substr(5));
        rows.push_back({m.name, counterparts[i]});
    }
    return rows;
}

// The name has to be one from the member table, so each perspective member needs an affine twin
// there.
kx::TriangleRasterizer entryByName(std::string_view name) {
    return kx::memberEntry(static_cast<kx::MemberId>(kx::memberIndex(name)));
}
bool smallByName(std::string_view name) {
    return kx::Members[kx::memberIndex(name)].features.texture == kx::TextureSize::Texels16;
}

// All members are measured on one set of planes, so their figures can be compared within a table.
// perKind counts each of the three kinds: 4 means 12 planes.
void print(const char* title, accuracy::CoordinateRange range, uint32_t seed, int perKind) {
    accuracy::Bench bench;
    const auto planes = accuracy::Bench::planes(seed, perKind, range);
    std::printf("\n%s: %d floors, %d walls, %d steep planes (seed %u)\n", title, perKind, perKind, perKind, seed);
    std::printf("%-32s %5s %5s %7s %9s   %-30s %5s %5s %7s\n", "member", "max", "max1", "mean", "pixels",
                "affine counterpart", "max", "max1", "mean");
    for (const AccuracyRow& row : accuracyRows()) {
        bool okP = false, okA = false;
        const accuracy::Result p =
            bench.measure({std::string(row.member), entryByName(row.member), smallByName(row.member)}, planes, okP);
        const accuracy::Result a = bench.measure(
            {std::string(row.counterpart), entryByName(row.counterpart), smallByName(row.counterpart)}, planes, okA);
        // Fills 19 characters as long as the numbers fit their columns, and shows "n/a" for a
        // member whose measurement was not ok.
        auto cell = [](bool ok, const accuracy::Result& r, char* out) {
            if (!ok) std::snprintf(out, 40, "%5s %5s %7s", "n/a", "n/a", "n/a");
            else std::snprintf(out, 40, "%5d %5d %7.3f", r.maxError, r.maxErrorMagnified, r.mean());
        };
        char pc[40], ac[40];
        cell(okP, p, pc), cell(okA, a, ac);
        // The names are views with no promised terminator, so their length is passed along with
        // them.
        std::printf("%-32.*s %s %9lld   %-30.*s %s\n", int(row.member.size()), row.member.data(), pc,
                    static_cast<long long>(p.pixels), int(row.counterpart.size()), row.counterpart.data(), ac);
        if (p.undecoded + a.undecoded > 0)
            std::printf("  %lld pixels held no texel code\n", static_cast<long long>(p.undecoded + a.undecoded));
    }
}

}  // namespace

// Prints a report and judges nothing: the result is 0 however large the errors are. Each range has
// its own fixed seed, so runs can be compared with one another.
int runPerspectiveAccuracy() {
    std::printf("texel error (in texels, the larger of the u and v errors) between the texel each pixel\n"
                "sampled and the exact perspective-correct texel; max1: the largest error where one pixel\n"
                "step moves at most one texel (where the texture is not minified)\n");
    print("coordinates 0 .. 24 repeats", accuracy::CoordinateRange::Usual, 2026, 4);
    print("coordinates -40 .. -14 repeats", accuracy::CoordinateRange::Negative, 2027, 2);
    print("coordinates 150 .. 224 repeats", accuracy::CoordinateRange::Large, 2028, 2);
    return 0;
}
