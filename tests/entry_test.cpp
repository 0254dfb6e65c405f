// The library entry: processor identification, device selection by name, DeviceInit's slots and
// the version handshake, the description record.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <cstring>
#include <string>

#include "device/device_entries.h"
#include "engine_instance.h"
#include "entry/cpu_identify.h"
#include "entry/device_selection.h"
#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "kxdev.h"
#include "platform/sim/sim.h"

namespace {

// A processor played by the test: which FLAGS bits stick and what the query answers.
enum class CpuClass { I8086, I80286, I80386, I80486NoQuery, WithQuery };

// The defaults describe a processor the library accepts: the query works, leaf 1 exists and
// reports MMX and SSE2. A test therefore changes only the fields it is about. The vendor array has
// room for twelve letters and the terminator.
struct FakeCpu {
    CpuClass cpuClass = CpuClass::WithQuery;
    char vendor[13] = "GenuineIntel";
    uint32_t highestLeaf = 1;
    uint32_t leaf1Edx = kx::kFeatureMmx | kx::kFeatureSse2;
    uint32_t flags = 0x00000202;
    uint32_t queries = 0;
};
// The Processor table holds plain function pointers that carry no state, so the three functions
// below share this one object. SetUp puts it back to its defaults before each test.
FakeCpu fake;

uint32_t fakeReadFlags() { return fake.flags; }

// Answers what the flags would read back as after loading value; fake.flags itself is not changed.
// With flags 0x202 and value 0x240202, the 80386 gives 0x202 (bits 18 and 21 do not stick), the
// 80486 without the query gives 0x40202 (only bit 21 does not), and a processor with the query
// gives the value back whole.
uint32_t fakeReloadFlags(uint32_t value) {
    switch (fake.cpuClass) {
        // Bits 12 to 15 read back as ones on this class and as zeros on the next, whatever was
        // loaded; that is how the two are told from later processors.
        case CpuClass::I8086: return value | 0xF000;
        case CpuClass::I80286: return value & ~0xF000u;
        case CpuClass::I80386: return (value & ~0x240000u) | (fake.flags & 0x240000u);
        case CpuClass::I80486NoQuery: return (value & ~0x200000u) | (fake.flags & 0x200000u);
        case CpuClass::WithQuery: return value;
    }
    return value;
}

kx::CpuidResult fakeQuery(uint32_t leaf) {
    // Counted so that a test can tell a processor that was never asked from one that was asked and
    // answered zero.
    ++fake.queries;
    kx::CpuidResult r{};
    if (leaf == 0) {
        r.eax = fake.highestLeaf;
        // Leaf 0 spreads the vendor name over EBX, EDX and ECX in that order, not alphabetically:
        // "Genu", "ineI", "ntel".
        std::memcpy(&r.ebx, fake.vendor + 0, 4);
        std::memcpy(&r.edx, fake.vendor + 4, 4);
        std::memcpy(&r.ecx, fake.vendor + 8, 4);
    } else if (leaf == 1) {
        // A leaf other than 0 and 1 answers all zeros, from the initialised result.
        r.edx = fake.leaf1Edx;
    }
    return r;
}

const kx::Processor fakeProcessor = {fakeReadFlags, fakeReloadFlags, fakeQuery};

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        fake = FakeCpu{};
        kx::currentProcessor = &fakeProcessor;
        kx::engine = &engine->instance;
    }
    // The release comes while the engine member is still alive, since the fixture is destroyed
    // only after TearDown. Restoring the host processor keeps the fake from reaching tests outside
    // this fixture.
    void TearDown() override {
        kx::DeviceRelease();
        kx::currentProcessor = &kx::hostProcessor;
    }
    std::unique_ptr<host::Engine> engine = host::makeEngine();
};

TEST_F(EntryTest, ProcessorsWithoutTheQueryOrWithoutMmxGetNoDevice) {
    // edx is what leaf 1 would report if asked. The first five cases offer MMX and SSE2 there and
    // still expect no features, which shows that leaf 1 was not used.
    struct Case {
        const char* what;
        CpuClass cpuClass;
        const char* vendor;
        uint32_t highestLeaf;
        uint32_t edx;
        uint32_t expectedFeatures;
        bool offered;
    };
    const uint32_t mmxSse2 = kx::kFeatureMmx | kx::kFeatureSse2;
    const Case cases[] = {
        {"8086 class", CpuClass::I8086, "GenuineIntel", 1, mmxSse2, 0, false},
        {"80286 class", CpuClass::I80286, "GenuineIntel", 1, mmxSse2, 0, false},
        {"80386", CpuClass::I80386, "GenuineIntel", 1, mmxSse2, 0, false},
        {"80486 without the query", CpuClass::I80486NoQuery, "GenuineIntel", 1, mmxSse2, 0, false},
        {"highest leaf 0", CpuClass::WithQuery, "GenuineIntel", 0, mmxSse2, 0, false},
        {"no MMX", CpuClass::WithQuery, "GenuineIntel", 1, kx::kFeatureSse2, kx::kFeatureSse2, false},
        {"MMX without SSE2", CpuClass::WithQuery, "GenuineIntel", 1, kx::kFeatureMmx, kx::kFeatureMmx, false},
        {"MMX and SSE2", CpuClass::WithQuery, "GenuineIntel", 1, mmxSse2, mmxSse2, true},
        {"another vendor with MMX and SSE2", CpuClass::WithQuery, "OtherVendorX", 1, mmxSse2, mmxSse2, true},
        {"another vendor without MMX", CpuClass::WithQuery, "OtherVendorX", 1, kx::kFeatureSse2,
         kx::kFeatureSse2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeCpu{};
        fake.cpuClass = c.cpuClass;
        // Thirteen bytes take the terminator along, so a vendor name in the table must have
        // exactly twelve letters.
        std::memcpy(fake.vendor, c.vendor, 13);
        fake.highestLeaf = c.highestLeaf;
        fake.leaf1Edx = c.edx;
        // Both globals start with values that would give a wrong outcome away: a refusal must
        // store 0 over the old feature word and leave the engine pointer null.
        kx::engine = nullptr;
        kx::CpuFeatures = 0x12345678;

        // The null name with a null buffer asks for the default device, which has to be refused on
        // the same grounds as the named ones.
        const char* names[] = {"MSWindows", "MSWindowsDD", nullptr};
        for (const char* name : names) {
            const bool got = _kxdev(name, nullptr, &engine->instance) != nullptr;
            EXPECT_EQ(got, c.offered) << (name ? name : "(null)");
        }
        EXPECT_EQ(kx::CpuFeatures, c.expectedFeatures);
        EXPECT_EQ(kx::engine, c.offered ? &engine->instance : nullptr);
        // The case with highest leaf 0 counts as reached too, because leaf 0 had to be asked to
        // learn that.
        const bool reachedQuery = c.cpuClass == CpuClass::WithQuery;
        EXPECT_EQ(fake.queries > 0, reachedQuery);
    }
}

TEST_F(EntryTest, FlagTestsLeaveTheFlagsAsTheyWere) {
    kx::currentProcessor = &kx::hostProcessor;
    const uint32_t before = kx::hostProcessor.readFlags();
    kx::identifyProcessor(kx::hostProcessor);
    // Only the two bits the identification toggles are compared; arithmetic flags change with
    // ordinary instructions.
    EXPECT_EQ(kx::hostProcessor.readFlags() & 0x240000u, before & 0x240000u);
}

TEST_F(EntryTest, RealProcessorReportsTheQueryFeatureWord) {
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid answers 0 without filling the registers when the leaf is not supported, so edx
    // may be read only past this assertion.
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    EXPECT_EQ(kx::identifyProcessor(kx::hostProcessor), edx);
    kx::currentProcessor = &kx::hostProcessor;
    EXPECT_NE(_kxdev("MSWindows", nullptr, &engine->instance), nullptr) << "this machine has MMX and SSE2";
}

TEST_F(EntryTest, NameMatchingFoldsOnlyLowerCaseLetters) {
    struct Case { const char* name; DeviceInitFn expected; };
    // The near misses show that the whole name must match: one letter short, between the two
    // names, one letter too many, a trailing space. The byte 0xCD is 'M' (0x4D) with the top bit
    // set, so a comparison that dropped that bit would accept it.
    const Case cases[] = {
        {"MSWindows", kx::DeviceInitWindows},     {"mswindows", kx::DeviceInitWindows},
        {"MSWINDOWS", kx::DeviceInitWindows},     {"MSWindowsDD", kx::DeviceInitWindowsDD},
        {"mswindowsdd", kx::DeviceInitWindowsDD}, {"MSWindow", nullptr},
        {"MSWindowsD", nullptr},                  {"", nullptr},
        {"MSWindowsDDD", nullptr},                {"MSWindows ", nullptr},
        {"\xCDSWindows", nullptr},  // a byte above 'z' is not folded onto 'M'
    };
    for (const Case& c : cases) EXPECT_EQ(_kxdev(c.name, nullptr, &engine->instance), c.expected) << c.name;
}

TEST_F(EntryTest, NullNameWritesTheDefaultNameOrOffersTheDefaultDevice) {
    char buffer[16];
    // The fill shows how far the write goes: nine letters and the terminator take bytes 0 to 9,
    // and bytes 10 to 15 must keep 0xAA.
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(_kxdev(nullptr, buffer, &engine->instance), nullptr);
    EXPECT_EQ(std::memcmp(buffer, "MSWindows\0", 10), 0);
    for (int i = 10; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t>(buffer[i]), 0xAA) << i;

    EXPECT_EQ(_kxdev(nullptr, nullptr, &engine->instance), kx::DeviceInitWindows);
}

TEST_F(EntryTest, DeviceInitInstallsItsSlots) {
    DeviceRecord& record = engine->instance.device;
    // A leftover pointer that is never called; it is here so that the check for null below proves
    // DeviceInit cleared the slot.
    record.close = reinterpret_cast<DeviceCloseFn>(0x1234);
    ASSERT_EQ(kx::DeviceInitWindows(&record), 1);
    EXPECT_EQ(record.release, kx::DeviceRelease);
    EXPECT_EQ(record.query, kx::DeviceQuery);
    EXPECT_EQ(record.control, kx::DeviceControl);
    EXPECT_EQ(record.open, kx::DeviceOpenWindows);
    EXPECT_EQ(record.probe, kx::DeviceProbe);
    EXPECT_EQ(record.description, &kx::deviceDescription);
    EXPECT_EQ(record.close, nullptr);
    EXPECT_EQ(engine->instance.device.description, record.description) << "seen through EngineInstance 708";

    record.version = 0x02160000;  // the handshake cleared it; a host writes it again before each init
    ASSERT_EQ(kx::DeviceInitWindowsDD(&record), 1);
    EXPECT_EQ(record.open, kx::DeviceOpenWindowsDD);
}

TEST_F(EntryTest, VersionHandshake) {
    struct Case { const char* what; uint32_t word; int32_t result; uint32_t after; };
    // The high half is the version and the low half passes through unchanged. An equal version
    // clears the high half (0x02161234 becomes 0x1234); a different one is replaced by 0x0216. The
    // answer is 1 when the host's version is equal or higher.
    const Case cases[] = {
        {"same version", 0x02160000u | 0x1234, 1, 0x00001234},
        {"newer host", 0x03000000u | 0xBEEF, 1, 0x02160000u | 0xBEEF},
        {"newer minor", 0x02170000u, 1, 0x02160000u},
        {"older host", 0x02150000u | 0x0077, 0, 0x02160000u | 0x0077},
        {"no version", 0x0000FFFFu, 0, 0x0216FFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = host::makeEngine(c.word);
        kx::engine = &e->instance;
        EXPECT_EQ(kx::DeviceInitWindows(&e->instance.device), c.result);
        EXPECT_EQ(e->instance.device.version, c.after);
        EXPECT_EQ(e->instance.device.open, kx::DeviceOpenWindows) << "slots stay installed";
        // Released while this case's engine is still the current one, then the pointer goes back
        // to the fixture's engine before e is destroyed, so it does not dangle.
        kx::DeviceRelease();
        kx::engine = &engine->instance;
    }
}

TEST_F(EntryTest, DeviceInitRecordsWhetherDirectDrawIsUsable) {
    ASSERT_EQ(kx::DeviceInitWindows(&engine->instance.device), 1);
    EXPECT_EQ(kx::DirectDrawUsable, 1);
    kx::DeviceRelease();

    sim::MachineConfig noDirectDraw;
    noDirectDraw.ddrawPresent = false;
    sim::reset(noDirectDraw);
    // The first init cleared the version, and a zero there would make the second init answer 0 for
    // a reason unrelated to DirectDraw.
    engine->instance.device.version = 0x02160000;
    EXPECT_EQ(kx::DeviceInitWindows(&engine->instance.device), 1) << "a failed probe is not a failure";
    EXPECT_EQ(kx::DirectDrawUsable, 0);
}

TEST_F(EntryTest, DescriptionBytes) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&kx::deviceDescription);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes)), "Windows");
    // The name field is 80 bytes long: seven letters, then zeros up to the first word. The
    // eighteen words follow without gaps, so index 10 (6432) lies at offset 80 + 40 = 120.
    for (int i = 7; i < 80; ++i) EXPECT_EQ(bytes[i], 0) << i;
    const uint32_t words[] = {1, 2, 1, 6, 16, 16, 128, 32, 16, 256, 6432, 5, 5, 125, 125, 125, 125, 1};
    for (size_t i = 0; i < std::size(words); ++i) {
        uint32_t w;
        std::memcpy(&w, bytes + 80 + 4 * i, 4);
        EXPECT_EQ(w, words[i]) << "offset " << 80 + 4 * i;
    }
    EXPECT_EQ(kx::DriverVersion, 0x02160000u);
}

// Handlers an earlier open chained to; DeviceInit must forget them.
int32_t KX_CDECL staleQuery(int32_t, void*, int32_t) { return 7; }
// Both stale handlers answer 7, so a call still chained to one of them could not give the 0
// expected below.
int32_t KX_CDECL staleControl(int32_t, int32_t, void*, int32_t) { return 7; }

TEST_F(EntryTest, QueryAndControlBeforeAnOpenAnswerZeroForUnknownCodes) {
    kx::previousQuery = staleQuery;
    kx::previousControl = staleControl;
    ASSERT_EQ(kx::DeviceInitWindows(&engine->instance.device), 1);
    EXPECT_EQ(kx::previousQuery, nullptr);
    EXPECT_EQ(kx::previousControl, nullptr);
    // An unknown code must leave the caller's buffer alone as well as answer 0.
    uint32_t out = 0xDEADBEEF;
    EXPECT_EQ(engine->instance.device.query(9, &out, 4), 0);
    EXPECT_EQ(out, 0xDEADBEEFu);
    EXPECT_EQ(engine->instance.device.control(12345, 1, nullptr, 0), 0);
}

}  // namespace
