// The host's primitive records: PolygonRecord, VertexRecord, MaterialRecord.
#pragma once

#include "kx_abi.h"

struct MaterialRecord;
struct VertexRecord;

struct PolygonRecord {
    MaterialRecord* material;   // 0
    int32_t lightRed;           // 4: face light, 16.16, integer part 0..31
    int32_t lightGreen;         // 8
    int32_t lightBlue;          // 12
    uint8_t hostData16[42];     // copied by the deferred queue, never read
    uint8_t count;              // 58: number of vertices
    uint8_t hostData59;
    VertexRecord* vertices[2];  // 60: one pointer per vertex (the record is at least 68 bytes)
};

KX_AT(PolygonRecord, material, 0);
KX_AT(PolygonRecord, lightRed, 4);
KX_AT(PolygonRecord, lightGreen, 8);
KX_AT(PolygonRecord, lightBlue, 12);
KX_AT(PolygonRecord, count, 58);
KX_AT(PolygonRecord, vertices, 60);
static_assert(sizeof(PolygonRecord) == 68);

inline constexpr uint32_t kPolygonHeaderBytes = 60;

// Bytes the device treats a polygon record as: max(68, 60 + 4 × count).
constexpr uint32_t polygonRecordBytes(uint32_t count) {
    return count < 3 ? 68u : kPolygonHeaderBytes + 4u * count;
}

// Vertex pointer i of a polygon (the array runs past the declared two entries).
inline VertexRecord* polygonVertex(const PolygonRecord* polygon, uint32_t i) {
    return reinterpret_cast<VertexRecord* const*>(reinterpret_cast<const uint8_t*>(polygon) + 60)[i];
}

// Clip-flag bits 0..5, one per clip plane; bits 6 and 7 belong to the host.
inline constexpr uint8_t kClipPlaneBits = 0x3F;

struct VertexRecord {
    float objectX;              // 0
    float objectY;              // 4
    float objectZ;              // 8
    float cameraX;              // 12
    float cameraY;              // 16
    float viewDepth;            // 20
    int32_t screenX;            // 24: 16.16 column
    int32_t screenY;            // 28: 16.16 row
    int32_t screenZ;            // 32: 16.16 depth, larger is nearer
    uint8_t hostData36[36];
    uint8_t clipFlags;          // 72
    uint8_t hostData73[15];
    int32_t vertexRed;          // 88: 16.16 light level
    int32_t vertexGreen;        // 92
    int32_t vertexBlue;         // 96
    int32_t texU;               // 100: 16.16, 1.0 = one repeat
    int32_t texV;               // 104
    uint8_t hostData108[8];
};

KX_AT(VertexRecord, objectX, 0);
KX_AT(VertexRecord, objectY, 4);
KX_AT(VertexRecord, objectZ, 8);
KX_AT(VertexRecord, cameraX, 12);
KX_AT(VertexRecord, cameraY, 16);
KX_AT(VertexRecord, viewDepth, 20);
KX_AT(VertexRecord, screenX, 24);
KX_AT(VertexRecord, screenY, 28);
KX_AT(VertexRecord, screenZ, 32);
KX_AT(VertexRecord, clipFlags, 72);
KX_AT(VertexRecord, vertexRed, 88);
KX_AT(VertexRecord, vertexGreen, 92);
KX_AT(VertexRecord, vertexBlue, 96);
KX_AT(VertexRecord, texU, 100);
KX_AT(VertexRecord, texV, 104);
static_assert(sizeof(VertexRecord) == 116);

// The pixel column and row as the fillers read them: the signed high halves of screenX and screenY.
inline int32_t vertexColumn(const VertexRecord* v) { return static_cast<int16_t>(static_cast<uint32_t>(v->screenX) >> 16); }
inline int32_t vertexRow(const VertexRecord* v) { return static_cast<int16_t>(static_cast<uint32_t>(v->screenY) >> 16); }

// renderMode bits (MaterialRecord offset 48).
inline constexpr uint8_t RenderLit = 1u << 0;
inline constexpr uint8_t RenderPerspective = 1u << 1;
inline constexpr uint8_t RenderDither = 1u << 2;
inline constexpr uint8_t RenderSmallTexture = 1u << 3;
inline constexpr uint8_t RenderDepthBias = 1u << 6;
inline constexpr uint8_t RenderDoubleSided = 1u << 7;
inline constexpr int32_t kDepthBias = 0xFF0000;  // 255.0 in 16.16

struct TextureDescriptor {
    uint32_t hostWord0;
    uint16_t* texels;           // 4: 128 × 128 or 16 × 16 texels
};
KX_AT(TextureDescriptor, texels, 4);

struct MaterialRecord {
    uint32_t hostWord0;
    uint8_t opacity;            // 4: 0 invisible .. 255 (nearly) opaque
    uint8_t hostData5[3];
    uint32_t colour;            // 8: packed 5-5-5 colour in the low 16 bits (bit 5 ignored)
    uint8_t hostData12[36];
    uint8_t renderMode;         // 48
    uint8_t hostData49[3];
    TextureDescriptor* texture; // 52
};

KX_AT(MaterialRecord, opacity, 4);
KX_AT(MaterialRecord, colour, 8);
KX_AT(MaterialRecord, renderMode, 48);
KX_AT(MaterialRecord, texture, 52);
static_assert(sizeof(MaterialRecord) == 56);
