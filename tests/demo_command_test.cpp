// The demo program as a user runs it: a bad option ends with a message, the usage and exit
// status 2; with the default options it writes the frame, the animation and the gallery.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "entry/device_selection.h"
#include "host/png/png_image.h"

namespace {

struct DemoRun {
    int status = -1;
    std::string output;
};

DemoRun runDemo(const std::string& arguments) {
    DemoRun run;
    const std::string command = std::string(KX_DEMO_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A directory of this process's own: other test runs on the machine use the same names.
std::filesystem::path freshDirectory(const char* name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + ("-" + std::to_string(getpid())));
    std::filesystem::remove_all(dir);
    return dir;
}

TEST(DemoCommand, ABadOptionFailsWithAMessageAndStatus2) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--frames", "needs a value"},
        {"--frames 0", "--frames wants a whole number"},
        {"--frames 12x", "--frames wants a whole number"},
        {"--size 640", "--size wants WIDTHxHEIGHT"},
        {"--size 8x8", "--size wants WIDTHxHEIGHT"},
        {"--mode gdi", "--mode wants dib or directdraw"},
    };
    const std::filesystem::path dir = freshDirectory("kx_demo_bad_option");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const DemoRun run = runDemo("--out " + dir.string() + " " + c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("usage: scripts/demo"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir)) << "a refused command wrote nothing";
}

TEST(DemoCommand, WithDefaultsItWritesTheFrameTheAnimationAndTheGallery) {
    const std::filesystem::path dir = freshDirectory("kx_demo_defaults");
    const DemoRun run = runDemo("--out " + dir.string());
    ASSERT_EQ(run.status, 0) << run.output;
    host::Image565 frame, gallery;
    EXPECT_TRUE(host::readPng((dir / "demo.png").string(), frame));
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    EXPECT_TRUE(host::readPng((dir / "gallery.png").string(), gallery));
    EXPECT_GT(gallery.width, 1000);
    // A GIF that starts as one and holds many frames' worth of data.
    std::FILE* gif = std::fopen((dir / "demo.gif").string().c_str(), "rb");
    ASSERT_NE(gif, nullptr);
    char magic[6] = {};
    EXPECT_EQ(std::fread(magic, 1, 6, gif), 6u);
    std::fclose(gif);
    EXPECT_EQ(std::string(magic, 6), "GIF89a");
    EXPECT_GT(std::filesystem::file_size(dir / "demo.gif"), 1000000u);
    // The frame rate at the size drawn, and no memory left behind by the device.
    EXPECT_NE(run.output.find("frame rate at  640 x 480"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("frame rate at 1024 x 768"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("left behind"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir);
}

TEST(DemoCommand, TheFrameRateIsThatOfTheSizeAsked) {
    const std::filesystem::path dir = freshDirectory("kx_demo_size");
    const DemoRun run = runDemo("--out " + dir.string() + " --frames 2 --size 320x200");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("frame rate at  320 x 200 :"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("frame rate at  640 x 480"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir);
}

TEST(DemoCommand, VersionIsTheDevicesOwn) {
    // scripts/package names the package after this answer.
    const DemoRun run = runDemo("--version");
    EXPECT_EQ(run.status, 0);
    const DeviceDescription& d = kx::deviceDescription;
    EXPECT_EQ(run.output, std::to_string(d.major) + "." + std::to_string(d.minor) + "." + std::to_string(d.patch) + "\n");
}

}  // namespace
