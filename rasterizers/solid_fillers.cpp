// The entries of the solid fillers, one instantiation per row of SolidMembers.
#include "rasterizers/solid_fillers.h"

namespace kx {

constinit const SolidEntries SolidFillerEntries = solidEntries<SolidFiller, SolidReferenceFiller>();

}  // namespace kx
