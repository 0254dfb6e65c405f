// The presenter of every PresentationMode, by mode number.
#pragma once

#include "display/ddraw_presentation.h"
#include "display/dib_presentation.h"
#include "display/gdi_modes.h"
#include "display/presenter.h"

namespace kx {

// No mode chosen (before the first open or probe): an open fails; the codes answer as on the
// desktop.
inline constexpr Presenter kNoPresenter = {
    .mode = PresentationMode::None,
    .open = RefuseOpen,
    .changeDisplayMode = KeepDesktopMode,
    .displayModeCount = DesktopModeCount,
    .displayModeInfo = DesktopModeInfo,
};

// DIB to device: its frame buffer is always 8 bits deep, so the open fails at the primitive
// installation and none of its entries is ever used; it installs none.
inline constexpr Presenter kDibToDevicePresenter = {
    .mode = PresentationMode::DibToDevice,
    .open = OpenWithoutDirectDraw,
    .changeDisplayMode = KeepDesktopMode,
    .displayModeCount = DesktopModeCount,
    .displayModeInfo = DesktopModeInfo,
};

inline constexpr const Presenter* kPresenters[kPresentationModeCount] = {
    &kNoPresenter,
    &kDibToDevicePresenter,
    &kDibSectionPresenter,
    &kDirectDrawPresenter,
};

constexpr bool presentersInModeOrder() {
    for (int32_t i = 0; i < kPresentationModeCount; ++i)
        if (static_cast<int32_t>(kPresenters[i]->mode) != i) return false;
    return true;
}
static_assert(presentersInModeOrder(), "kPresenters[i] must be the presenter of mode i");

// The presenter of a mode; an unknown mode gets kNoPresenter (its open fails).
constexpr const Presenter& PresenterFor(PresentationMode mode) {
    const auto index = static_cast<int32_t>(mode);
    return (index >= 0 && index < kPresentationModeCount) ? *kPresenters[index] : kNoPresenter;
}

}  // namespace kx
