// The helpers the discrete-logarithm schemes share.
#include "pkey/pkey_secret.h"

#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_mont.h"
#include "core/secure.h"

namespace nux {

Status pkey_digest_integer(BIGINT* e, const uint8_t* digest, uint32_t digest_length) noexcept {
    if (e == nullptr || digest == nullptr || digest_length < kPkeyDigestBytes) return Status::invalid_input;
    return bigint_from_bytes(e, digest, kPkeyDigestBytes);
}

Status pkey_exp_secret(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n, int32_t exponent_bits,
                       BIGINT_POOL* pool) noexcept {
    if (n == nullptr || n->negative != 0 || !bigint_is_odd(n) || bigint_bit_length(n) < 2)
        return Status::invalid_input;
    return bigint_mod_exp_consttime_bits(r, a, e, n, exponent_bits, pool);
}

Status pkey_secret_bigint(BIGINT* b, const uint64_t* a, size_t nl) noexcept {
    if (b == nullptr || a == nullptr || nl == 0) return Status::invalid_input;
    const int32_t words = static_cast<int32_t>(2 * nl);
    NUX_TRY(bigint_grow(b, words));
    // The normalised length: the highest non-zero word, found by masks.
    uint32_t length = 1;
    for (int32_t i = 0; i < words; ++i) {
        const uint32_t w = static_cast<uint32_t>(a[i / 2] >> (32 * (i % 2)));
        b->words[i] = w;
        length = ct::select(ct::is_zero(w), length, static_cast<uint32_t>(i + 1));
    }
    // The record's length is public by its definition (see pkey_secret.h).
    ct::declassify(&length, sizeof length);
    b->length = static_cast<int32_t>(length);
    b->negative = 0;
    return Status::ok;
}

bool pkey_secret_in_range(const BIGINT* x, const BIGINT* n) noexcept {
    if (x == nullptr || n == nullptr || x->negative != 0 || n->negative != 0 || x->length > n->length) return false;
    uint32_t borrow = 0, any = 0;
    for (int32_t i = 0; i < n->length; ++i) {
        const uint32_t w = i < x->length ? x->words[i] : 0;
        const uint64_t d = static_cast<uint64_t>(w) - n->words[i] - borrow;
        borrow = static_cast<uint32_t>(d >> 63);
        any |= w;
    }
    uint32_t inside = (0u - borrow) & ~ct::is_zero(any);
    ct::declassify(&inside, sizeof inside);
    return inside != 0;
}

void ec_point_declassify(const NUX_EC_POINT* P) noexcept {
    if (P == nullptr) return;
    for (const BIGINT* c : {P->X, P->Y, P->Z})
        if (c != nullptr) ct::declassify(c->words, static_cast<size_t>(c->capacity) * sizeof(uint32_t));
    ct::declassify(&P->flags, sizeof P->flags);
}

void pkey_mod_any(uint64_t* r, const uint64_t* x, size_t xl, const uint64_t* m, size_t nl, uint64_t* t) noexcept {
    // acc < m throughout: acc = 2 acc + bit is below 2m (with the carry out
    // of the top limb), so one masked subtraction keeps it there.
    uint64_t* acc = r;
    uint64_t* d = t;
    for (size_t i = 0; i < nl; ++i) acc[i] = 0;
    for (size_t bit = 64 * xl; bit-- > 0;) {
        uint64_t carry = (x[bit / 64] >> (bit % 64)) & 1;
        for (size_t i = 0; i < nl; ++i) {
            const uint64_t top = acc[i] >> 63;
            acc[i] = (acc[i] << 1) | carry;
            carry = top;
        }
        uint64_t borrow = 0;
        for (size_t i = 0; i < nl; ++i) {
            const bigint_detail::u128 v = bigint_detail::u128(acc[i]) - m[i] - borrow;
            d[i] = static_cast<uint64_t>(v);
            borrow = static_cast<uint64_t>(v >> 64) & 1;
        }
        const uint64_t take = 0 - ((carry | (borrow ^ 1)) & 1);
        for (size_t i = 0; i < nl; ++i) acc[i] = (d[i] & take) | (acc[i] & ~take);
    }
    secure_zero(d, nl * sizeof(uint64_t));
}

Status DsaSignerLimbs::set_up(const BIGINT* q, const BIGINT* x, BIGINT* e, BIGINT_POOL* pool) noexcept {
    NUX_TRY(q_.set_up(q, pool));
    n_ = q_.limbs();
    if (!mem_.reset(6 * n_)) return Status::malloc_failed;
    x_ = mem_.data();
    e_ = x_ + n_;
    k_ = e_ + n_;
    kinv_ = k_ + n_;
    r_ = kinv_ + n_;
    s_ = r_ + n_;
    NUX_TRY(q_.load(x_, x));
    NUX_TRY(bigint_mod(e, e, q, pool));  // the digest is public
    bigint_detail::to_limbs(e_, n_, e);
    return Status::ok;
}

Status DsaSignerLimbs::finish(BIGINT* s, const BIGINT* r) noexcept {
    bigint_detail::to_limbs(r_, n_, r);
    NUX_TRY(q_.inverse(kinv_, k_));
    q_.mul(s_, x_, r_);
    q_.add(s_, s_, e_);
    q_.mul(s_, kinv_, s_);
    return q_.store_public(s, s_);
}

Status pkey_ensure_value(BIGINT** v) noexcept {
    if (v == nullptr) return Status::invalid_input;
    if (*v == nullptr) *v = bigint_new(0);
    return *v == nullptr ? Status::malloc_failed : Status::ok;
}

}  // namespace nux
