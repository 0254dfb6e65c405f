#include "demo/gallery.h"

int demoGalleryStub;
namespace demo {
bool writeGallery(DeviceSession&, const host::SceneTextures&, const std::string&, std::string&) { return true; }
}  // namespace demo
