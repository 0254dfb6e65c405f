// The courtyard: a small world drawn as an engine host draws one, through the device's own
// transform, the host's clipping and the ScenePrimitives bank with depth buffering. A walled court
// at dusk, 12 m wide and 36 m long, receding into fog: a flagstone floor (perspective, dithered,
// face light), brick walls (perspective, vertex light), marble pillars (16 x 16, perspective,
// vertex light), crates (affine, face and vertex light, dithered), a fountain with a mosaic basin,
// translucent rippling water and a spray of particles, a stained-glass screen and a tinted pane,
// lanterns with translucent glows, stars over a graded sky, a wireframe box and the basin's rim in
// outlines, and, through the DirectPrimitives bank on top, a map of the court with the camera's
// path. All 14 primitive kinds, both banks, fog from a shade set. The camera walks a closed loop,
// so phase 0 and phase 1 are the same frame.
#pragma once

#include <memory>

#include "camera_record.h"
#include "engine_instance.h"
#include "host/scene_textures.h"
#include "host/view.h"
#include "host/world_draw.h"

namespace host {

struct Courtyard;

// The world and its materials, which point at the textures: keep `textures` alive as long as the
// courtyard (the device reads the texels when it draws and when it replays its queue).
void destroyCourtyard(Courtyard* courtyard);
struct CourtyardDeleter {
    void operator()(Courtyard* c) const { destroyCourtyard(c); }
};
using CourtyardPtr = std::unique_ptr<Courtyard, CourtyardDeleter>;
CourtyardPtr makeCourtyard(const SceneTextures& textures);

// Where the camera is at `phase` (0..1 around the loop).
Pose courtyardPose(double phase);
Lens courtyardLens();

// The haze the courtyard's fog is drawn with: a shade set of the open device (its colour is the
// fog's), or null where the device offers none. A host that draws many frames makes it once and
// destroys it (destroyShadeSet) before the device closes, which releases it anyway.
ShadeSet* createCourtyardHaze(DeviceRecord& record);

// Draws the whole frame at `phase` into `camera` on an open device with depth buffering on: sets
// the camera's lens and the fog start first (begin update reads both), then begins the update
// (with `window`), fills the background, clears the depth, selects the haze (`haze`, or one made
// for this frame and destroyed at its end when null), draws the world and the map, ends the update
// and selects the default light table again. Returns what the host did with its polygons.
DrawCounts drawCourtyard(Courtyard& courtyard, EngineInstance& engine, CameraRecord& camera, double phase,
                         void* window = nullptr, ShadeSet* haze = nullptr);

}  // namespace host
