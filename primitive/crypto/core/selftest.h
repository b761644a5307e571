// The power-up self-test suite.
#pragma once

#include <cstdint>

#include "core/module.h"

namespace nux {

// Runs every known-answer group to its end, in a fixed order, then the
// integrity test of the module's own file. 0 when all pass, else -22.
Status selftest_run_all() noexcept;

// The known-answer groups (0 or the first failing code).
Status selftest_ciphers() noexcept;
Status selftest_hashes() noexcept;
Status selftest_macs() noexcept;
Status selftest_random() noexcept;  // runs selftest_drbg
Status selftest_drbg() noexcept;
Status selftest_pkey() noexcept;  // runs the four tests below, each to its end

// The tests of selftest_pkey, in its order.
Status selftest_rsa_oaep() noexcept;  // decryption of a stored ciphertext, then a round trip
Status selftest_rsa_pss() noexcept;   // verification through the signature engine
Status selftest_kcdsa() noexcept;     // verification of a published signature
Status selftest_dh() noexcept;        // the public-value checks and a shared value

// SHA-256 of the module's own file compared with the digest file written
// beside it at build time ("<file>.sha256", 64 hexadecimal digits).
Status selftest_integrity() noexcept;

// The verdict of one check of the group `name`: 0 when it passed, else -22.
// The fault-injection seam below is applied here and nowhere else: a check
// of the named group fails whatever it found.
Status selftest_verdict(const char* name, bool passed) noexcept;

// Copies the known-answer data of the check `name` (len bytes) to out. When
// the fault-injection seam names that check, the byte at `flip` is inverted
// in the copy, so the operation under test meets a wrong answer.
void selftest_load(const char* name, uint8_t* out, const uint8_t* data, uint32_t len, uint32_t flip) noexcept;

// The one known-answer comparison every group uses: the verdict on "actual
// has expected's length and bytes".
Status selftest_check(const char* name, const uint8_t* expected, uint32_t expected_len,
                      const uint8_t* actual, uint32_t actual_len) noexcept;
// The test seams of the suite (fault injection, groups run) are in
// core/test_seams.h.

}  // namespace nux
