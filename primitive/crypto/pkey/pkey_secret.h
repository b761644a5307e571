// Helpers that the discrete-logarithm schemes (DSA, ECDSA, KCDSA, EC-KCDSA,
// Diffie-Hellman) share: the digest integer e, the exponentiation with a
// secret exponent, and the passage of secret limbs to and from BIGINTs.
//
// CT: the signers keep nonces and private values in fixed limbs
// (SecretModulus, bigint/bigint_secret.h: draws compared by masks, the
// blinded inverse, Montgomery products). pkey_exp_secret is
// bigint_mod_exp_consttime_bits (time that depends on n's length and the
// public bound only, apart from the stored lengths of its BIGINTs; its CT
// line is in bigint/), for key generation and key-pair checks.
// pkey_secret_bigint, pkey_secret_in_range and pkey_mod_any: see each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bigint/bigint.h"
#include "bigint/bigint_pool.h"
#include "bigint/bigint_secret.h"
#include "core/secure.h"
#include "ec/ec_curve.h"

namespace nux {

// Every loop that draws again (a nonce, a key, r = 0, s = 0) gives up after
// this many rounds with Status::failed: with sound inputs the chance of
// getting there is below 2^-60; on degenerate ones it ends the loop.
inline constexpr int32_t kPkeyRedrawLimit = 64;

// Digest bytes that DSA and ECDSA read.
inline constexpr uint32_t kPkeyDigestBytes = 20;

// e = the first 20 bytes of the digest as a big-endian integer; -10 for a
// null digest or one shorter than 20 bytes.
Status pkey_digest_integer(BIGINT* e, const uint8_t* digest, uint32_t digest_length) noexcept;

// r = a^e mod n for a secret exponent e of at most `exponent_bits` bits, a
// public bound (the bit length of q for DSA's x and k):
// bigint_mod_exp_consttime_bits, whose fixed windows cover that many bits.
// -10 for an even n, n < 3, or e beyond the bound.
Status pkey_exp_secret(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n, int32_t exponent_bits,
                       BIGINT_POOL* pool) noexcept;

// b = the value of the limbs a (a secret nonce) for the interfaces that take
// a BIGINT (the point multiplication): every word written, the normalised
// word length found by masks and then revealed, since the record's length
// is public by its definition (a nonce is shorter by a word about once in
// 2^32).
Status pkey_secret_bigint(BIGINT* b, const uint64_t* a, size_t nl) noexcept;

// True when 0 < x < n for a secret x and a public n: the comparison by
// masks over n's words, the verdict revealed (a key outside the range is
// refused, which is public). A negative x or one stored in more words than
// n is refused by its shape.
[[nodiscard]] bool pkey_secret_in_range(const BIGINT* x, const BIGINT* n) noexcept;

// Declares the coordinates of P public (ct::declassify): for a point that
// the verifier recomputes, whose projective coordinates
// ec_point_mul_secret randomised. Null coordinates are skipped.
void ec_point_declassify(const NUX_EC_POINT* P) noexcept;

// r = x mod m for x of xl limbs and any m > 0 of nl limbs (even ones too),
// bit by bit from the top with a masked subtraction: time and memory
// accesses depend on xl and nl only. t: 2 nl limbs of scratch.
void pkey_mod_any(uint64_t* r, const uint64_t* x, size_t xl, const uint64_t* m, size_t nl, uint64_t* t) noexcept;

// The fixed-limb side of a DSA or ECDSA signature over a group of order q:
// x and e held as limbs modulo q, a nonce k per round, and
// s = k^-1 (e + x r) mod q once the caller has r from k.
class DsaSignerLimbs {
public:
    // q odd and public, x secret, e the digest integer (public; reduced
    // modulo q in place). -10 for an even q, -12.
    [[nodiscard]] Status set_up(const BIGINT* q, const BIGINT* x, BIGINT* e, BIGINT_POOL* pool) noexcept;
    [[nodiscard]] size_t limbs() const noexcept { return n_; }
    // A fresh nonce k in [1, q - 1] (SecretModulus::draw).
    [[nodiscard]] Status draw_nonce() noexcept { return q_.draw(k_); }
    [[nodiscard]] const uint64_t* nonce() const noexcept { return k_; }
    // s = k^-1 (e + x r) mod q, stored as public: the signature is published.
    [[nodiscard]] Status finish(BIGINT* s, const BIGINT* r) noexcept;

private:
    SecretModulus q_;
    SecureBuffer<uint64_t, 6 * 9> mem_;
    size_t n_ = 0;
    uint64_t* x_ = nullptr;
    uint64_t* e_ = nullptr;
    uint64_t* k_ = nullptr;
    uint64_t* kinv_ = nullptr;
    uint64_t* r_ = nullptr;
    uint64_t* s_ = nullptr;
};

// The result value `v` of an operation: v itself when not null, else a new
// zero value stored in *v's place. -12 when that cannot be had.
Status pkey_ensure_value(BIGINT** v) noexcept;

}  // namespace nux
