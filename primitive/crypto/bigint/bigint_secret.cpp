#include "bigint/bigint_secret.h"

#include "bigint/bigint_mod.h"
#include "bigint/bigint_mont.h"
#include "bigint/bigint_prime.h"
#include "core/secure.h"
#include "rand/hash_drbg.h"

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

// r = a + b over n limbs; returns the carry.
u64 add_limbs(u64* r, const u64* a, const u64* b, size_t n) noexcept {
    u64 carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const bigint_detail::u128 t = bigint_detail::u128(a[i]) + b[i] + carry;
        r[i] = static_cast<u64>(t);
        carry = static_cast<u64>(t >> 64);
    }
    return carry;
}

// r = a - b over n limbs; returns the borrow (0 or 1).
u64 sub_limbs(u64* r, const u64* a, const u64* b, size_t n) noexcept {
    u64 borrow = 0;
    for (size_t i = 0; i < n; ++i) {
        const bigint_detail::u128 t = bigint_detail::u128(a[i]) - b[i] - borrow;
        r[i] = static_cast<u64>(t);
        borrow = static_cast<u64>(t >> 64) & 1;
    }
    return borrow;
}

// r = mask ? a : r over n limbs.
void select_limbs(u64 mask, u64* r, const u64* a, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i) r[i] = (a[i] & mask) | (r[i] & ~mask);
}

// All ones for a non-zero v, else zero; no branch.
u64 nonzero_mask(u64 v) noexcept {
    u64 m = 0 - ((v | (0 - v)) >> 63);
#if defined(__GNUC__)
    __asm__("" : "+r"(m));
#endif
    return m;
}

// x = 2 x mod m for x < m (t: n limbs of scratch).
void double_mod(u64* x, const u64* m, size_t n, u64* t) noexcept {
    const u64 carry = add_limbs(x, x, x, n);
    const u64 borrow = sub_limbs(t, x, m, n);
    // 2x >= m exactly when the doubling carried out or the subtraction did not borrow
    select_limbs(nonzero_mask(carry | (borrow ^ 1)), x, t, n);
}

// The limbs of scratch that invert_public needs.
size_t inverse_scratch(size_t nl) noexcept {
#if NUX_HAVE_DIVSTEPS_INVERSE
    return bigint_detail::inverse_odd_scratch(nl);
#else
    return 4 * nl + 2;  // u, v, x1, x2
#endif
}

// r = t^-1 mod m for a public t below an odd m (variable time: the division
// steps of bigint_mont.h where the target has them, else the binary
// method above); false when gcd(t, m) != 1.
bool invert_public(u64* r, const u64* t, const u64* m, size_t nl, u64* scratch) noexcept {
#if NUX_HAVE_DIVSTEPS_INVERSE
    return bigint_detail::inverse_odd_divsteps(r, t, m, nl, scratch);
#else
    return inverse_odd_limbs(r, t, m, nl, scratch);
#endif
}

}  // namespace

uint64_t limbs_zero_mask(const uint64_t* a, size_t n) noexcept {
    u64 any = 0;
    for (size_t i = 0; i < n; ++i) any |= a[i];
    return ~nonzero_mask(any);
}

Status SecretModulus::set_up(const BIGINT* n, BIGINT_POOL* pool) noexcept {
    NUX_TRY(M_.set_up_public(n, pool));  // n is public: its R^2 may be reused
    if (!work_.reset(4 * M_.limbs() + 2, kZeroed)) return Status::malloc_failed;
    bits_ = bigint_bit_length(n);
    return Status::ok;
}

Status SecretModulus::set_up_secret(const BIGINT* n) noexcept {
    if (n == nullptr || n->negative) return Status::invalid_input;
    const size_t nl = (static_cast<size_t>(n->length) + 1) / 2;
    if (!work_.reset(4 * nl + 2, kZeroed)) return Status::malloc_failed;
    u64* m = work();
    u64* x = m + nl;
    u64* t = x + nl;
    bigint_detail::to_limbs(m, nl, n);
    // Refused: an even n or n < 2. The verdict is public (a malformed key
    // is refused whatever its value); n's low bit is set for every usable
    // modulus.
    u64 bad = (~m[0] & 1) | (limbs_zero_mask(m + 1, nl - 1) & ~nonzero_mask(m[0] >> 1));
    ct::declassify(&bad, sizeof bad);
    if (bad != 0) return Status::invalid_input;
    // n's bit length is public: the key's size.
    int32_t top = 64 - __builtin_clzll(m[nl - 1] | 1);
    top -= static_cast<int32_t>(limbs_zero_mask(m + nl - 1, 1) & 1);  // a zero top limb (n of odd word length below)
    ct::declassify(&top, sizeof top);
    if (top <= 0) return Status::invalid_input;  // a stored length longer than the value
    const int32_t bits = 64 * static_cast<int32_t>(nl - 1) + top;
    // R mod n (R = 2^(64 nl)): 2^(bits - 1) < n doubled 64 nl - bits + 1
    // times; then 2^nl R by nl more doublings, and six Montgomery squarings
    // give 2^(64 nl) R = R^2 mod n.
    for (size_t i = 0; i < nl; ++i) x[i] = 0;
    x[(bits - 1) / 64] = u64{1} << ((bits - 1) % 64);
    const size_t doublings = 64 * nl - static_cast<size_t>(bits) + 1 + nl;
    for (size_t i = 0; i < doublings; ++i) double_mod(x, m, nl, t);
    const u64 minv = bigint_detail::mont_neg_inverse64(m[0]);
    // the kernel MontModulus would use: the same limbs, in time set by nl
    const bigint_detail::MontSqrKernel sqr = bigint_detail::mont_sqr_kernel(false);
    SecureBuffer<u64, 0> q(bigint_detail::mont_scratch_limbs(nl));  // the kernel's scratch
    if (!q) return Status::malloc_failed;
    for (int i = 0; i < 6; ++i) sqr(x, x, m, nl, minv, q.data());
    // R^2 mod n as a BIGINT of n's stored length (not normalised: its words
    // are secret; MontModulus reads it word by word).
    BigintPtr r2(bigint_new(n->length));
    if (!r2) return Status::malloc_failed;
    for (size_t i = 0; i < nl; ++i) {
        r2->words[2 * i] = static_cast<uint32_t>(x[i]);
        if (2 * i + 1 < static_cast<size_t>(n->length)) r2->words[2 * i + 1] = static_cast<uint32_t>(x[i] >> 32);
    }
    r2->length = n->length;
    secure_zero(x, 3 * nl * sizeof(u64));
    secure_zero(m, nl * sizeof(u64));
    const Status st = M_.set_up(n, r2);
    bits_ = bits;
    return st;
}

void SecretModulus::reduce(u64* r, const u64* x, size_t xl) noexcept {
    // Horner over chunks of limbs() limbs from the top, in Montgomery form:
    // acc = A R for the prefix A; A' = A R + c gives A' R = (A R) R + c R.
    const size_t nl = limbs();
    u64* acc = work();
    u64* c = acc + nl;
    u64* cm = c + nl;
    for (size_t i = 0; i < nl; ++i) acc[i] = 0;
    const size_t chunks = (xl + nl - 1) / nl;
    for (size_t j = chunks; j-- > 0;) {
        for (size_t i = 0; i < nl; ++i) c[i] = j * nl + i < xl ? x[j * nl + i] : 0;
        if (j + 1 == chunks) {
            M_.to_mont(acc, c);  // the top chunk (any c below R)
            continue;
        }
        M_.mul(acc, acc, M_.r2());
        M_.to_mont(cm, c);
        add(acc, acc, cm);
    }
    M_.from_mont(r, acc);
    secure_zero(acc, 3 * nl * sizeof(u64));
}

Status SecretModulus::load(u64* r, const BIGINT* b) noexcept {
    if (b == nullptr || r == nullptr || limbs() == 0) return Status::invalid_input;
    const size_t bl = (static_cast<size_t>(b->length) + 1) / 2;
    SecureBuffer<u64, 72> x(bl);
    if (!x) return Status::malloc_failed;
    bigint_detail::to_limbs(x.data(), bl, b);
    reduce(r, x.data(), bl);
    return Status::ok;
}

void SecretModulus::add(u64* r, const u64* a, const u64* b) noexcept {
    const size_t nl = limbs();
    u64* t = work() + 3 * nl;
    const u64 carry = add_limbs(r, a, b, nl);
    const u64 borrow = sub_limbs(t, r, modulus(), nl);
    select_limbs(nonzero_mask(carry | (borrow ^ 1)), r, t, nl);
}

void SecretModulus::sub(u64* r, const u64* a, const u64* b) noexcept {
    const size_t nl = limbs();
    const u64 mask = 0 - sub_limbs(r, a, b, nl);
    const u64* m = modulus();
    u64 carry = 0;
    for (size_t i = 0; i < nl; ++i) {
        const bigint_detail::u128 t = bigint_detail::u128(r[i]) + (m[i] & mask) + carry;
        r[i] = static_cast<u64>(t);
        carry = static_cast<u64>(t >> 64);
    }
}

void SecretModulus::mul(u64* r, const u64* a, const u64* b) noexcept {
    M_.mul(r, a, b);          // a b R^-1
    M_.mul(r, r, M_.r2());    // a b
}

void SecretModulus::pow_mont(u64* acc, const u64* a, const BIGINT* e) noexcept {
    // From e's top bit down: acc = a R there, so the first square and
    // product (of R mod n) are skipped.
    const size_t nl = limbs();
    u64* am = work();
    M_.to_mont(am, a);
    int32_t bit = bigint_bit_length(e);
    for (size_t i = 0; i < nl; ++i) acc[i] = bit > 0 ? am[i] : M_.one()[i];
    // lazy products (below R): both callers end with a full product
    while (--bit > 0) {
        M_.sqr_lazy(acc, acc);
        if (bigint_get_bit(e, bit - 1)) M_.mul_lazy(acc, acc, am);
    }
    secure_zero(am, nl * sizeof(u64));
}

Status SecretModulus::exp_public(u64* r, const u64* a, const BIGINT* e) noexcept {
    if (e == nullptr || r == nullptr || a == nullptr || limbs() == 0) return Status::invalid_input;
    u64* acc = work() + limbs();
    pow_mont(acc, a, e);
    M_.from_mont(r, acc);
    secure_zero(acc, limbs() * sizeof(u64));
    return Status::ok;
}

Status SecretModulus::mul_exp_public(u64* r, const u64* x, const u64* a, const BIGINT* e) noexcept {
    if (e == nullptr || r == nullptr || x == nullptr || a == nullptr || limbs() == 0) return Status::invalid_input;
    u64* acc = work() + limbs();
    pow_mont(acc, a, e);
    M_.mul(r, acc, x);  // a^e R x R^-1
    secure_zero(acc, limbs() * sizeof(u64));
    return Status::ok;
}

Status SecretModulus::draw(u64* k) noexcept {
    const size_t nl = limbs();
    if (k == nullptr || nl == 0 || bits_ < 2) return Status::invalid_input;
    const uint32_t bytes = static_cast<uint32_t>(bits_ + 7) / 8;
    SecureBuffer<uint8_t, 80> buf(bytes);
    u64* t = work() + 3 * nl;
    if (!buf) return Status::malloc_failed;
    for (int32_t round = 0; round < 64; ++round) {
        NUX_TRY(drbg_random_bytes(buf.data(), bytes));
        // 0 < k < n by masks. Whether a candidate is taken is public: a
        // rejected one is never used.
        u64 accept = candidate(k, buf.data(), t);
        ct::declassify(&accept, sizeof accept);
        if (accept != 0) return Status::ok;
    }
    return Status::failed;
}

Status SecretModulus::draw(u64* k, size_t count) noexcept {
    const size_t nl = limbs();
    if (k == nullptr || nl == 0 || bits_ < 2 || count == 0 || count > 64) return Status::invalid_input;
    const uint32_t bytes = static_cast<uint32_t>(bits_ + 7) / 8;
    const size_t candidates = draw_candidates(count);
    SecureBuffer<uint8_t, 0> buf(candidates * bytes);
    SecureBuffer<u64, 0> c(nl);
    u64* t = work() + 3 * nl;
    if (!buf || !c) return Status::malloc_failed;
    for (size_t i = 0; i < count * nl; ++i) k[i] = 0;
    size_t have = 0;  // values filled (public: a count of accepted candidates)
    for (int32_t round = 0; round < 64; ++round) {
        NUX_TRY(drbg_random_bytes(buf.data(), static_cast<uint32_t>(candidates * bytes)));
        // The accepted candidate of rank j (among this call's accepted
        // ones) goes to value have + j, if there is one: every candidate
        // is OR-ed under a mask into every free value.
        u64 rank = have;  // secret: have + the accepted candidates so far
        for (size_t i = 0; i < candidates; ++i) {
            const u64 accept = candidate(c.data(), buf.data() + i * bytes, t);
            for (size_t j = have; j < count; ++j) {
                const u64 into = accept & ~nonzero_mask(rank ^ j);
                for (size_t l = 0; l < nl; ++l) k[j * nl + l] |= c[l] & into;
            }
            rank += accept & 1;
        }
        // Only the number taken is revealed.
        ct::declassify(&rank, sizeof rank);
        have = rank < count ? static_cast<size_t>(rank) : count;
        if (have == count) return Status::ok;
    }
    return Status::failed;
}

u64 SecretModulus::candidate(u64* k, const uint8_t* bytes, u64* t) const noexcept {
    // The big-endian bytes of n's length, cut to its bit length.
    const size_t nl = limbs();
    const uint32_t len = static_cast<uint32_t>(bits_ + 7) / 8;
    const u64 top_mask = (bits_ % 64) == 0 ? ~u64{0} : (u64{1} << (bits_ % 64)) - 1;
    for (size_t i = 0; i < nl; ++i) k[i] = 0;
    for (uint32_t i = 0; i < len; ++i) {
        const uint32_t sig = len - 1 - i;  // significance of byte i
        k[sig / 8] |= static_cast<u64>(bytes[i]) << (8 * (sig % 8));
    }
    k[(bits_ - 1) / 64] &= top_mask;
    return (0 - sub_limbs(t, k, modulus(), nl)) & ~limbs_zero_mask(k, nl);
}

Status SecretModulus::inverse(u64* r, const u64* a) noexcept {
    const size_t nl = limbs();
    if (r == nullptr || a == nullptr || nl == 0) return Status::invalid_input;
    SecureBuffer<u64, 10> b(nl);
    if (!b) return Status::malloc_failed;
    for (int32_t attempt = 0; attempt < kBlindingTries; ++attempt) {
        NUX_TRY(draw(b.data()));
        const Status st = inverse(r, a, b.data());
        if (st != Status::internal) return st;
    }
    return Status::internal;
}

Status SecretModulus::inverse(u64* r, const u64* a, const u64* b) noexcept {
    const size_t nl = limbs();
    if (r == nullptr || a == nullptr || b == nullptr || nl == 0) return Status::invalid_input;
    SecureBuffer<u64, 6 * 10> mem(2 * nl + inverse_scratch(nl));  // t, t^-1; the inversion's scratch
    if (!mem) return Status::malloc_failed;
    u64* t = mem.data();
    u64* ti = t + nl;
    u64* scratch = ti + nl;
    M_.mul(t, a, b);  // a b R^-1
    // t is public: uniform among the units for a unit a, whatever a is.
    ct::declassify(t, nl * sizeof(u64));
    if (invert_public(ti, t, modulus(), nl, scratch)) {
        M_.mul(r, ti, b);  // a^-1 b^-1 R b R^-1
        return Status::ok;
    }
    // t is not a unit: either a is not (then no mask helps) or b is not. A
    // mask that is thrown away is public.
    ct::declassify(b, nl * sizeof(u64));
    return invert_public(ti, b, modulus(), nl, scratch) ? Status::bigint_gcd_not_one : Status::internal;
}

Status SecretModulus::store_public(BIGINT* b, const u64* a) const noexcept {
    ct::declassify(a, limbs() * sizeof(u64));
    return bigint_detail::from_limbs(b, a, limbs());
}

Status bigint_mod_inverse_blinded(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || n == nullptr || pool == nullptr) return Status::invalid_input;
    if (n->negative || bigint_bit_length(n) < 2) return Status::invalid_input;
    if (bigint_is_odd(n)) {
        SecretModulus S;
        NUX_TRY(S.set_up(n, pool));
        SecureBuffer<u64, 2 * 10> mem(2 * S.limbs());
        if (!mem) return Status::malloc_failed;
        NUX_TRY(S.load(mem.data(), a));
        NUX_TRY(S.inverse(mem.data() + S.limbs(), mem.data()));
        return bigint_detail::from_limbs(r, mem.data() + S.limbs(), S.limbs());
    }
    const int32_t words = n->length + 1;
    PoolValue b(pool, words), t(pool, 2 * words), ti(pool, words), ar(pool, words);
    if (!b || !t || !ti || !ar) return Status::malloc_failed;
    NUX_TRY(bigint_mod(ar, a, n, pool));
    for (int32_t attempt = 0; attempt < kBlindingTries; ++attempt) {
        NUX_TRY(bigint_random(b, static_cast<uint32_t>(4 * n->length)));
        NUX_TRY(bigint_mod(b, b, n, pool));
        if (bigint_is_zero(b)) continue;
        NUX_TRY(bigint_mod_mul(t, ar, b, n, pool));
        const Status st = bigint_mod_inverse(ti, t, n, pool);
        if (st == Status::ok) return bigint_mod_mul(r, ti, b, n, pool);
        if (st != Status::bigint_gcd_not_one) return st;
        const Status sb = bigint_mod_inverse(ti, b, n, pool);
        if (sb == Status::ok) return Status::bigint_gcd_not_one;
        if (sb != Status::bigint_gcd_not_one) return sb;
    }
    return Status::internal;
}

}  // namespace nux
