// kxreplay: draws a trace's session again through the Linux library (docs/trace.md).
//
//   kxreplay TRACE [--out DIR] [--compare] [--frames A-B] [--library PATH]
//
// Loads libkxmmxdev.so as an engine host does, replays every recorded call, writes each shown
// frame as DIR/frame-NNNNN.png (with --out), and with --compare checks each shown frame's hashes
// against the recorded ones and names the first frame that differs and the calls it arose in.
// --frames limits the frames compared and written to A..B (numbered from 0) and stops after B.
// Exit status: 0 when the trace replayed (and, with --compare, every frame was equal), 1 when a
// frame differs or the trace is bad (the message names the byte offset), 2 for a bad command line.
#include <dlfcn.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine_host.h"
#include "host/png/png_image.h"
#include "replay/replayer.h"

namespace {

constexpr const char* kUsage =
    "usage: kxreplay TRACE [--out DIR] [--compare] [--frames A-B] [--library PATH]\n"
    "  --out DIR       write each shown frame as DIR/frame-NNNNN.png\n"
    "  --compare       check each shown frame against the hashes recorded with it\n"
    "  --frames A-B    only frames A to B (from 0) are compared and written; the replay stops after B\n"
    "  --library PATH  the library to replay through (default: the libkxmmxdev.so beside kxreplay)\n";

// Filled by parse and then completed by main, which turns on wantImages once the output folder
// exists. An empty outDir means that no images are written.
struct Arguments {
    std::string trace, outDir, library;
    replay::Options options;
};

// The library beside kxreplay: in the build folder and in the package alike.
std::string defaultLibrary() {
    // A link that cannot be read sets ec instead of throwing. The bare name is returned then, and
    // dlopen looks for a name without a slash along the loader's search path.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("libkxmmxdev.so") : (self.parent_path() / "libkxmmxdev.so").string();
}

// Splits at the first dash, and from_chars has to use up each half completely: "10-20" gives 10
// and 20, while "10-", "-5", "5-3" and "1-2-3" are refused. The sign test is there for "5--3",
// whose second half reads as -3.
bool parseFrames(std::string_view text, int32_t& first, int32_t& last) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    auto number = [](std::string_view t, int32_t& v) {
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return ec == std::errc() && end == t.data() + t.size() && v >= 0;
    };
    return number(text.substr(0, dash), first) && number(text.substr(dash + 1), last) && first <= last;
}

bool parse(int argc, char** argv, Arguments& a, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--compare") {
            a.options.compare = true;
        } else if (arg == "--out" || arg == "--frames" || arg == "--library") {
            // The next argument is taken as the value whatever it looks like, and a repeated
            // option replaces the earlier value.
            if (i + 1 >= argc) {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            const std::string value = argv[++i];
            if (arg == "--out") a.outDir = value;
            else if (arg == "--library") a.library = value;
            else if (!parseFrames(value, a.options.firstFrame, a.options.lastFrame)) {
                error = "--frames wants A-B, two frame numbers from 0 with A <= B, not '" + value + "'";
                return false;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        } else if (a.trace.empty()) {
            // An argument that starts with a dash was taken as an option above, so a trace with
            // such a name has to be given as ./-name.
            a.trace = std::string(arg);
        } else {
            error = "one trace at a time";
            return false;
        }
    }
    if (a.trace.empty()) error = "no trace named";
    if (a.library.empty()) a.library = defaultLibrary();
    return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Arguments a;
    std::string error;
    if (!parse(argc, argv, a, error)) {
        std::fprintf(stderr, "kxreplay: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    std::ifstream in(a.trace, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kxreplay: cannot read %s\n", a.trace.c_str());
        return 1;
    }
    // The whole file stays in memory, because the replayer keeps pointers into it for as long as
    // replayTrace runs. The extra parentheses stop the line from being read as a function
    // declaration.
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!a.outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(a.outDir, ec);
        if (ec) {
            std::fprintf(stderr, "kxreplay: cannot make %s: %s\n", a.outDir.c_str(), ec.message().c_str());
            return 1;
        }
        a.options.wantImages = true;
    }

    void* library = nullptr;
    replay::Library lib;
    lib.load = [&]() -> replay::KxdevFn {
        // RTLD_NOW makes an unresolved symbol fail here, where dlerror can name it, and not in the
        // middle of a replayed call.
        library = dlopen(a.library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "kxreplay: %s\n", dlerror());
            return nullptr;
        }
        return reinterpret_cast<replay::KxdevFn>(dlsym(library, "_kxdev"));
    };
    lib.unload = [&] {
        if (library) dlclose(library);
        library = nullptr;
    };
    // Looked at only after the replay, so one image that cannot be written does not keep the later
    // ones from being tried.
    bool written = true;
    auto onFrame = [&](int32_t frame, const host::Image565& image) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
        // The image arrives without pixels when the frame's rows could not be read, and that
        // counts as a failed write.
        if (image.pixels.empty() || !host::writePng(a.outDir + name, image)) written = false;
    };

    const auto start = std::chrono::steady_clock::now();
    // The measured time includes loading the library, hashing the frames and writing the PNG
    // files, so a run with --compare or --out is slower than a plain one.
    const replay::Report report = replay::replayTrace(data.data(), data.size(), lib, a.options, onFrame);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("kxreplay: %s: %zu bytes, %u session(s), %u calls, %d frames shown, replayed in %.2f s (%.1f frames/s)\n",
                a.trace.c_str(), data.size(), report.sessions, report.calls, report.frames, seconds,
                seconds > 0 ? report.frames / seconds : 0.0);
    // A rate needs two shows, since it counts the gaps between them: 101 shows in 2 seconds are
    // 100 gaps, which prints as 50.0 a second.
    if (report.framesInRange > 1)
        std::printf("kxreplay: frames %d to %d shown %.1f times a second (%d shows in %.3f s)\n", a.options.firstFrame,
                    a.options.firstFrame + report.framesInRange - 1, (report.framesInRange - 1) / report.rangeSeconds,
                    report.framesInRange, report.rangeSeconds);
    if (!report.notes.empty()) std::printf("%s", report.notes.c_str());
    if (!report.error.empty()) {
        std::fprintf(stderr, "kxreplay: %s: bad trace at byte %llu: %s\n", a.trace.c_str(),
                     static_cast<unsigned long long>(report.errorOffset), report.error.c_str());
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "kxreplay: could not write every frame into %s\n", a.outDir.c_str());
        return 1;
    }
    if (a.options.compare) {
        // This names the call but does not set the exit status; the shown frames decide that.
        if (!report.firstCallDifference.empty()) std::printf("kxreplay: %s\n", report.firstCallDifference.c_str());
        if (report.differing) {
            std::printf("kxreplay: %d of %d frames differ; the first: %s\n", report.differing, report.compared,
                        report.firstDifference.c_str());
            return 1;
        }
        // A comparison of nothing counts as a failure. Otherwise --frames 60-70 on a trace of 50
        // frames would look like a success.
        if (!report.compared) {
            std::printf("kxreplay: no shown frame to compare\n");
            return 1;
        }
        std::printf("kxreplay: all %d frames equal to the recorded ones\n", report.compared);
    }
    return 0;
}
