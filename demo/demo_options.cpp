/*
 * Walks argv from left to right and writes values straight into the caller's Options, so defaults
 * stand where nothing was given and a repeated option keeps its last value. The first bad argument
 * ends the walk with a message, leaving fields set earlier changed. Help and version are merely
 * flagged; the caller acts on them once the whole line has parsed.
 */
#include "demo/demo_options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace demo {
namespace {

// The whole text must be the number: "96" passes, "96k" stops short of the end, and empty or
// overflowing text fails in from_chars. The result goes to a local first, so a refused text leaves
// value as it was.
bool parseInt(std::string_view text, int32_t low, int32_t high, int32_t& value) {
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        // A new option with a value needs a place here and a branch below, since the last branch
        // stores whatever reaches it as a directory.
        const bool takesValue = arg == "--frames" || arg == "--size" || arg == "--mode" || arg == "--out" ||
                                arg == "--compare" || arg == "--trace";
        if (!takesValue) {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = "option " + std::string(arg) + " needs a value";
            return false;
        }
        const std::string_view value = argv[++i];
        if (arg == "--frames") {
            if (!parseInt(value, 1, 2000, options.frames)) {
                error = "--frames wants a whole number from 1 to 2000, not '" + std::string(value) + "'";
                return false;
            }
        } else if (arg == "--size") {
            // "640x480" splits at index 3 into 640 and 480; "640x480x2" fails because "480x2" is
            // not a whole number.
            const size_t x = value.find('x');
            if (x == std::string_view::npos || !parseInt(value.substr(0, x), 16, 2048, options.width) ||
                !parseInt(value.substr(x + 1), 16, 2048, options.height)) {
                error = "--size wants WIDTHxHEIGHT, each from 16 to 2048, not '" + std::string(value) + "'";
                return false;
            }
        } else if (arg == "--mode") {
            if (value == "dib") options.mode = OpenMode::DibSection;
            else if (value == "directdraw") options.mode = OpenMode::DirectDraw;
            else {
                error = "--mode wants dib or directdraw, not '" + std::string(value) + "'";
                return false;
            }
        } else if (arg == "--trace") {
            // An empty path would read as no recording at all in openSession.
            if (value.empty()) {
                error = "--trace wants a file";
                return false;
            }
            options.trace = std::string(value);
        } else {
            if (value.empty()) {
                error = std::string(arg) + " wants a directory";
                return false;
            }
            (arg == "--out" ? options.outDir : options.compareDir) = std::string(value);
        }
    }
    return true;
}

}  // namespace demo
