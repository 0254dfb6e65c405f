// The opt-in diagnostic log (platform/diagnostic_log.h): with a file named, a failing open and a
// failing frame-buffer creation each write the line that names the step that failed, and an open
// says what it found and chose; with no file named nothing is opened or written. The diagnostic
// build of the library reads the variable when it is loaded; the shipped library never does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kxdev.h"
#include "open_option.h"
#include "platform/diagnostic_log.h"
#include "support/fresh_library.h"
#include "support/open_device_fixture.h"

namespace {

using kxtest::readFileText;
using kxtest::tempPath;

class DiagnosticLog : public kxtest::OpenDeviceTest {
protected:
    void SetUp() override {
        OpenDeviceTest::SetUp();
        std::filesystem::remove(path);
    }
    void TearDown() override {
        kx::closeDiagnosticLog();
        std::filesystem::remove(path);
        OpenDeviceTest::TearDown();
    }
    std::string log() { return readFileText(path); }
    bool logs(const std::string& text) { return log().find(text) != std::string::npos; }

    const std::filesystem::path path = tempPath("kx_diagnostic.log");
};

TEST_F(DiagnosticLog, AFailingOpenNamesTheStepThatFailed) {
    ASSERT_TRUE(kx::openDiagnosticLog(path.c_str()));
    // A frame buffer of 8 bits: found at the display, refused at the primitive banks.
    EXPECT_EQ(open({{1004, 8}}), 0);
    EXPECT_TRUE(logs("KXMMXDEV display: 8 bits per pixel, as forced")) << log();
    EXPECT_TRUE(logs("KXMMXDEV open: the primitive banks refuse an 8-bit frame buffer")) << log();

    // No screen context: the platform call and its error value.
    start();
    sim::failCall(sim::Call::GetDC);
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(logs("KXMMXDEV display: GetDC of the screen failed (error ")) << log();
    EXPECT_TRUE(logs("KXMMXDEV open: the display could not be examined")) << log();

    // No memory for the raster layer's tables: the allocation and its size, then the step.
    start();
    host::failAllocation(host::Service::Any, 0, -1);
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(logs("KXMMXDEV allocation of 65536 bytes failed")) << log();
    EXPECT_TRUE(logs("KXMMXDEV open: the raster layer's start-up failed")) << log();
}

TEST_F(DiagnosticLog, AFailingFrameBufferCreationNamesTheStepThatFailed) {
    openDibSection();
    ASSERT_TRUE(kx::openDiagnosticLog(path.c_str()));
    auto camera = host::makeCamera(64, 48);
    host::setCameraList(*engine, {camera.get()});

    sim::failCall(sim::Call::CreateDIBSection);
    EXPECT_EQ(record()->createFrameBuffer(&camera->record, 64, 48), 0);
    EXPECT_TRUE(logs("KXMMXDEV create frame buffer (64 x 48): CreateDIBSection failed (error ")) << log();

    host::failAllocation(host::Service::Allocate, 1, 1);  // the DepthBuffer, then the RowTable
    EXPECT_EQ(record()->createFrameBuffer(&camera->record, 64, 48), 0);
    EXPECT_TRUE(logs("KXMMXDEV allocation of 192 bytes failed")) << log();
    EXPECT_TRUE(logs("KXMMXDEV create frame buffer (64 x 48): no memory for the row table")) << log();

    // Nothing the device answers changes: the next creation succeeds and logs nothing.
    const std::string before = log();
    ASSERT_EQ(record()->createFrameBuffer(&camera->record, 64, 48), 1);
    EXPECT_EQ(log(), before);
    record()->destroyFrameBuffer(&camera->record);
}

TEST_F(DiagnosticLog, AnOpenSaysWhatItFoundAndChose) {
    ASSERT_TRUE(kx::openDiagnosticLog(path.c_str()));
    ASSERT_EQ(open(), 1);
    EXPECT_TRUE(logs("KXMMXDEV display: the screen has 16 bits per pixel")) << log();
    EXPECT_TRUE(logs("KXMMXDEV display: mode 3 (DirectDraw), 16-bit frame buffer: DirectDraw is usable and "))
        << log();
    EXPECT_TRUE(logs("KXMMXDEV open: opened in mode 3")) << log();
}

TEST_F(DiagnosticLog, AnOlderHostsVersionIsNamedWhenDeviceInitRefusesIt) {
    ASSERT_TRUE(kx::openDiagnosticLog(path.c_str()));
    auto older = host::makeEngine(0x02150000);
    EXPECT_EQ(_kxdev("MSWindows", nullptr, &older->instance)(&older->instance.device), 0);
    EXPECT_TRUE(logs("KXMMXDEV init: the host's version 2.1.5 (slot 20 held 0x02150000) is older than the "
                     "device's 2.1.6: refused"))
        << log();
    // Equal and newer hosts are accepted and nothing is said.
    const std::string before = log();
    std::unique_ptr<host::Engine> accepted[] = {host::makeEngine(0x02160000), host::makeEngine(0x03000000)};
    for (auto& host : accepted) EXPECT_EQ(_kxdev("MSWindows", nullptr, &host->instance)(&host->instance.device), 1);
    EXPECT_EQ(log(), before);
    // _kxdev records the last engine it was given: the fixture's again, before the others go.
    ASSERT_NE(_kxdev("MSWindows", nullptr, &engine->instance), nullptr);
}

TEST_F(DiagnosticLog, AnOptionTheDeviceDoesNotKnowIsNamedAndLeftAlone) {
    ASSERT_TRUE(kx::openDiagnosticLog(path.c_str()));
    EXPECT_EQ(open({{4242, 7}, {1007, 0}, {1030 | 0x80000000u, 1}}), 1);
    EXPECT_TRUE(logs("KXMMXDEV open: option 4242 (value 7) is not one the device knows; it is left as it is")) << log();
    EXPECT_TRUE(logs("KXMMXDEV open: option 1030 (value 1) is not one")) << log();
    EXPECT_FALSE(logs("option 1007 (value")) << log() << "a known option is not named";
    EXPECT_EQ(options[0].code, 4242u) << "an unknown option is not marked";
}

// A frame in mode 2 or 3 whose show or lock the machine makes fail.
class DiagnosticLogFrame : public DiagnosticLog {
protected:
    void makeFrame() {
        camera = host::makeCamera(64, 48);
        host::setCameraList(*engine, {camera.get()});
        ASSERT_EQ(record()->createFrameBuffer(&camera->record, 64, 48), 1);
        record()->beginUpdate(&camera->record, nullptr);
        record()->endUpdate(&camera->record);
        ASSERT_TRUE(kx::openDiagnosticLog(path.c_str()));
    }
    void TearDown() override {
        if (camera) record()->destroyFrameBuffer(&camera->record);
        DiagnosticLog::TearDown();
    }
    std::unique_ptr<host::Camera> camera;
    const int32_t whole[4] = {0, 0, 64, 48};
};

TEST_F(DiagnosticLogFrame, AShowThatFailsNamesTheCallAndWhatShowAnswers) {
    openDibSection();
    makeFrame();
    // Mode 2 answers the system's error for a failed copy: non-zero, as a good copy is.
    const int32_t answer = record()->show(&camera->record, whole, nullptr);
    EXPECT_NE(answer, 0);
    EXPECT_TRUE(logs("KXMMXDEV show: BitBlt to the target context failed (error " + std::to_string(answer) +
                     "); show answers that error, not 0"))
        << log();

    record()->destroyFrameBuffer(&camera->record);
    camera.reset();
    start();
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(kx::openState.mode, kx::PresentationMode::DirectDraw);
    makeFrame();
    sim::failCall(sim::Call::SurfaceBlt);
    EXPECT_NE(record()->show(&camera->record, whole, nullptr), 0);
    EXPECT_TRUE(logs("KXMMXDEV show: the blit to the primary surface failed (DirectDraw result 0x")) << log();
}

TEST_F(DiagnosticLogFrame, ALockRasterThatFailsIsNamed) {
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(kx::openState.mode, kx::PresentationMode::DirectDraw);
    makeFrame();
    sim::failCall(sim::Call::SurfaceLock);
    EXPECT_EQ(record()->lockRaster(&camera->frameBuffer), 0);
    EXPECT_TRUE(logs("KXMMXDEV lock of the frame's surface failed (DirectDraw result 0x")) << log();
    EXPECT_TRUE(logs("KXMMXDEV lock raster: the frame buffer's surface could not be locked; LockRaster answers 0"))
        << log();
    // The next lock succeeds and says nothing.
    const std::string before = log();
    EXPECT_EQ(record()->lockRaster(&camera->frameBuffer), 1);
    EXPECT_EQ(record()->unlockRaster(&camera->frameBuffer), 1);
    EXPECT_EQ(log(), before);
}

TEST_F(DiagnosticLog, IsOffUnlessAFileIsNamed) {
    EXPECT_EQ(kx::diagnosticFile, nullptr) << "off at load";
    EXPECT_FALSE(kx::openDiagnosticLog(nullptr));
    EXPECT_FALSE(kx::openDiagnosticLog(""));
    EXPECT_FALSE(kx::openDiagnosticLog("/nonexistent-directory/kx.log"));
    EXPECT_EQ(open({{1004, 8}}), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The libraries, loaded afresh (a copy under its own name), with the variable set and unset: the
// diagnostic build reads it at load, the shipped library never does.
TEST(DiagnosticLogAtLoad, OnlyTheDiagnosticLibraryReadsTheVariableWhenItIsLoaded) {
    const std::filesystem::path log = tempPath("kx_diagnostic_load.log");
    std::filesystem::remove(log);
    auto openAndClose = [](const char* libraryPath, bool setVariable, const std::filesystem::path& logPath,
                           const std::string& copyName) {
        kxtest::FreshLibrary::Variables variables;
        if (setVariable) variables.push_back({kx::kDiagnosticLogVariable, logPath.string()});
        const kxtest::FreshLibrary library(libraryPath, copyName, variables);
        ASSERT_NE(library.handle(), nullptr) << library.error();
        auto engine = host::makeEngine();
        DeviceRecord& r = engine->instance.device;
        ASSERT_TRUE(kxtest::startDevice(library.kxdev(), *engine));
        // An open that succeeds, so that the close frees all it made (a failed one frees nothing).
        ASSERT_EQ(r.open(&r, nullptr, 0, nullptr), 1);
        r.close(0);
        r.release();
    };
    openAndClose(KX_LIBRARY_PATH, true, log, "kx_shipped_with_variable.so");
    EXPECT_FALSE(std::filesystem::exists(log)) << "the shipped library reads no environment and writes no file";
    openAndClose(KX_DIAGNOSTIC_LIBRARY_PATH, true, log, "kx_diagnostic_on.so");
    const std::string written = readFileText(log);
    EXPECT_NE(written.find("KXMMXDEV display: the screen has 16 bits per pixel"), std::string::npos) << written;
    EXPECT_NE(written.find("KXMMXDEV open: opened in mode 3"), std::string::npos) << written;
    openAndClose(KX_DIAGNOSTIC_LIBRARY_PATH, false, log, "kx_diagnostic_off.so");
    EXPECT_EQ(readFileText(log), written) << "a library loaded without the variable writes nothing";
    std::filesystem::remove(log);
}

}  // namespace
