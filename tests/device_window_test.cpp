// The device's own window: class registration, the window procedure and destruction.
#include <gtest/gtest.h>

#include "display/device_window.h"
#include "platform/sim/sim.h"

namespace {

constexpr uint32_t kClose = 16, kPaint = 15, kSize = 5, kCreate = 1, kDestroy = 2;

// Each test starts from an empty simulator and ends with the window destroyed and no live objects,
// so a leak on any path fails the test that caused it.
class DeviceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        // The reset does away with the simulator's windows, so a handle kept from an earlier test
        // would be stale.
        kx::driverWindow = nullptr;
    }
    void TearDown() override {
        // Also runs after tests that made no window or have already destroyed it, so destruction
        // must accept a null window.
        kx::DestroyDriverWindow();
        EXPECT_EQ(sim::liveObjectCount(), 0u);
    }
};

TEST_F(DeviceWindowTest, CreateRegistersTheClassAndMakesTheWindow) {
    ASSERT_EQ(kx::CreateDriverWindow(), 1);
    ASSERT_NE(kx::driverWindow, nullptr);
    EXPECT_TRUE(sim::windowExists(kx::driverWindow));
    EXPECT_TRUE(sim::classRegistered("KXDRVCLASS"));
    EXPECT_EQ(sim::windowWidth(kx::driverWindow) > 0, true);
}

TEST_F(DeviceWindowTest, CloseRequestLeavesTheWindowOpen) {
    ASSERT_EQ(kx::CreateDriverWindow(), 1);
    // Taken after creation, so that only the messages sent below are counted.
    const uint32_t defaults = sim::callCount(sim::Call::DefWindowProcA);
    for (uint32_t message : {kClose, kPaint, kSize, kCreate, kDestroy}) {
        SCOPED_TRACE(message);
        // Answering 0 without the default procedure matters most for the close message, whose
        // default handling destroys the window.
        EXPECT_EQ(sim::sendMessage(kx::driverWindow, message), 0);
        EXPECT_TRUE(sim::windowExists(kx::driverWindow));
    }
    EXPECT_EQ(sim::callCount(sim::Call::DefWindowProcA), defaults) << "answered by the device itself";
    sim::sendMessage(kx::driverWindow, 0x0020);  // anything else goes to the default procedure
    EXPECT_EQ(sim::callCount(sim::Call::DefWindowProcA), defaults + 1);
}

TEST_F(DeviceWindowTest, DestroyThenCreateRegistersTheClassAgain) {
    ASSERT_EQ(kx::CreateDriverWindow(), 1);
    plat::Window first = kx::driverWindow;
    kx::DestroyDriverWindow();
    EXPECT_EQ(kx::driverWindow, nullptr);
    EXPECT_FALSE(sim::windowExists(first));
    EXPECT_FALSE(sim::classRegistered("KXDRVCLASS"));
    ASSERT_EQ(kx::CreateDriverWindow(), 1);
    EXPECT_TRUE(sim::classRegistered("KXDRVCLASS"));
    // The second creation succeeds only because destruction also unregistered the class; a count
    // of 2 shows it was registered anew and not reused.
    EXPECT_EQ(sim::callCount(sim::Call::RegisterClassA), 2u);
}

TEST_F(DeviceWindowTest, FailedRegistrationMakesNoWindow) {
    sim::failCall(sim::Call::RegisterClassA);
    EXPECT_EQ(kx::CreateDriverWindow(), 0);
    EXPECT_EQ(kx::driverWindow, nullptr);
    EXPECT_EQ(sim::callCount(sim::Call::CreateWindowExA), 0u);
}

TEST_F(DeviceWindowTest, FailedCreationKeepsTheClassUntilDestroy) {
    sim::failCall(sim::Call::CreateWindowExA);
    EXPECT_EQ(kx::CreateDriverWindow(), 0);
    EXPECT_TRUE(sim::classRegistered("KXDRVCLASS"));
    // The injected failure is not what stops this second attempt: registering a class name that
    // already exists fails. Only destruction clears the way, after which the last creation
    // succeeds.
    EXPECT_EQ(kx::CreateDriverWindow(), 0) << "the class is still registered";
    kx::DestroyDriverWindow();
    EXPECT_FALSE(sim::classRegistered("KXDRVCLASS")) << "unregistered even without a window";
    EXPECT_EQ(kx::CreateDriverWindow(), 1);
}

}  // namespace
