// Query and control codes of the device layer, their chaining to the raster layer, and depth
// buffering switched through control code 7.
#include "tests/support/open_device_fixture.h"

#include "camera_record.h"
#include "display/present_record.h"
#include "raster/raster_layer.h"
#include "raster_record.h"

namespace {

using kxtest::OpenDeviceTest;

// The marker 0xDEADBEEF is written before each call, so a test can tell a stored answer, even an
// answer of 0, from a refusal that left the buffer alone. The size argument lets a test offer a
// buffer that is too short.
int32_t query(DeviceRecord* r, int32_t code, uint32_t& out, int32_t size = 4) {
    out = 0xDEADBEEF;
    return r->query(code, &out, size);
}

// A previous handler that records what reached it.
struct Forwarded {
    int32_t calls = 0, code = 0, value = 0, size = 0;
    void* buffer = nullptr;
};
// The counter runs on for the whole process and nothing resets it, so the absolute counts expected
// below rely on a single test installing these handlers.
Forwarded forwarded;
int32_t KX_CDECL recordingControl(int32_t code, int32_t value, void* buffer, int32_t size) {
    // The braced value is built before the assignment, so forwarded.calls still reads the old
    // count here. The return values 55 and 66 differ from the device's 0 and 1, which shows that a
    // result came back through the chain.
    forwarded = {forwarded.calls + 1, code, value, size, buffer};
    return 55;
}
int32_t KX_CDECL recordingQuery(int32_t code, void* out, int32_t size) {
    forwarded = {forwarded.calls + 1, code, 0, size, out};
    return 66;
}

TEST_F(OpenDeviceTest, BeforeAnOpenUnknownCodesAnswerZero) {
    uint32_t out;
    EXPECT_EQ(query(record(), 9, out), 0);
    // The untouched marker shows that an unknown code writes nothing before the open.
    EXPECT_EQ(out, 0xDEADBEEF);
    EXPECT_EQ(record()->control(1101, 0, &out, 4), 0);
    EXPECT_EQ(record()->control(8, 1, nullptr, 0), 0);
    // The device's own codes are answered already.
    EXPECT_EQ(query(record(), 12, out), 1);
    // The answer is an address carried in four bytes, so this comparison needs 32-bit pointers.
    EXPECT_EQ(out, reinterpret_cast<uintptr_t>(record()->description));
    // Code 1002 is accepted before the open and takes effect at once in kx::forcedDepth.
    EXPECT_EQ(record()->control(1002, 16, nullptr, 0), 1);
    EXPECT_EQ(kx::forcedDepth, 16);
}

TEST_F(OpenDeviceTest, QueryAnswersInDibSectionMode) {
    openDibSection();
    // An answer of 0xDEADBEEF goes with result 0 and means the buffer was not written. Result 1
    // with answer 0, as for code 3, is a real zero.
    struct Case { int32_t code; int32_t result; uint32_t answer; };
    const Case cases[] = {
        {3, 1, 0},     {4, 0, 0xDEADBEEF}, {5, 0, 0xDEADBEEF}, {6, 0, 0xDEADBEEF}, {7, 0, 0xDEADBEEF},
        {13, 1, 1},    {16, 1, 1},         {1000, 1, 0},       {1001, 1, 0},       {1002, 1, 0},
        {1003, 0, 0xDEADBEEF},             {1004, 1, 1},       {1100, 1, 0},
        // Passed on to the raster layer.
        {1, 1, 16},    {9, 1, 0x7FFFFF00}, {8, 1, 0x41F80000}, {10, 1, 255},       {14, 0, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        uint32_t out;
        EXPECT_EQ(query(record(), c.code, out), c.result);
        EXPECT_EQ(out, c.answer);
        // Three bytes are refused for each listed code, including those that answered a moment
        // ago. The helper writes the marker again first, so the next check cannot be met by the
        // earlier answer.
        EXPECT_EQ(query(record(), c.code, out, 3), 0) << "every answer needs four bytes";
        EXPECT_EQ(out, 0xDEADBEEF);
    }
}

TEST_F(OpenDeviceTest, PaletteQueriesOnAPaletteDisplay) {
    // The depth is forced before the open. Without this call, the DIB-section test above gets 0
    // from code 3 and refusals from codes 4 and 1003.
    ASSERT_EQ(record()->control(1002, 16, nullptr, 0), 1);
    openDibSection();
    uint32_t out;
    EXPECT_EQ(query(record(), 3, out), 1);
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(query(record(), 4, out), 1);
    EXPECT_EQ(out, reinterpret_cast<uintptr_t>(kx::paletteState.palette));
    // Code 1001 stores a value that code 1003 reads back. Without the palette both are refused, as
    // the other tests show.
    EXPECT_EQ(record()->control(1001, 7, nullptr, 0), 1);
    EXPECT_EQ(query(record(), 1003, out), 1);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(query(record(), 5, out), 0) << "a 16-bit frame buffer has no palette to hand out";
}

TEST_F(OpenDeviceTest, UnknownCodesArePassedOnWithAllTheirArguments) {
    openDibSection();
    // The handlers are installed after the open, so nothing the open stores in these pointers can
    // replace them.
    kx::previousControl = recordingControl;
    kx::previousQuery = recordingQuery;
    int32_t word = 0;
    EXPECT_EQ(record()->control(1101, 3, &word, 4), 55) << "1101 outside mode 3 is passed on";
    EXPECT_EQ(forwarded.code, 1101);
    EXPECT_EQ(forwarded.value, 3);
    EXPECT_EQ(forwarded.buffer, &word);
    EXPECT_EQ(forwarded.size, 4);
    EXPECT_EQ(record()->control(1104, 0, &word, 4), 55);
    // The negative value, null buffer and size of 9 show that the device does not judge the
    // arguments of a code it does not know.
    EXPECT_EQ(record()->control(12345, -1, nullptr, 9), 55);
    // The three forwarded calls are 1101, 1104 and 12345. The query that follows makes four.
    EXPECT_EQ(forwarded.calls, 3);
    EXPECT_EQ(record()->query(77, &word, 4), 66);
    EXPECT_EQ(forwarded.code, 77);
    EXPECT_EQ(forwarded.size, 4);
    // Listed codes whose condition fails are not passed on.
    EXPECT_EQ(record()->control(1001, 1, nullptr, 0), 0);
    EXPECT_EQ(record()->control(1002, 15, nullptr, 0), 0);
    EXPECT_EQ(record()->query(5, &word, 4), 0);
    // The count is still 4: the two refused controls and the refused query 5 returned 0 from the
    // device itself, not 55 or 66 from the handlers.
    EXPECT_EQ(forwarded.calls, 4);
}

TEST_F(OpenDeviceTest, RasterControlCodesStillWorkAfterTheOpen) {
    openDibSection();
    // Code 8 returned 0 before the open. Now it travels down the real chain and changes the raster
    // layer's own state.
    EXPECT_EQ(record()->control(8, 1, nullptr, 0), 1);
    EXPECT_EQ(kx::raster.lightShaping, 1);
}

TEST_F(OpenDeviceTest, ForcedDepthAcceptsOnlyEightAndSixteen) {
    // No open is needed here. A refused value leaves the earlier choice standing: 0 after 15, and
    // still 8 after 24.
    EXPECT_EQ(record()->control(1002, 15, nullptr, 0), 0);
    EXPECT_EQ(kx::forcedDepth, 0);
    EXPECT_EQ(record()->control(1002, 8, nullptr, 0), 1);
    EXPECT_EQ(kx::forcedDepth, 8);
    EXPECT_EQ(record()->control(1002, 24, nullptr, 0), 0);
    EXPECT_EQ(kx::forcedDepth, 8);
}

TEST_F(OpenDeviceTest, DisplayModeCodesOutsideDirectDraw) {
    openDibSection();
    // Mode 0 can be selected because it is the one mode there is, as query 13 answers 1 with DIB
    // sections. Mode 1 is refused and leaves no request for exclusive use behind.
    EXPECT_EQ(record()->control(3, 0, nullptr, 0), 1);
    EXPECT_EQ(record()->control(3, 1, nullptr, 0), 0);
    EXPECT_EQ(kx::openState.exclusiveRequested, 0);

    DisplayModeEntry entry{};
    // Each of these three calls breaks one condition: the index is past the single mode, the
    // buffer is one byte short of 20, or there is no buffer.
    EXPECT_EQ(record()->control(4, 1, &entry, 20), 0);
    EXPECT_EQ(record()->control(4, 0, &entry, 19), 0);
    EXPECT_EQ(record()->control(4, 0, nullptr, 20), 0);
    ASSERT_EQ(record()->control(4, 0, &entry, 20), 1);
    EXPECT_EQ(entry.width, 1024);
    EXPECT_EQ(entry.height, 768);
    EXPECT_EQ(entry.bitsPerPixel, 16);
    EXPECT_EQ(entry.one, 1);
    // Full-screen entries carry 1 here instead, as the DirectDraw tests show.
    EXPECT_EQ(entry.flags, 2u);
    // The same call that just succeeded now fails, so the desktop's entry is read from the display
    // on each request and not from a stored copy.
    sim::failCall(sim::Call::GetDC);
    EXPECT_EQ(record()->control(4, 0, &entry, 20), 0);
}

TEST_F(OpenDeviceTest, StretchSizeGoesIntoThePresentRecord) {
    openDibSection();
    auto camera = host::makeCamera(640, 480);
    ASSERT_EQ(record()->createFrameBuffer(&camera->record, 640, 480), 1);
    // Two 4-byte sizes and a 4-byte pointer make the 12 bytes that code 1000 asks for. With 11
    // bytes the request is refused.
    struct { int32_t w, h; CameraRecord* camera; } request{800, 600, &camera->record};
    EXPECT_EQ(record()->control(1000, 0, &request, 11), 0);
    EXPECT_EQ(record()->control(1000, 0, nullptr, 12), 0);
    ASSERT_EQ(record()->control(1000, 0, &request, 12), 1);
    EXPECT_EQ(camera->frameBuffer.present->stretchWidth, 800);
    EXPECT_EQ(camera->frameBuffer.present->stretchHeight, 600);
    // A request without a camera is refused before any record is followed.
    request.camera = nullptr;
    EXPECT_EQ(record()->control(1000, 0, &request, 12), 0);
    // This camera has create flag 0 and is not passed to createFrameBuffer, so it has no
    // PresentRecord to hold the size and needs no destroy call at the end.
    auto hostMade = host::makeCamera(64, 64, 0);
    request.camera = &hostMade->record;
    EXPECT_EQ(record()->control(1000, 0, &request, 12), 0) << "no PresentRecord";
    record()->destroyFrameBuffer(&camera->record);
}

TEST_F(OpenDeviceTest, DepthBufferingOnTwiceChangesNothing) {
    openDibSection();
    // The widest and the tallest camera are different ones. The buffer must take each dimension
    // separately, 640 by 400, and not copy the size of either camera.
    auto a = host::makeCamera(320, 400);
    auto b = host::makeCamera(640, 200);
    host::setCameraList(*engine, {a.get(), b.get()});
    // The open leaves depth buffering on, as query 16 shows, so it is switched off first to make
    // the next call a real change.
    ASSERT_EQ(record()->control(7, 0, nullptr, 0), 1);
    EXPECT_EQ(kx::DepthBufferingOn, 0);
    EXPECT_EQ(record()->clearDepth, &kx::ClearDepthNothing);
    const PrimitiveFn directBefore = record()->directPrimitives.solidFlat;

    ASSERT_EQ(record()->control(7, 1, nullptr, 0), 1);
    EXPECT_EQ(kx::DepthBufferingOn, 1);
    ASSERT_NE(kx::depthBuffer.base, nullptr);
    EXPECT_EQ(kx::depthBuffer.stride, 2 * 640) << "the widest camera";
    EXPECT_EQ(kx::depthBuffer.rows, 400) << "the tallest camera";
    EXPECT_EQ(record()->clearDepth, &kx::ClearDepthRectangle);
    EXPECT_EQ(record()->directPrimitives.solidFlat, directBefore);
    const uint16_t* buffer = kx::depthBuffer.base;
    // An equal address could also come from freeing and allocating again, so the allocation count
    // is compared too. The value 5 counts as on.
    const uint32_t allocations = host::memoryStats().allocations;
    EXPECT_EQ(record()->control(7, 5, nullptr, 0), 1);
    EXPECT_EQ(kx::depthBuffer.base, buffer);
    EXPECT_EQ(host::memoryStats().allocations, allocations);

    EXPECT_EQ(record()->control(7, 0, nullptr, 0), 1);
    EXPECT_EQ(kx::depthBuffer.base, nullptr) << "switching off frees the buffer";
}

TEST_F(OpenDeviceTest, DepthBufferingOnWithAnEmptyCameraList) {
    openDibSection();
    ASSERT_EQ(record()->control(7, 0, nullptr, 0), 1);
    ASSERT_EQ(record()->control(7, 1, nullptr, 0), 1);
    EXPECT_EQ(kx::DepthBufferingOn, 1);
    // With no cameras there is no size to allocate for, yet the switch succeeds and query 16
    // reports it as on.
    EXPECT_EQ(kx::depthBuffer.base, nullptr);
    uint32_t out;
    EXPECT_EQ(query(record(), 16, out), 1);
    EXPECT_EQ(out, 1u);
    // The first frame buffer made afterwards brings the buffer.
    auto camera = host::makeCamera(100, 50);
    ASSERT_EQ(record()->createFrameBuffer(&camera->record, 100, 50), 1);
    EXPECT_NE(kx::depthBuffer.base, nullptr);
    record()->destroyFrameBuffer(&camera->record);
}

// Cameras whose frame buffers are not made yet (rasters still empty) are no memory failure.
TEST_F(OpenDeviceTest, DepthBufferingOnBeforeTheFrameBuffersAreMade) {
    openDibSection();
    auto camera = host::makeCamera(320, 200);
    camera->frameBuffer = RasterRecord{};
    host::setCameraList(*engine, {camera.get()});
    ASSERT_EQ(record()->control(7, 0, nullptr, 0), 1);
    EXPECT_EQ(record()->control(7, 1, nullptr, 0), 1);
    EXPECT_EQ(kx::DepthBufferingOn, 1);
    EXPECT_EQ(record()->clearDepth, &kx::ClearDepthRectangle);
    ASSERT_EQ(record()->createFrameBuffer(&camera->record, 320, 200), 1);
    ASSERT_NE(kx::depthBuffer.base, nullptr);
    // Twice 320 pixels is 640 bytes. The test sets lower bounds here, not exact sizes.
    EXPECT_GE(kx::depthBuffer.stride, 640);
    EXPECT_GE(kx::depthBuffer.rows, 200);
    record()->destroyFrameBuffer(&camera->record);
}

TEST_F(OpenDeviceTest, DepthBufferingOnFailsCleanlyWithoutMemory) {
    openDibSection();
    auto camera = host::makeCamera(64, 64);
    host::setCameraList(*engine, {camera.get()});
    ASSERT_EQ(record()->control(7, 0, nullptr, 0), 1);
    // The failure is armed after switching off, so it meets the buffer's allocation. The flag and
    // the clear function must then both stay in their off state.
    host::failAllocation(host::Service::Allocate);
    EXPECT_EQ(record()->control(7, 1, nullptr, 0), 0);
    EXPECT_EQ(kx::DepthBufferingOn, 0);
    EXPECT_EQ(record()->clearDepth, &kx::ClearDepthNothing);
}

}  // namespace

namespace {

// The codes that answer from DirectDraw state, with the mode set as a DirectDraw open leaves it.
TEST_F(OpenDeviceTest, DirectDrawModeCodesAnswerFromTheModeList) {
    ASSERT_EQ(kx::directDrawLibrary.count, 4);
    // No open runs here: the mode is set by hand, and the addresses of two local integers take the
    // place of the system objects.
    kx::openState.mode = kx::PresentationMode::DirectDraw;
    int32_t object = 0, surface = 0;
    kx::directDrawState.directDraw = reinterpret_cast<plat::DDObject>(&object);
    kx::directDrawState.primary = reinterpret_cast<plat::DDSurface>(&surface);
    uint32_t out;
    EXPECT_EQ(query(record(), 13, out), 1);
    EXPECT_EQ(out, 4u);
    EXPECT_EQ(query(record(), 1100, out), 1);
    // Codes 1100 and 1004 swap their answers against DIB-section mode, where they give 0 and 1.
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(query(record(), 1004, out), 1);
    EXPECT_EQ(out, 0u);

    DisplayModeEntry entry{};
    ASSERT_EQ(record()->control(4, 1, &entry, 20), 1);
    EXPECT_EQ(entry.width, 640);
    EXPECT_EQ(entry.flags, DisplayModeFullScreen);
    // Four modes have the indices 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(record()->control(4, 4, &entry, 20), 0);
    EXPECT_EQ(record()->control(4, -1, &entry, 20), 0);

    void* pointer = nullptr;
    EXPECT_EQ(record()->control(1101, 0, &pointer, 4), 1);
    EXPECT_EQ(pointer, &surface);
    EXPECT_EQ(record()->control(1104, 0, &pointer, 4), 1);
    EXPECT_EQ(pointer, &object);
    // Outside mode 3 the same code reaches the previous handler. Here the device owns it, so a
    // wrong size ends in a refusal.
    EXPECT_EQ(record()->control(1104, 0, &pointer, 8), 0) << "not passed on in mode 3";

    EXPECT_EQ(kx::openState.exclusiveRequested, 0);
    record()->control(3, 2, nullptr, 0);
    EXPECT_EQ(kx::openState.exclusiveRequested, 1) << "a mode change asks for exclusive use";
    // The state is cleared before the local integers go out of scope, so later clean-up cannot
    // take their addresses for system objects.
    kx::directDrawState = kx::DirectDrawState{};
    kx::openState.mode = kx::PresentationMode::None;
}

}  // namespace
