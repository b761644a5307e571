// Diffie-Hellman over the domain (p, g, q): key generation, the key-pair
// check, the public-value check and the shared secret Z = y^x mod p
// (ANSI X9.42, NIST SP 800-56A). The public-value check and the shared
// secret serve the power-up known-answer test.
//
// Domain: p and g are required, q where the operation needs it (-10
// otherwise); every operation with a secret exponent needs an odd p of at
// least 2 bits (-10 otherwise).
//
// Public values: dh_check_public_key refuses y outside 1 < y < p - 1 (SP
// 800-56A section 5.6.2.3.1; y = 1 and y = p - 1 lie in subgroups of order 1
// and 2), and with q present y^q mod p != 1, each with -612.
//
// Codes: -10 null arguments or an absent p, g (or q); -12 out of memory;
// -612, -613 from the checks; the random generator's codes pass through.
//
// CT: the shared secret is y^x mod p by the fixed-window exponentiation on
// fixed limbs, over a bound from public lengths (q's bits, or p's, or x's
// stored words); Z's normalised word length shows through the BIGINT it
// is stored in (checked by tests/ct). Key generation draws x with
// bigint_random and reduces it by bigint_mod (its division leaks quotient
// digits of the draw, not of x alone); generation and the key-pair check
// use pkey_exp_secret.
#pragma once

#include <cstdint>

#include "bigint/bigint.h"
#include "pkey/pkey_object.h"

namespace nux {

// The fields of NUX_DH_PARAMS that keys and checks read.
struct DhDomain {
    const BIGINT* p;
    const BIGINT* g;
    const BIGINT* q;                // may be null
    uint32_t private_value_bits;    // without q: bits of x (0: p's byte length)
};

// The domain of a parameters record; a null record gives an empty domain,
// which every operation refuses with -10.
[[nodiscard]] inline DhDomain dh_domain(const NUX_DH_PARAMS* params) noexcept {
    return params == nullptr ? DhDomain{nullptr, nullptr, nullptr, 0}
                             : DhDomain{params->p, params->g, params->q, params->private_value_bits};
}

// Parameters for the requested lengths of p (r1) and q (r2) in bytes, by
// the seed-and-counter method of KCDSA's generation (kcdsa_search_domain)
// with its bit generator on the digest of q's length: L, N = (128, 20)
// below r1 = 128; (128 + 32 floor((r1 - 128) / 32), 20 + 4 floor((r2 - 20) /
// 4)) up to r1 = 256, N clamped to 20..32; (256, 32) above. N = 20 uses
// HAS-160, 28 SHA-224, 32 SHA-256; N = 24 has no digest (-10). Fills p, g,
// q, j, h, counter, the N-byte seed and seed_length, replacing what the
// record held; private_value_bits is kept.
Status dh_generate_params(NUX_DH_PARAMS* params, uint32_t r1, uint32_t r2) noexcept;
// The sizes (L, N) in bytes that dh_generate_params makes for (r1, r2).
void dh_param_sizes(uint32_t r1, uint32_t r2, uint32_t* L, uint32_t* N) noexcept;
// The hash id of the bit generator for q of N bytes; 0 for none.
[[nodiscard]] int32_t dh_prng_hash(uint32_t N) noexcept;

// With q: x = a random value of q's byte length mod q; without q: a random
// value of ceil(private_value_bits / 8) bytes (p's byte length for 0) mod p;
// drawn again while x = 0. y = g^x mod p. -10 for q below 2 or g outside
// (1, p).
Status dh_generate_key(BIGINT* x, BIGINT* y, const DhDomain& domain) noexcept;
// 0 when 0 < x, 1 < y < p and g^x mod p = y; else -613.
Status dh_check_key_pair(const BIGINT* x, const BIGINT* y, const DhDomain& domain) noexcept;
// 0 when 1 < y < p - 1 and (with q) y^q mod p = 1; else -612.
Status dh_check_public_key(const BIGINT* y, const DhDomain& domain) noexcept;
// Z = y^x mod p with the peer's y and the own x.
Status dh_compute_secret(BIGINT* z, const DhDomain& domain, const BIGINT* x, const BIGINT* y) noexcept;

}  // namespace nux
