// The right end of a frame: a frame of exactly width × height pixels in a block of its own, rows
// packed without padding and a width that is no multiple of 4, so that the aligned group of four
// holding the last pixel of the last row reaches past the block. Every member draws a triangle
// down to that corner; the packed stages do the groups that cross the row's end lane by lane, so
// nothing outside the block is read or written (under AddressSanitizer a byte past the block is
// a fault); the pixels outside the triangle keep their values.
#include <gtest/gtest.h>

#include <memory>

#include "tests/textured_test_support.h"

namespace {

using namespace kx;

TEST(FrameEnd, NoMemberReachesPastTheLastPixelOfTheFrame) {
    kxtest::TestFrame tables(64, 16);  // the LightTable, ReciprocalTable and the rest
    for (int32_t width : {5, 6, 7, 13, 30, 37}) {
        const int32_t height = 9;
        std::unique_ptr<uint16_t[]> frame(new uint16_t[size_t(width) * height]);
        std::unique_ptr<uint16_t[]> depth(new uint16_t[size_t(width) * height]);
        std::vector<uint8_t*> rows(height);
        for (int32_t y = 0; y < height; ++y) rows[y] = reinterpret_cast<uint8_t*>(frame.get() + size_t(y) * width);
        for (int m = 0; m < kMemberCount; ++m) {
            const Member& member = Members[m];
            SCOPED_TRACE(testing::Message() << member.name << ", width " << width);
            const int32_t size = member.features.texture == TextureSize::Texels16 ? 16 : 128;
            auto material = kxtest::solidTexture(size, 0xFFDF, 0, 100);
            // Down to the bottom-right corner: the last row's span ends at the row's end.
            auto polygon = host::makePolygon(
                &material->record,
                {{0, 0, 50, 0, 0, 31, 31, 31}, {double(width), double(height), 50, 1, 1, 31, 31, 31},
                 {double(width), 0, 50, 1, 0, 31, 31, 31}});
            for (int32_t i = 0; i < width * height; ++i) frame[i] = 0x4210, depth[i] = 0;
            tables.install();
            raster.RowTable = rows.data();
            raster.frameStride = 2 * width;
            raster.ClipLimitX = width << 16;
            raster.ClipLimitY = height << 16;
            depthBuffer.base = depth.get();
            depthBuffer.stride = 2 * width;
            depthBuffer.rows = height;
            kxtest::drawTriangle(memberEntry(static_cast<MemberId>(m)), *polygon);
            const bool screenDoor = member.features.translucent && size == 16;  // may leave any pixel out
            if (!screenDoor) {
                EXPECT_NE(frame[size_t(height) * width - 1], 0x4210) << "the corner pixel is drawn";
            }
            EXPECT_EQ(frame[size_t(height - 1) * width], 0x4210) << "the last row's first pixel is not";
        }
    }
    tables.install();
}

}  // namespace
