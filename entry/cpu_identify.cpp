#include "entry/cpu_identify.h"

namespace kx {
namespace {

constexpr uint32_t kFlagsBits12To15 = 0xF000;
constexpr uint32_t kAlignmentCheck = 0x40000;
constexpr uint32_t kIdentificationFlag = 0x200000;

uint32_t hostReadFlags() {
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
    return flags;
}

// Loads EFLAGS with the value, reads back what stuck and restores the original flags, all in one
// block so nothing runs with the trial flags.
uint32_t hostReloadFlags(uint32_t value) {
    uint32_t result;
    asm volatile(
        "pushfl\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "popfl"
        : "=&r"(result)
        : "r"(value)
        : "cc", "memory");
    return result;
}

CpuidResult hostQuery(uint32_t leaf) {
    CpuidResult r;
    asm volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(0));
    return r;
}

bool toggles(const Processor& p, uint32_t bit) {
    const uint32_t flags = p.readFlags();
    return ((p.reloadFlags(flags ^ bit) ^ flags) & bit) != 0;
}

}  // namespace

const Processor hostProcessor = {hostReadFlags, hostReloadFlags, hostQuery};

uint32_t identifyProcessor(const Processor& p) {
    const uint32_t flags = p.readFlags();
    // 8086 class: bits 12..15 cannot be cleared.
    if ((p.reloadFlags(flags & ~kFlagsBits12To15) & kFlagsBits12To15) == kFlagsBits12To15) return 0;
    // 80286 class: bits 12..15 cannot be set.
    if ((p.reloadFlags(flags | kFlagsBits12To15) & kFlagsBits12To15) == 0) return 0;
    // 80386: the alignment-check flag does not toggle.
    if (!toggles(p, kAlignmentCheck)) return 0;
    // 80486 without the identification query: the identification flag does not toggle.
    if (!toggles(p, kIdentificationFlag)) return 0;
    // Any vendor is accepted: what matters is the feature word.
    const CpuidResult leaf0 = p.query(0);
    if (leaf0.eax < 1) return kIdentityIndeterminate;
    return p.query(1).edx;
}

}  // namespace kx
