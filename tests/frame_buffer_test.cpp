// Begin and end update with the RowTable, the background fill, the DepthBuffer clear and its
// allocation, on host-made frame buffers (camera create flag 0) so every byte can be inspected.
#include "tests/support/open_device_fixture.h"

#include <cstring>
#include <vector>

#include "camera_record.h"
#include "raster_record.h"

namespace {

// Checks, down to single pixels, what the device's frame calls write and what they leave alone. A
// test makes a camera with pixels in host memory through hostCamera, lets beginUpdate build the
// row pointers, fills, and reads the result back through pixel. The depth tests work on the one
// kx::depthBuffer that cameras share, so a clear there needs no camera. Frame buffers are
// destroyed before the base fixture's TearDown, while the device can still be called.
class FrameBufferTest : public kxtest::OpenDeviceTest {
protected:
    void SetUp() override {
        OpenDeviceTest::SetUp();
        openDibSection();
    }
    void TearDown() override {
        for (auto& c : cameras) record()->destroyFrameBuffer(&c->record);
        cameras.clear();
        OpenDeviceTest::TearDown();
    }
    // A host-made 16-bit frame buffer of width × height, its RowTable made by the device.
    CameraRecord* hostCamera(int32_t width, int32_t height) {
        // The vector holds pointers, so a record returned earlier stays where it is when a later
        // camera makes the vector grow.
        cameras.push_back(host::makeCamera(width, height, 0));
        host::Camera& c = *cameras.back();
        host::setCameraList(*engine, {&c});
        // The check has to be a non-fatal one: gtest's ASSERT macros return without a value, which
        // a function returning a pointer does not allow.
        EXPECT_EQ(record()->createFrameBuffer(&c.record, width, height), 1);
        return &c.record;
    }
    // Reads the newest camera only. Rows lie width pixels apart, so pixel(4, 2) of a 32 pixel wide
    // buffer is hostPixels[68].
    uint16_t pixel(int32_t x, int32_t y) {
        const host::Camera& c = *cameras.back();
        return c.hostPixels[size_t(y) * c.record.width + x];
    }
    std::vector<std::unique_ptr<host::Camera>> cameras;
};

TEST_F(FrameBufferTest, RowTableStartsAtTheViewportOrigin) {
    CameraRecord* camera = hostCamera(64, 48);
    camera->originX = 10;
    camera->originY = 20;
    EXPECT_TRUE(camera->flags & CameraRebuildRows) << "the host's frame buffer is marked for rebuilding";
    const int32_t stride = camera->frameBuffer->stride;
    EXPECT_EQ(record()->beginUpdate(camera, nullptr), stride);
    uint8_t* pixels = camera->frameBuffer->pixels;
    // Row 0 of the table is row originY of the buffer, and originX counts pixels of 2 bytes: 10
    // pixels move each row pointer by 20 bytes.
    EXPECT_EQ(camera->rowTable[0], pixels + 20 * stride + 20);
    EXPECT_EQ(camera->rowTable[1], pixels + 21 * stride + 20);
    EXPECT_FALSE(camera->flags & CameraRebuildRows);
    EXPECT_EQ(kx::raster.RowTable, camera->rowTable) << "the raster layer's begin update ran after";
    EXPECT_EQ(kx::raster.frameStride, stride);
}

TEST_F(FrameBufferTest, RowsAreRebuiltOnlyWhenMarked) {
    CameraRecord* camera = hostCamera(16, 4);
    record()->beginUpdate(camera, nullptr);
    // A planted null shows whether the table was written again: it survives the next beginUpdate
    // and goes only once the rows are marked.
    camera->rowTable[2] = nullptr;
    record()->beginUpdate(camera, nullptr);
    EXPECT_EQ(camera->rowTable[2], nullptr);
    // This mark sits on the raster and not on the camera; either one makes beginUpdate rebuild,
    // and the rebuild takes it away again.
    camera->frameBuffer->flags |= RasterRowsMoved;
    record()->beginUpdate(camera, nullptr);
    EXPECT_EQ(camera->rowTable[2], camera->frameBuffer->pixels + 2 * camera->frameBuffer->stride);
    EXPECT_FALSE(camera->frameBuffer->flags & RasterRowsMoved);
}

TEST_F(FrameBufferTest, EverySecondRowDoublesTheStride) {
    CameraRecord* camera = hostCamera(32, 8);
    camera->flags |= CameraEveryOtherRow;
    // 32 pixels of 2 bytes make a stride of 64, doubled to 128.
    EXPECT_EQ(record()->beginUpdate(camera, nullptr), 128);
    EXPECT_EQ(camera->frameBuffer->stride, 128) << "written back into the raster";
    EXPECT_EQ(camera->rowTable[1] - camera->rowTable[0], 128);
    EXPECT_EQ(kx::raster.frameStride, 128);
    // The raster now holds the doubled stride, so doubling it once more would give 256.
    EXPECT_EQ(record()->beginUpdate(camera, nullptr), 128) << "no second doubling without a rebuild";
}

TEST_F(FrameBufferTest, FillSpans) {
    struct Case {
        const char* what;
        int32_t rect[4];
        int32_t first, last;  // filled pixels of each row of the rectangle
    };
    // A fill starts at the 4-byte boundary at or left of x and keeps the right edge. For x 3 and
    // width 4 it starts at pixel 2 and writes 8 + 2 = 10 bytes, pixels 2 to 6. For x 1 and width
    // 20 it writes 42 bytes, ten words and a half word, pixels 0 to 20.
    const Case cases[] = {
        {"odd x fills the pixel to its left", {3, 1, 4, 2}, 2, 6},
        {"16 bytes at an even x", {4, 0, 8, 1}, 4, 11},
        {"long span at an odd x, words and a tail", {1, 3, 20, 1}, 0, 20},
        {"long span at an even x", {2, 4, 27, 3}, 2, 28},
        {"one pixel", {7, 2, 1, 1}, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new frame buffer, so pixels filled by the case before cannot pass for
        // its own.
        CameraRecord* camera = hostCamera(32, 8);
        // Only the low half is the pixel. A 32-bit store of the value as it stands would leave
        // 0xABCD in every odd pixel.
        camera->backgroundPixel = 0xABCD1234;
        record()->beginUpdate(camera, nullptr);
        record()->fillRectangle(camera, c.rect);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                const bool inside = y >= c.rect[1] && y < c.rect[1] + c.rect[3] && x >= c.first && x <= c.last;
                ASSERT_EQ(pixel(x, y), inside ? 0x1234 : 0) << x << ", " << y;
            }
        }
    }
}

// Row 0 is the one to read: a loop that tested its count only after writing a row would fill it
// for a height of 0 or -2.
TEST_F(FrameBufferTest, FillOfNoRowsWritesNothing) {
    CameraRecord* camera = hostCamera(16, 4);
    camera->backgroundPixel = 0xFFFF;
    record()->beginUpdate(camera, nullptr);
    const int32_t none[4] = {0, 0, 16, 0};
    record()->fillRectangle(camera, none);
    const int32_t negative[4] = {0, 0, 16, -2};
    record()->fillRectangle(camera, negative);
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(pixel(x, 0), 0);
}

TEST_F(FrameBufferTest, FillFollowsTheRowTableOfAnOrigin) {
    CameraRecord* camera = hostCamera(32, 8);
    camera->originX = 4;
    camera->originY = 2;
    camera->backgroundPixel = 0x00FF;
    record()->beginUpdate(camera, nullptr);
    // The rectangle counts from the viewport's origin, so its pixel (0, 0) is (4, 2) of the
    // buffer. Column 4 is even, so nothing is added on the left.
    const int32_t rect[4] = {0, 0, 2, 1};
    record()->fillRectangle(camera, rect);
    EXPECT_EQ(pixel(3, 2), 0);
    EXPECT_EQ(pixel(4, 2), 0x00FF);
    EXPECT_EQ(pixel(5, 2), 0x00FF);
    EXPECT_EQ(pixel(6, 2), 0);
}

class DepthClearTest : public FrameBufferTest {
protected:
    // Sets all depths to 0xFFFF so that a cleared one, 0, stands out. The memset runs over the
    // rows as one block, which holds as long as they lie without gaps.
    void fillDepth(int32_t width, int32_t height) {
        ASSERT_NE(kx::AllocateDepthBuffer(width, height), nullptr);
        std::memset(kx::depthBuffer.base, 0xFF, size_t(width) * height * 2);
    }
    // The stride is in bytes, hence the division by 2 to count in 16-bit depths.
    uint16_t depth(int32_t x, int32_t y) { return kx::depthBuffer.base[size_t(y) * kx::depthBuffer.stride / 2 + x]; }
};

TEST_F(DepthClearTest, ClearSpansStartEvenAndRoundUpToWords) {
    struct Case {
        const char* what;
        int32_t rect[4];
        int32_t first, last;
    };
    // Unlike the fill, the clear also rounds its right edge up to whole 4-byte words. For x 3 and
    // width 4 it starts at pixel 2, and (4 + 1) * 2 = 10 bytes become 12, pixels 2 to 7, where the
    // fill ends at 6.
    const Case cases[] = {
        {"odd x, width 4: 12 bytes", {3, 1, 4, 2}, 2, 7},
        {"even x, width 3: rounded up", {4, 0, 3, 1}, 4, 7},
        {"long span at an odd x", {3, 2, 20, 1}, 2, 23},
        {"long span at an even x", {0, 3, 30, 1}, 0, 29},
        {"even x, odd width: one pixel right", {0, 4, 29, 1}, 0, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillDepth(32, 6);
        record()->clearDepth(c.rect);
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                const bool inside = y >= c.rect[1] && y < c.rect[1] + c.rect[3] && x >= c.first && x <= c.last;
                ASSERT_EQ(depth(x, y), inside ? 0 : 0xFFFF) << x << ", " << y;
            }
        }
    }
}

TEST_F(DepthClearTest, EmptyClearsTouchNothing) {
    fillDepth(16, 2);
    // The rectangles start at an even x, where no pixel on the left is added to the width before
    // rounding.
    const int32_t rects[][4] = {{0, 0, 16, 0}, {0, 0, 0, 1}, {0, 0, -4, 1}};
    for (const auto& rect : rects) record()->clearDepth(rect);
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(depth(x, 0), 0xFFFF);
}

// The rounding clears one pixel past the end of a row of an odd width: the first of the next
// row, but nothing behind the last row.
TEST_F(DepthClearTest, FullClearOfAnOddWidthStaysInTheBuffer) {
    fillDepth(637, 3);
    // 637 depths are 1274 bytes, rounded up to 1276, which is 638 depths; rows lie back to back,
    // so the last one is the first of row 1.
    const int32_t firstRow[4] = {0, 0, 637, 1};
    record()->clearDepth(firstRow);
    EXPECT_EQ(depth(636, 0), 0);
    EXPECT_EQ(depth(0, 1), 0) << "the word rounding reaches into the next row";
    EXPECT_EQ(depth(1, 1), 0xFFFF);
    const int32_t all[4] = {0, 0, 637, 3};
    record()->clearDepth(all);  // the sanitizer build sees any write behind the buffer
    EXPECT_EQ(depth(636, 2), 0);
    // Column 636 is even, so the clear starts on it and 635 keeps its value. Its 2 bytes would
    // round up to 4 and pass the end of the buffer, so the write has to be cut there.
    const int32_t lastPixel[4] = {636, 2, 1, 1};
    fillDepth(637, 3);
    record()->clearDepth(lastPixel);
    EXPECT_EQ(depth(636, 2), 0);
    EXPECT_EQ(depth(635, 2), 0xFFFF);
}

// The same bound without a sanitizer: a depth buffer of an odd width followed by guard words.
TEST_F(DepthClearTest, ClearOfTheLastRowLeavesTheWordsBehindTheBufferAlone) {
    constexpr int32_t width = 637, rows = 3, guards = 8;
    std::vector<uint16_t> memory(size_t(width) * rows + guards, 0xBEEF);
    const kx::DepthBufferState saved = kx::depthBuffer;
    kx::depthBuffer.base = memory.data();
    kx::depthBuffer.stride = 2 * width;
    kx::depthBuffer.rows = rows;
    // Each of these would round one depth past the last row. For {635, 2, 2, 1} the start is 634
    // and 6 bytes become 8, depths 634 to 637, while the row ends at 636.
    const int32_t rects[][4] = {{0, 0, width, rows}, {636, 2, 1, 1}, {635, 2, 2, 1}, {1, 1, width - 1, 2}};
    for (const auto& rect : rects) record()->clearDepth(rect);
    // The device's own buffer goes back before the checks, since the vector's memory is freed when
    // the test ends.
    kx::depthBuffer = saved;
    EXPECT_EQ(memory[size_t(width) * rows - 1], 0) << "the last pixel is cleared";
    for (int32_t i = 0; i < guards; ++i) EXPECT_EQ(memory[size_t(width) * rows + i], 0xBEEF) << "guard word " << i;
}

// Records still queued are drawn against the depths they were made for, before those go.
uint16_t depthSeenByReplay;
int32_t replays;
// Stands in for a drawing routine and notes the first depth at the moment it runs. It is a plain
// function pointer without test state, so its results go into globals, and tests reset replays
// before queueing.
int32_t KX_CDECL readDepthAtReplay(PolygonRecord*, int32_t) {
    depthSeenByReplay = kx::depthBuffer.base[0];
    ++replays;
    return 0;
}

TEST_F(DepthClearTest, QueueIsReplayedBeforeTheClear) {
    fillDepth(8, 2);
    auto material = host::makeMaterial(0x1234);
    auto polygon = host::makePolygon(&material->record, {{0, 0}, {4, 0}, {0, 1}});
    replays = 0;
    kx::queueRecordWith(readDepthAtReplay, polygon->record(), 0);
    ASSERT_TRUE(kx::deferredQueue.pending);
    const int32_t rect[4] = {0, 0, 8, 2};
    record()->clearDepth(rect);
    EXPECT_EQ(replays, 1);
    // Had the clear come first, the replayed record would have read 0 here.
    EXPECT_EQ(depthSeenByReplay, 0xFFFF);
    EXPECT_EQ(depth(0, 0), 0);
    EXPECT_FALSE(kx::deferredQueue.pending);
    record()->clearDepth(rect);
    EXPECT_EQ(replays, 1) << "nothing left to replay";
}

TEST_F(DepthClearTest, EndUpdateReplaysThePendingQueue) {
    fillDepth(8, 2);
    CameraRecord* camera = hostCamera(8, 2);
    record()->beginUpdate(camera, nullptr);
    EXPECT_EQ(record()->endUpdate(camera), 0) << "nothing pending";
    auto material = host::makeMaterial(0x1234);
    auto polygon = host::makePolygon(&material->record, {{0, 0}, {4, 0}, {0, 1}});
    replays = 0;
    kx::queueRecordWith(readDepthAtReplay, polygon->record(), 0);
    // The callback itself returns 0, so this 1 is not the record's return value passed on.
    EXPECT_EQ(record()->endUpdate(camera), 1) << "the replay's result";
    EXPECT_EQ(replays, 1);
    EXPECT_FALSE(kx::deferredQueue.pending);
}

TEST_F(FrameBufferTest, DepthBufferGrowsToCoverEveryFrameBuffer) {
    hostCamera(200, 100);
    EXPECT_EQ(kx::depthBuffer.stride, 400);
    EXPECT_EQ(kx::depthBuffer.rows, 100);
    hostCamera(100, 50);
    EXPECT_EQ(kx::depthBuffer.stride, 400) << "a smaller frame buffer keeps the buffer";
    hostCamera(150, 300);
    // Width and height grow apart from each other: 150 pixels need only 300 bytes, but the stride
    // stays at the 400 of the first camera while the rows go from 100 to 300.
    EXPECT_EQ(kx::depthBuffer.stride, 400) << "grows in height without narrowing";
    EXPECT_EQ(kx::depthBuffer.rows, 300);
    EXPECT_NE(kx::depthBuffer.base, nullptr);
    const RasterRecord& depthRaster = cameras.back()->depth;
    EXPECT_EQ(depthRaster.kind, uint32_t(RasterDepth));
    // The camera's depth raster takes the shared buffer's stride, not the 300 bytes of its own
    // width.
    EXPECT_EQ(depthRaster.stride, 400);
    EXPECT_EQ(depthRaster.width, 150);
    EXPECT_EQ(depthRaster.height, 300);
    EXPECT_EQ(depthRaster.bitsPerPixel, 16u);
    EXPECT_EQ(depthRaster.depth, 16u);
    EXPECT_TRUE(depthRaster.flags & RasterNeedsLock);
}

// A larger frame buffer that cannot get its DepthBuffer fails alone: the cameras made before
// keep a buffer that covers them, also when a smaller frame buffer is made afterwards.
TEST_F(FrameBufferTest, FailedGrowthKeepsTheBufferOfEarlierCameras) {
    hostCamera(64, 48);
    const uint16_t* buffer = kx::depthBuffer.base;
    ASSERT_NE(buffer, nullptr);
    // Made by hand because hostCamera expects the creation to succeed.
    cameras.push_back(host::makeCamera(200, 100, 0));
    host::failAllocation(host::Service::Allocate);
    EXPECT_EQ(record()->createFrameBuffer(&cameras.back()->record, 200, 100), 0);
    host::clearAllocationFailures();
    EXPECT_EQ(kx::depthBuffer.base, buffer) << "the 64 x 48 camera still has its depths";
    EXPECT_EQ(kx::depthBuffer.stride, 128);
    EXPECT_EQ(kx::depthBuffer.rows, 48);
    hostCamera(32, 16);
    EXPECT_GE(kx::depthBuffer.stride, 128) << "still covers the first camera";
    EXPECT_GE(kx::depthBuffer.rows, 48);
}

TEST_F(FrameBufferTest, NoDepthBufferWhileDepthBufferingIsOff) {
    // Has to come before the camera is made, because the depth buffer is allocated within
    // createFrameBuffer. The creation still returns 1 without one, as hostCamera checks.
    ASSERT_EQ(record()->control(7, 0, nullptr, 0), 1);
    hostCamera(64, 64);
    EXPECT_EQ(kx::depthBuffer.base, nullptr);
}

TEST_F(FrameBufferTest, DepthBufferFailureFailsTheCreation) {
    cameras.push_back(host::makeCamera(64, 64, 0));
    host::failAllocation(host::Service::Allocate);
    EXPECT_EQ(record()->createFrameBuffer(&cameras.back()->record, 64, 64), 0);
    // A failed creation leaves no row table behind. The camera stays in the list, so TearDown
    // calls destroyFrameBuffer on it as well.
    EXPECT_EQ(cameras.back()->record.rowTable, nullptr);
}

}  // namespace
