// ECDSA: keys, signatures, verification.
#include "pkey/ecdsa.h"

#include "bigint/bigint_mod.h"
#include "bigint/bigint_pool.h"
#include "bigint/bigint_prime.h"
#include "bigint/bigint_secret.h"
#include "core/secure.h"
#include "ec/ec_arith.h"
#include "ec/ec_point.h"
#include "pkey/pkey_secret.h"

namespace nux {
namespace {

// Makes and checks elliptic-curve key pairs, and signs and verifies digests with them, over a
// curve with generator G and order n. No state is held between calls: each public function checks
// its arguments with the small predicates here, then takes a pool for its working integers.
// Signing draws a nonce k through DsaSignerLimbs, turns k G into r and lets the same object finish
// s. Verification rebuilds that point from public values and compares its x coordinate modulo n
// with r.
bool usable(const NUX_EC_CURVE* c) noexcept {
    return c != nullptr && c->field_type != 0 && c->generator != nullptr && c->order != nullptr &&
           c->order->negative == 0 && bigint_bit_length(c->order) >= 2;
}

// Strict test 0 < v < n. bigint_ucmp compares magnitudes, so the sign is tested on its own;
// otherwise -1 would pass.
bool inside_zero_n(const BIGINT* v, const BIGINT* n) noexcept {
    return v->negative == 0 && !bigint_is_zero(v) && bigint_ucmp(v, n) < 0;
}

bool is_infinity(const NUX_EC_POINT* P) noexcept { return (P->flags & kEcPointInfinity) != 0; }

}  // namespace

Status ecdsa_generate_key(BIGINT* d, NUX_EC_POINT* Q, const NUX_EC_CURVE* curve) noexcept {
    if (d == nullptr || Q == nullptr || !usable(curve)) return Status::invalid_input;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const BIGINT* n = curve->order;
    PoolValue t(pool, n->length + 1);
    if (!t) return Status::malloc_failed;
    const uint32_t bytes = static_cast<uint32_t>(bigint_byte_length(n));
    for (int32_t round = 0; round < kPkeyRedrawLimit; ++round) {
        NUX_TRY(bigint_random(t, bytes));
        NUX_TRY(bigint_mod(d, t, n, pool));
        // A zero d would give Q = O, which the key-pair check refuses. d is written before Q, so a
        // failing multiplication leaves a value in d without its public point.
        if (!bigint_is_zero(d)) return ec_point_mul_secret(curve, Q, curve->generator, d, pool);
    }
    return Status::failed;
}

Status ecdsa_check_key_pair(const BIGINT* d, const NUX_EC_POINT* Q, const NUX_EC_CURVE* curve) noexcept {
    if (d == nullptr || Q == nullptr || !usable(curve)) return Status::invalid_input;
    if (!inside_zero_n(d, curve->order) || is_infinity(Q)) return Status::ecdsa_keypair_invalid;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    EcPointPtr P(ec_point_new(curve));
    if (!P) return Status::malloc_failed;
    NUX_TRY(ec_point_mul_secret(curve, P, curve->generator, d, pool));
    // Running out of memory says nothing about the key, so that code is passed on; a difference or
    // another failure of the comparison becomes the verdict.
    const int32_t cmp = ec_point_compare(curve, P, Q, pool);
    if (cmp == 0) return Status::ok;
    if (cmp == to_int(Status::malloc_failed)) return Status::malloc_failed;
    return Status::ecdsa_keypair_invalid;
}

Status ecdsa_sign(NUX_DSA_SIG* sig, const uint8_t* digest, uint32_t digest_length, const NUX_EC_CURVE* curve,
                  const BIGINT* d) noexcept {
    if (sig == nullptr || digest == nullptr || d == nullptr || !usable(curve)) return Status::invalid_input;
    const BIGINT* n = curve->order;
    if (!pkey_secret_in_range(d, n)) return Status::invalid_input;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    // x1 is a field element while the scalars are values modulo n, and either modulus may be the
    // longer one, so the larger sets the width.
    const int32_t w = (n->length > curve->field->length ? n->length : curve->field->length) + 1;
    PoolValue e(pool, w), kb(pool, w), x1(pool, w), y1(pool, w);
    if (!e || !kb || !x1 || !y1) return Status::malloc_failed;
    EcPointPtr R(ec_point_new(curve));
    if (!R) return Status::malloc_failed;
    NUX_TRY(pkey_digest_integer(e, digest, digest_length));
    NUX_TRY(pkey_ensure_value(&sig->r));
    NUX_TRY(pkey_ensure_value(&sig->s));
    // The products modulo n on fixed limbs: s = k^-1 (e + d r) mod n.
    DsaSignerLimbs L;
    // n, d and e stay the same across rounds and are loaded once. The nonce must be new each
    // round: two signatures sharing a k would reveal d.
    NUX_TRY(L.set_up(n, d, e, pool));
    for (int32_t round = 0; round < kPkeyRedrawLimit; ++round) {
        NUX_TRY(L.draw_nonce());
        NUX_TRY(pkey_secret_bigint(kb, L.nonce(), L.limbs()));
        NUX_TRY(ec_point_mul_secret(curve, R, curve->generator, kb, pool));
        // R is public (the verifier recomputes it from the signature), and
        // ec_point_mul_secret randomises its projective coordinates, so they
        // tell no more than R.
        ec_point_declassify(R);
        // O has no affine x coordinate to take r from.
        if (is_infinity(R)) continue;
        NUX_TRY(ec_point_get_affine(curve, x1, y1, R, pool));
        NUX_TRY(bigint_mod(sig->r, x1, n, pool));
        // With r = 0 the term d r vanishes and s would not depend on the private key.
        if (bigint_is_zero(sig->r)) continue;
        NUX_TRY(L.finish(sig->s, sig->r));
        // A zero s has no inverse modulo n, so verification could not use it.
        if (!bigint_is_zero(sig->s)) return Status::ok;
    }
    return Status::failed;
}

Status ecdsa_verify(const NUX_DSA_SIG* sig, const uint8_t* digest, uint32_t digest_length,
                    const NUX_EC_CURVE* curve, const NUX_EC_POINT* Q) noexcept {
    if (sig == nullptr || digest == nullptr || Q == nullptr || !usable(curve)) return Status::invalid_input;
    // Comes before the range checks, so a short digest is reported as a caller's error even when
    // the signature is bad too.
    if (digest_length < kPkeyDigestBytes) return Status::invalid_input;
    const BIGINT* n = curve->order;
    if (sig->r == nullptr || sig->s == nullptr || !inside_zero_n(sig->r, n) || !inside_zero_n(sig->s, n))
        return Status::ecdsa_signature_invalid;
    if (is_infinity(Q)) return Status::ecdsa_signature_invalid;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t w = (n->length > curve->field->length ? n->length : curve->field->length) + 1;
    PoolValue e(pool, w), wv(pool, w), u1(pool, w), u2(pool, w), x(pool, w), y(pool, w);
    if (!e || !wv || !u1 || !u2 || !x || !y) return Status::malloc_failed;
    EcPointPtr A(ec_point_new(curve)), B(ec_point_new(curve));
    if (!A || !B) return Status::malloc_failed;
    NUX_TRY(pkey_digest_integer(e, digest, digest_length));
    // Every failure of the arithmetic on these public values means that no
    // valid signature exists: -655.
    const auto check = [&]() noexcept -> Status {
        // Must precede the multiplications, whose formulas assume a point of this curve. Anything
        // but 1, an error code included, counts as a refusal.
        if (ec_point_is_on_curve(curve, Q, pool) != 1) return Status::ecdsa_signature_invalid;
        // A point of small order (the cofactor's multiple is O) is no key.
        if (curve->cofactor != nullptr && bigint_bit_length(curve->cofactor) > 1) {
            NUX_TRY(ec_point_mul_window(curve, A, Q, curve->cofactor, pool));
            if (is_infinity(A)) return Status::ecdsa_signature_invalid;
        }
        // u1 G + u2 Q equals s^-1 (e + d r) G = k G. With n = 7, d = 3, k = 2, r = 5, e = 4, s is
        // 6; then wv = 6, u1 = 3, u2 = 2, and 3 + 2 * 3 = 9 = 2 mod 7, which is k.
        NUX_TRY(bigint_mod_inverse(wv, sig->s, n, pool));
        NUX_TRY(bigint_mod_mul(u1, e, wv, n, pool));
        NUX_TRY(bigint_mod_mul(u2, sig->r, wv, n, pool));
        NUX_TRY(ec_point_mul(curve, A, curve->generator, u1, pool));
        NUX_TRY(ec_point_mul(curve, B, Q, u2, pool));
        NUX_TRY(ec_point_add(curve, A, A, B, pool));
        if (is_infinity(A)) return Status::ecdsa_signature_invalid;
        NUX_TRY(ec_point_get_affine(curve, x, y, A, pool));
        NUX_TRY(bigint_mod(x, x, n, pool));
        return bigint_cmp(x, sig->r) == 0 ? Status::ok : Status::ecdsa_signature_invalid;
    };
    const Status s = check();
    if (s == Status::ok || s == Status::malloc_failed) return s;
    return Status::ecdsa_signature_invalid;
}

}  // namespace nux
