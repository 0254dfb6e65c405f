// The vertex transform entry (slot 640): object space to camera space with the host's matrix, the
// six clip bits, and the projection to screen x, y and depth.
#pragma once

#include "device_record.h"

namespace kx {

// vertices: count consecutive VertexRecords; matrix: 16 floats, row-major, the last column unread;
// mode low byte 2: clip-test each vertex (outside vertices keep their screen fields); any other
// mode declares every vertex inside.
void KX_CDECL TransformVertices(VertexRecord* vertices, int32_t count, const float* matrix,
                                CameraRecord* camera, int32_t mode);

}  // namespace kx
