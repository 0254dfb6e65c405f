/* options: the open options that matter on today's desktops. Since Windows 8 every desktop has
   32 bits per pixel and 8- and 16-bit modes are emulated, so a host that wants one path on every
   machine asks for DIB sections (1007); on a 16-bit display whose 1 x 1 bitmap probe reads white
   back as a 5-5-5 value (Wine on a 16-bit X display) it also skips the probe (1002). The device
   marks each option it knows with bit 31 and leaves the others alone. Then one frame, read back
   without a lock (a DIB section is plain memory), written as a BMP.

     gcc -m32 -std=c99 -Wall -Wextra -pedantic -Iinclude examples/options.c -o options -ldl

   Usage: options LIBRARY OUT.bmp */
#include "kxmmxdev.h"
#include "sample_host.h"

enum { Width = 160, Height = 120 };

static EngineInstance engine;
static CameraRecord camera;
static RasterRecord frame, depth;

static int fail(const char* what) {
    fprintf(stderr, "options: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    DeviceRecord* device = &engine.device;
    OpenOption options[] = {{OptionSkipDepthProbe, 1}, {OptionDibSection, 0}, {4242, 0}};
    const int count = (int)(sizeof options / sizeof options[0]);
    const int32_t whole[4] = {0, 0, Width, Height};
    uint32_t inDibSections = 0;
    Library library;
    KxdevFn kxdev;
    DeviceInitFn deviceInit;
    Shape triangle;
    MaterialRecord orange;
    int i;

    if (argc != 3) {
        fprintf(stderr, "usage: options LIBRARY OUT.bmp\n");
        return 2;
    }
    library = loadLibrary(argv[1]);
    kxdev = library ? findKxdev(library) : NULL;
    if (!kxdev) return fail("the library does not load or exports no _kxdev");
    engine.allocate = hostAllocate;
    engine.allocateZeroed = hostAllocateZeroed;
    engine.reallocate = hostReallocate;
    engine.release = hostRelease;
    device->version = 0x02160000;
    deviceInit = kxdev("MSWindows", NULL, &engine);
    if (!deviceInit || !deviceInit(device)) return fail("no device for this host");

    if (!device->open(device, NULL, count, options)) return fail("the open failed");
    for (i = 0; i < count; ++i)
        printf("option %u: %s\n", (unsigned)(options[i].code & ~KX_OPTION_CONSUMED),
               (options[i].code & KX_OPTION_CONSUMED) ? "consumed" : "unknown to the device, left alone");
    if (!device->query(QueryDibSection, &inDibSections, 4) || !inDibSections) return fail("not in DIB sections");
    printf("presentation: DIB sections (mode 2)\n");

    camera.width = Width;
    camera.height = Height;
    camera.farDistance = 1000.0f;
    camera.frameBuffer = &frame;
    camera.depthRaster = &depth;
    camera.createFrameBuffer = 1;
    camera.backgroundPixel = pixel(255, 255, 255);
    engine.cameras = engine.currentCamera = &camera;
    if (!device->createFrameBuffer(&camera, Width, Height)) return fail("CreateFrameBuffer failed");

    memset(&orange, 0, sizeof orange);
    orange.colour = pixel(255, 140, 0);
    place(&triangle.vertices[0], 80, 10, 10, 0, 0, 0); /* depth 10: nearer than the cleared 0 */
    place(&triangle.vertices[1], 10, 110, 10, 0, 0, 0);
    place(&triangle.vertices[2], 150, 110, 10, 0, 0, 0);

    device->beginUpdate(&camera, NULL);
    device->fillRectangle(&camera, whole);
    device->clearDepth(whole);
    device->scenePrimitives.solidFlat(polygon(&triangle, &orange, LightLevelNeutral, 3), 0);
    device->endUpdate(&camera);
    if (!saveFrame(device, &camera, argv[2])) return fail("the frame could not be read back and written");

    device->destroyFrameBuffer(&camera);
    device->close(0);
    device->release();
    unloadLibrary(library);
    printf("options: wrote %s; host blocks still held: %ld\n", argv[2], liveBlocks);
    return liveBlocks == 0 ? 0 : 1;
}
