#include "bigint/bigint_secret.h"

#include "bigint/bigint_mod.h"
#include "bigint/bigint_mont.h"
#include "bigint/bigint_prime.h"
#include "core/secure.h"

namespace nux {

namespace {

using u64 = uint64_t;

#if !NUX_HAVE_DIVSTEPS_INVERSE

bool limbs_is_one(const u64* a, size_t n) noexcept {
    u64 rest = 0;
    for (size_t i = 1; i < n; ++i) rest |= a[i];
    return a[0] == 1 && rest == 0;
}

bool limbs_is_zero(const u64* a, size_t n) noexcept {
    u64 all = 0;
    for (size_t i = 0; i < n; ++i) all |= a[i];
    return all == 0;
}

// a >>= s for 0 < s < 64.
void limbs_shr(u64* a, size_t n, unsigned s) noexcept {
    for (size_t i = 0; i + 1 < n; ++i) a[i] = (a[i] >> s) | (a[i + 1] << (64 - s));
    a[n - 1] >>= s;
}

// a -= b; returns the borrow.
u64 limbs_sub(u64* a, const u64* b, size_t n) noexcept {
    u64 borrow = 0;
    for (size_t i = 0; i < n; ++i) {
        const u64 x = a[i], y = b[i];
        const u64 d = x - y - borrow;
        borrow = (x < y) | ((x == y) & borrow);
        a[i] = d;
    }
    return borrow;
}

// a += b; returns the carry.
u64 limbs_add(u64* a, const u64* b, size_t n) noexcept {
    u64 carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const u64 s = a[i] + carry;
        const u64 c1 = s < carry;
        a[i] = s + b[i];
        carry = c1 | (a[i] < b[i]);
    }
    return carry;
}

bool limbs_less(const u64* a, const u64* b, size_t n) noexcept {
    for (size_t i = n; i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

// x = x 2^-s mod m for x < m (n + 1 limbs, the top one zero), m odd,
// 0 < s < 64, minv = -m^-1 mod 2^64: x + k m with k = x minv mod 2^s is a
// multiple of 2^s below 2^s m + m, so the shifted value is below 2m.
void div_pow2_mod(u64* x, const u64* m, size_t n, unsigned s, u64 minv) noexcept {
    const u64 k = (x[0] * minv) & ((u64{1} << s) - 1);
    u64 carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const bigint_detail::u128 t = bigint_detail::u128(k) * m[i] + x[i] + carry;
        x[i] = static_cast<u64>(t);
        carry = static_cast<u64>(t >> 64);
    }
    x[n] = carry;
    limbs_shr(x, n + 1, s);
    if (x[n] != 0 || !limbs_less(x, m, n)) (void)limbs_sub(x, m, n);
    x[n] = 0;
}

// x = x - y mod m for x, y < m.
void sub_mod(u64* x, const u64* y, const u64* m, size_t n) noexcept {
    if (limbs_sub(x, y, n) != 0) (void)limbs_add(x, m, n);
}

// Strips the factors of two of u (non-zero), s at most 63 at a time, and
// divides x by the same power of two modulo m.
void strip_twos(u64* u, size_t len, u64* x, const u64* m, size_t n, u64 minv) noexcept {
    while ((u[0] & 1) == 0) {
        const unsigned s = u[0] == 0 ? 63 : static_cast<unsigned>(__builtin_ctzll(u[0]));
        limbs_shr(u, len, s);
        div_pow2_mod(x, m, n, s, minv);
    }
}

// The binary inversion modulo an odd m on 64-bit limbs (HAC 14.61 with one
// coefficient per operand): u = a, v = m, x1 = 1, x2 = 0, keeping
// x1 a = u and x2 a = v (mod m); u and v shrink, so their common length is
// followed. False when gcd(a, m) != 1.
bool inverse_odd_limbs(u64* r, const u64* a, const u64* m, size_t n, u64* work) noexcept {
    u64* u = work;
    u64* v = u + n;
    u64* x1 = v + n;       // n + 1 limbs
    u64* x2 = x1 + n + 1;  // n + 1 limbs
    for (size_t i = 0; i < n; ++i) {
        u[i] = a[i];
        v[i] = m[i];
        x1[i] = 0;
        x2[i] = 0;
    }
    x1[n] = x2[n] = 0;
    x1[0] = 1;
    const u64 minv = bigint_detail::mont_neg_inverse64(m[0]);
    size_t len = n;
    while (!limbs_is_one(u, len) && !limbs_is_one(v, len)) {
        if (limbs_is_zero(u, len) || limbs_is_zero(v, len)) return false;
        strip_twos(u, len, x1, m, n, minv);
        strip_twos(v, len, x2, m, n, minv);
        if (!limbs_less(u, v, len)) {
            (void)limbs_sub(u, v, len);
            sub_mod(x1, x2, m, n);
        } else {
            (void)limbs_sub(v, u, len);
            sub_mod(x2, x1, m, n);
        }
        while (len > 1 && u[len - 1] == 0 && v[len - 1] == 0) --len;
    }
    const u64* x = limbs_is_one(u, len) ? x1 : x2;
    for (size_t i = 0; i < n; ++i) r[i] = x[i];
    return true;
}

#endif

// ti = t^-1 mod n for an odd n and t in [0, n): the limb inversion above
// (several times faster than the general extended gcd on BIGINTs).
Status inverse_odd(BIGINT* ti, const BIGINT* t, const BIGINT* n) noexcept {
    const size_t nl = (static_cast<size_t>(n->length) + 1) / 2;
    SecureBuffer<u64, 7 * 66> mem(7 * nl + 2);  // a, m, r; u, v, x1, x2
    if (!mem) return Status::malloc_failed;
    u64* a = mem.data();
    u64* m = a + nl;
    u64* r = m + nl;
    bigint_detail::to_limbs(a, nl, t);
    bigint_detail::to_limbs(m, nl, n);
#if NUX_HAVE_DIVSTEPS_INVERSE
    // The division steps of bigint_mont.h (faster still, 64-bit targets).
    SecureBuffer<u64, 0> scratch(bigint_detail::inverse_odd_scratch(nl));
    if (!scratch) return Status::malloc_failed;
    if (!bigint_detail::inverse_odd_divsteps(r, a, m, nl, scratch.data())) return Status::bigint_gcd_not_one;
#else
    if (!inverse_odd_limbs(r, a, m, nl, r + nl)) return Status::bigint_gcd_not_one;
#endif
    return bigint_detail::from_limbs(ti, r, nl);
}

}  // namespace

Status bigint_mod_inverse_blinded(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || n == nullptr || pool == nullptr) return Status::invalid_input;
    if (n->negative || bigint_bit_length(n) < 2) return Status::invalid_input;
    const int32_t words = n->length + 1;
    PoolValue b(pool, words), t(pool, 2 * words), ti(pool, words), ar(pool, words);
    if (!b || !t || !ti || !ar) return Status::malloc_failed;
    NUX_TRY(bigint_mod(ar, a, n, pool));
    for (int32_t attempt = 0; attempt < kBlindingTries; ++attempt) {
        NUX_TRY(bigint_random(b, static_cast<uint32_t>(4 * n->length)));
        NUX_TRY(bigint_mod(b, b, n, pool));
        if (bigint_is_zero(b)) continue;
        NUX_TRY(bigint_mod_mul(t, ar, b, n, pool));
        const Status st = bigint_is_odd(n) ? inverse_odd(ti, t, n) : bigint_mod_inverse(ti, t, n, pool);
        if (st == Status::ok) return bigint_mod_mul(r, ti, b, n, pool);
        if (st != Status::bigint_gcd_not_one) return st;
        // t is not a unit: either a is not (then no mask helps) or b is not
        const Status sb = bigint_mod_inverse(ti, b, n, pool);
        if (sb == Status::ok) return Status::bigint_gcd_not_one;
        if (sb != Status::bigint_gcd_not_one) return sb;
    }
    return Status::internal;
}

}  // namespace nux
