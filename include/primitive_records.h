/* The host's primitive records: PolygonRecord, VertexRecord, MaterialRecord and the texture
   descriptor. All host-owned and written by the host before it calls a primitive entry; the
   device reads them during the call (translucent scene primitives are copied then and drawn at
   the replay) and never frees them. */
#ifndef KX_PRIMITIVE_RECORDS_H
#define KX_PRIMITIVE_RECORDS_H

#include "kx_abi.h"

/* A polygon: 60 bytes of header, then one vertex pointer per vertex. The device treats it as
   max(68, 60 + 4 × count) bytes long, so a host allocates at least that. */
struct PolygonRecord {
    MaterialRecord* material;   /* 0 */
    int32_t lightRed;           /* 4: face light of the Flat kinds, 16.16 light level (LightLevel*); integer part 0..31 */
    int32_t lightGreen;         /* 8 */
    int32_t lightBlue;          /* 12 */
    uint8_t hostData16[42];     /* copied by the deferred queue, never read */
    uint8_t count;              /* 58: number of vertices; a filled polygon is a fan around vertex 0 */
    uint8_t hostData59;
    VertexRecord* vertices[2];  /* 60: one pointer per vertex; the array runs on past the two declared */
};

KX_AT(PolygonRecord, material, 0);
KX_AT(PolygonRecord, lightRed, 4);
KX_AT(PolygonRecord, lightGreen, 8);
KX_AT(PolygonRecord, lightBlue, 12);
KX_AT(PolygonRecord, count, 58);
KX_AT(PolygonRecord, vertices, 60);
KX_SIZE(PolygonRecord, 68);

/* Clip-flag bits 0..5 (left, right, top, bottom, near, far); bits 6 and 7 belong to the host. */
enum { ClipPlaneBits = 0x3F };

/* A vertex, exactly 116 bytes. The host writes the screen position (or has the transform entry
   640 write it from the object position), the light and the texture coordinates. */
struct VertexRecord {
    float objectX;              /* 0, host: object space, read by the transform entry only */
    float objectY;              /* 4 */
    float objectZ;              /* 8 */
    float cameraX;              /* 12, transform: camera space */
    float cameraY;              /* 16 */
    float viewDepth;            /* 20, host or transform: camera-space depth, > 0 in front; read by perspective texturing and fog */
    int32_t screenX;            /* 24: 16.16 column, inside the viewport (0..width); filled polygons snap it down to whole pixels */
    int32_t screenY;            /* 28: 16.16 row, inside 0..height */
    int32_t screenZ;            /* 32: 16.16 depth, larger is nearer; the integer part (0..65535) is tested and stored */
    uint8_t hostData36[36];
    uint8_t clipFlags;          /* 72: ClipPlaneBits; a vertex is inside when they are 0 */
    uint8_t hostData73[15];
    int32_t vertexRed;          /* 88: vertex light of the Smooth kinds, 16.16 light level, integer part 0..31 */
    int32_t vertexGreen;        /* 92 */
    int32_t vertexBlue;         /* 96 */
    int32_t texU;               /* 100: texture column, 16.16, 1.0 = one repeat of the texture */
    int32_t texV;               /* 104: texture row, same */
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
KX_SIZE(VertexRecord, 116);

/* renderMode bits (MaterialRecord offset 48). Bits 0..3 pick the textured rasterizer. */
KX_ENUM(RenderMode, uint8_t) {
    RenderLit = 1u << 0,          /* textured kinds: texels lit through the LightTable; clear: copied as they are */
    RenderPerspective = 1u << 1,  /* textured kinds: perspective-correct (needs viewDepth) */
    RenderDither = 1u << 2,       /* opaque unlit and face-lit textured kinds: dithered texel sampling */
    RenderSmallTexture = 1u << 3, /* the texture is 16 × 16 texels instead of 128 × 128 */
    RenderDepthBias = 1u << 6,    /* every depth of the primitive raised by 255.0 before the test and the write */
    RenderDoubleSided = 1u << 7   /* points and outlines drawn even when passed reversed */
};

/* What a material's texture pointer points at. */
struct TextureDescriptor {
    uint32_t hostWord0;
    uint16_t* texels;           /* 4, host: 128 × 128 (or 16 × 16) 5-6-5 texels, row by row; texel 0 is transparent */
};
KX_AT(TextureDescriptor, texels, 4);
KX_SIZE(TextureDescriptor, 8);

struct MaterialRecord {
    uint32_t hostWord0;
    uint8_t opacity;            /* 4: translucent kinds: 0 invisible .. 255 (nearly) opaque */
    uint8_t hostData5[3];
    uint32_t colour;            /* 8: untextured kinds: the colour, a pixel (PixelRed.. masks) in the low 16 bits; bit 5 ignored */
    uint8_t hostData12[36];
    uint8_t renderMode;         /* 48: RenderMode bits */
    uint8_t hostData49[3];
    TextureDescriptor* texture; /* 52: textured kinds */
};

KX_AT(MaterialRecord, opacity, 4);
KX_AT(MaterialRecord, colour, 8);
KX_AT(MaterialRecord, renderMode, 48);
KX_AT(MaterialRecord, texture, 52);
KX_SIZE(MaterialRecord, 56);

#ifdef __cplusplus
// The device's view of the records.

inline constexpr uint32_t kPolygonHeaderBytes = offsetof(PolygonRecord, vertices);
inline constexpr uint8_t kClipPlaneBits = ClipPlaneBits;
inline constexpr int32_t kDepthBias = 0xFF0000;  // 255.0 in 16.16, added under RenderDepthBias

// Bytes the device treats a polygon record as: max(68, 60 + 4 × count).
constexpr uint32_t polygonRecordBytes(uint32_t count) {
    return count < 3 ? uint32_t(sizeof(PolygonRecord)) : kPolygonHeaderBytes + 4u * count;
}

// Vertex pointer i of a polygon (the array runs past the declared two entries).
inline VertexRecord* polygonVertex(const PolygonRecord* polygon, uint32_t i) {
    return reinterpret_cast<VertexRecord* const*>(reinterpret_cast<const uint8_t*>(polygon) + kPolygonHeaderBytes)[i];
}

// The pixel column and row as the fillers read them: the signed high halves of screenX and screenY.
inline int32_t vertexColumn(const VertexRecord* v) { return static_cast<int16_t>(static_cast<uint32_t>(v->screenX) >> 16); }
inline int32_t vertexRow(const VertexRecord* v) { return static_cast<int16_t>(static_cast<uint32_t>(v->screenY) >> 16); }
#endif

#endif /* KX_PRIMITIVE_RECORDS_H */
