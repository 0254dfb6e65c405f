/*
 * Decodes uncompressed BMP bytes into top-down, unpadded pixels and has the device turn them into
 * the 16-bit texels of a Material. A load runs in a fixed order: the file's bytes are read under a
 * size limit, the header is checked, palette and pixels are unpacked into an ImageFile, and the
 * device converts that image. A step that refuses its input puts a message into the caller's error
 * string and returns false or null, which ends the chain. The decoder tests offsets from the file
 * against the byte count before it reads through them, because the vector accesses themselves are
 * unchecked.
 */
#include "host/texture_file.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "raster_record.h"

namespace host {
namespace {

// At this limit four bytes per pixel come to 16384 * 16384 * 4 = 2^30 bytes, so the row and size
// arithmetic in decodeBmp cannot overflow.
constexpr int32_t kLargestSide = 16384;
constexpr uint32_t kBiRgb = 0, kBiBitFields = 3;

// Builds a little-endian value byte by byte, so `at` needs no alignment. The caller must have
// checked that at + 3 lies inside the vector.
uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t half(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Always returns false, so that a bool function can set its message and leave in one statement;
// functions that return a pointer call it and then return null themselves.
bool fail(std::string& error, const std::string& name, const std::string& what) {
    error = name + ": " + what;
    return false;
}

// An 8-bit component of a pixel under a mask (the mask's bits widened or narrowed to 8).
uint8_t component(uint32_t pixel, uint32_t mask) {
    // An absent mask has no lowest set bit: countr_zero would give 32, and shifting a 32-bit value
    // by that is undefined.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift);
    const uint32_t value = (pixel & mask) >> shift;
    // Wide fields lose their low bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (bits >= 8) return uint8_t(value >> (bits - 8));
    // Narrow fields are scaled so that their largest value reaches 255: for 5 bits, 31 gives 255
    // and 16 gives 16 * 255 / 31 = 131.
    return uint8_t(value * 255 / ((1u << bits) - 1));
}

constexpr uint64_t kLargestFile = 64u << 20;

}  // namespace

bool readImageFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    struct stat about {};
    if (::stat(path.c_str(), &about) != 0) return fail(error, path, "cannot be opened (" + std::string(std::strerror(errno)) + ")");
    if (S_ISDIR(about.st_mode)) return fail(error, path, "is a directory, not an image file");
    // Only a regular file's st_size is relied on here; other kinds, such as a pipe, are held to
    // the limit by the read loop.
    if (S_ISREG(about.st_mode) && uint64_t(about.st_size) > kLargestFile)
        return fail(error, path, "is larger than an image file this host reads (64 MiB)");
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(error, path, "cannot be opened (" + std::string(std::strerror(errno)) + ")");
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    bool tooLarge = false;
    try {
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
            // Tested after each chunk, so the buffer passes the limit by at most one chunk. This
            // also stops a file that grew after the stat call.
            if (bytes.size() > kLargestFile) {
                tooLarge = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        bytes.clear();
        return fail(error, path, "cannot be read: no memory");
    }
    // fread returns 0 both at the end and on an error, and only ferror tells them apart; it has to
    // be asked before fclose ends the stream's life.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge) return fail(error, path, "is larger than an image file this host reads (64 MiB)");
    if (readError) return fail(error, path, "cannot be read");
    return true;
}

bool isTextureSize(int64_t width, int64_t height, const std::string& name, std::string& error) {
    if (width == height && (width == 128 || width == 16)) return true;
    return fail(error, name,
                std::to_string(width) + " x " + std::to_string(height) + " is not a texture size (128 x 128 or 16 x 16)");
}

bool decodeBmp(const std::vector<uint8_t>& b, const std::string& name, ImageFile& image, std::string& error,
               ImageSizes sizes) {
    // The 14-byte file header and the smallest accepted info header, 40 bytes, must be present:
    // the fixed offsets read below, up to byte 49, rely on this check.
    if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M') return fail(error, name, "is not a BMP file");
    const uint32_t dataOffset = word(b, 10);
    const uint32_t headerSize = word(b, 14);
    if (headerSize < 40 || headerSize > 1024 || 14 + uint64_t(headerSize) > b.size())
        return fail(error, name, "has a BMP header this reader does not know");
    const int32_t width = int32_t(word(b, 18));
    const int32_t rawHeight = int32_t(word(b, 22));
    const uint16_t planes = half(b, 26), bits = half(b, 28);
    const uint32_t compression = word(b, 30);
    const uint32_t coloursUsed = word(b, 46);
    // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before the negation
    // below. A negative height marks a file whose top row is stored first.
    if (rawHeight == INT32_MIN) return fail(error, name, "has an impossible height");
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return fail(error, name, "has an impossible size");
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return fail(error, name, "has " + std::to_string(bits) + " bits per pixel (1, 4, 8, 24 or 32 are read)");
    if (compression != kBiRgb && !(compression == kBiBitFields && bits == 32))
        return fail(error, name, "is compressed (only uncompressed BMP files are read)");
    if (sizes == ImageSizes::Texture && !isTextureSize(width, height, name, error)) return false;

    // Masks of 32-bit pixels: inside a header long enough to hold them (52 bytes and more, alpha
    // from 56), else right behind the header.
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    size_t tableAt = 14 + headerSize;
    // With a 40-byte header the masks lie at bytes 54 to 65 and the table offset moves to 66; with
    // 52 bytes or more they lie at the same place but belong to the header. The alpha mask at
    // bytes 66 to 69 needs no check of its own, since a 56-byte header ends at 70 and was already
    // found to fit.
    if (compression == kBiBitFields) {
        const bool inHeader = headerSize >= 52;
        const size_t at = inHeader ? 14 + 40 : 14 + headerSize;
        if (!inHeader) tableAt += 12;
        if (tableAt > b.size() || at + 12 > b.size()) return fail(error, name, "is cut short");
        for (int i = 0; i < 3; ++i) masks[i] = word(b, at + 4 * i);
        if (headerSize >= 56) masks[3] = word(b, at + 12);
    }

    image.width = width;
    image.height = height;
    image.palette.assign(768, 0);
    if (bits <= 8) {
        // Zero, or a count not below the maximum, means a full table: a 4-bit file that claims 20
        // colours has 16 entries read. Indices beyond a shorter table stay black from the zero
        // fill above.
        const uint32_t entries = coloursUsed && coloursUsed < (1u << bits) ? coloursUsed : (1u << bits);
        if (tableAt + 4 * uint64_t(entries) > b.size()) return fail(error, name, "is cut short");
        for (uint32_t i = 0; i < entries; ++i) {
            // The file stores each entry as blue, green, red and a fourth byte; the image keeps
            // red, green, blue.
            image.palette[3 * i] = b[tableAt + 4 * i + 2];
            image.palette[3 * i + 1] = b[tableAt + 4 * i + 1];
            image.palette[3 * i + 2] = b[tableAt + 4 * i];
        }
    }
    // Without an alpha mask a 32-bit file becomes a 24-bit image and its fourth byte is dropped,
    // so it cannot make pixels transparent by accident.
    const bool alpha = bits == 32 && masks[3] != 0;
    image.bitsPerPixel = bits <= 8 ? 8 : alpha ? 32 : 24;

    // File rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) /
    // 32 * 4 = 12 bytes.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    // The sum is done in 64 bits, and it proves every row read below to be inside the file before
    // memory for the pixels is asked for.
    if (dataOffset < 14 + headerSize || dataOffset + stride * height > b.size())
        return fail(error, name, "is cut short");
    const int32_t outBytes = image.bitsPerPixel / 8;
    try {
        image.pixels.assign(size_t(width) * height * outBytes, 0);
    } catch (const std::bad_alloc&) {
        image.pixels.clear();
        return fail(error, name, "has no memory for its " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    for (int32_t y = 0; y < height; ++y) {
        // A positive height means the bottom row comes first, so output row 0 is taken from stored
        // row height - 1.
        const uint8_t* row = b.data() + dataOffset + stride * uint64_t(rawHeight > 0 ? height - 1 - y : y);
        uint8_t* out = image.pixels.data() + size_t(y) * width * outBytes;
        for (int32_t x = 0; x < width; ++x, out += outBytes) {
            switch (bits) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it by 7 - 2 =
            // 5. In the 4-bit case below, even x takes the high half of the byte.
            case 1: out[0] = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
            case 4: out[0] = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
            case 8: out[0] = row[x]; break;
            case 24: out[0] = row[3 * x + 2], out[1] = row[3 * x + 1], out[2] = row[3 * x]; break;
            default: {
                uint32_t pixel;
                std::memcpy(&pixel, row + 4 * x, 4);
                for (int i = 0; i < outBytes; ++i) out[i] = component(pixel, masks[i]);
                break;
            }
            }
        }
    }
    return true;
}

bool readBmpFile(const std::string& path, ImageFile& image, std::string& error, ImageSizes sizes) {
    std::vector<uint8_t> bytes;
    return readImageFile(path, bytes, error) && decodeBmp(bytes, path, image, error, sizes);
}

std::unique_ptr<Material> makeTextureFromImage(DeviceRecord& device, const ImageFile& image, const std::string& name,
                                               uint8_t renderMode, uint8_t opacity, std::string& error) {
    if (!isTextureSize(image.width, image.height, name, error)) return nullptr;
    if (!device.convertRaster || !device.freePixels) {
        fail(error, name, "the device is not open: it has no convert raster entry");
        return nullptr;
    }
    const int32_t bytes = image.bitsPerPixel / 8;
    // The device walks height rows of width * bytes from a raw pointer, so a vector of any other
    // length must not get through; an ImageFile need not come from decodeBmp.
    if ((bytes != 1 && bytes != 3 && bytes != 4) || image.pixels.size() != size_t(image.width) * image.height * bytes ||
        (bytes == 1 && image.palette.size() != 768)) {
        fail(error, name, "was decoded into an image this host cannot convert");
        return nullptr;
    }
    // The source record takes pointers to writable memory while the image is const, so copies are
    // lent to the device. They must live until convertRaster returns.
    std::vector<uint8_t> pixels = image.pixels, palette = image.palette;
    RasterRecord source{};
    source.bitsPerPixel = source.depth = uint32_t(image.bitsPerPixel);
    source.width = image.width;
    source.height = image.height;
    source.stride = image.width * bytes;
    source.pixels = pixels.data();
    uint32_t flags = 0;
    if (bytes == 1) {
        source.kind = RasterPalettized;
        source.palette = palette.data();
    } else if (bytes == 3) {
        source.kind = RasterDirect;  // bytes red, green, blue: the device reads them as 0xRRGGBB
        source.redMask = 0xFF0000, source.greenMask = 0x00FF00, source.blueMask = 0x0000FF;
    } else {
        source.kind = RasterDirect;  // bytes red, green, blue, alpha: the device reads them as 0xAABBGGRR
        source.redMask = 0x000000FF, source.greenMask = 0x0000FF00, source.blueMask = 0x00FF0000;
        source.alphaMask = 0xFF000000;
        flags = 8;                   // alpha 0 becomes the clear texel
    }
    RasterRecord texture{};
    texture.depth = 16;
    // Success means both that the entry returns the very record it was given and that the record
    // has pixels. On failure, pixels that were set are still handed back to the device.
    if (device.convertRaster(&source, &texture, flags) != &texture || !texture.pixels) {
        if (texture.pixels) device.freePixels(&texture);
        fail(error, name, "the device's raster conversion failed");
        return nullptr;
    }
    auto material = makeMaterial(0, renderMode, opacity);
    // Rows are copied one at a time because the device's stride may differ from width * 2, while
    // the material's texels are packed.
    material->texels.resize(size_t(image.width) * image.height);
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(&material->texels[size_t(y) * image.width], texture.pixels + intptr_t(y) * texture.stride,
                    size_t(image.width) * 2);
    // The descriptor points into the material's own vector, so resizing texels later would leave
    // it dangling.
    material->descriptor.texels = material->texels.data();
    device.freePixels(&texture);
    return material;
}

// Asking for ImageSizes::Texture makes the decoder refuse a wrong size from the header, before
// pixel memory is allocated.
std::unique_ptr<Material> loadBmpTexture(DeviceRecord& device, const std::string& path, uint8_t renderMode,
                                         uint8_t opacity, std::string& error) {
    ImageFile image;
    if (!readBmpFile(path, image, error, ImageSizes::Texture)) return nullptr;
    return makeTextureFromImage(device, image, path, renderMode, opacity, error);
}

}  // namespace host
