// The frame buffers the device made for the host's cameras (slot 24) and the host has not yet
// destroyed (slot 28). The DepthBuffer is sized for them alone, and DeviceClose reclaims what the
// host left. Shared by the create and destroy entries of every presentation mode.
#pragma once

#include "camera_record.h"
#include "device_record.h"
#include "raster/depth_buffer.h"

namespace kx {

// Screen positions and the clip limits are 16.16 values: no side of a viewport, and so of a frame
// buffer, may pass 32767 pixels.
inline constexpr int32_t kLargestFrameSide = 32767;

struct LiveFrameBuffer {
    CameraRecord* camera;
    int32_t width, height;
};
struct LiveFrameBuffers {
    LiveFrameBuffer* entries = nullptr;  // host memory
    uint32_t count = 0;
    uint32_t capacity = 0;
};
inline LiveFrameBuffers liveFrameBuffers;

// The first steps of every mode's CreateFrameBuffer: a camera with a frame-buffer raster, a size
// of 1 to 32767 pixels a side, room to remember the camera, and (while depth buffering is on) a
// DepthBuffer covering this frame buffer and every other live one; then the camera's depth raster
// is described. 1, or 0 with the reason in the diagnostic log and nothing changed.
int32_t StartFrameBufferCreation(CameraRecord* camera, int32_t width, int32_t height, DepthGrowth& growth);
// The end of every creation: one that succeeded remembers the camera and keeps the new DepthBuffer;
// one that failed puts the DepthBuffer back as it was. Returns `succeeded`.
int32_t EndFrameBufferCreation(CameraRecord* camera, int32_t width, int32_t height, int32_t succeeded,
                               DepthGrowth& growth);
// The camera's frame buffer was destroyed.
void ForgetFrameBuffer(const CameraRecord* camera);
// DeviceClose: destroys every frame buffer left through `destroy`, which clears the host's
// pointers to what it frees (a DestroyFrameBuffer after the close then finds nothing), and frees
// the list.
void ReclaimFrameBuffers(DestroyFrameBufferFn destroy);

}  // namespace kx
