/*
 * Presents frames through GDI: each camera draws straight into the memory of a 16-bit bitmap, and
 * show copies a rectangle of it to the host's device context. Creation selects that bitmap into a
 * memory context and keeps both in the raster's PresentRecord, which show reads and destruction
 * takes apart. The bitmap is stored bottom-up, so the raster starts at its last row and has a
 * negative stride. A camera may instead use a raster supplied by the host, which gets a row table
 * but no record and so cannot be shown from here.
 */
#include "display/dib_presentation.h"

#include "camera_record.h"
#include "colour/palette.h"
#include "display/present_record.h"
#include "entry/host_services.h"
#include "display/frame_buffers.h"
#include "display/frame_raster.h"
#include "display/frame_update.h"
#include "raster/depth_buffer.h"
#include "raster/raster_pixels.h"
#include "raster_record.h"
#include "platform/diagnostic_log.h"

namespace kx {
namespace {

// A 40-byte header and three 4-byte colour masks make 52 bytes; the masks must follow the header
// directly.
constexpr uint32_t kBitmapInfoBytes = sizeof(plat::BitmapInfoHeader) + 3 * sizeof(uint32_t);
static_assert(kBitmapInfoBytes == 52);

// The frame buffer itself, once the size is accepted and the DepthBuffer covers it.
int32_t makeDibFrameBuffer(CameraRecord* camera, int32_t width, int32_t height) {
    // The rebuild at begin update fills one entry per row of the frame-buffer raster: a raster the
    // host made taller than the height asked for gets a table long enough for all its rows.
    // (Beyond 0x3FFFFFF0 rows 4 × rows no longer fits the 32-bit arithmetic.)
    int32_t rows = height;
    if (!camera->createFrameBuffer && camera->frameBuffer->height > rows && camera->frameBuffer->height <= 0x3FFFFFF0)
        rows = camera->frameBuffer->height;
    camera->rowTable = static_cast<uint8_t**>(hostAllocate(4 * uint32_t(rows)));
    if (!camera->rowTable) {
        diagnostic("create frame buffer (%d x %d): no memory for the row table", width, height);
        return 0;
    }
    // No record, context or bitmap is made for such a raster, and destruction leaves its pixels
    // alone for the same reason.
    if (!camera->createFrameBuffer) {
        camera->flags |= CameraRebuildRows;  // the host supplies the frame buffer
        return 1;
    }

    auto* record = static_cast<PresentRecord*>(hostAllocate(sizeof(PresentRecord)));
    if (!record) {
        diagnostic("create frame buffer (%d x %d): no memory for the presentation record", width, height);
        releaseRowTable(camera);
        return 0;
    }
    *record = PresentRecord{};
    record->stretchWidth = kNoStretch;
    record->stretchHeight = kNoStretch;

    // Rounds up to a multiple of 4 pixels: 640 stays 640, 641 becomes 644. The raster is described
    // with this rounded width, so its width may exceed the one asked for.
    const int32_t alignedWidth = (width + 3) & ~3;
    // Two bytes a pixel: 640 pixels give 1280. For 480 rows the top row then starts 479 × 1280 =
    // 613120 bytes into the bitmap, and the raster's stride is -1280.
    const int32_t stride = alignedWidth * 16 / 8;

    // A null argument gives a memory context compatible with the screen.
    plat::DC dc = plat::CreateCompatibleDC(nullptr);
    if (!dc) {
        diagnostic("create frame buffer (%d x %d): CreateCompatibleDC failed (error %u)", width, height,
                   plat::GetLastError());
        releaseRowTable(camera);
        hostRelease(record);
        return 0;
    }
    // This has to precede CreateDIBSection, which reads the palette selected in the context when
    // the usage is DibPalColours.
    if (paletteState.paletteDisplay) RealisePaletteInto(dc);

    auto* info = static_cast<plat::BitmapInfo*>(hostAllocate(kBitmapInfoBytes));
    if (!info) {
        diagnostic("create frame buffer (%d x %d): no memory for the bitmap description", width, height);
        plat::DeleteDC(dc);
        releaseRowTable(camera);
        hostRelease(record);
        return 0;
    }
    plat::BitmapInfoHeader& header = info->header;
    header = plat::BitmapInfoHeader{};
    header.size = sizeof(plat::BitmapInfoHeader);
    header.width = alignedWidth;
    header.height = height;  // positive: bottom-up rows
    header.planes = 1;
    header.bitCount = 16;
    // BiBitFields makes GDI read the masks behind the header; plain 16-bit RGB would mean 5-5-5.
    header.compression = plat::BiBitFields;
    header.xPelsPerMeter = 1;
    header.yPelsPerMeter = 1;
    uint32_t* masks = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(info) + sizeof header);
    masks[0] = kRed565;
    masks[1] = kGreen565;
    masks[2] = kBlue565;

    void* bits = nullptr;
    const uint32_t usage = paletteState.paletteDisplay ? plat::DibPalColours : plat::DibRgbColours;
    plat::Bitmap bitmap = plat::CreateDIBSection(dc, info, usage, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        diagnostic("create frame buffer (%d x %d): CreateDIBSection failed (error %u)", width, height,
                   plat::GetLastError());
        // A bitmap without pixel memory counts as a failure too. It is not yet selected into the
        // context, so it can be deleted directly.
        if (bitmap) plat::DeleteObject(bitmap);
        hostRelease(info);
        plat::DeleteDC(dc);
        releaseRowTable(camera);
        hostRelease(record);
        return 0;
    }

    // The context's former bitmap is kept because it must be selected back before the new one can
    // be deleted.
    record->previousObject = plat::SelectObject(dc, bitmap);
    record->dc = dc;
    record->bits = static_cast<uint8_t*>(bits);
    record->bitmapInfo = info;
    record->bitmap = bitmap;

    // A bottom-up bitmap: the top row is the last in memory.
    describeFrameRaster(camera->frameBuffer, record, record->bits + intptr_t(height - 1) * stride, alignedWidth, height,
                        -stride);
    // The handle is the memory context, not the bitmap; the record remains the owner of both.
    camera->deviceHandle = dc;
    // The new RowTable holds nothing yet: the first begin update must build it.
    camera->flags |= CameraRebuildRows;
    return 1;
}

}  // namespace

// The size must be accepted before anything is made; the end step receives the outcome and the
// recorded growth, and settles the answer.
int32_t KX_CDECL CreateDibFrameBuffer(CameraRecord* camera, int32_t width, int32_t height) {
    DepthGrowth growth;
    if (!StartFrameBufferCreation(camera, width, height, growth)) return 0;
    return EndFrameBufferCreation(camera, width, height, makeDibFrameBuffer(camera, width, height), growth);
}

int32_t KX_CDECL DestroyDibFrameBuffer(CameraRecord* camera) {
    RasterRecord* frame = camera->frameBuffer;
    if (camera->createFrameBuffer && frame && frame->present) {
        PresentRecord* record = frame->present;
        // The order matters: GDI does not delete a bitmap that is still selected in a context, so
        // the former object goes back first, then the bitmap and the context are deleted. The
        // record is released last because it holds their handles.
        plat::SelectObject(record->dc, record->previousObject);
        plat::DeleteObject(record->bitmap);
        plat::DeleteDC(record->dc);
        hostRelease(record->bitmapInfo);
        hostRelease(record);
        frame->present = nullptr;
        frame->pixels = nullptr;
        camera->deviceHandle = nullptr;
    }
    // Done for host-supplied frame buffers as well, since the row table belongs to the camera in
    // both cases.
    releaseRowTable(camera);
    ForgetFrameBuffer(camera);
    return 1;
}

// The answer depends on the path: GdiFlush's result for an empty rectangle, 0 without a record,
// otherwise the result of the copy, except that a failed unscaled copy answers the error code.
int32_t KX_CDECL ShowDib(CameraRecord* camera, const int32_t* rect, void* targetDC) {
    const int32_t x = rect[0], y = rect[1], width = rect[2], height = rect[3];
    if (width <= 0 || height <= 0) {
        paletteState.paletteFlag2 = 1;
        // GDI may batch calls, so an empty rectangle is used to push out those still pending.
        return plat::GdiFlush();
    }
    auto* target = static_cast<plat::DC>(targetDC);
    RealisePaletteForDibShow(target);

    const PresentRecord* record = camera->frameBuffer ? camera->frameBuffer->present : nullptr;
    if (!record) {  // a host-supplied frame buffer has no context to copy from
        diagnostic("show: the camera's frame buffer was not made by the device (no presentation record); show answers 0");
        return 0;
    }
    const int32_t W = record->stretchWidth, H = record->stretchHeight;
    const int32_t vw = camera->width, vh = camera->height;
    const int32_t wx = camera->windowX, wy = camera->windowY;
    const int32_t ox = camera->originX, oy = camera->originY;

    // Scaling needs both dimensions to differ from the viewport: a stretch width of 640 against
    // 320 with equal heights still takes the plain copy. This is stricter than the DirectDraw
    // show, where one difference is enough.
    const bool stretch = W != kNoStretch && H != kNoStretch && W != vw && H != vh && vw > 0 && vh > 0;
    if (stretch) {
        // Only the target rectangle is scaled. The window offset is added afterwards, in target
        // pixels, and the source keeps its own size.
        const plat::Bool stretched = plat::StretchBlt(target, stretchScaled(W, x, vw) + wx, stretchScaled(H, y, vh) + wy,
                                                      stretchScaled(W, width, vw), stretchScaled(H, height, vh), record->dc, x + ox,
                                                      y + oy, width, height, plat::SrcCopy);
        if (!stretched) diagnostic("show: StretchBlt to the target context failed (error %u); show answers 0", plat::GetLastError());
        return stretched;
    }
    // With x 5, windowX 10 and originX 20, column 25 of the frame lands in column 15 of the
    // target.
    const plat::Bool copied =
        plat::BitBlt(target, x + wx, y + wy, width, height, record->dc, x + ox, y + oy, plat::SrcCopy);
    if (copied) return copied;
    // The error is read at once, before the diagnostic call can change it.
    const uint32_t error = plat::GetLastError();
    diagnostic("show: BitBlt to the target context failed (error %u); show answers that error, not 0", error);
    return static_cast<int32_t>(error);
}

}  // namespace kx
