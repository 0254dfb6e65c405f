// Failure at every index for the bitmap import: a resampled 24-bit bitmap and an 8-bit one with
// its colour table. Every host allocation and GDI call of the import fails in turn; the import
// answers 0, leaves nothing behind, and the next import gives the same texels as the counting run.
#include <cstring>
#include <memory>

#include "raster/raster_pixels.h"
#include "tests/failure_sweep.h"
#include "tests/support/bitmap_pictures.h"

namespace {

using kxtest::SweepOperation;

// The lambdas of importOperation capture `this` and run only when the sweep calls them, so the
// bitmap, the raster, the palette and the reference texels live in the fixture and not in the
// function that builds the operation.
class ImportFailureSweep : public kxtest::FailureSweepTest {
protected:
    // A DIB section holding the picture, selected into a memory context.
    struct Bitmap {
        plat::DC dc = nullptr;
        plat::Bitmap bitmap = nullptr;
        void* handles[2] = {};
        explicit Bitmap(const pictures::Picture& p) {
            // The header takes 40 bytes, which is ten 32-bit words, so the colour table starts at
            // word 10; a table of 256 entries makes 266 words. Header fields not set below stay
            // zero.
            std::vector<uint32_t> info(10 + p.table.size(), 0);
            auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
            header->size = 40;
            header->width = p.width;
            header->height = p.height;
            header->planes = 1;
            header->bitCount = uint16_t(p.bits);
            if (!p.table.empty()) std::memcpy(info.data() + 10, p.table.data(), p.table.size() * 4);
            void* bits = nullptr;
            bitmap = plat::CreateDIBSection(nullptr, reinterpret_cast<plat::BitmapInfo*>(info.data()),
                                            plat::DibRgbColours, &bits, nullptr, 0);
            pictures::writeDibRows(p, static_cast<uint8_t*>(bits), false);
            dc = plat::CreateCompatibleDC(nullptr);
            plat::SelectObject(dc, bitmap);
            handles[0] = dc, handles[1] = bitmap;
        }
        // The DC goes first, because GDI does not delete a bitmap that is still selected into a
        // DC.
        ~Bitmap() {
            plat::DeleteDC(dc);
            plat::DeleteObject(bitmap);
        }
    };

    // Copies width × bytes per pixel of each row and skips the rest of the stride, so padding
    // bytes cannot make two imports differ. The palette follows the pixels, so a changed colour
    // fails the comparison as well.
    std::vector<uint8_t> texels() const {
        std::vector<uint8_t> out;
        if (!raster.pixels) return out;
        const int32_t rowBytes = raster.width * int32_t(raster.bitsPerPixel / 8);
        for (int32_t y = 0; y < raster.height; ++y) {
            const uint8_t* row = raster.pixels + intptr_t(y) * raster.stride;
            out.insert(out.end(), row, row + rowBytes);
        }
        out.insert(out.end(), palette.begin(), palette.end());
        return out;
    }

    SweepOperation importOperation(const char* name, int32_t bits, int32_t width, int32_t height, uint32_t flags) {
        // Each operation takes its reference from its own first successful import.
        reference.clear();
        return {name, {},
                [this, bits, width, height] {
                    ASSERT_EQ(open({{1007, 0}}), 1);
                    bitmap = std::make_unique<Bitmap>(pictures::randomPicture(bits, width, height, 11));
                    raster = RasterRecord{};
                    // The same filler goes in before every import, so entries the import leaves
                    // alone compare equal between runs. The assignment may move the vector's
                    // storage, so the raster takes its palette pointer afterwards.
                    palette.assign(768, 0xA5);
                    raster.palette = palette.data();
                },
                [this, flags] { return int32_t(record()->importBitmap(bitmap->handles, flags, &raster)); },
                0,
                [this](bool done) {
                    if (done) {
                        // An empty reference marks the first import that succeeded; later ones are
                        // compared with it.
                        if (reference.empty()) reference = texels();
                        else EXPECT_EQ(texels(), reference) << "an import after a failed one gives other texels";
                    }
                    // Runs after failed imports too. Resetting the record also clears its palette
                    // pointer, which is therefore set again.
                    kx::FreeRasterPixels(&raster);
                    raster = RasterRecord{};
                    raster.palette = palette.data();
                },
                [this] { bitmap.reset(); }};
    }

    std::unique_ptr<Bitmap> bitmap;
    RasterRecord raster{};
    std::vector<uint8_t> palette;
    std::vector<uint8_t> reference;
};

TEST_F(ImportFailureSweep, ResampledTwentyFourBitBitmap) {
    EXPECT_GT(sweep(importOperation("a resampled 24-bit bitmap", 24, 40, 24, 1)), 4u);
}

TEST_F(ImportFailureSweep, PalettizedEightBitBitmap) {
    EXPECT_GT(sweep(importOperation("an 8-bit bitmap with its colour table", 8, 20, 12, 0)), 4u);
}

}  // namespace
