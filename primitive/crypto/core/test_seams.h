// The test-only seams: compiled into the module for the test programs and
// benchmarks, never exported from the shared library (the version script and
// the .def list only NUX_ names). Each replaces or inspects one thing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/module.h"
#include "platform/platform.h"

namespace nux {

// Processor features the module may use: detected (all), no_wide_vectors (no 512-bit paths), no_aes_instructions (neither those nor AES-NI), portable (none).
enum class CpuPaths { detected, no_wide_vectors, no_aes_instructions, portable };
void cpu_limit_for_testing(CpuPaths paths) noexcept;
// Processor features: cpu_limit_for_testing(portable ? portable : detected); portable also drops the MULX/ADX kernels.
void cpu_force_portable_for_testing(bool portable) noexcept;
// SEED: true keeps the code paths of processors without BMI1 (and without GFNI).
void seed_force_portable_for_testing(bool portable) noexcept;
// Module state: sets the stored state word directly.
void module_force_state_for_testing(int32_t value) noexcept;
// Self-tests: makes the checks of the named group fail (empty or null: none); applied in selftest_verdict,
// and in selftest_load, which flips one byte of the named public-key test's data (oaep, pss, kcdsa, dh).
void selftest_inject_fault_for_testing(const char* name) noexcept;
// Self-tests: how many known-answer groups the last run of the suite ran.
[[nodiscard]] int selftest_groups_run_for_testing() noexcept;
// Self-tests: how many of the public-key tests the last run of selftest_pkey ran.
[[nodiscard]] int selftest_pkey_tests_run_for_testing() noexcept;
// Self-tests: a stored image of the public-key tests ("rsa private", "rsa public", "kcdsa signature") and
// its length; null (and 0) for another name.
[[nodiscard]] const uint8_t* selftest_pkey_data_for_testing(const char* name, uint32_t* len) noexcept;
// Binary fields: true forces the reference path (the comb, the table reduction) instead of carry-less multiplication.
void gf2m_force_reference_for_testing(bool reference) noexcept;
// Prime-field arithmetic of the curves: true sends every call to the BIGINT operations.
void ecp_field_force_reference_for_testing(bool reference) noexcept;
// Key generation: true makes the pairwise test alter one byte of its signature (and RSA's ciphertext) before the check, so that it fails.
void pairwise_corrupt_for_testing(bool corrupt) noexcept;
// Sibling ciphers: closes loaded libraries, forgets paths and marks, as at process start (no block operation may run meanwhile).
void sibling_reset_for_testing() noexcept;

// Entropy: replaces the kernel source of level-2 gathers (true only when all n bytes were delivered); null restores it.
using EntropyKernelSource = bool (*)(uint8_t* out, size_t n) noexcept;
void entropy_set_kernel_source_for_testing(EntropyKernelSource source) noexcept;
// Entropy: replaces the host's screen sampling (platform's entropy_screen_samples) of level-2 gathers; null restores it.
using EntropyScreenSource = void (*)(platform::ScreenSampleSink sink, void* context) noexcept;
void entropy_set_screen_source_for_testing(EntropyScreenSource source) noexcept;

// Random service: called under the lock with each block drawn (comparison block included); may change it, false fails the draw; null: none.
using RngBlockHook = bool (*)(uint8_t* block) noexcept;
void rng_service_set_block_hook_for_testing(RngBlockHook hook) noexcept;
// Random service: its counters and flags.
struct RngServiceSnapshot {
    bool instantiated;
    bool have_previous;
    uint64_t byte_count;
    uint32_t reseed_counter;   // of the shared instance
    uint64_t blocks_drawn;     // successful 20-byte draws, the comparison block included
    uint64_t count_reseeds;    // reseeds triggered by the byte count
    uint64_t instantiations;   // successful instantiations
};
[[nodiscard]] RngServiceSnapshot rng_service_snapshot_for_testing() noexcept;
// Random service: back to its state at load (uninstantiated, counters zero).
void rng_service_reset_for_testing() noexcept;

// Random source under drbg_random_bytes and so bigint_random (fixed per-message secrets for known-answer tests); the record must outlive its use; null restores the DRBG.
struct RandomSource {
    Status (*fill)(void* context, uint8_t* out, uint32_t len) noexcept;
    void* context;
};
void random_source_set_for_testing(const RandomSource* source) noexcept;

}  // namespace nux
