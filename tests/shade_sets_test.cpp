// Shade sets: creation under the capability bit, the set's own LightTable, selection with fog,
// destruction with fallback to the default table, memory failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device_description.h"
#include "support/raster_fixture.h"

namespace {

using kxtest::RasterFixture;

// Everything here runs against the shared raster and instance state, so a test that builds or
// selects a set has to leave that state comparable for its own later checks. The description
// member below is part of the fixture because the record keeps a pointer to it.
class ShadeSetsTest : public RasterFixture {
protected:
    // The table BuildLightTables makes for this shade colour, built in the default table's place.
    std::vector<uint8_t> tableFor(int32_t red, int32_t green, int32_t blue) {
        // BuildLightTables writes through the current LightTable pointer, so the 3072 bytes there
        // are copied out first. They are three blocks of 1024, with red at 0, green at 1024 and
        // blue at 2048.
        std::vector<uint8_t> copy(kx::raster.LightTable, kx::raster.LightTable + 3072);
        const int32_t saved[3] = {instance().shadeRed, instance().shadeGreen, instance().shadeBlue};
        instance().shadeRed = red;
        instance().shadeGreen = green;
        instance().shadeBlue = blue;
        kx::BuildLightTables();
        std::vector<uint8_t> table(kx::raster.LightTable, kx::raster.LightTable + 3072);
        // The bytes and the three shade fields go back before returning, so a caller can still
        // check afterwards what CreateShadeSet itself left behind.
        std::memcpy(kx::raster.LightTable, copy.data(), 3072);
        instance().shadeRed = saved[0];
        instance().shadeGreen = saved[1];
        instance().shadeBlue = saved[2];
        return table;
    }
    std::vector<uint8_t> contents(const uint8_t* table) { return {table, table + 3072}; }
    // Only the copy is altered, so kx::deviceDescription keeps its own bits for later tests. The
    // record points at the fixture's member, which must outlive each use of the record.
    void useDescriptionWithCapabilities(uint32_t capabilities) {
        description = kx::deviceDescription;
        description.capabilities = capabilities;
        record()->description = &description;
    }
    DeviceDescription description{};
};

TEST_F(ShadeSetsTest, CapabilityBitDecidesColouredSets) {
    const int32_t black[3] = {0, 0, 0};
    const int32_t blue[3] = {0, 0, 65536};
    struct Case { uint32_t capabilities; const int32_t* colour; bool made; };
    // The deciding bit is 0x1000: 0x1920 has it and 0x0920 lacks it, with the other bits equal.
    // Black is made either way, and 0x1000 alone is enough for blue.
    const Case cases[] = {
        {0x1920, black, true}, {0x1920, blue, true},
        {0x0920, black, true}, {0x0920, blue, false},
        {0x1000, blue, true},  {0, black, true},
    };
    for (const Case& k : cases) {
        useDescriptionWithCapabilities(k.capabilities);
        const uint32_t before = host::memoryStats().liveBlocks;
        ShadeSet* set = kx::CreateShadeSet(k.colour);
        EXPECT_EQ(set != nullptr, k.made) << std::hex << k.capabilities << " " << k.colour[2];
        // A made set owns two blocks, itself and its light block. A refused one must leave the
        // count where it was.
        EXPECT_EQ(host::memoryStats().liveBlocks - before, k.made ? 2u : 0u);
        // For the refused case this passes null, which also answers 1 and frees nothing.
        EXPECT_EQ(kx::DestroyShadeSet(set), 1);
        EXPECT_EQ(host::memoryStats().liveBlocks, before);
    }
}

TEST_F(ShadeSetsTest, CreateBuildsTheSetsTableAndRestoresTheCurrentState) {
    // Three different non-zero values reveal a component that is not restored or is swapped with
    // another.
    instance().shadeRed = 111;
    instance().shadeGreen = 222;
    instance().shadeBlue = 333;
    const std::vector<uint8_t> defaultBefore = contents(kx::raster.LightTable);
    uint8_t* current = kx::raster.LightTable;

    const int32_t colour[3] = {65536, 32768, 0};
    ShadeSet* set = kx::CreateShadeSet(colour);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(host::blockSize(set), 400u);
    // 3328 is 3072 for the table plus 256 spare, which leaves room to move the table's start up to
    // a 256-byte boundary wherever the block lands.
    EXPECT_EQ(host::blockSize(set->lightBlock), 3328u);
    EXPECT_EQ(set->secondBlock, nullptr);
    EXPECT_EQ(set->shadeRed, 65536);
    EXPECT_EQ(set->shadeGreen, 32768);
    EXPECT_EQ(set->shadeBlue, 0);
    const uint8_t* table = kx::shadeSetTable(set);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 256, 0u);
    EXPECT_EQ(contents(table), tableFor(65536, 32768, 0));
    EXPECT_EQ(table[0], 30);         // red row 0: white
    EXPECT_EQ(table[1024], 16);      // green row 0: half grey
    EXPECT_EQ(table[2048], 1);       // blue row 0: black

    EXPECT_EQ(kx::raster.LightTable, current);
    EXPECT_EQ(contents(current), defaultBefore);
    EXPECT_EQ(instance().shadeRed, 111);
    EXPECT_EQ(instance().shadeGreen, 222);
    EXPECT_EQ(instance().shadeBlue, 333);
    kx::DestroyShadeSet(set);
}

TEST_F(ShadeSetsTest, SelectSetsTableShadeColourAndFog) {
    const int32_t colour[3] = {65535, 32768, 0};
    ShadeSet* set = kx::CreateShadeSet(colour);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(kx::SelectShadeSet(set), 1);
    EXPECT_EQ(kx::raster.LightTable, kx::shadeSetTable(set));
    EXPECT_EQ(record()->lightTableState, 2u);
    EXPECT_EQ(instance().shadeRed, 65535);
    EXPECT_EQ(instance().shadeGreen, 32768);
    EXPECT_EQ(instance().shadeBlue, 0);
    EXPECT_EQ(kx::raster.fogRed, 30);
    EXPECT_EQ(kx::raster.fogGreen, 15);
    EXPECT_EQ(kx::raster.fogBlue, 0);
    EXPECT_EQ(kx::raster.fogOn, 1);

    // Selecting null goes back to the default table and also clears the shade colour and fog.
    // Destroying the selected set, tested further down, changes only the table and its state.
    EXPECT_EQ(kx::SelectShadeSet(nullptr), 1);
    EXPECT_EQ(kx::raster.LightTable, kx::raster.defaultLightTable);
    EXPECT_EQ(record()->lightTableState, 1u);
    EXPECT_EQ(instance().shadeRed, 0);
    EXPECT_EQ(instance().shadeGreen, 0);
    EXPECT_EQ(kx::raster.fogRed, 0);
    EXPECT_EQ(kx::raster.fogGreen, 0);
    EXPECT_EQ(kx::raster.fogOn, 0);
    kx::DestroyShadeSet(set);
}

TEST_F(ShadeSetsTest, BlackSetSelectsWithoutFog) {
    const int32_t black[3] = {0, 0, 0};
    ShadeSet* set = kx::CreateShadeSet(black);
    ASSERT_NE(set, nullptr);
    kx::SelectShadeSet(set);
    EXPECT_EQ(kx::raster.fogOn, 0);
    // State 2 marks a set's table as current whatever its colour, so it says nothing about fog.
    EXPECT_EQ(record()->lightTableState, 2u);
    // A component too small for one fog level still leaves fog off.
    const int32_t faint[3] = {2000, 0, 0};
    ShadeSet* faintSet = kx::CreateShadeSet(faint);
    kx::SelectShadeSet(faintSet);
    EXPECT_EQ(kx::raster.fogRed, 0);
    EXPECT_EQ(kx::raster.fogOn, 0);
    kx::DestroyShadeSet(set);
    kx::DestroyShadeSet(faintSet);
}

TEST_F(ShadeSetsTest, DestroyingTheSelectedSetFallsBackToTheDefaultTable) {
    // Both sets share one colour and so have equal table bytes. Only comparing pointers can tell
    // which of them is selected.
    const int32_t colour[3] = {65535, 0, 0};
    ShadeSet* selected = kx::CreateShadeSet(colour);
    ShadeSet* other = kx::CreateShadeSet(colour);
    kx::SelectShadeSet(selected);

    EXPECT_EQ(kx::DestroyShadeSet(other), 1);
    EXPECT_EQ(kx::raster.LightTable, kx::shadeSetTable(selected));

    EXPECT_EQ(kx::DestroyShadeSet(selected), 1);
    // The selected set's memory is gone now, so LightTable must no longer point into it.
    EXPECT_EQ(kx::raster.LightTable, kx::raster.defaultLightTable);
    EXPECT_EQ(record()->lightTableState, 1u);
    // Fog and ShadeColour are left as they were.
    EXPECT_EQ(kx::raster.fogRed, 30);
    EXPECT_EQ(instance().shadeRed, 65535);

    EXPECT_EQ(kx::DestroyShadeSet(nullptr), 1);
}

TEST_F(ShadeSetsTest, MemoryFailuresReturnNullAndLeakNothing) {
    const int32_t colour[3] = {0, 65536, 0};
    uint8_t* current = kx::raster.LightTable;
    const std::vector<uint8_t> before = contents(current);
    // Creation allocates twice. Skipping 0 fails the first allocation; skipping 1 lets it succeed
    // and fails the second, so the block already obtained has to be given back for the live count
    // to match.
    for (int32_t skip : {0, 1}) {
        const uint32_t blocks = host::memoryStats().liveBlocks;
        host::failAllocation(host::Service::Allocate, skip, 1);
        EXPECT_EQ(kx::CreateShadeSet(colour), nullptr) << skip;
        host::clearAllocationFailures();
        EXPECT_EQ(host::memoryStats().liveBlocks, blocks) << skip;
        // A failed creation must leave the pointer, the bytes behind it and the shade colour as
        // they were, even when it stops halfway.
        EXPECT_EQ(kx::raster.LightTable, current);
        EXPECT_EQ(contents(current), before);
        EXPECT_EQ(instance().shadeGreen, 0);
    }
    EXPECT_EQ(kx::CreateShadeSet(nullptr), nullptr);
}

}  // namespace
