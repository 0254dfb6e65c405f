// Failure at every index for the operations that allocate or call the platform: open in modes 2
// and 3, frame-buffer creation, begin update, queue growth, shade sets, palette entries, depth
// buffering on and the DirectDraw display-mode change.
#include "tests/failure_sweep.h"

#include "camera_record.h"
#include "raster/shade_set.h"

namespace {

using kxtest::SweepOperation;

// Used together with a forced depth of 16 set through control code 1002 before the open.
sim::MachineConfig paletteMachine() {
    sim::MachineConfig config;
    config.paletteCapable = true;
    return config;
}

// Builds the operations that several tests share. The lambdas capture this and reach the device
// through record() at each call, so an operation is valid only while its fixture lives.
class FailureSweep : public kxtest::FailureSweepTest {
protected:
    // Opens as the host would and re-initialises, so that a run after a closed open can open again.
    int32_t openWith(std::initializer_list<OpenOption> list) { return open(list, window); }
    // Undoes an open whether it succeeded or failed. The sweep runs the operation again right
    // after the undo, so the device must be closed, released and initialised anew to accept
    // another open.
    void reinitialise() {
        kx::DeviceClose(0);
        kx::DeviceRelease();
        attempted = false;
        // The handshake leaves the host's half of the version word 0 when the versions agree.
        record()->version = 0x02160000;
        DeviceInitFn init = _kxdev("MSWindows", nullptr, &engine->instance);
        ASSERT_EQ(init(record()), 1);
    }
    // Here the open itself is the operation, so setup stops just before it and does only what must
    // precede an open. The undo ignores its argument, because a failed open needs the same fresh
    // start as a successful one.
    SweepOperation openOperation(const char* name, sim::MachineConfig machine, std::initializer_list<OpenOption> list,
                                 bool hostWindow, int32_t forcedDepth = 0) {
        // An initializer_list does not own its elements, so they are copied into a vector that the
        // run lambda can keep and use for every attempt.
        std::vector<OpenOption> options(list);
        return {name, machine,
                [this, hostWindow, forcedDepth] {
                    if (hostWindow) makeWindow();
                    // A forced depth of 0 means that no depth is forced and the control call is
                    // skipped.
                    if (forcedDepth) record()->control(1002, forcedDepth, nullptr, 0);
                },
                [this, options] {
                    // The captured vector hides the fixture's member of the same name, hence the
                    // explicit this.
                    this->options = options;
                    return openWithOptions(window);
                },
                0, [this](bool) { reinitialise(); }};
    }
    // The operation creates the frame buffers of two cameras and must be all or nothing. On
    // failure the run itself takes back what it made, so the undo has work only after a success.
    SweepOperation createOperation(const char* name, sim::MachineConfig machine, OpenOption mode, uint32_t createFlag,
                                   int32_t forcedDepth = 0) {
        return {name, machine,
                [this, mode, createFlag, forcedDepth] {
                    makeWindow();
                    if (forcedDepth) record()->control(1002, forcedDepth, nullptr, 0);
                    ASSERT_EQ(openWith({mode}), 1);
                    // Only makes and links the cameras. Their frame buffers are left to the run,
                    // and the fixture's created flag stays false so that the close does not
                    // destroy them a second time.
                    camera(96, 64, createFlag);
                    camera(160, 120, createFlag);
                },
                [this] {
                    // The second camera is larger: its creation also grows the DepthBuffer.
                    for (auto& c : cameras)
                        if (record()->createFrameBuffer(&c->record, c->record.width, c->record.height) != 1) {
                            // Take back the cameras made before the one that failed.
                            for (auto& made : cameras) {
                                // Stops at the camera that failed, which has nothing to destroy.
                                // If the second creation fails, only the first is taken back; if
                                // the first fails, none is.
                                if (made == c) break;
                                record()->destroyFrameBuffer(&made->record);
                            }
                            return 0;
                        }
                    return 1;
                },
                0,
                [this](bool done) {
                    if (done)
                        for (auto& c : cameras) record()->destroyFrameBuffer(&c->record);
                }};
    }
    // Runs a whole frame, from begin through fill to end, so failures in all three steps are
    // swept. The frame is closed within the run, which leaves the undo empty.
    SweepOperation beginUpdateOperation(const char* name, OpenOption mode) {
        return {name, {},
                [this, mode] {
                    makeWindow();
                    ASSERT_EQ(openWith({mode}), 1);
                    camera(96, 64);
                    createFrameBuffers();
                },
                [this] {
                    // The stride alone decides the result, 0 meaning failure. The fill and the end
                    // are called even then, so they must cope with a frame that did not begin.
                    const int32_t stride = record()->beginUpdate(&cameras[0]->record, window);
                    const int32_t all[4] = {0, 0, 96, 64};
                    cameras[0]->record.backgroundPixel = 0x1234;
                    record()->fillRectangle(&cameras[0]->record, all);
                    record()->endUpdate(&cameras[0]->record);
                    return stride != 0 ? 1 : 0;
                },
                0, [](bool) {}};
    }
};

// The lower bound requires at least four failure points, so the test cannot pass by sweeping next
// to nothing. The palette variant sets no such bound.
TEST_F(FailureSweep, OpenInModeTwo) {
    EXPECT_GT(sweep(openOperation("open, DIB sections", {}, {{1007, 0}}, false)), 3u);
    sweep(openOperation("open, DIB sections on a palette display", paletteMachine(), {{1007, 0}}, false, 16));
}

// An empty option list gives the windowed mode and code 1006 the full-screen one. Both need the
// host's window.
TEST_F(FailureSweep, OpenInModeThree) {
    EXPECT_GT(sweep(openOperation("open, windowed DirectDraw", {}, {}, true)), 3u);
    sweep(openOperation("open, full-screen DirectDraw", {}, {{1006, 0}}, true));
}

// The last argument but one is the cameras' create flag: with 0 the host-made buffers are used,
// and no minimum number of points is asked for.
TEST_F(FailureSweep, FrameBufferCreation) {
    EXPECT_GT(sweep(createOperation("DIB-section frame buffers", {}, {1007, 0}, 1)), 3u);
    sweep(createOperation("host-made frame buffers", {}, {1007, 0}, 0));
    sweep(createOperation("DIB-section frame buffers on a palette display", paletteMachine(), {1007, 0}, 1, 16));
    EXPECT_GT(sweep(createOperation("DirectDraw surfaces", {}, {1, 0}, 1)), 1u);
}

TEST_F(FailureSweep, BeginUpdate) {
    sweep(beginUpdateOperation("a DIB-section frame", {1007, 0}));
    EXPECT_GT(sweep(beginUpdateOperation("a DirectDraw frame", {1, 0})), 0u);
}

// A translucent scene primitive with depth buffering on is copied into the queue; a failed
// growth drops that primitive and keeps the queue as it was.
TEST_F(FailureSweep, QueueGrowth) {
    // The material and the polygon are declared outside the loop because the polygon points at the
    // material and the run lambda holds the polygon by reference through every attempt.
    auto material = host::makeTexturedMaterial(128, [](int32_t, int32_t) -> uint16_t { return 0x7BEF; }, 0, 128);
    auto polygon = host::makePolygon(&material->record, {{.x = 2, .y = 2, .z = 10}, {.x = 2, .y = 40, .z = 10}, {.x = 40, .y = 40, .z = 10}});
    const uint32_t kinds[] = {uint32_t(PrimitiveKind::TexturedFlatTranslucent), uint32_t(PrimitiveKind::SolidSmoothTranslucent)};
    for (uint32_t kind : kinds) {
        const size_t points = sweep({"record a translucent primitive", {},
               [this] {
                   ASSERT_EQ(openWith({{1007, 0}}), 1);
                   camera(64, 48);
                   createFrameBuffers();
                   // The frame is begun in setup, so its own calls fall outside the counted range
                   // and only the recording is swept.
                   record()->beginUpdate(&cameras[0]->record, nullptr);
               },
               [this, &polygon, kind] {
                   const uint32_t before = kx::deferredQueue.count;
                   bankEntry(record()->scenePrimitives, PrimitiveKind(kind))(polygon->record(), 0);
                   // Returns the growth of the queue, not its length, so the result does not
                   // depend on what was queued before. A dropped primitive gives 0, the failed
                   // result.
                   return int32_t(kx::deferredQueue.count - before);
               },
               0, [this](bool) { record()->endUpdate(&cameras[0]->record); }});
        EXPECT_GE(points, 2u) << "the buffer and the index grow";
    }
}

TEST_F(FailureSweep, ShadeSets) {
    // Shared by the run, which fills it, and the undo, which destroys the set and clears it.
    // Clearing keeps a later undo from destroying the same set twice.
    ShadeSet* made = nullptr;
    const int32_t colour[3] = {0x8000, 0x4000, 0xC000};
    EXPECT_GT(sweep({"create a shade set", {}, [this] { ASSERT_EQ(openWith({{1007, 0}}), 1); },
                     [this, &made, &colour] {
                         made = record()->createShadeSet(colour);
                         return made ? 1 : 0;
                     },
                     0,
                     [this, &made](bool) {
                         if (made) record()->destroyShadeSet(made);
                         made = nullptr;
                     }}),
              0u);
}

TEST_F(FailureSweep, PaletteEntries) {
    uint8_t entries[4 * 20] = {};
    // The largest value is 79 * 3 = 237, which fits a byte, so all 80 bytes differ and none wraps.
    for (int i = 0; i < 80; ++i) entries[i] = uint8_t(i * 3);
    sweep({"set palette entries on a palette display", paletteMachine(),
           [this] {
               record()->control(1002, 16, nullptr, 0);
               ASSERT_EQ(openWith({{1007, 0}}), 1);
           },
           [this, &entries] { return record()->setPaletteEntries(10, 20, entries); }, 0, [](bool) {}});
}

TEST_F(FailureSweep, DepthBufferingOn) {
    EXPECT_GT(sweep({"depth buffering on", {},
                     [this] {
                         ASSERT_EQ(openWith({{1007, 0}}), 1);
                         camera(96, 64);
                         createFrameBuffers();
                         // Switched off after the open so that the run really performs the change
                         // from off to on.
                         ASSERT_EQ(record()->control(7, 0, nullptr, 0), 1);
                     },
                     [this] { return record()->control(7, 1, nullptr, 0); }, 0,
                     [this](bool done) {
                         EXPECT_EQ(kx::DepthBufferingOn, done ? 1 : 0) << "a failed switch leaves it off";
                         // Off again in either case, since the sweep repeats the run after this
                         // and a switch that was already on would not exercise the same path.
                         record()->control(7, 0, nullptr, 0);
                     }}),
              0u);
}

TEST_F(FailureSweep, DisplayModeChange) {
    constexpr int32_t kDesktop = 0, kMode640 = 1;
    EXPECT_GT(sweep({"change to 640 x 480 and back", {},
                     [this] {
                         makeWindow();
                         ASSERT_EQ(openWith({}), 1);
                         camera(96, 64);
                         createFrameBuffers();
                     },
                     [this] {
                         const int32_t there = record()->control(3, kMode640, nullptr, 0);
                         // The way back is requested even if the first change failed, and the run
                         // counts as successful only when both answer 1. A complete run ends on
                         // the desktop mode, so there is nothing to undo.
                         const int32_t back = record()->control(3, kDesktop, nullptr, 0);
                         return there == 1 && back == 1 ? 1 : 0;
                     },
                     0, [](bool) {}}),
              0u);
}

}  // namespace
