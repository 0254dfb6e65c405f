/*
 * Copies a presenter's entries into the device record, leaving a slot as it was wherever the
 * presenter has null.
 */
#include "display/presenter.h"

namespace kx {
namespace {

// Both arguments must deduce the same Entry, so mismatched function types fail to compile;
// lockRaster and unlockRaster share a type and can be swapped unnoticed.
template <typename Entry>
void installIfSet(Entry& slot, Entry entry) {
    if (entry) slot = entry;
}

}  // namespace

int32_t RefuseOpen(plat::Window) { return 0; }

void InstallPresenterEntries(const Presenter& presenter, DeviceRecord* record) {
    installIfSet(record->createFrameBuffer, presenter.createFrameBuffer);
    installIfSet(record->destroyFrameBuffer, presenter.destroyFrameBuffer);
    installIfSet(record->show, presenter.show);
    installIfSet(record->backgroundChanged, presenter.backgroundChanged);
    installIfSet(record->lockRaster, presenter.lockRaster);
    installIfSet(record->unlockRaster, presenter.unlockRaster);
    installIfSet(record->endUpdate, presenter.endUpdate);
    installIfSet(record->beginUpdate, presenter.beginUpdate);
}

}  // namespace kx
