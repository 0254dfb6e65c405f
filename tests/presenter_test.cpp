// The presenter tables: each mode's entries reach the record, and a null entry leaves its slot.
#include <gtest/gtest.h>

#include "display/presenters.h"
#include "device_record.h"

namespace {

// These stubs serve only as recognisable addresses; the tests compare the slots and do not call
// them.
int32_t KX_CDECL lockHere(RasterRecord*) { return 7; }
int32_t KX_CDECL showHere(CameraRecord*, const int32_t*, void*) { return 7; }

TEST(Presenter, InstallsOnlyTheEntriesItSets) {
    DeviceRecord record{};
    // A slot filled beforehand shows that null entries are skipped. The unlockRaster check alone
    // could not, since that slot starts as null.
    record.show = showHere;
    kx::Presenter lockOnly = kx::kNoPresenter;
    lockOnly.lockRaster = lockHere;
    kx::InstallPresenterEntries(lockOnly, &record);
    EXPECT_EQ(record.lockRaster, &lockHere);
    EXPECT_EQ(record.unlockRaster, nullptr);
    EXPECT_EQ(record.show, &showHere) << "a null entry leaves the slot as it was";

    // A second install on the same record replaces show but keeps lockHere.
    kx::InstallPresenterEntries(kx::kDibSectionPresenter, &record);
    EXPECT_EQ(record.createFrameBuffer, &kx::CreateDibFrameBuffer);
    EXPECT_EQ(record.show, &kx::ShowDib);
    EXPECT_EQ(record.lockRaster, &lockHere) << "mode 2 keeps the raster layer's lock";
}

TEST(Presenter, EveryModeHasItsTableAndUnknownModesCannotOpen) {
    for (int32_t mode = 0; mode < kx::kPresentationModeCount; ++mode)
        EXPECT_EQ(static_cast<int32_t>(kx::PresenterFor(static_cast<kx::PresentationMode>(mode)).mode), mode);
    const kx::Presenter& unknown = kx::PresenterFor(static_cast<kx::PresentationMode>(9));
    // Opening with a null argument returns 0, so the fallback table has a callable open that
    // refuses, and callers need no null check on it.
    EXPECT_EQ(unknown.open(nullptr), 0);
    EXPECT_EQ(kx::PresenterFor(kx::PresentationMode::None).open(nullptr), 0);
}

}  // namespace
