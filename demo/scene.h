// The demo's scene: what is drawn into the frame between begin and end update.
#pragma once

#include "camera_record.h"
#include "engine_instance.h"

namespace demo {

// Draws the frame of `camera` through the device's entries in `engine`'s DeviceRecord. Called
// after begin update; the caller ends the update.
void drawScene(EngineInstance& engine, CameraRecord& camera);

}  // namespace demo
