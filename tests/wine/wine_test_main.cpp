// The Windows test program's registry and main: runs the registered tests one after another and
// ends with "N passed, M failed".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/wine_test.h"

namespace wine_test {
namespace {

// Collects the tests, runs the chosen ones in this process and turns their failed checks into an
// exit code. Static initialisers made by WINE_TEST fill the registry before main starts; main then
// sorts it, reads the arguments and calls each selected function. Checks reach report, which adds
// to a per-test failure count that main resets before a test and reads after it. The crash handler
// shares these counters, so it can still print a summary.
struct Test {
    const char* name;
    TestFunction function;
    const char* file;
};

// A function-local static is built on first use, so registration works whichever source file's
// static initialisers run first.
std::vector<Test>& tests() {
    static std::vector<Test> registered;
    return registered;
}

std::string& dllPathStorage() {
    static std::string path;
    return path;
}

const char* currentTest = nullptr;
int currentFailures = 0;
int passedTests = 0;
int failedTests = 0;

const char* baseName(const char* file) {
    const char* base = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

void printSummary() { std::printf("%d passed, %d failed\n", passedTests, failedTests); }

// A crash ends the program here rather than in the system's debugger: the test that crashed counts
// as failed and the tests after it do not run.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* exception) {
    std::printf("CRASH in %s: exception 0x%08lX at %p\n", currentTest ? currentTest : "(no test)",
                exception->ExceptionRecord->ExceptionCode, exception->ExceptionRecord->ExceptionAddress);
    ++failedTests;
    printSummary();
    std::fflush(stdout);
    ExitProcess(1);
}

std::string besideProgram(const char* file) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A return value of MAX_PATH means the path was cut off; the bare file name is used then.
    if (length == 0 || length >= MAX_PATH) return file;
    std::string directory(path, length);
    size_t slash = directory.find_last_of("\\/");
    // slash + 1 keeps the separator: "C:\t\a.exe" gives "C:\t\" + file.
    return (slash == std::string::npos ? std::string() : directory.substr(0, slash + 1)) + file;
}

}  // namespace

bool registerTest(const char* name, TestFunction function, const char* file) {
    tests().push_back({name, function, file});
    return true;
}

// The pointer stays valid only while the stored path is unchanged; main sets it before the first
// test runs.
const char* dllPath() { return dllPathStorage().c_str(); }

bool report(bool passed, const char* file, int line, const char* what, const std::string& detail) {
    if (passed) return true;
    ++currentFailures;
    if (detail.empty())
        std::printf("  %s:%d: %s failed\n", baseName(file), line, what);
    else
        std::printf("  %s:%d: %s failed: %s\n", baseName(file), line, what, detail.c_str());
    return false;
}

}  // namespace wine_test

int main(int argc, char** argv) {
    using namespace wine_test;
    // Unbuffered, so lines printed before a crash are not lost.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);

    // File by file in name order; within a file, in registration order.
    std::stable_sort(tests().begin(), tests().end(), [](const Test& a, const Test& b) {
        return std::strcmp(baseName(a.file), baseName(b.file)) < 0;
    });

    std::vector<std::string> selected;
    dllPathStorage() = besideProgram("KXMMXDEV.DLL");
    for (int i = 1; i < argc; ++i) {
        // A trailing "--dll" without a path falls through to the test names and is reported as
        // unknown.
        if (std::strcmp(argv[i], "--dll") == 0 && i + 1 < argc)
            dllPathStorage() = argv[++i];
        else
            selected.push_back(argv[i]);
    }

    for (const std::string& name : selected) {
        bool known = false;
        for (const Test& test : tests()) known = known || name == test.name;
        if (!known) {
            std::printf("no test named %s\n", name.c_str());
            // A mistyped name counts as a failure, so the exit code is 1 even when every test that
            // ran passed.
            ++failedTests;
        }
    }
    for (const Test& test : tests()) {
        if (!selected.empty()) {
            bool wanted = false;
            for (const std::string& name : selected) wanted = wanted || name == test.name;
            if (!wanted) continue;
        }
        currentTest = test.name;
        currentFailures = 0;
        test.function();
        if (currentFailures == 0) {
            ++passedTests;
            std::printf("[ OK ] %s\n", test.name);
        } else {
            ++failedTests;
            std::printf("[FAIL] %s (%d failed checks)\n", test.name, currentFailures);
        }
    }
    // A crash after this point is reported as "(no test)", not blamed on the last one.
    currentTest = nullptr;
    printSummary();
    return failedTests > 0 ? 1 : 0;
}
