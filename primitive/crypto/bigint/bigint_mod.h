// Modular arithmetic on BIGINTs: reduction, modular addition, subtraction,
// multiplication and squaring, binary gcd and extended gcd, inverses,
// Montgomery arithmetic, sliding-window exponentiation, Lucas sequences and
// square roots modulo a prime (IEEE 1363-2000 annex A.2.4, A.2.5).
//
// n is the modulus and must be positive (-10 otherwise); reductions give the
// least non-negative residue, in [0, n). Every operation takes a pool for its
// temporaries (required, -10 when null) and hands them back on every path.
// Results may be the same object as any operand unless said otherwise.
//
// CT: bigint_mod_exp and bigint_mod_exp_mont use a sliding window, so the
// exponent's bit pattern leaks through timing (as in every sliding-window
// method); bigint_mod_exp_consttime is the one for secret exponents (its own
// CT: line below). The Montgomery products themselves run in time that
// depends only on the modulus length. Nothing else here is constant-time.
#pragma once

#include <cstdint>

#include "bigint/bigint.h"
#include "bigint/bigint_pool.h"

namespace nux {

// Precomputation for one odd modulus n of L words (R = 2^(32 L)).
struct MONTGOMERY_CTX {
    uint32_t n_prime;  // -n^-1 mod 2^32
    BIGINT* scratch;   // at least 2L + 1 words, owned by the context
};

// r = a mod n.
Status bigint_mod(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept;
// r = (a + b) mod n.
Status bigint_mod_add(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* n,
                      BIGINT_POOL* pool) noexcept;
// r = (a - b) mod n.
Status bigint_mod_sub(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* n,
                      BIGINT_POOL* pool) noexcept;
// r = a * b mod n.
Status bigint_mod_mul(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* n,
                      BIGINT_POOL* pool) noexcept;
// r = a^2 mod n.
Status bigint_mod_sqr(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept;

// r = gcd(|a|, |b|) by the binary method; gcd(a, 0) = |a|, gcd(0, 0) = 0.
Status bigint_gcd(BIGINT* r, const BIGINT* a, const BIGINT* b, BIGINT_POOL* pool) noexcept;
// c*x + d*y = g = gcd(x, y) for x, y >= 0 (binary extended Euclid, HAC 14.61);
// -10 for a negative x or y. gcd(x, 0): g = x, c = 1, d = 0; gcd(0, y):
// g = y, c = 0, d = 1. g, c and d must be distinct objects.
Status bigint_ext_gcd(BIGINT* g, BIGINT* c, BIGINT* d, const BIGINT* x, const BIGINT* y,
                      BIGINT_POOL* pool) noexcept;
// r = a^-1 mod n in [0, n); -500 when gcd(a, n) != 1 (a = 0 included).
// Modulo 1 the inverse is 0.
Status bigint_mod_inverse(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept;

// An empty context (no scratch yet); null on allocation failure.
[[nodiscard]] MONTGOMERY_CTX* montgomery_new() noexcept;
// Releases the scratch value and the context. Null is ignored.
void montgomery_free(MONTGOMERY_CTX* ctx) noexcept;
// Fills n' and the scratch value for n and sets r2 = R^2 mod n. -10 for an
// even, zero or negative n.
Status montgomery_setup(MONTGOMERY_CTX* ctx, BIGINT* r2, const BIGINT* n, BIGINT_POOL* pool) noexcept;
// r = a R^-1 mod n for 0 <= a < n R; -10 for a context not set up for n's
// length or an a outside that range.
Status montgomery_reduce(MONTGOMERY_CTX* ctx, BIGINT* r, const BIGINT* a, const BIGINT* n) noexcept;
// r = a b R^-1 mod n for 0 <= a, b < n (-10 otherwise).
Status montgomery_mul(MONTGOMERY_CTX* ctx, BIGINT* r, const BIGINT* a, const BIGINT* b,
                      const BIGINT* n) noexcept;
// r = a^2 R^-1 mod n for 0 <= a < n (-10 otherwise).
Status montgomery_sqr(MONTGOMERY_CTX* ctx, BIGINT* r, const BIGINT* a, const BIGINT* n) noexcept;

// r = a^|e| mod n. An odd n goes through Montgomery arithmetic; an even n is
// computed by plain square-and-multiply with division, n = 1 gives 0, and a
// zero or negative n gives -10. A negative base, or one not below n, is first
// reduced modulo n. An exponent of zero gives 1 mod n.
Status bigint_mod_exp(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                      BIGINT_POOL* pool) noexcept;
// The same for a public modulus (RSA's n, a group's prime): R^2 mod n is
// kept per thread for the next call with the same n (MontModulus::
// set_up_public). Never for a secret modulus such as an RSA prime.
Status bigint_mod_exp_public(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                             BIGINT_POOL* pool) noexcept;
// The same with a context set up for n and r2 = R^2 mod n (from
// montgomery_setup). -10 for an even n, a context not set up, or r2 not in
// [0, n).
Status bigint_mod_exp_mont(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                           MONTGOMERY_CTX* ctx, const BIGINT* r2, BIGINT_POOL* pool) noexcept;
// The window width the exponentiation uses for e: 5 above 100 one bits, else 4.
[[nodiscard]] int32_t bigint_mod_exp_window(const BIGINT* e) noexcept;

// r = a^|e| mod n for a secret exponent: an odd n > 1 (n = 1 gives 0; an
// even, zero or negative n -10), |e| of at most as many 64-bit limbs as n
// (-10 otherwise; e = 0 gives 1 mod n). A fixed window over all 64 ceil(L/2)
// bits of n's length (mont_exp_consttime): every window squares w times,
// reads every table entry through ct::lookup and multiplies, whatever the
// digit; no shortcut for a zero base or exponent.
// CT: hides the exponent's bits, and the base's value for a non-negative
// base of at most 2 ceil(L/2) words (such a base needs no reduction; others
// go through bigint_mod, which is not constant-time). Leaks n, its length,
// the stored word lengths of a and e (a BIGINT's normalised length) and,
// through the normalised result, the result's length. The sliding window
// (bigint_mod_exp) stays for public exponents.
Status bigint_mod_exp_consttime(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                                BIGINT_POOL* pool) noexcept;
// The same for an exponent below a public bound 2^exp_bits (the bit length
// of a group order, say): the fixed windows cover exp_bits bits instead of
// n's length, so W = g^k mod p with k < q costs |q| squarings, not |p|.
// -10 for exp_bits < 1 or above 64 ceil(L/2), or for an |e| of more than
// exp_bits bits (a bound the caller's e meets by construction).
// CT: as bigint_mod_exp_consttime, with exp_bits public.
Status bigint_mod_exp_consttime_bits(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                                     int32_t exp_bits, BIGINT_POOL* pool) noexcept;
// r1 = a1^|e1| mod n1 and r2 = a2^|e2| mod n2, each as
// bigint_mod_exp_consttime gives it (the same checks and codes; r1 and r2
// distinct, -10 otherwise), run together: for moduli of one length on a
// processor with AVX-512 IFMA the two exponentiations are interleaved, as
// for the two halves of an RSA private operation.
// CT: as bigint_mod_exp_consttime, for both.
Status bigint_mod_exp_consttime_pair(BIGINT* r1, const BIGINT* a1, const BIGINT* e1, const BIGINT* n1, BIGINT* r2,
                                     const BIGINT* a2, const BIGINT* e2, const BIGINT* n2,
                                     BIGINT_POOL* pool) noexcept;
// r = a1^|e1| a2^|e2| mod n for public exponents (signature verification):
// one pass of squarings over the longer exponent with a joint 2-bit window
// (Shamir's trick, 16 precomputed products) for an odd n > 1; otherwise the
// two powers and a product. n = 1 gives 0; a zero or negative n -10.
// CT: none; the exponents' bits steer the products.
Status bigint_mod_exp2(BIGINT* r, const BIGINT* a1, const BIGINT* e1, const BIGINT* a2, const BIGINT* e2,
                       const BIGINT* n, BIGINT_POOL* pool) noexcept;
// Its window width for a modulus of that many bits (64 ceil(L/2)): 5 above
// 512 bits, else 4.
[[nodiscard]] int32_t bigint_mod_exp_ct_window(int32_t modulus_bits) noexcept;

// v = V_k(P, Q) mod n and, when q_out is not null, q_out = Q^floor(k/2) mod n
// (IEEE 1363-2000 A.2.4). -10 unless n is odd and > 1 and k > 0.
Status bigint_lucas(BIGINT* v, BIGINT* q_out, const BIGINT* p, const BIGINT* q, const BIGINT* n,
                    const BIGINT* k, BIGINT_POOL* pool) noexcept;
// x with x^2 = a (mod p) for an odd prime p (IEEE 1363-2000 A.2.5); -502 when
// a has no square root (or p turns out not to be prime); -10 for p < 3 or an
// even p. For p = 1 mod 8 random Lucas parameters are drawn.
Status bigint_mod_sqrt(BIGINT* x, const BIGINT* a, const BIGINT* p, BIGINT_POOL* pool) noexcept;

}  // namespace nux
