// RSA (RFC 8017 section 5): key generation with strong primes (Gordon's
// construction), the public and the private primitive, the key pair check.
//
// Keys are the records of pkey/pkey_object.h. Every operation takes a pool
// for its temporaries (-10 when null) and hands them back on every path. A
// modulus below 3 or even is refused with -10 by both primitives.
//
// CT: rsa_private_op works on fixed limbs (bigint/bigint_secret.h): the
// blinding value r and a second mask, behind which r is inverted, are
// drawn by masks from one generator call, and c' = c r^e mod n is
// revealed (it is uniform, whatever c is); the CRT exponentiations run
// modulo the secret primes with a constant-time
// set-up (R^2 mod p by doublings; MontModulus's own argument checks still
// read p's low bit and compare R^2 mod p with p, tests/ct/known_leaks.supp),
// fixed windows and Montgomery reductions; the fault check's verdict is
// revealed. The result's normalised word length shows through the BIGINT
// it is stored in; decryption takes the result as limbs instead
// (rsa_detail::private_limbs) and writes its block in fixed time
// (pkey/pkcs1.h). Checked by tests/ct. Key generation is not
// constant-time: the prime search, the gcd and d = e^-1 mod lambda leak
// through timing; qinv is q^(p-2) mod p through the constant-time
// exponentiation. rsa_public_op handles public data only.
#pragma once

#include <cstdint>

#include "bigint/bigint.h"
#include "bigint/bigint_pool.h"
#include "core/secure.h"
#include "pkey/pkey_object.h"

namespace nux {

// The exponent generation uses when none (or one of 65537 or less) is asked for.
inline constexpr uint32_t kRsaDefaultExponent = 65537;

// A prime of exactly 8 m bits by Gordon's construction: s and t random
// primes of ceil(m/2) and m - ceil(m/2) - 4 bytes, r = 2 i t + 1 prime,
// p0 = 2 (s^(r-2) mod r) s - 1, p = p0 + a + 2 j r s prime, with
// a = r s 2^(14+u) whose bit 8 m - 1 is the top bit. -10 for m below 12
// (t would have fewer than 2 bytes, and a 1-byte prime is never found: each
// is one of the trial divisors) or a null argument; a negative code of the prime test
// or the generator ends the construction.
Status rsa_strong_prime(BIGINT* p, uint32_t m, BIGINT_POOL* pool) noexcept;

// Fills both records (their fields are replaced; missing integers are
// allocated) with a key whose modulus has exactly 8 k bits: p and q strong
// primes of ceil(k/2) and k - ceil(k/2) bytes, p > q, d = e^-1 mod
// lcm(p - 1, q - 1), dp, dq, qinv. e: null or at most 65537 gives 65537,
// otherwise its value; an even or negative e gives -10 before any prime is
// drawn (an even exponent has no inverse and generation would never end).
// -10 for k below 24 (see rsa_strong_prime). On failure the records may hold partial values.
Status rsa_generate_key(NUX_RSA_PRIVATE_KEY* priv, NUX_RSA_PUBLIC_KEY* pub, uint32_t k, const BIGINT* e,
                        BIGINT_POOL* pool) noexcept;

// 0 when both records hold the same n and e and the private key undoes the
// public one on 1234; -603 otherwise (null fields included), -10 for null
// records or pool.
Status rsa_check_key_pair(const NUX_RSA_PRIVATE_KEY* priv, const NUX_RSA_PUBLIC_KEY* pub,
                          BIGINT_POOL* pool) noexcept;

// out = in^e mod n; -600 when in >= n, -10 for null arguments, a negative
// input, or n below 3 or even. out may be in.
Status rsa_public_op(BIGINT* out, const BIGINT* in, const NUX_RSA_PUBLIC_KEY* key, BIGINT_POOL* pool) noexcept;

// out = in^d mod n, blinded; through the Chinese remainder theorem when p,
// q, dp, dq and qinv are all present, the result checked with the public
// exponent and recomputed modulo n when the check fails (a key with wrong
// CRT values, or a fault). -600 when in >= n; -10 for null arguments, a
// negative input, n below 3 or even, a missing d or e, or d longer than n; -11
// when kBlindingTries draws in a row give a blinding value or an inversion
// mask that has no inverse. out may be in.
Status rsa_private_op(BIGINT* out, const BIGINT* in, const NUX_RSA_PRIVATE_KEY* key, BIGINT_POOL* pool) noexcept;

namespace rsa_detail {
// rsa_private_op's result as n's limbs (result is resized to them), for the
// decryption that writes it out in fixed time: no BIGINT, so not even the
// result's normalised length shows.
Status private_limbs(SecureBuffer<uint64_t, 32>& result, const BIGINT* in, const NUX_RSA_PRIVATE_KEY* key,
                     BIGINT_POOL* pool) noexcept;
}  // namespace rsa_detail

// k, the modulus length in bytes (0 for a null or zero modulus).
[[nodiscard]] int32_t rsa_modulus_bytes(const BIGINT* n) noexcept;

}  // namespace nux
