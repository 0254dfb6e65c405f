// A small test registry for the Windows test program, kx_wine_tests.exe, which scripts/wine-tests
// runs under Wine on a 1024 x 768 16-bit display. Every .cpp file in tests/wine/ is built into it.
//
//   #include "tests/wine/wine_test.h"
//
//   WINE_TEST(ProbeFindsTheDesktopMode) {
//       REQUIRE(kx::ProbeDirectDraw() == 1);                     // stops the test when false
//       CHECK_EQ(kx::directDrawLibrary.ModeList[0].width, 1024); // prints both values when unequal
//       CHECK_STREQ(description->name, "Windows");               // compares C strings
//       CHECK(kx::directDrawLibrary.library != nullptr);
//   }
//
// A failed check prints file:line, the expression and the values, and the test goes on; REQUIRE and
// REQUIRE_EQ return from the test instead. All tests run in one process, file after file in name
// order and in each file from top to bottom, so every test leaves the device, DirectDraw and the
// host's memory as it found them. A crash ends the program with the crashed test counted as failed.
// The program prints a line per test and, last, "N passed, M failed"; it exits 1 when M > 0.
// The program loads KXMMXDEV.DLL for tests through the host interface and also links the device
// code itself (kxdevice) for tests that read its internals; for that copy no DllMain runs, so such a
// test sets kx::engine (and plat::libraryModule, e.g. to GetModuleHandleA(nullptr)) itself.
// Usage: kx_wine_tests.exe [--dll PATH] [TEST...] runs the named tests only (all by default);
// wine_test::dllPath() is PATH, or KXMMXDEV.DLL next to the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace wine_test {

using TestFunction = void (*)();
bool registerTest(const char* name, TestFunction function, const char* file);
const char* dllPath();

// Records a check's outcome; prints the failure. Returns the outcome.
bool report(bool passed, const char* file, int line, const char* what, const std::string& detail = {});

template <class T>
std::string show(const T& value) {
    char text[64];
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_enum_v<T>) {
        return show(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        std::snprintf(text, sizeof text, "%lld (0x%llX)", static_cast<long long>(value),
                      static_cast<unsigned long long>(static_cast<std::make_unsigned_t<T>>(value)));
        return text;
    } else if constexpr (std::is_integral_v<T>) {
        std::snprintf(text, sizeof text, "%llu (0x%llX)", static_cast<unsigned long long>(value),
                      static_cast<unsigned long long>(value));
        return text;
    } else if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        return text;
    } else if constexpr (std::is_null_pointer_v<T>) {
        return "nullptr";
    } else if constexpr (std::is_pointer_v<T>) {
        std::snprintf(text, sizeof text, "%p", reinterpret_cast<const void*>(value));
        return text;
    } else {
        return "(value)";
    }
}

template <class A, class B>
bool checkEqual(A a, B b, const char* textA, const char* textB, const char* file, int line) {
    bool equal;
    if constexpr (std::is_integral_v<A> && std::is_integral_v<B> && !std::is_same_v<A, bool> &&
                  !std::is_same_v<B, bool>)
        equal = std::cmp_equal(+a, +b);  // + promotes character types to int
    else
        equal = (a == b);
    if (equal) return report(true, file, line, nullptr);
    return report(false, file, line, (std::string("CHECK_EQ(") + textA + ", " + textB + ")").c_str(),
                  show(a) + " vs " + show(b));
}

inline bool checkStringEqual(const char* a, const char* b, const char* textA, const char* textB, const char* file,
                             int line) {
    if (a && b && std::strcmp(a, b) == 0) return report(true, file, line, nullptr);
    auto quoted = [](const char* s) { return s ? "\"" + std::string(s) + "\"" : std::string("null"); };
    return report(false, file, line, (std::string("CHECK_STREQ(") + textA + ", " + textB + ")").c_str(),
                  quoted(a) + " vs " + quoted(b));
}

}  // namespace wine_test

#define WINE_TEST(Name)                                                                               \
    static void wineTest_##Name();                                                                    \
    [[maybe_unused]] static const bool wineTestRegistered_##Name =                                    \
        ::wine_test::registerTest(#Name, wineTest_##Name, __FILE__);                                            \
    static void wineTest_##Name()

#define CHECK(condition) ::wine_test::report(static_cast<bool>(condition), __FILE__, __LINE__, "CHECK(" #condition ")")
#define CHECK_EQ(a, b) ::wine_test::checkEqual((a), (b), #a, #b, __FILE__, __LINE__)
#define CHECK_STREQ(a, b) ::wine_test::checkStringEqual((a), (b), #a, #b, __FILE__, __LINE__)
#define REQUIRE(condition) \
    do {                   \
        if (!CHECK(condition)) return; \
    } while (0)
#define REQUIRE_EQ(a, b) \
    do {                 \
        if (!CHECK_EQ(a, b)) return; \
    } while (0)
