// Windows USER calls, forwarded.
#include "platform/win32/win32_types.h"

namespace plat {

// Proves at compile time that the window records, messages and metrics equal the system's, then
// forwards each call with handles and pointers cast. The system calls a plat window procedure
// directly, without a wrapper in between, so records and message numbers must match in that
// direction too. During creation, for example, the procedure receives the system's CREATESTRUCTA
// and reads it as a CreateStruct.
KX_SAME_LAYOUT(WndClass, WNDCLASSA);
KX_SAME_FIELD(WndClass, style, WNDCLASSA, style);
KX_SAME_FIELD(WndClass, windowProc, WNDCLASSA, lpfnWndProc);
KX_SAME_FIELD(WndClass, classExtra, WNDCLASSA, cbClsExtra);
KX_SAME_FIELD(WndClass, windowExtra, WNDCLASSA, cbWndExtra);
KX_SAME_FIELD(WndClass, instance, WNDCLASSA, hInstance);
KX_SAME_FIELD(WndClass, icon, WNDCLASSA, hIcon);
KX_SAME_FIELD(WndClass, cursor, WNDCLASSA, hCursor);
KX_SAME_FIELD(WndClass, background, WNDCLASSA, hbrBackground);
KX_SAME_FIELD(WndClass, menuName, WNDCLASSA, lpszMenuName);
KX_SAME_FIELD(WndClass, className, WNDCLASSA, lpszClassName);
// A plat window procedure is called by the system as a WNDPROC: same arguments, same convention.
static_assert(sizeof(uintptr_t) == sizeof(WPARAM) && sizeof(intptr_t) == sizeof(LPARAM) &&
              sizeof(intptr_t) == sizeof(LRESULT) && sizeof(uint32_t) == sizeof(UINT));
static_assert(MetricCxScreen == SM_CXSCREEN && MetricCyScreen == SM_CYSCREEN);
static_assert(MetricCxFullScreen == SM_CXFULLSCREEN && MetricCyFullScreen == SM_CYFULLSCREEN);
// A procedure compares the number it receives with these names, so each must equal the system's
// message.
static_assert(WmCreate == WM_CREATE && WmDestroy == WM_DESTROY && WmSize == WM_SIZE && WmPaint == WM_PAINT &&
              WmClose == WM_CLOSE && WmNcCreate == WM_NCCREATE && WmNcDestroy == WM_NCDESTROY);
// CW_USEDEFAULT has only the top bit set; the cast turns it into the lowest int32_t, the type in
// which positions and sizes are passed.
static_assert(CwUseDefault == static_cast<int32_t>(CW_USEDEFAULT));

// This record reaches procedures through lParam of the creation messages.
KX_SAME_LAYOUT(CreateStruct, CREATESTRUCTA);
KX_SAME_FIELD(CreateStruct, createParams, CREATESTRUCTA, lpCreateParams);
KX_SAME_FIELD(CreateStruct, instance, CREATESTRUCTA, hInstance);
KX_SAME_FIELD(CreateStruct, menu, CREATESTRUCTA, hMenu);
KX_SAME_FIELD(CreateStruct, parent, CREATESTRUCTA, hwndParent);
// Height stands before width and y before x, the reverse of the order in CreateWindowExA's
// arguments.
KX_SAME_FIELD(CreateStruct, height, CREATESTRUCTA, cy);
KX_SAME_FIELD(CreateStruct, width, CREATESTRUCTA, cx);
KX_SAME_FIELD(CreateStruct, y, CREATESTRUCTA, y);
KX_SAME_FIELD(CreateStruct, x, CREATESTRUCTA, x);
KX_SAME_FIELD(CreateStruct, style, CREATESTRUCTA, style);
KX_SAME_FIELD(CreateStruct, title, CREATESTRUCTA, lpszName);
KX_SAME_FIELD(CreateStruct, className, CREATESTRUCTA, lpszClass);
KX_SAME_FIELD(CreateStruct, exStyle, CREATESTRUCTA, dwExStyle);

using win32::cast;

// A null window asks for the whole screen's DC. Either kind goes back through ReleaseDC.
DC GetDC(Window window) { return cast<DC>(::GetDC(cast<HWND>(window))); }

int32_t ReleaseDC(Window window, DC dc) { return ::ReleaseDC(cast<HWND>(window), cast<HDC>(dc)); }

int32_t GetSystemMetrics(int32_t index) { return ::GetSystemMetrics(index); }

uint16_t RegisterClassA(const WndClass* windowClass) {
    // The result is the class atom, with 0 for failure. The atom can stand in for the name when
    // creating a window.
    return ::RegisterClassA(reinterpret_cast<const WNDCLASSA*>(windowClass));
}

Bool UnregisterClassA(const char* className, Module instance) {
    return ::UnregisterClassA(className, cast<HINSTANCE>(instance));
}

Window CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                       int32_t y, int32_t width, int32_t height, Window parent, void* menu, Module instance,
                       void* param) {
    // Messages arrive at the window's procedure before this returns, so whatever param points to
    // must be ready beforehand.
    return cast<Window>(::CreateWindowExA(exStyle, className, title, style, x, y, width, height, cast<HWND>(parent),
                                          static_cast<HMENU>(menu), cast<HINSTANCE>(instance), param));
}

Bool DestroyWindow(Window window) { return ::DestroyWindow(cast<HWND>(window)); }

intptr_t DefWindowProcA(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return ::DefWindowProcA(cast<HWND>(window), message, wParam, lParam);
}

Bool ClientToScreen(Window window, Point* point) {
    // The system overwrites the point in place.
    return ::ClientToScreen(cast<HWND>(window), reinterpret_cast<POINT*>(point));
}

}  // namespace plat
