/*
 * The log's whole state is one global stream: opening closes the earlier stream before setting it,
 * closing nulls it, and a write tests it first, so repeated closes are harmless.
 */
#include "platform/diagnostic_log.h"

#include <cstdarg>

namespace kx {

std::FILE* diagnosticFile = nullptr;

void diagnostic(const char* format, ...) {
    if (!diagnosticFile) return;
    std::fputs("KXMMXDEV ", diagnosticFile);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(diagnosticFile, format, arguments);
    va_end(arguments);
    std::fputc('\n', diagnosticFile);
    // Flushed per line, so lines already written survive a crash of the host.
    std::fflush(diagnosticFile);
}

bool openDiagnosticLog(const char* path) {
    closeDiagnosticLog();
    if (path && *path) diagnosticFile = std::fopen(path, "a");
    return diagnosticFile != nullptr;
}

void closeDiagnosticLog() {
    if (diagnosticFile) std::fclose(diagnosticFile);
    diagnosticFile = nullptr;
}

}  // namespace kx
