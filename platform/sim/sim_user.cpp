// USER of the simulated machine: window classes, windows with a 16-bit 5-6-5 client area, their
// device contexts and the screen metrics. A window's client area is its whole rectangle: the
// machine draws no frames, so ClientToScreen adds the window's position (and its parents').
#include <strings.h>

#include <cstring>

#include "platform/sim/sim_state.h"

namespace sim {
namespace {

// Keeps window classes, windows and device contexts as entries in the maps of the one machine
// object and hands out their numeric ids as handles. A registered class supplies the procedure for
// windows created from it, and creating or destroying a window runs that procedure through
// deliver. A procedure may itself destroy windows, so after a message the code looks the id up
// again instead of keeping a WindowObj pointer. Each plat call asks injectedFailure first, so a
// forced failure leaves the maps as they were.
constexpr uint32_t ErrorCannotFindWndClass = 1407;
constexpr int32_t DefaultWidth = 640, DefaultHeight = 480;

WindowClassObj* findClass(const char* name) {
    if (!name) return nullptr;
    Machine& m = machine();
    // A pointer value below 0x10000 is not a string but a class atom cast to a pointer; it is used
    // as the map key and must never be read through.
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) return find(m.classes, uint32_t(reinterpret_cast<uintptr_t>(name)));
    // The map is keyed by atom, so a name needs a walk over the classes. Case is ignored: "Main"
    // finds a class registered as "MAIN".
    for (auto& [atom, c] : m.classes)
        if (!strcasecmp(c->name.c_str(), name)) return c.get();
    return nullptr;
}

// Yields 0 for a window that is gone or has no procedure, which CreateWindowExA reads as a refusal
// of WmNcCreate. The procedure may erase the window, so w is not touched after the call.
intptr_t deliver(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    WindowObj* w = findWindow(window);
    if (!w || !w->proc) return 0;
    return w->proc(toHandle<plat::Window>(window), message, wParam, lParam);
}

void destroyWindow(uint32_t id) {
    Machine& m = machine();
    WindowObj* w = findWindow(id);
    if (!w || w->destroying) return;
    // Set before the first message, so a procedure that destroys its window again while handling
    // WmDestroy returns at the check above instead of recursing.
    w->destroying = true;
    deliver(id, plat::WmDestroy, 0, 0);
    // The ids are collected first because each recursive call erases from m.windows, which would
    // upset a walk in progress. A child already destroyed by another's procedure is simply not
    // found.
    std::vector<uint32_t> children;
    for (auto& [cid, child] : m.windows)
        if (child->parent == id) children.push_back(cid);
    for (uint32_t child : children) destroyWindow(child);
    // Sent after the children are gone, while the window is still in the map; deliver could not
    // reach the procedure once the entry is erased.
    deliver(id, plat::WmNcDestroy, 0, 0);
    releaseWindowDCs(id);
    m.windows.erase(id);
}

}  // namespace

WindowObj* findWindow(uint32_t id) { return find(machine().windows, id); }

plat::Point windowScreenOrigin(uint32_t id) {
    plat::Point origin{0, 0};
    // Climbs until an id finds no window. A child at (10, 20) in a parent at (100, 50) gives (110,
    // 70); an unknown id gives (0, 0).
    for (WindowObj* w = findWindow(id); w; w = findWindow(w->parent)) {
        origin.x += w->x;
        origin.y += w->y;
    }
    return origin;
}

void releaseWindowDCs(uint32_t window) {
    Machine& m = machine();
    // erase returns the next iterator, so the loop advances by hand only when it keeps an entry.
    // Screen and memory DCs stay.
    for (auto it = m.dcs.begin(); it != m.dcs.end();)
        if (it->second->kind == DCKind::Window && it->second->window == window) it = m.dcs.erase(it);
        else ++it;
}

}  // namespace sim

namespace plat {

using namespace sim;

DC GetDC(Window window) {
    if (injectedFailure(Call::GetDC)) {
        setLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    Machine& m = machine();
    auto dc = std::make_unique<DCObj>();
    dc->kind = DCKind::Screen;
    if (window) {
        // Checked before anything is stored, so a bad window leaves no DC behind. A null window
        // skips this and gets a screen DC.
        if (!findWindow(fromHandle(window))) {
            setLastError(ErrorInvalidWindowHandle);
            return nullptr;
        }
        dc->kind = DCKind::Window;
        dc->window = fromHandle(window);
    }
    dc->palette = m.stockPalette;
    const uint32_t id = newHandle();
    m.dcs[id] = std::move(dc);
    return toHandle<DC>(id);
}

int32_t ReleaseDC(Window window, DC dc) {
    (void)window;  // the DC knows its window
    if (injectedFailure(Call::ReleaseDC)) return 0;
    Machine& m = machine();
    DCObj* found = find(m.dcs, fromHandle(dc));
    // Memory DCs are refused here. A window's DC that went away with its window is no longer found
    // and also gives 0.
    if (!found || found->kind == DCKind::Memory) return 0;
    m.dcs.erase(fromHandle(dc));
    return 1;
}

int32_t GetSystemMetrics(int32_t index) {
    if (injectedFailure(Call::GetSystemMetrics)) return 0;
    const DisplayMode& mode = machine().mode;
    switch (index) {
        case MetricCxScreen: case MetricCxFullScreen: return mode.width;
        case MetricCyScreen: return mode.height;
        // A height of 480 gives 460; a height of 20 or less is returned whole, so the result does
        // not drop to zero or below.
        case MetricCyFullScreen: return mode.height > 20 ? mode.height - 20 : mode.height;  // less a caption
        default: return 0;
    }
}

uint16_t RegisterClassA(const WndClass* windowClass) {
    if (injectedFailure(Call::RegisterClassA)) {
        setLastError(ErrorNotEnoughMemory);
        return 0;
    }
    // The order matters: the name's first character is read only once the pointer is known not to
    // be null or an atom, since both lie below 0x10000.
    if (!windowClass || !windowClass->windowProc || reinterpret_cast<uintptr_t>(windowClass->className) < 0x10000 ||
        !windowClass->className[0]) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    if (findClass(windowClass->className)) {
        setLastError(ErrorClassAlreadyExists);
        return 0;
    }
    Machine& m = machine();
    auto c = std::make_unique<WindowClassObj>();
    c->name = windowClass->className;
    c->wc = *windowClass;
    // The name lives on in c->name, which findClass compares.
    c->wc.className = nullptr;  // the caller's string may go away
    c->atom = m.nextAtom++;
    const uint16_t atom = c->atom;
    m.classes[atom] = std::move(c);
    return atom;
}

Bool UnregisterClassA(const char* className, Module instance) {
    (void)instance;  // classes are known by name alone here
    if (injectedFailure(Call::UnregisterClassA)) {
        setLastError(ErrorClassDoesNotExist);
        return 0;
    }
    Machine& m = machine();
    WindowClassObj* c = findClass(className);
    if (!c) {
        setLastError(ErrorClassDoesNotExist);
        return 0;
    }
    // Windows hold the class name, not a pointer to the class, so use is found by comparing names.
    // Even one such window keeps the class registered.
    for (auto& [id, w] : m.windows)
        if (!strcasecmp(w->className.c_str(), c->name.c_str())) {
            setLastError(ErrorClassHasWindows);
            return 0;
        }
    m.classes.erase(c->atom);
    return 1;
}

Window CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                       int32_t y, int32_t width, int32_t height, Window parent, void* menu, Module instance,
                       void* param) {
    if (injectedFailure(Call::CreateWindowExA)) {
        setLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    Machine& m = machine();
    WindowClassObj* c = findClass(className);
    if (!c) {
        setLastError(ErrorCannotFindWndClass);
        return nullptr;
    }
    if (parent && !findWindow(fromHandle(parent))) {
        setLastError(ErrorInvalidWindowHandle);
        return nullptr;
    }
    if (x == CwUseDefault) x = y = 0;
    // A default width replaces the height too, whatever the caller passed: the window becomes 640
    // by 480.
    if (width == CwUseDefault) {
        width = DefaultWidth;
        height = DefaultHeight;
    }
    // A negative size becomes 0, and a window with a zero side gets no pixmap below. The
    // CreateStruct carries these adjusted values.
    width = std::clamp(width, 0, 8192);
    height = std::clamp(height, 0, 8192);

    auto w = std::make_unique<WindowObj>();
    w->className = c->name;
    w->proc = c->wc.windowProc;
    w->parent = fromHandle(parent);
    w->x = x;
    w->y = y;
    if (width && height) {
        allocatePixmap(w->pixmap, w->memory, width, height, 16, 4);
        setMasks(w->pixmap, 0xF800, 0x07E0, 0x001F);
    }
    const uint32_t id = newHandle();
    // The window must be in the map before the first message, because deliver and the procedure's
    // own calls find it by id.
    m.windows[id] = std::move(w);

    CreateStruct create{param, instance, menu, parent, height, width, y, x, int32_t(style), title, className, exStyle};
    const intptr_t lParam = reinterpret_cast<intptr_t>(&create);
    // A zero answer ends creation with WmNcDestroy alone; WmDestroy is not sent, as WmCreate was
    // never reached.
    if (!deliver(id, WmNcCreate, 0, lParam)) {
        deliver(id, WmNcDestroy, 0, 0);
        releaseWindowDCs(id);
        machine().windows.erase(id);
        return nullptr;
    }
    // The procedure may have destroyed the window and still answered nonzero.
    if (!findWindow(id)) return nullptr;
    if (deliver(id, WmCreate, 0, lParam) == -1) {
        destroyWindow(id);
        return nullptr;
    }
    // The same holds after WmCreate, so a handle is returned only for a window that still exists.
    return findWindow(id) ? toHandle<Window>(id) : nullptr;
}

Bool DestroyWindow(Window window) {
    if (injectedFailure(Call::DestroyWindow)) {
        setLastError(ErrorInvalidWindowHandle);
        return 0;
    }
    WindowObj* w = findWindow(fromHandle(window));
    if (!w) {
        setLastError(ErrorInvalidWindowHandle);
        return 0;
    }
    // For a window already being destroyed this does nothing, yet the call still reports 1.
    destroyWindow(fromHandle(window));
    return 1;
}

intptr_t DefWindowProcA(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    (void)wParam;
    (void)lParam;
    if (injectedFailure(Call::DefWindowProcA)) return 0;
    switch (message) {
        // A procedure that passes everything on relies on this 1; with 0, CreateWindowExA would
        // drop the window.
        case WmNcCreate: return 1;
        case WmClose: destroyWindow(fromHandle(window)); return 0;
        default: return 0;
    }
}

Bool ClientToScreen(Window window, Point* point) {
    if (injectedFailure(Call::ClientToScreen)) return 0;
    if (!point || !findWindow(fromHandle(window))) {
        setLastError(ErrorInvalidWindowHandle);
        return 0;
    }
    const Point origin = windowScreenOrigin(fromHandle(window));
    point->x += origin.x;
    point->y += origin.y;
    return 1;
}

}  // namespace plat
