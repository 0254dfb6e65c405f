// The logical palette: creation from the SystemPalette, set and get with their bounds, the
// lighting-table rebuild after a set, realisation for show, and the mode-2 colour-table update.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera_record.h"
#include "device/device_entries.h"
#include "platform/sim/sim_state.h"
#include "support/raster_fixture.h"

namespace {

using kxtest::RasterFixture;

// Reads the entries the simulated GDI holds behind the handle. An unknown handle gives an empty
// vector, so callers assert a size of 256 before they index.
std::vector<plat::PaletteEntry> simEntries(plat::Palette palette) {
    sim::GdiObj* object = sim::find(sim::machine().gdi, sim::fromHandle(palette));
    return object ? object->entries : std::vector<plat::PaletteEntry>{};
}

// Builds host entries and detects a light-table rebuild for the tests below. Nothing here creates
// a palette, so each test decides whether one exists.
class PaletteTest : public RasterFixture {
protected:
    // Entries of the form {i, 255 - i, i / 2, 0x77} for host entries first..first + count - 1.
    std::vector<uint8_t> entries(int32_t first, int32_t count) {
        std::vector<uint8_t> bytes;
        for (int32_t n = 0; n < count; ++n) {
            // The sum is unsigned because one case starts at 0x7FFFFFFF with two entries, which
            // would overflow a signed int. The casts below then keep the low byte.
            const uint32_t i = uint32_t(first) + uint32_t(n);
            // Entry 100 becomes {100, 155, 50, 0x77}. The three channels follow different
            // formulas, so swapped channels show, and 0x77 would stand out if it reached the
            // palette's flags.
            const uint8_t e[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0x77};
            bytes.insert(bytes.end(), e, e + 4);
        }
        return bytes;
    }
    // Marks one LightTable entry so that a rebuild shows.
    void markLightTable() { kx::raster.LightTable[100] = 0; }
    // Works only because a rebuild leaves a nonzero value at entry 100; the tests must call
    // markLightTable before each set.
    bool lightTableRebuilt() { return kx::raster.LightTable[100] != 0; }
};

TEST_F(PaletteTest, FirstPaletteIsBlackWithNoCollapseInTheMiddle) {
    // Both counts are taken before the creation, so the checks compare differences and do not
    // depend on what the fixture already holds.
    const uint32_t objects = sim::liveObjectCount();
    const uint32_t blocks = host::memoryStats().liveBlocks;
    plat::Palette palette = kx::CreateDevicePalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(kx::paletteState.palette, palette);
    EXPECT_EQ(sim::liveObjectCount(), objects + 1);
    EXPECT_EQ(host::memoryStats().liveBlocks, blocks) << "the 1032-byte header is released";
    const std::vector<plat::PaletteEntry> e = simEntries(palette);
    ASSERT_EQ(e.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(e[i].red | e[i].green | e[i].blue, 0) << i;
        // The ten entries at each end (0..9 and 246..255) carry no flag; the 236 between them
        // carry 4, the no-collapse flag of GDI palette entries.
        EXPECT_EQ(e[i].flags, (i >= 10 && i <= 245) ? 4 : 0) << i;
    }
    kx::DeleteDevicePalette();
    EXPECT_EQ(kx::paletteState.palette, nullptr);
    EXPECT_EQ(sim::liveObjectCount(), objects);
}

TEST_F(PaletteTest, CreationTakesTheSystemPaletteAndFailsCleanly) {
    // One index from the low end, one from the middle and one from the high end: creation copies
    // the ends too, although a later set refuses them.
    kx::SystemPalette.red[3] = 200;
    kx::SystemPalette.green[128] = 100;
    kx::SystemPalette.blue[250] = 50;
    plat::Palette palette = kx::CreateDevicePalette();
    const std::vector<plat::PaletteEntry> e = simEntries(palette);
    ASSERT_EQ(e.size(), 256u);
    EXPECT_EQ(e[3].red, 200);
    EXPECT_EQ(e[128].green, 100);
    EXPECT_EQ(e[250].blue, 50);
    // The first palette goes before the failures are tried, so the null palette expected at the
    // end cannot be confused with a leftover one.
    kx::DeleteDevicePalette();

    const uint32_t blocks = host::memoryStats().liveBlocks;
    host::failAllocation(host::Service::Allocate);
    EXPECT_EQ(kx::CreateDevicePalette(), nullptr);
    // Allocation has to work again here, or the second creation would stop at the same point and
    // never reach the failing CreatePalette. The block count afterwards proves that the header is
    // released on that path as well.
    host::clearAllocationFailures();
    sim::failCall(sim::Call::CreatePalette);
    EXPECT_EQ(kx::CreateDevicePalette(), nullptr);
    EXPECT_EQ(host::memoryStats().liveBlocks, blocks);
    EXPECT_EQ(kx::paletteState.palette, nullptr);
}

TEST_F(PaletteTest, SetBoundsAndTheRebuild) {
    plat::Palette palette = kx::CreateDevicePalette();
    struct Case { int32_t first, count, result; bool rebuilt; };
    // A set may touch 10..245 only: 10 + 236 - 1 = 245 passes, 240 + 7 - 1 = 246 does not. A count
    // of zero or less succeeds whatever the first index, even -100, and still rebuilds the table.
    // The last case must be refused although first + count overflows 32 bits.
    const Case cases[] = {
        {10, 236, 1, true}, {9, 1, 0, false}, {240, 7, 0, false}, {246, 1, 0, false}, {0, 1, 0, false},
        {245, 1, 1, true}, {50, 0, 1, true}, {50, -3, 1, true}, {-100, 0, 1, true}, {0x7FFFFFFF, 2, 0, false},
    };
    for (const Case& k : cases) {
        // Cleared for every case, so that any nonzero channel afterwards was written by this call.
        kx::SystemPalette = kx::SystemPaletteArrays{};
        // Zero and negative counts still get one real entry: a null pointer would be refused for
        // its own sake, and a stray write would have visible data to copy.
        std::vector<uint8_t> bytes = entries(k.first, k.count > 0 ? std::min(k.count, 236) : 1);
        markLightTable();
        EXPECT_EQ(kx::SetDevicePaletteEntries(k.first, k.count, bytes.data()), k.result) << k.first << " " << k.count;
        EXPECT_EQ(lightTableRebuilt(), k.rebuilt) << k.first << " " << k.count;
        if (k.result == 0 || k.count <= 0) {
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(kx::SystemPalette.red[i] | kx::SystemPalette.green[i] | kx::SystemPalette.blue[i], 0) << i;
        }
    }
    kx::SystemPalette = kx::SystemPaletteArrays{};
    std::vector<uint8_t> bytes = entries(10, 236);
    ASSERT_EQ(kx::SetDevicePaletteEntries(10, 236, bytes.data()), 1);
    const std::vector<plat::PaletteEntry> e = simEntries(palette);
    for (int i = 10; i <= 245; ++i) {
        EXPECT_EQ(kx::SystemPalette.red[i], i);
        EXPECT_EQ(kx::SystemPalette.green[i], 255 - i);
        EXPECT_EQ(kx::SystemPalette.blue[i], i / 2);
        EXPECT_EQ(e[i].red, i);
        EXPECT_EQ(e[i].green, 255 - i);
        EXPECT_EQ(e[i].blue, i / 2);
        EXPECT_EQ(e[i].flags, 4) << "the fourth byte of the host's entry is not used";
    }
    // The neighbours just outside the range stay black; a set one entry too wide would leave 9 or
    // 246 here.
    EXPECT_EQ(e[9].red, 0);
    EXPECT_EQ(e[246].red, 0);
}

TEST_F(PaletteTest, SetWithoutALogicalPaletteStillKeepsTheEntries) {
    // No palette is created in this test, so the set can only reach SystemPalette and must skip
    // the GDI call.
    std::vector<uint8_t> bytes = entries(100, 2);
    EXPECT_EQ(kx::SetDevicePaletteEntries(100, 2, bytes.data()), 1);
    EXPECT_EQ(kx::SystemPalette.red[101], 101);
    EXPECT_EQ(sim::callCount(sim::Call::SetPaletteEntries), 0u);
    // The same range succeeded above, so the null pointer alone causes the refusal.
    EXPECT_EQ(kx::SetDevicePaletteEntries(100, 2, nullptr), 0);
}

// A set rebuilds from the current ShadeColour, whatever table is current.
TEST_F(PaletteTest, SetRebuildsTheCurrentLightTableFromTheShadeColour) {
    std::vector<uint8_t> bytes = entries(10, 1);
    instance().shadeRed = 65536;
    // The entry's colour does not matter here; the call serves to trigger the rebuild after
    // shadeRed has changed.
    kx::SetDevicePaletteEntries(10, 1, bytes.data());
    EXPECT_EQ(kx::raster.LightTable[0], 30);  // red row 0 is the white shade
    EXPECT_EQ(kx::raster.LightTable[1024], 1);
}

TEST_F(PaletteTest, GetBounds) {
    for (int i = 0; i < 256; ++i) {
        kx::SystemPalette.red[i] = uint8_t(i);
        kx::SystemPalette.green[i] = uint8_t(i + 1);
        kx::SystemPalette.blue[i] = uint8_t(i + 2);
    }
    // One entry more than the 256 requested; the extra one is the guard checked after the loop.
    std::vector<uint8_t> out(4 * 257, 0xEE);
    EXPECT_EQ(kx::GetDevicePaletteEntries(0, 256, out.data()), 1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(out[4 * i], i);
        // The cast matches the wrap in the stored value: at i = 255, i + 1 is 256 and the byte is
        // 0.
        EXPECT_EQ(out[4 * i + 1], uint8_t(i + 1));
        EXPECT_EQ(out[4 * i + 2], uint8_t(i + 2));
        EXPECT_EQ(out[4 * i + 3], 0xEE) << "the fourth byte is not written";
    }
    EXPECT_EQ(out[4 * 256], 0xEE);

    struct Case { int32_t first, count, result; };
    // Get reaches all of 0..255, unlike set, and refuses a count of zero or less where set answers
    // 1. 255 + 2 runs past the end, and 1 + 0x7FFFFFFF must be refused despite the overflow.
    for (const Case& k : {Case{255, 2, 0}, Case{255, 1, 1}, Case{-1, 1, 0}, Case{0, 0, 0}, Case{3, -1, 0},
                          Case{256, 1, 0}, Case{1, 0x7FFFFFFF, 0}}) {
        std::vector<uint8_t> probe(8, 0xEE);
        EXPECT_EQ(kx::GetDevicePaletteEntries(k.first, k.count, probe.data()), k.result) << k.first << " " << k.count;
        if (k.result == 0) {
            // A refused call must leave the caller's buffer untouched.
            EXPECT_EQ(probe[0], 0xEE);
        }
    }
    EXPECT_EQ(kx::GetDevicePaletteEntries(0, 1, nullptr), 0);
}

// Adds a logical palette and a memory DC to show into. The call counters are running totals, so
// each expectation below builds on the calls before it.
class PaletteShowTest : public PaletteTest {
protected:
    void SetUp() override {
        PaletteTest::SetUp();
        kx::CreateDevicePalette();
        dc = plat::CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override {
        // The DC is deleted while the base fixture is still up, the reverse of the order in SetUp.
        plat::DeleteDC(dc);
        PaletteTest::TearDown();
    }
    uint32_t selects() { return sim::callCount(sim::Call::SelectPalette); }
    uint32_t realises() { return sim::callCount(sim::Call::RealizePalette); }
    plat::DC dc = nullptr;
};

TEST_F(PaletteShowTest, ModeTwoRealisesAtEveryShowModeThreeOnce) {
    kx::RealisePaletteForDibShow(dc);
    EXPECT_EQ(selects(), 1u);
    EXPECT_EQ(realises(), 1u) << "the DC had a palette selected before";
    kx::RealisePaletteForDibShow(dc);
    EXPECT_EQ(selects(), 2u);
    EXPECT_EQ(kx::paletteState.paletteFlag2, 1);

    // The first mode-3 show clears paletteFlag3, so the next one selects nothing until the flag is
    // set again. Mode 2 leaves paletteFlag2 at 1 and selects every time.
    kx::RealisePaletteForDirectDrawShow(dc);
    EXPECT_EQ(selects(), 3u);
    EXPECT_EQ(kx::paletteState.paletteFlag3, 0);
    kx::RealisePaletteForDirectDrawShow(dc);
    EXPECT_EQ(selects(), 3u);
    kx::paletteState.paletteFlag3 = 1;  // what a show with an empty rectangle does
    kx::RealisePaletteForDirectDrawShow(dc);
    EXPECT_EQ(selects(), 4u);

    // Without a palette display or with a cleared flag: nothing.
    kx::paletteState.paletteDisplay = 0;
    // Raised again so that only paletteDisplay can hold back the mode-3 show.
    kx::paletteState.paletteFlag3 = 1;
    kx::RealisePaletteForDibShow(dc);
    kx::RealisePaletteForDirectDrawShow(dc);
    kx::paletteState.paletteDisplay = 1;
    // With the display restored, the cleared flag alone must stop the mode-2 show; the total stays
    // at 4.
    kx::paletteState.paletteFlag2 = 0;
    kx::RealisePaletteForDibShow(dc);
    EXPECT_EQ(selects(), 4u);
}

TEST_F(PaletteShowTest, NoPreviousPaletteMeansNoRealise) {
    // The forced failure makes SelectPalette report no previous palette, and the show then skips
    // the realise.
    sim::failCall(sim::Call::SelectPalette);
    kx::RealisePaletteForDibShow(dc);
    EXPECT_EQ(realises(), 0u);
    kx::RealisePaletteInto(dc);
    EXPECT_EQ(realises(), 1u);
}

TEST_F(PaletteShowTest, BackgroundChangedWritesTheMiddleOfAnEightBitColourTable) {
    for (int i = 0; i < 256; ++i) {
        kx::SystemPalette.red[i] = uint8_t(i);
        // Wraps as a byte from i = 86 on (258 becomes 2), hence the cast in the comparison below.
        kx::SystemPalette.green[i] = uint8_t(3 * i);
        kx::SystemPalette.blue[i] = uint8_t(255 - i);
    }
    // The header is followed by 256 colour entries of 4 bytes, 1024 in all. They start at zero, so
    // entries that the update skips stay black.
    std::vector<uint8_t> infoBytes(sizeof(plat::BitmapInfoHeader) + 1024, 0);
    auto* info = reinterpret_cast<plat::BitmapInfo*>(infoBytes.data());
    info->header = {40, 8, 8, 1, 8, plat::BiRgb, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    plat::Bitmap dib = plat::CreateDIBSection(dc, info, plat::DibRgbColours, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    // The DIB must be selected first, because BackgroundChanged gets only the DC, through the
    // camera record, and a DC's colour table is that of its selected bitmap.
    plat::GdiObject old = plat::SelectObject(dc, dib);

    CameraRecord camera{};
    camera.deviceHandle = dc;
    EXPECT_NE(kx::BackgroundChanged(&camera), 0);
    const std::vector<plat::RgbQuad>& table = sim::find(sim::machine().gdi, sim::fromHandle(dib))->pixmap.table;
    ASSERT_EQ(table.size(), 256u);
    for (int i = 10; i <= 245; ++i) {
        EXPECT_EQ(table[i].red, i);
        EXPECT_EQ(table[i].green, uint8_t(3 * i));
        EXPECT_EQ(table[i].blue, 255 - i);
    }
    // Of these, 9, 246 and 255 would show their own index as red if the update went beyond
    // 10..245.
    for (int i : {0, 9, 246, 255}) EXPECT_EQ(table[i].red, 0) << i;

    // The old bitmap goes back first, since a bitmap should not be deleted while a DC has it
    // selected.
    plat::SelectObject(dc, old);
    plat::DeleteObject(dib);
    // A null camera also gives a nonzero result.
    EXPECT_NE(kx::BackgroundChanged(nullptr), 0);
}

}  // namespace
