/* first_frame: a host written from the package alone. It loads the library, opens the device
   without options, makes a camera and its frame buffer, draws a solid, a textured, a Gouraud and
   a translucent triangle and a line, ends the update, reads the frame back, saves it as a BMP,
   destroys what it made, closes and releases. The same source builds on Linux and on Windows:

     gcc -m32 -std=c99 -Wall -Wextra -pedantic -Iinclude examples/first_frame.c -o first_frame -ldl
     i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic -Iinclude examples/first_frame.c -o first_frame.exe

   Usage: first_frame LIBRARY OUT.bmp (the library's path, the frame to write). The steps are
   numbered as in the guide (hosts.md, "The first frame"). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kxmmxdev.h"
#include "sample_host.h"

/* ---- the scene --------------------------------------------------------------------------- */
enum { Width = 200, Height = 150 };
enum { HostVersion = 0x02160000 }; /* this host speaks version 2.1.6, in the upper half */

static EngineInstance engine;   /* zeroed, as the device expects of the words it does not know */
static CameraRecord camera;
static RasterRecord frame, depth;
static uint16_t texels[128 * 128];
static TextureDescriptor texture;
static MaterialRecord red, checker, green, glass, white;

static int fail(const char* what) {
    fprintf(stderr, "first_frame: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    DeviceRecord* device = &engine.device;
    const int32_t whole[4] = {0, 0, Width, Height};
    Library library;
    KxdevFn kxdev;
    DeviceInitFn deviceInit;
    Shape solid, textured, gouraud, translucent, line;
    int x, y;

    if (argc != 3) {
        fprintf(stderr, "usage: first_frame LIBRARY OUT.bmp\n");
        return 2;
    }

    /* 1. Load the library and find its one export. */
    library = loadLibrary(argv[1]);
    if (!library) return fail("the library does not load");
    kxdev = findKxdev(library);
    if (!kxdev) return fail("the library exports no _kxdev");

    /* 2. The engine instance: the memory services (sample_host.h) before anything else, then the
       version. */
    engine.allocate = hostAllocate;
    engine.allocateZeroed = hostAllocateZeroed;
    engine.reallocate = hostReallocate;
    engine.release = hostRelease;
    device->version = HostVersion;

    /* 3. Ask for the device and initialise it. */
    deviceInit = kxdev("MSWindows", NULL, &engine);
    if (!deviceInit) return fail("no device on this processor (it needs MMX and SSE2)");
    if (!deviceInit(device)) return fail("DeviceInit refused this host's version");

    /* 4. Open without options: the device chooses DirectDraw or DIB sections. */
    if (!device->open(device, NULL, 0, NULL)) return fail("the open failed (the diagnostic library says why)");

    /* 5. A camera the size of the frame, in the engine's camera list, and its frame buffer. */
    camera.width = Width;
    camera.height = Height;
    camera.farDistance = 1000.0f;
    camera.projection = ProjectionPerspective;
    camera.frameBuffer = &frame;
    camera.depthRaster = &depth;
    camera.createFrameBuffer = 1;
    camera.backgroundPixel = pixel(24, 32, 64);
    engine.cameras = &camera;
    engine.currentCamera = &camera;
    if (!device->createFrameBuffer(&camera, Width, Height)) return fail("CreateFrameBuffer failed");

    /* 6. Materials: a colour for the solid kinds, a texture the host makes for the textured one. */
    for (y = 0; y < 128; ++y)
        for (x = 0; x < 128; ++x)
            texels[y * 128 + x] = ((x / 16 + y / 16) & 1) ? pixel(240, 200, 40) : pixel(40, 120, 220);
    texture.texels = texels;
    red.colour = pixel(220, 40, 40);
    checker.texture = &texture;       /* renderMode 0: texels as they are, affine, 128 × 128 */
    green.colour = pixel(40, 200, 80);
    glass.colour = pixel(255, 255, 255);
    glass.opacity = 96;
    white.colour = pixel(255, 255, 255);

    /* 7. One frame: begin, background, depth clear, primitives, end. */
    device->beginUpdate(&camera, NULL);
    device->fillRectangle(&camera, whole);
    device->clearDepth(whole);

    /* Counter-clockwise on the screen (y grows downwards); the other way round needs reversed 1. */
    place(&solid.vertices[0], 10, 10, 100, 0, 0, 0);
    place(&solid.vertices[1], 10, 90, 100, 0, 0, 0);
    place(&solid.vertices[2], 90, 90, 100, 0, 0, 0);
    device->scenePrimitives.solidFlat(polygon(&solid, &red, LightLevelNeutral, 3), 0);

    place(&textured.vertices[0], 110, 10, 100, 0, 0.0, 0.0);
    place(&textured.vertices[1], 110, 90, 100, 0, 0.0, 1.0);
    place(&textured.vertices[2], 190, 90, 100, 0, 1.0, 1.0);
    place(&textured.vertices[3], 190, 10, 100, 0, 1.0, 0.0);
    device->scenePrimitives.texturedFlat(polygon(&textured, &checker, LightLevelNeutral, 4), 0);

    place(&gouraud.vertices[0], 60, 100, 100, LightLevelShade, 0, 0);
    place(&gouraud.vertices[1], 20, 145, 100, LightLevelNeutral, 0, 0);
    place(&gouraud.vertices[2], 100, 145, 100, LightLevelWhite, 0, 0);
    device->scenePrimitives.solidSmooth(polygon(&gouraud, &green, 0, 3), 0);

    /* Translucent and nearer (larger z): it waits in the device's queue until end update. */
    place(&translucent.vertices[0], 50, 40, 200, 0, 0, 0);
    place(&translucent.vertices[1], 50, 120, 200, 0, 0, 0);
    place(&translucent.vertices[2], 150, 120, 200, 0, 0, 0);
    device->scenePrimitives.solidFlatTranslucent(polygon(&translucent, &glass, LightLevelNeutral, 3), 0);

    place(&line.vertices[0], 110, 140, 300, 0, 0, 0);
    place(&line.vertices[1], 195, 100, 300, 0, 0, 0);
    device->scenePrimitives.polylineFlat(polygon(&line, &white, LightLevelNeutral, 2), 0);

    device->endUpdate(&camera);

    /* 8. Read the frame back (sample_host.h: through LockRaster when the raster needs it) and save it. */
    if (!saveFrame(device, &camera, argv[2])) return fail("the frame could not be read back and written");

    /* 9. Destroy what the host made, close, release, unload. */
    device->destroyFrameBuffer(&camera);
    device->close(0);
    device->release();
    unloadLibrary(library);
    printf("first_frame: wrote %s (%d x %d); host blocks still held: %ld\n", argv[2], Width, Height, liveBlocks);
    return liveBlocks == 0 ? 0 : 1;
}
