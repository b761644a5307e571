#include "core/selftest.h"
#include "core/test_seams.h"

#include <atomic>
#include <cstring>

namespace nux {
namespace {
// Atomic: NUX_SelfTest may run on several threads at once, each run
// writing the count and reading the injected fault.
std::atomic<const char*> g_injected_fault{nullptr};
std::atomic<int> g_groups_run{0};

bool injected(const char* name) noexcept {
    const char* fault = g_injected_fault.load();
    return fault != nullptr && std::strcmp(fault, name) == 0;
}
}  // namespace

void selftest_inject_fault_for_testing(const char* name) noexcept { g_injected_fault.store(name); }

int selftest_groups_run_for_testing() noexcept { return g_groups_run.load(); }

Status selftest_verdict(const char* name, bool passed) noexcept {
    return passed && !injected(name) ? Status::ok : Status::selftest_failed;
}

void selftest_load(const char* name, uint8_t* out, const uint8_t* data, uint32_t len, uint32_t flip) noexcept {
    std::memcpy(out, data, len);
    if (injected(name) && flip < len) out[flip] ^= 0xff;
}

Status selftest_check(const char* name, const uint8_t* expected, uint32_t expected_len,
                      const uint8_t* actual, uint32_t actual_len) noexcept {
    // Known answers are public: a plain comparison will do.
    return selftest_verdict(name, actual_len == expected_len &&
                                      std::memcmp(actual, expected, expected_len) == 0);
}

Status selftest_run_all() noexcept {
    // Every group runs to its end whatever an earlier one returned.
    using Group = Status (*)() noexcept;
    static constexpr Group groups[] = {
        selftest_ciphers,
        selftest_hashes,
        selftest_macs,
        selftest_random,
        selftest_pkey,
    };
    bool all_passed = true;
    int groups_run = 0;
    for (Group g : groups) {
        if (failed(g())) all_passed = false;
        ++groups_run;
    }
    g_groups_run.store(groups_run);
    if (!all_passed) return Status::selftest_failed;
    if (failed(selftest_integrity())) return Status::selftest_failed;
    return Status::ok;
}

}  // namespace nux
