// The opt-in diagnostic log. The device answers every failure with 0, as its entries promise; a
// host developer who wants to know why drops in the diagnostic build of the library
// (build/NAME/diagnostic/, the same library plus platform/diagnostic/log_from_environment.cpp)
// and names a file in the environment variable KXMMXDEV_LOG before the library is loaded; the
// device then appends one line there for each failure point it reaches (which step of the open,
// which platform call with its error value, which allocation of how many bytes) and for the
// choices its open makes (the display depth found, the mode chosen and why). The variable is read
// once, at load. The shipped library never reads it and never opens a file: there, and with the
// variable unset, a failure point costs one test of a null pointer. Nothing the device answers
// changes either way.
#pragma once

#include <cstdio>

namespace kx {

inline constexpr const char* kDiagnosticLogVariable = "KXMMXDEV_LOG";

// The open log file; null while the log is off.
extern std::FILE* diagnosticFile;

// Appends one line (the text with "KXMMXDEV " in front and a line end after) when the log is on.
void diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens the log on `path` for appending, as the load does with the variable's value; a null or
// empty path, or one that cannot be opened, leaves the log off. Closes an earlier log first.
// Returns whether the log is on.
bool openDiagnosticLog(const char* path);
void closeDiagnosticLog();

}  // namespace kx
