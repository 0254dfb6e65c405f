// Open, probe, close and release: options, operating-system classes, the display depth with its
// 15/16 probe, the choice of presentation mode and the order and failure points of the open.
#include "tests/support/open_device_fixture.h"

#include "colour/light_tables.h"
#include "display/dib_presentation.h"
#include "raster/raster_layer.h"

namespace {

using kx::PresentationMode;
using kxtest::OpenDeviceTest;

// In these version words the lowest byte is the major version, the next byte the minor one, and a
// set bit 31 marks the non-NT family. Here 0x03 is 3 and 0x0A is 10, so the word reads 3.10.
constexpr uint32_t kWin16LayerVersion = 0x80000A03;  // non-NT family, 3.10
constexpr uint32_t kWin95Version = 0xC0000004;       // non-NT family, 4.0
constexpr uint32_t kNt31Version = 0x00000103;        // NT 3.1: refused
constexpr uint32_t kNt351Version = 0x00003303;       // NT 3.51

// The cases sit on both sides of each limit. In the NT family minor 4 of version 3 is refused and
// minor 5 accepted. In the other family 3.94 (0x5E) is still the 16-bit layer and 3.95 (0x5F) is
// already the 95 family. The word 0x0A280105 has a non-zero upper half below bit 31, which must
// not disturb the reading of 5.1.
TEST(OsClassTest, VersionWordsByFamily) {
    struct Case { uint32_t word; kx::OsClass expected; };
    const Case cases[] = {
        {kNt31Version, kx::OsClass::Refused},   {0x00000403, kx::OsClass::Refused},
        {0x00000503, kx::OsClass::NtFamily},    {kNt351Version, kx::OsClass::NtFamily},
        {0x0A280105, kx::OsClass::NtFamily},    {kWin16LayerVersion, kx::OsClass::Win16Layer},
        {0x80005E03, kx::OsClass::Win16Layer},  {0x80005F03, kx::OsClass::Win95Family},
        {kWin95Version, kx::OsClass::Win95Family},
    };
    for (const Case& c : cases) EXPECT_EQ(kx::classifyVersion(c.word), c.expected) << std::hex << c.word;
}

// The mode choice for both devices over the machines and options that decide it.
TEST_F(OpenDeviceTest, ModeChoiceTable) {
    // One row is a machine, a device name and the open options, followed by the state expected
    // after the open. The last three fields are checked even where the open itself answers 0,
    // because the choice stays readable in openState and paletteState.
    struct Case {
        const char* what;
        const char* device;
        // A plain function pointer is enough because the lambdas below capture nothing and convert
        // to it.
        void (*machine)(sim::MachineConfig&);
        std::vector<OpenOption> options;
        PresentationMode mode;
        int32_t frameBufferDepth;
        int32_t paletteDisplay;
    };
    auto plain = [](sim::MachineConfig&) {};
    auto noDirectDraw = [](sim::MachineConfig& c) { c.ddrawPresent = false; };
    auto win16 = [](sim::MachineConfig& c) { c.versionWord = kWin16LayerVersion; };
    auto win95 = [](sim::MachineConfig& c) { c.versionWord = kWin95Version; };
    auto fiveFiveFive = [](sim::MachineConfig& c) { c.screen555 = true; };
    auto trueColour = [](sim::MachineConfig& c) { c.screenBitsPerPixel = 24; };
    auto eightBit = [](sim::MachineConfig& c) {
        c.screenBitsPerPixel = 8;
        c.paletteCapable = true;
    };
    // Neighbouring rows mostly differ in one input, so a failing row points at the rule that
    // broke. For example, the plain 5-5-5 display gets 8 bits, 1002 with value 1 turns that into
    // 16, and 1002 with value 0 leaves it at 8.
    const Case cases[] = {
        {"5-6-5 desktop with DirectDraw", "MSWindows", plain, {}, PresentationMode::DirectDraw, 16, 0},
        {"the same with 1007", "MSWindows", plain, {{1007, 0}}, PresentationMode::DibSection, 16, 0},
        {"no DirectDraw", "MSWindows", noDirectDraw, {}, PresentationMode::DibSection, 16, 0},
        {"option 1000", "MSWindows", plain, {{1000, 0}}, PresentationMode::DibToDevice, 8, 0},
        {"1007 wins over 1000", "MSWindows", plain, {{1000, 0}, {1007, 0}}, PresentationMode::DibSection, 16, 0},
        {"16-bit host layer", "MSWindows", win16, {}, PresentationMode::DibToDevice, 8, 0},
        {"95 family", "MSWindows", win95, {{1007, 0}}, PresentationMode::DibSection, 16, 0},
        {"5-5-5 display", "MSWindows", fiveFiveFive, {}, PresentationMode::DibSection, 8, 0},
        {"5-5-5 display, 1002 = 1", "MSWindows", fiveFiveFive, {{1002, 1}}, PresentationMode::DibSection, 16, 0},
        {"5-5-5 display, 1002 = 0", "MSWindows", fiveFiveFive, {{1002, 0}}, PresentationMode::DibSection, 8, 0},
        {"24-bit display", "MSWindows", trueColour, {}, PresentationMode::DibSection, 16, 0},
        {"24-bit display, exclusive", "MSWindows", trueColour, {{1006, 0}}, PresentationMode::DirectDraw, 16, 0},
        {"8-bit palette display", "MSWindows", eightBit, {}, PresentationMode::DibSection, 8, 1},
        {"DD device prefers DirectDraw over 1007", "MSWindowsDD", plain, {{1007, 0}},
         PresentationMode::DirectDraw, 16, 0},
        {"DD device prefers DirectDraw over 1000", "MSWindowsDD", plain, {{1000, 0}},
         PresentationMode::DirectDraw, 16, 0},
        {"DD device, 16-bit host layer", "MSWindowsDD", win16, {}, PresentationMode::DirectDraw, 16, 0},
        {"DD device without DirectDraw, 1000", "MSWindowsDD", noDirectDraw, {{1000, 0}},
         PresentationMode::DibToDevice, 8, 0},
        {"1005 on the plain device", "MSWindows", plain, {{1005, 0}, {1000, 0}}, PresentationMode::DirectDraw, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row begins with a new start, so that options, forced depth and mode from the row
        // before cannot influence this one.
        start(kxtest::machine(c.machine), c.device);
        options = c.options;
        const int32_t result = openWithOptions();
        EXPECT_EQ(kx::openState.mode, c.mode);
        EXPECT_EQ(kx::openState.frameBufferDepth, c.frameBufferDepth);
        EXPECT_EQ(kx::paletteState.paletteDisplay, c.paletteDisplay);
        // The flag must agree with the depth: 8 gives 1 and 16 gives 0.
        EXPECT_EQ(kx::openState.eightBitRendering, int32_t(c.frameBufferDepth <= 8));
        // An 8-bit choice is a valid answer of the mode selection but still ends in a failed open,
        // so both facts are checked separately.
        if (c.frameBufferDepth != 16) {
            EXPECT_EQ(result, 0) << "only a 16-bit frame buffer opens";
        }
        // For DIB sections the depth alone decides the result. Rows that choose DirectDraw have
        // their mode and depth checked here, but not the result of the open.
        if (c.mode == PresentationMode::DibSection) {
            EXPECT_EQ(result, int32_t(c.frameBufferDepth == 16));
        }
    }
}

// Option 1007 selects DIB sections, whose open keeps no system object on this display. The count
// of zero at the end therefore shows that the probe cleaned up after itself.
TEST_F(OpenDeviceTest, SixteenBitProbeReadsWhiteBack) {
    EXPECT_EQ(open({{1007, 0}}), 1);
    EXPECT_EQ(kx::openState.displayDepth, 16);
    EXPECT_EQ(sim::callCount(sim::Call::SetPixel), 1u);
    EXPECT_EQ(sim::callCount(sim::Call::GetBitmapBits), 1u);
    EXPECT_EQ(sim::liveObjectCount(), 0u) << "the probe's context and bitmap are gone";
}

// The machine has a 5-5-5 screen on purpose. A working probe would choose an 8-bit frame buffer
// there and the open would answer 0, so an answer of 1 can come only from the fallback to 16.
TEST_F(OpenDeviceTest, SixteenBitProbeFailuresAnswerSixteen) {
    const sim::Call failing[] = {sim::Call::CreateCompatibleDC, sim::Call::CreateBitmap, sim::Call::SetPixel,
                                 sim::Call::GetBitmapBits};
    for (sim::Call call : failing) {
        SCOPED_TRACE(static_cast<int>(call));
        start(kxtest::machine([](sim::MachineConfig& c) { c.screen555 = true; }));
        // The failure is set after the start and directly before the open, so that it is the probe
        // inside the open that meets it.
        sim::failCall(call);
        EXPECT_EQ(open({{1007, 0}}), 1) << "a probe that cannot tell takes the display for 16 bits";
        EXPECT_EQ(kx::openState.displayDepth, 16);
        // Whichever of the four calls fails, whatever the earlier ones created has to be released
        // on the way out.
        EXPECT_EQ(sim::liveObjectCount(), 0u);
    }
}

TEST_F(OpenDeviceTest, OptionsAreMarkedAndReadWithoutBitThirtyOne) {
    constexpr uint32_t kBit31 = 0x80000000u;
    // The list mixes known codes, codes that already carry bit 31, an unknown code in both forms,
    // and 1004 first with a refused value and then with an accepted one. The position in this list
    // is the index used in the checks below.
    ASSERT_EQ(open({{1, 0}, {1006 | kBit31, 0}, {1030 | kBit31, 5}, {1030, 5}, {1004, 12}, {1004, 16},
                    {1003, 77}, {1007, 0}}),
              1);
    EXPECT_EQ(options[0].code, 1 | kBit31);
    EXPECT_EQ(options[1].code, 1006 | kBit31);
    EXPECT_EQ(kx::openState.exclusiveRequested, 1) << "an option consumed before is read again";
    EXPECT_EQ(options[2].code, 1030 | kBit31) << "unknown: left as it was";
    EXPECT_EQ(options[3].code, 1030u);
    EXPECT_EQ(options[4].code, 1004u) << "1004 with another value than 8 or 16 is not consumed";
    EXPECT_EQ(options[5].code, 1004 | kBit31);
    // The 16 comes from options[5]; the 12 in options[4] was passed over.
    EXPECT_EQ(kx::forcedDepth, 16);
    EXPECT_EQ(options[6].code, 1003 | kBit31);
    EXPECT_EQ(options[7].code, 1007 | kBit31);
    EXPECT_EQ(options[6].value, 77) << "values are never written";
}

// The count decides whether options are read, not the pointer. If the option 1000 passed here were
// read, the device would choose an 8-bit frame buffer and the open would answer 0, so the result
// of 1 already shows that it was ignored.
TEST_F(OpenDeviceTest, NoOptionsAreReadForACountOfZeroOrLess) {
    start(kxtest::machine([](sim::MachineConfig& c) { c.ddrawPresent = false; }));
    OpenOption option{1000, 0};
    // The open is called through the record and not through the fixture's helper, so the flag is
    // set by hand.
    attempted = true;
    EXPECT_EQ(record()->open(record(), nullptr, 0, &option), 1);
    EXPECT_EQ(option.code, 1000u);
    EXPECT_EQ(kx::openState.forceDibToDevice, 0);
    kx::DeviceClose(0);
    // A successful open empties its own slot in the record, so the second attempt needs a fresh
    // start before it can call open again.
    start(kxtest::machine([](sim::MachineConfig& c) { c.ddrawPresent = false; }));
    attempted = true;
    EXPECT_EQ(record()->open(record(), nullptr, -3, &option), 1);
    EXPECT_EQ(option.code, 1000u);
}

// A forced depth skips the display entirely and keeps the palette, even on a true-colour display.
TEST_F(OpenDeviceTest, ForcedDepthSixteenKeepsThePalette) {
    // With 24 bits the display would normally get no palette, so a palette found after this open
    // can come only from the forced depth.
    start(kxtest::machine([](sim::MachineConfig& c) { c.screenBitsPerPixel = 24; }));
    // Control code 1002 sets the same forcedDepth as open option 1004. It is not related to open
    // option 1002, which concerns the 5-5-5 display.
    ASSERT_EQ(record()->control(1002, 16, nullptr, 0), 1);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(sim::callCount(sim::Call::GetDeviceCaps), 0u) << "the display is not asked";
    EXPECT_EQ(kx::openState.displayDepth, 16);
    EXPECT_EQ(kx::paletteState.paletteDisplay, 1);
    EXPECT_NE(kx::paletteState.palette, nullptr);
    EXPECT_EQ(sim::callCount(sim::Call::CreatePalette), 1u);
    EXPECT_EQ(record()->close(0), 0);
    EXPECT_EQ(kx::paletteState.palette, nullptr) << "close deletes the palette";
    EXPECT_EQ(sim::liveObjectCount(), 0u);
    EXPECT_EQ(kx::forcedDepth, 16) << "kept across opens";
}

// The default machine would open with 16 bits, so the forced 8 alone causes the failure. The
// refused depth stays readable in openState afterwards.
TEST_F(OpenDeviceTest, ForcedDepthEightFailsTheOpen) {
    ASSERT_EQ(record()->control(1002, 8, nullptr, 0), 1);
    EXPECT_EQ(open({{1007, 0}}), 0);
    EXPECT_EQ(kx::openState.frameBufferDepth, 8);
}

// What a successful mode-2 open leaves in the record, layer by layer.
TEST_F(OpenDeviceTest, DibSectionOpenInstallsTheLayersInOrder) {
    // The library is already loaded before the open. Without this check, finding it unloaded at
    // the end would prove nothing about the open.
    ASSERT_TRUE(sim::libraryLoaded("ddraw.dll"));
    openDibSection();
    DeviceRecord* r = record();
    // The empty slot marks the device as open: another open needs a new DeviceInit to fill it
    // again.
    EXPECT_EQ(r->open, nullptr);
    EXPECT_EQ(r->close, &kx::DeviceClose);
    EXPECT_EQ(r->probe, &kx::DeviceProbe);
    EXPECT_EQ(r->frameBufferDepth, 16u);
    EXPECT_EQ(r->textureWidth, 128u);
    EXPECT_EQ(r->textureHeight, 128u);
    EXPECT_EQ(r->smallTextureWidth, 16u);
    EXPECT_EQ(r->smallTextureHeight, 16u);
    EXPECT_EQ(r->createFrameBuffer, &kx::CreateDibFrameBuffer);
    EXPECT_EQ(r->destroyFrameBuffer, &kx::DestroyDibFrameBuffer);
    EXPECT_EQ(r->show, &kx::ShowDib);
    EXPECT_EQ(r->backgroundChanged, &kx::BackgroundChanged);
    EXPECT_EQ(r->beginUpdate, &kx::BeginUpdate);
    EXPECT_EQ(r->endUpdate, &kx::EndUpdate);
    EXPECT_EQ(r->fillRectangle, &kx::FillRectangle);
    EXPECT_EQ(r->clearDepth, &kx::ClearDepthRectangle);
    EXPECT_EQ(r->release, &kx::DeviceRelease);
    EXPECT_EQ(r->query, &kx::DeviceQuery);
    EXPECT_EQ(r->control, &kx::DeviceControl);
    EXPECT_EQ(r->setPaletteEntries, &kx::SetDevicePaletteEntries);
    EXPECT_EQ(r->getPaletteEntries, &kx::GetDevicePaletteEntries);
    EXPECT_EQ(r->selectShadeSet, &kx::SelectShadeSet) << "the renderers read the table the select makes current";
    // The replaced raster-layer entries are the previous handlers.
    EXPECT_EQ(kx::previousBeginUpdate, &kx::RasterBeginUpdate);
    // The device's own handlers replace those of the raster layer in the record, and the replaced
    // ones are kept in these variables. Installing the layers in another order would save the
    // wrong handlers.
    EXPECT_EQ(kx::previousQuery, &kx::RasterQuery);
    EXPECT_EQ(kx::previousControl, &kx::RasterControl);
    EXPECT_NE(r->scenePrimitives.solidFlat, r->directPrimitives.solidFlat) << "banks installed";
    // DirectDraw is released by a mode-2 open; the lighting tables are built and published.
    EXPECT_FALSE(sim::libraryLoaded("ddraw.dll"));
    EXPECT_EQ(kx::directDrawLibrary.ModeList, nullptr);
    ASSERT_NE(kx::raster.LightTable, nullptr);
    // Rows hold 32 entries, so this is entry 5 of row 31, at index 997.
    EXPECT_EQ(kx::raster.LightTable[31 * 32 + 5], 30) << "row 31 is white";
    EXPECT_NE(kx::raster.ReciprocalTable, nullptr);
    EXPECT_EQ(kx::paletteState.palette, nullptr) << "no palette on a true-colour display";
}

// The renderers read the table through the raster pointer and not through the shade set, so
// selecting, deselecting and destroying a set each have to update that pointer.
TEST_F(OpenDeviceTest, RenderersFollowTheSelectedShadeSetAndItsDestruction) {
    openDibSection();
    const int32_t colour[3] = {65535, 0, 0};
    ShadeSet* set = record()->createShadeSet(colour);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(record()->selectShadeSet(set), 1);
    EXPECT_EQ(kx::raster.LightTable, kx::shadeSetTable(set));
    ASSERT_EQ(record()->selectShadeSet(nullptr), 1);
    EXPECT_EQ(kx::raster.LightTable, kx::raster.defaultLightTable);

    // Destroying the selected set leaves the renderers on the default table, never on freed memory.
    ASSERT_EQ(record()->selectShadeSet(set), 1);
    // The set is selected again first, because destroying an unselected set would not exercise the
    // return to the default table.
    ASSERT_EQ(record()->destroyShadeSet(set), 1);
    EXPECT_EQ(kx::raster.LightTable, kx::raster.defaultLightTable);
}

// Every failure point answers 0 at once and leaves slot 628 as it was.
TEST_F(OpenDeviceTest, EachFailurePointReturnsZero) {
    // The cases follow the order of the steps in the open. The flag rasterInstalled records how
    // far each attempt got: the first three stop before the raster entries are written, the others
    // after it.
    struct Case {
        const char* what;
        void (*machine)(sim::MachineConfig&);
        void (*inject)();
        std::vector<OpenOption> options;
        bool rasterInstalled;  // the raster layer's entries are in the record
    };
    auto plain = [](sim::MachineConfig&) {};
    // The second argument of failAllocation is the number of allocations let through first. With 0
    // the math tables fail; with 1 they succeed and the next allocation, in the raster
    // installation, fails, when the raster entries are already in the record.
    const Case cases[] = {
        {"math tables", plain, [] { host::failAllocation(host::Service::Allocate); }, {{1007, 0}}, false},
        {"refused system", [](sim::MachineConfig& c) { c.versionWord = kNt31Version; }, [] {}, {{1007, 0}}, false},
        {"no screen context", plain, [] { sim::failCall(sim::Call::GetDC); }, {{1007, 0}}, false},
        {"raster installation", plain, [] { host::failAllocation(host::Service::Allocate, 1); }, {{1007, 0}},
         true},
        {"palette", [](sim::MachineConfig& c) { c.paletteCapable = true; },
         [] { sim::failCall(sim::Call::CreatePalette); }, {{1007, 0}}, true},
        {"DirectDraw open", plain, [] { sim::failCall(sim::Call::DirectDrawCreate); }, {}, true},
        {"8-bit frame buffer", plain, [] {}, {{1000, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(kxtest::machine(c.machine));
        // The failure is injected after the start, so that setting up the engine does not use it
        // up.
        c.inject();
        options = c.options;
        EXPECT_EQ(openWithOptions(), 0);
        // The open slot stays filled, so a host may try again, while the empty close slot shows
        // that there is no open device to close.
        EXPECT_NE(record()->open, nullptr);
        EXPECT_EQ(record()->close, nullptr);
        EXPECT_EQ(record()->beginUpdate == &kx::RasterBeginUpdate, c.rasterInstalled);
    }
}

TEST_F(OpenDeviceTest, ProbeAnswersWithoutMakingAnything) {
    const uint32_t blocks = host::memoryStats().liveBlocks;
    const uint32_t objects = sim::liveObjectCount();
    OpenOption eight{1004, 8};
    EXPECT_EQ(record()->probe(record(), nullptr, 1, &eight), 0);
    // The probe creates no memory block or system object, but it does store the forced depth from
    // its options, and that value outlasts the call.
    EXPECT_EQ(kx::forcedDepth, 8);
    OpenOption sixteen{1004, 16};
    EXPECT_EQ(record()->probe(record(), nullptr, 1, &sixteen), 1);
    EXPECT_EQ(host::memoryStats().liveBlocks, blocks);
    EXPECT_EQ(sim::liveObjectCount(), objects);
    EXPECT_NE(record()->open, nullptr);

    // The last probe left 16 here. Without this reset the next one would take the forced depth and
    // never examine the display.
    kx::forcedDepth = 0;
    EXPECT_EQ(record()->probe(record(), nullptr, 0, nullptr), 1) << "5-6-5 desktop";
    OpenOption dibToDevice{1000, 0};
    EXPECT_EQ(record()->probe(record(), nullptr, 1, &dibToDevice), 0);
}

// A probe while the device is open answers for the options it is given and leaves the open
// device's mode as it is.
TEST_F(OpenDeviceTest, ProbeAfterTheOpenLeavesTheOpenDeviceAlone) {
    // On a 24-bit display a plain open chooses DIB sections and option 1006 chooses DirectDraw.
    // The probe below therefore arrives at another mode than the open device, which would show if
    // it overwrote the state.
    start(kxtest::machine([](sim::MachineConfig& c) { c.screenBitsPerPixel = 24; }));
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(kx::openState.mode, PresentationMode::DibSection) << "no desktop mode in the ModeList";
    OpenOption exclusive{1006, 0};
    EXPECT_EQ(record()->probe(record(), nullptr, 1, &exclusive), 1) << "exclusive DirectDraw, 16 bits";
    EXPECT_EQ(kx::openState.mode, PresentationMode::DibSection);
    uint32_t out = 0;
    ASSERT_EQ(record()->query(1004, &out, 4), 1);
    EXPECT_EQ(out, 1u) << "still presenting through DIB sections";
    ASSERT_EQ(record()->query(1100, &out, 4), 1);
    // The variable still held 1 from the query before, so the 0 shows that this query wrote its
    // answer.
    EXPECT_EQ(out, 0u);
}

TEST_F(OpenDeviceTest, ProbeRefusalsAnswerZero) {
    start(kxtest::machine([](sim::MachineConfig& c) { c.versionWord = kNt31Version; }));
    EXPECT_EQ(record()->probe(record(), nullptr, 0, nullptr), 0);
    start(kxtest::machine([](sim::MachineConfig& c) { c.screen555 = true; }));
    EXPECT_EQ(record()->probe(record(), nullptr, 0, nullptr), 0);
    // On the same 5-5-5 screen, 1002 with value 1 makes the display count as 16 bits, which turns
    // the refusal above into an acceptance.
    OpenOption skip{1002, 1};
    EXPECT_EQ(record()->probe(record(), nullptr, 1, &skip), 1);
    sim::failCall(sim::Call::GetDC);
    EXPECT_EQ(record()->probe(record(), nullptr, 0, nullptr), 0);
}

TEST_F(OpenDeviceTest, CloseFreesWhatTheOpenMadeAndReturnsZero) {
    // A palette-capable display makes the open create a palette, giving the close a system object
    // to delete besides its memory blocks.
    start(kxtest::machine([](sim::MachineConfig& c) { c.paletteCapable = true; }));
    openDibSection();
    EXPECT_NE(kx::paletteState.palette, nullptr);
    EXPECT_EQ(record()->close(0), 0);
    EXPECT_EQ(kx::raster.ReciprocalTable, nullptr);
    EXPECT_EQ(kx::raster.LightTable, nullptr);
    EXPECT_EQ(kx::raster.ExpTable, nullptr);
    EXPECT_EQ(kx::paletteState.palette, nullptr);
    EXPECT_EQ(host::memoryStats().liveBlocks, liveBlocksBefore);
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

// A failed open cannot be closed through the record (slot 636 stays empty), so a host that tries
// again with other options must not lose what the failed attempt made.
TEST_F(OpenDeviceTest, OpenAfterAFailedOpenLeavesNothingBehindAtClose) {
    // The forced depth of 8 makes the open create a palette and then fail. The second open, forced
    // to 16, needs a palette as well; if it overwrote the handle without freeing the first, one
    // object would remain after the close.
    start(kxtest::machine([](sim::MachineConfig& c) { c.screenBitsPerPixel = 24; }));
    ASSERT_EQ(record()->control(1002, 8, nullptr, 0), 1);
    ASSERT_EQ(open({{1007, 0}}), 0);
    ASSERT_NE(kx::paletteState.palette, nullptr) << "the failed open made its palette";
    ASSERT_EQ(record()->close, nullptr);
    // No DeviceInit is needed between the attempts, because a failed open leaves its slot in the
    // record filled.
    ASSERT_EQ(record()->control(1002, 16, nullptr, 0), 1);
    ASSERT_EQ(open({{1007, 0}}), 1);
    EXPECT_EQ(record()->close(0), 0);
    attempted = false;
    EXPECT_EQ(host::memoryStats().liveBlocks, liveBlocksBefore);
    EXPECT_EQ(sim::liveObjectCount(), 0u) << "no palette left";
}

// DirectDraw is loaded before any open, so release has to work on a device that was never opened.
TEST_F(OpenDeviceTest, ReleaseUnloadsDirectDraw) {
    ASSERT_NE(kx::directDrawLibrary.ModeList, nullptr);
    record()->release();
    EXPECT_EQ(kx::directDrawLibrary.ModeList, nullptr);
    EXPECT_EQ(kx::directDrawLibrary.count, 0);
    EXPECT_FALSE(sim::libraryLoaded("ddraw.dll"));
    record()->release();  // a second release finds nothing to do
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

// A successful open opened again after a new DeviceInit, without a close: the second open first
// frees what the first made, DirectDraw objects included.
TEST_F(OpenDeviceTest, ReopenWithoutCloseFreesTheEarlierOpen) {
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(kx::openState.mode, kx::PresentationMode::DirectDraw);
    ASSERT_NE(kx::directDrawState.primary, nullptr);
    // This count is the yardstick for the second open. Anything left over from the first would
    // make the later count larger.
    const uint32_t objectsOfOneOpen = sim::liveObjectCount();
    // DeviceInit refuses a host older than 2.1.6, so the version has to be written again before it
    // is called a second time.
    record()->version = 0x02160000;  // the handshake cleared the host's version half
    ASSERT_EQ(_kxdev("MSWindows", nullptr, &engine->instance)(record()), 1);
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(sim::liveObjectCount(), objectsOfOneOpen) << "the first open's object, primary and clipper are gone";
    record()->close(0);
    attempted = false;
    // A close after a DirectDraw open does not finish the clean-up by itself; the count is
    // expected to reach zero after release.
    record()->release();
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

// Closing does not make the record ready for another open, since the open slot was emptied by the
// successful open. DeviceInit, reached through _kxdev, fills it again.
TEST_F(OpenDeviceTest, ReopenAfterCloseNeedsDeviceInit) {
    openDibSection();
    EXPECT_EQ(record()->open, nullptr);
    record()->close(0);
    record()->version = 0x02160000;  // the handshake cleared the host's version half
    ASSERT_EQ(_kxdev("MSWindows", nullptr, &engine->instance)(record()), 1);
    EXPECT_EQ(open({{1007, 0}}), 1);
}

}  // namespace
