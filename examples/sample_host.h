/* What both samples share: loading the library by its path (the one thing that differs between
   Windows and Linux), the host's memory services, a polygon record with its vertices, and
   reading a frame back into a BMP file. */
#ifndef SAMPLE_HOST_H
#define SAMPLE_HOST_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kxmmxdev.h"

/* ---- loading the library ---------------------------------------------------------------- */
#ifdef _WIN32
#include <windows.h>
typedef HMODULE Library;
static Library loadLibrary(const char* path) { return LoadLibraryA(path); }
static KxdevFn findKxdev(Library library) {
    FARPROC found = GetProcAddress(library, "_kxdev");
    KxdevFn kxdev;
    memcpy(&kxdev, &found, sizeof kxdev);  /* one function pointer type to another */
    return kxdev;
}
static void unloadLibrary(Library library) { FreeLibrary(library); }
#else
#include <dlfcn.h>
typedef void* Library;
static Library loadLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static KxdevFn findKxdev(Library library) {
    void* found = dlsym(library, "_kxdev");
    KxdevFn kxdev;
    memcpy(&kxdev, &found, sizeof kxdev);  /* ISO C has no cast from an object pointer to a function */
    return kxdev;
}
static void unloadLibrary(Library library) { dlclose(library); }
#endif

/* ---- the host's memory services (cdecl), counting the blocks the device holds ------------- */
static long liveBlocks;
static void* KX_CDECL hostAllocate(uint32_t size) {
    void* p = malloc(size ? size : 1);
    if (p) ++liveBlocks;
    return p;
}
static void* KX_CDECL hostAllocateZeroed(uint32_t count, uint32_t size) {
    void* p = calloc(count ? count : 1, size ? size : 1);
    if (p) ++liveBlocks;
    return p;
}
static void* KX_CDECL hostReallocate(void* pointer, uint32_t size) {
    void* p = realloc(pointer, size ? size : 1);
    if (p && !pointer) ++liveBlocks;
    return p;
}
static void KX_CDECL hostRelease(void* pointer) {
    if (pointer) --liveBlocks;
    free(pointer);
}

/* ---- pixels ------------------------------------------------------------------------------ */
/* 8-bit components to a 5-6-5 pixel (red 11..15, green 5..10, blue 0..4). */
static uint16_t pixel(int r, int g, int b) {
    return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

/* ---- polygons --------------------------------------------------------------------------- */
/* A polygon record is 60 bytes of header and then one vertex pointer per vertex: the record
   holds the first two pointers, the next ones follow it in memory. */
typedef struct Shape {
    PolygonRecord record;       /* header and vertex pointers 0 and 1 */
    VertexRecord* more[2];      /* vertex pointers 2 and 3, at bytes 68 and 72 */
    VertexRecord vertices[4];
} Shape;

static PolygonRecord* polygon(Shape* s, MaterialRecord* material, int faceLight, int count) {
    memset(&s->record, 0, sizeof s->record);
    s->record.material = material;
    s->record.lightRed = s->record.lightGreen = s->record.lightBlue = faceLight * LightOne;
    s->record.count = (uint8_t)count;
    s->record.vertices[0] = &s->vertices[0];
    s->record.vertices[1] = &s->vertices[1];
    s->more[0] = &s->vertices[2];
    s->more[1] = &s->vertices[3];
    return &s->record;
}

/* A vertex at pixel (x, y) with depth z, light level and texture coordinates in repeats. */
static void place(VertexRecord* v, int x, int y, int z, int light, double u, double t) {
    memset(v, 0, sizeof *v);
    v->screenX = x * 65536;
    v->screenY = y * 65536;
    v->screenZ = z * 65536;
    v->viewDepth = 1.0f;
    v->vertexRed = v->vertexGreen = v->vertexBlue = light * LightOne;
    v->texU = (int32_t)(u * 65536);
    v->texV = (int32_t)(t * 65536);
}

/* ---- the frame as a BMP ------------------------------------------------------------------- */
static void put16(unsigned char* at, unsigned v) { at[0] = (unsigned char)v; at[1] = (unsigned char)(v >> 8); }
static void put32(unsigned char* at, unsigned long v) { put16(at, (unsigned)(v & 0xFFFF)); put16(at + 2, (unsigned)(v >> 16)); }

static int saveBmp(const char* path, const uint16_t* pixels, int width, int height) {
    const int rowBytes = (3 * width + 3) & ~3;
    unsigned char header[54] = {'B', 'M'};
    unsigned char* row = calloc((size_t)rowBytes, 1);
    FILE* file = fopen(path, "wb");
    int x, y, ok = file && row;
    put32(header + 2, 54ul + (unsigned long)rowBytes * (unsigned long)height);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, (unsigned long)width);
    put32(header + 22, (unsigned long)height);
    put16(header + 26, 1);
    put16(header + 28, 24);
    if (ok) ok = fwrite(header, sizeof header, 1, file) == 1;
    for (y = height - 1; ok && y >= 0; --y) { /* BMP rows run bottom-up */
        for (x = 0; x < width; ++x) {
            const unsigned p = pixels[y * width + x];
            const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            row[3 * x + 0] = (unsigned char)((b << 3) | (b >> 2));
            row[3 * x + 1] = (unsigned char)((g << 2) | (g >> 4));
            row[3 * x + 2] = (unsigned char)((r << 3) | (r >> 2));
        }
        ok = fwrite(row, (size_t)rowBytes, 1, file) == 1;
    }
    if (file && fclose(file) != 0) ok = 0;
    free(row);
    return ok;
}

/* Reads the camera's frame back and writes it to path as a 24-bit BMP. A raster that says so
   (RasterNeedsLock: DirectDraw surfaces) is locked around the reading; its pixels and stride are
   valid only while it is locked. 1 written, 0 failed. */
static int saveFrame(DeviceRecord* device, CameraRecord* camera, const char* path) {
    RasterRecord* frame = camera->frameBuffer;
    const int width = camera->width, height = camera->height;
    const int lock = (frame->flags & RasterNeedsLock) != 0;
    uint16_t* image = malloc((size_t)width * (size_t)height * 2);
    int y, ok = image != NULL;
    if (ok && lock) ok = device->lockRaster(frame);
    if (ok && !frame->pixels) ok = 0;
    for (y = 0; ok && y < height; ++y)
        memcpy(&image[y * width], frame->pixels + (ptrdiff_t)y * frame->stride, 2 * (size_t)width);
    if (lock) device->unlockRaster(frame);
    if (ok) ok = saveBmp(path, image, width, height);
    free(image);
    return ok;
}

#endif /* SAMPLE_HOST_H */
