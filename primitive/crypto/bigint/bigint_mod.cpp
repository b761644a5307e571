#include "bigint/bigint_mod.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bigint/bigint_mont.h"
#include "bigint/bigint_prime.h"
#include "core/secure.h"

namespace nux {

namespace {

using u64 = uint64_t;
using bigint_detail::u128;

bool valid_modulus(const BIGINT* n) noexcept { return !n->negative && !bigint_is_zero(n); }

bool is_one(const BIGINT* b) noexcept { return !b->negative && b->length == 1 && b->words[0] == 1; }

int32_t trailing_zeros(const BIGINT* b) noexcept {
    for (int32_t i = 0; i < b->length; ++i)
        if (b->words[i] != 0) return 32 * i + std::countr_zero(b->words[i]);
    return 0;
}

}  // namespace

// ---- reductions ------------------------------------------------------------

Status bigint_mod(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || n == nullptr || pool == nullptr) return Status::invalid_input;
    if (!valid_modulus(n)) return Status::invalid_input;
    if (bigint_ucmp(a, n) < 0) {
        if (!a->negative) return bigint_copy(r, a);
        return bigint_add(r, a, n);  // a + n, now in (0, n)
    }
    PoolValue q(pool, a->length), rem(pool, n->length);
    if (!q || !rem) return Status::malloc_failed;
    NUX_TRY(bigint_div(q, rem, a, n, pool));
    return bigint_copy(r, rem);
}

Status bigint_mod_add(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* n,
                      BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || n == nullptr || pool == nullptr)
        return Status::invalid_input;
    PoolValue t(pool, n->length + 1);
    if (!t) return Status::malloc_failed;
    NUX_TRY(bigint_add(t, a, b));
    return bigint_mod(r, t, n, pool);
}

Status bigint_mod_sub(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* n,
                      BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || n == nullptr || pool == nullptr)
        return Status::invalid_input;
    PoolValue t(pool, n->length + 1);
    if (!t) return Status::malloc_failed;
    NUX_TRY(bigint_sub(t, a, b));
    return bigint_mod(r, t, n, pool);
}

Status bigint_mod_mul(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* n,
                      BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || n == nullptr || pool == nullptr)
        return Status::invalid_input;
    PoolValue t(pool, a->length + b->length);
    if (!t) return Status::malloc_failed;
    NUX_TRY(bigint_mul(t, a, b));
    return bigint_mod(r, t, n, pool);
}

Status bigint_mod_sqr(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || n == nullptr || pool == nullptr) return Status::invalid_input;
    PoolValue t(pool, 2 * a->length);
    if (!t) return Status::malloc_failed;
    NUX_TRY(bigint_sqr(t, a));
    return bigint_mod(r, t, n, pool);
}

// ---- gcd and inverse ---------------------------------------------------------

Status bigint_gcd(BIGINT* r, const BIGINT* a, const BIGINT* b, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || pool == nullptr) return Status::invalid_input;
    PoolValue x(pool, a->length), y(pool, b->length);
    if (!x || !y) return Status::malloc_failed;
    NUX_TRY(bigint_copy(x, a));
    NUX_TRY(bigint_copy(y, b));
    x->negative = 0;
    y->negative = 0;
    // gcd(a, 0) = |a|: the halving loop below needs two non-zero values.
    if (bigint_is_zero(x)) return bigint_copy(r, y);
    if (bigint_is_zero(y)) return bigint_copy(r, x);
    if (bigint_ucmp(x, y) < 0) std::swap(*x.get(), *y.get());
    const int32_t tx = trailing_zeros(x), ty = trailing_zeros(y);
    const int32_t k = tx < ty ? tx : ty;
    NUX_TRY(bigint_rshift(x, x, k));
    NUX_TRY(bigint_rshift(y, y, k));
    // Stein: both halved to odd, the smaller subtracted from the larger; y
    // stays odd and non-zero, x reaches zero.
    NUX_TRY(bigint_rshift(y, y, trailing_zeros(y)));
    while (!bigint_is_zero(x)) {
        NUX_TRY(bigint_rshift(x, x, trailing_zeros(x)));
        if (bigint_ucmp(x, y) >= 0) {
            NUX_TRY(bigint_usub(x, x, y));
        } else {
            NUX_TRY(bigint_usub(y, y, x));
        }
    }
    return bigint_lshift(r, y, k);
}

namespace {

// One halving step of HAC 14.61: u /= 2 and (A, B) = (A, B) / 2 or
// ((A + y) / 2, (B - x) / 2), whichever keeps the coefficients integral.
Status halve_step(BIGINT* u, BIGINT* A, BIGINT* B, const BIGINT* x, const BIGINT* y) noexcept {
    NUX_TRY(bigint_rshift(u, u, 1));
    if (bigint_is_odd(A) || bigint_is_odd(B)) {
        NUX_TRY(bigint_add(A, A, y));
        NUX_TRY(bigint_sub(B, B, x));
    }
    // Both are even now; the magnitude shift halves them exactly.
    NUX_TRY(bigint_rshift(A, A, 1));
    return bigint_rshift(B, B, 1);
}

}  // namespace

Status bigint_ext_gcd(BIGINT* g, BIGINT* c, BIGINT* d, const BIGINT* x, const BIGINT* y,
                      BIGINT_POOL* pool) noexcept {
    if (g == nullptr || c == nullptr || d == nullptr || x == nullptr || y == nullptr || pool == nullptr)
        return Status::invalid_input;
    if (g == c || g == d || c == d) return Status::invalid_input;
    if (x->negative || y->negative) return Status::invalid_input;
    const int32_t words = (x->length > y->length ? x->length : y->length) + 2;
    PoolValue xs(pool, words), ys(pool, words), u(pool, words), v(pool, words);
    PoolValue A(pool, words), B(pool, words), C(pool, words), D(pool, words);
    if (!xs || !ys || !u || !v || !A || !B || !C || !D) return Status::malloc_failed;
    NUX_TRY(bigint_copy(xs, x));
    NUX_TRY(bigint_copy(ys, y));
    if (bigint_is_zero(xs)) {
        NUX_TRY(bigint_copy(g, ys));
        NUX_TRY(bigint_set_int(c, 0));
        return bigint_set_int(d, 1);
    }
    if (bigint_is_zero(ys)) {
        NUX_TRY(bigint_copy(g, xs));
        NUX_TRY(bigint_set_int(c, 1));
        return bigint_set_int(d, 0);
    }
    const int32_t tx = trailing_zeros(xs), ty = trailing_zeros(ys);
    const int32_t k = tx < ty ? tx : ty;
    NUX_TRY(bigint_rshift(xs, xs, k));
    NUX_TRY(bigint_rshift(ys, ys, k));
    NUX_TRY(bigint_copy(u, xs));
    NUX_TRY(bigint_copy(v, ys));
    NUX_TRY(bigint_set_int(A, 1));
    NUX_TRY(bigint_set_int(B, 0));
    NUX_TRY(bigint_set_int(C, 0));
    NUX_TRY(bigint_set_int(D, 1));
    // Invariants: A x + B y = u, C x + D y = v.
    while (!bigint_is_zero(u)) {
        while (!bigint_is_odd(u)) NUX_TRY(halve_step(u, A, B, xs, ys));
        while (!bigint_is_odd(v)) NUX_TRY(halve_step(v, C, D, xs, ys));
        if (bigint_ucmp(u, v) >= 0) {
            NUX_TRY(bigint_usub(u, u, v));
            NUX_TRY(bigint_sub(A, A, C));
            NUX_TRY(bigint_sub(B, B, D));
        } else {
            NUX_TRY(bigint_usub(v, v, u));
            NUX_TRY(bigint_sub(C, C, A));
            NUX_TRY(bigint_sub(D, D, B));
        }
    }
    NUX_TRY(bigint_copy(c, C));
    NUX_TRY(bigint_copy(d, D));
    return bigint_lshift(g, v, k);
}

Status bigint_mod_inverse(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || n == nullptr || pool == nullptr) return Status::invalid_input;
    if (!valid_modulus(n)) return Status::invalid_input;
    if (is_one(n)) return bigint_set_int(r, 0);
    PoolValue t(pool, n->length), g(pool, n->length), c(pool, n->length), d(pool, n->length);
    if (!t || !g || !c || !d) return Status::malloc_failed;
    NUX_TRY(bigint_mod(t, a, n, pool));
    if (bigint_is_zero(t)) return Status::bigint_gcd_not_one;
    NUX_TRY(bigint_ext_gcd(g, c, d, n, t, pool));
    if (!is_one(g)) return Status::bigint_gcd_not_one;
    return bigint_mod(r, d, n, pool);
}

// ---- Montgomery arithmetic, 32-bit words ----------------------------------------

MONTGOMERY_CTX* montgomery_new() noexcept {
    return static_cast<MONTGOMERY_CTX*>(std::calloc(1, sizeof(MONTGOMERY_CTX)));
}

void montgomery_free(MONTGOMERY_CTX* ctx) noexcept {
    if (ctx == nullptr) return;
    bigint_free(ctx->scratch);
    std::free(ctx);
}

Status montgomery_setup(MONTGOMERY_CTX* ctx, BIGINT* r2, const BIGINT* n, BIGINT_POOL* pool) noexcept {
    if (ctx == nullptr || r2 == nullptr || n == nullptr || pool == nullptr) return Status::invalid_input;
    if (!valid_modulus(n) || !bigint_is_odd(n)) return Status::invalid_input;
    const int32_t L = n->length;
    ctx->n_prime = static_cast<uint32_t>(bigint_detail::mont_neg_inverse64(n->words[0]));
    if (ctx->scratch == nullptr) {
        ctx->scratch = bigint_new(2 * L + 2);
        if (ctx->scratch == nullptr) return Status::malloc_failed;
    }
    NUX_TRY(bigint_grow(ctx->scratch, 2 * L + 2));
    // R^2 mod n = 2^(64 L) mod n.
    PoolValue p(pool, 2 * L + 1);
    if (!p) return Status::malloc_failed;
    NUX_TRY(bigint_set_bit(p, 64 * L));
    return bigint_mod(r2, p, n, pool);
}

namespace {

// The context is usable for an n of this length.
bool ctx_ready(const MONTGOMERY_CTX* ctx, const BIGINT* n) noexcept {
    return ctx != nullptr && ctx->scratch != nullptr && n != nullptr && valid_modulus(n) &&
           bigint_is_odd(n) && ctx->scratch->capacity >= 2 * n->length + 2;
}

// t has L + 1 significant words (t[L] <= 1) and is below 2n: subtract n
// once when t >= n (without a branch on the value) and store in r.
Status finish_reduction(BIGINT* r, uint32_t* t, const BIGINT* n) noexcept {
    const int32_t L = n->length;
    NUX_TRY(bigint_detail::reserve(r, L + 1));
    uint64_t borrow = 0;
    for (int32_t i = 0; i < L; ++i) {
        const uint64_t dd = static_cast<uint64_t>(t[i]) - n->words[i] - borrow;
        r->words[i] = static_cast<uint32_t>(dd);
        borrow = (dd >> 32) & 1;
    }
    const uint32_t keep = 0u - static_cast<uint32_t>((t[L] ^ 1u) & static_cast<uint32_t>(borrow));
    for (int32_t i = 0; i < L; ++i) r->words[i] = ct::select(keep, t[i], r->words[i]);
    r->length = L;
    r->negative = 0;
    bigint_detail::normalise(r);
    return Status::ok;
}

}  // namespace

Status montgomery_reduce(MONTGOMERY_CTX* ctx, BIGINT* r, const BIGINT* a, const BIGINT* n) noexcept {
    if (r == nullptr || a == nullptr || !ctx_ready(ctx, n)) return Status::invalid_input;
    const int32_t L = n->length;
    if (a->negative || a->length > 2 * L) return Status::invalid_input;
    uint32_t* t = ctx->scratch->words;
    std::memset(t, 0, static_cast<size_t>(2 * L + 2) * 4);
    std::memcpy(t, a->words, static_cast<size_t>(a->length) * 4);
    uint32_t top = 0;  // carry out of t[2L - 1 + ...]
    for (int32_t i = 0; i < L; ++i) {
        const uint64_t m = static_cast<uint32_t>(t[i] * ctx->n_prime);
        uint64_t c = 0;
        for (int32_t j = 0; j < L; ++j) {
            c += m * n->words[j] + t[i + j];
            t[i + j] = static_cast<uint32_t>(c);
            c >>= 32;
        }
        const uint64_t s = static_cast<uint64_t>(t[i + L]) + c + top;
        t[i + L] = static_cast<uint32_t>(s);
        top = static_cast<uint32_t>(s >> 32);
    }
    uint32_t* hi = t + L;
    hi[L] = top;
    // For a < nR the value is below 2n; anything larger was outside the domain.
    if (top > 1) return Status::invalid_input;
    NUX_TRY(finish_reduction(r, hi, n));
    if (bigint_ucmp(r, n) >= 0) return Status::invalid_input;
    return Status::ok;
}

Status montgomery_mul(MONTGOMERY_CTX* ctx, BIGINT* r, const BIGINT* a, const BIGINT* b,
                      const BIGINT* n) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || !ctx_ready(ctx, n)) return Status::invalid_input;
    if (a->negative || b->negative || bigint_ucmp(a, n) >= 0 || bigint_ucmp(b, n) >= 0)
        return Status::invalid_input;
    const int32_t L = n->length;
    const uint32_t* nw = n->words;
    uint32_t* t = ctx->scratch->words;
    std::memset(t, 0, static_cast<size_t>(L + 2) * 4);
    // Interleaved product and reduction, one word of a per pass.
    for (int32_t i = 0; i < L; ++i) {
        const uint64_t ai = i < a->length ? a->words[i] : 0;
        uint64_t c = 0;
        for (int32_t j = 0; j < L; ++j) {
            const uint64_t bj = j < b->length ? b->words[j] : 0;
            c += ai * bj + t[j];
            t[j] = static_cast<uint32_t>(c);
            c >>= 32;
        }
        uint64_t s = static_cast<uint64_t>(t[L]) + c;
        t[L] = static_cast<uint32_t>(s);
        t[L + 1] = static_cast<uint32_t>(s >> 32);
        const uint64_t m = static_cast<uint32_t>(t[0] * ctx->n_prime);
        c = (m * nw[0] + t[0]) >> 32;
        for (int32_t j = 1; j < L; ++j) {
            c += m * nw[j] + t[j];
            t[j - 1] = static_cast<uint32_t>(c);
            c >>= 32;
        }
        s = static_cast<uint64_t>(t[L]) + c;
        t[L - 1] = static_cast<uint32_t>(s);
        t[L] = t[L + 1] + static_cast<uint32_t>(s >> 32);
    }
    return finish_reduction(r, t, n);
}

Status montgomery_sqr(MONTGOMERY_CTX* ctx, BIGINT* r, const BIGINT* a, const BIGINT* n) noexcept {
    if (r == nullptr || a == nullptr || !ctx_ready(ctx, n)) return Status::invalid_input;
    if (a->negative || bigint_ucmp(a, n) >= 0) return Status::invalid_input;
    BigintPtr sq(bigint_new(2 * a->length));
    if (!sq) return Status::malloc_failed;
    NUX_TRY(bigint_sqr(sq, a));
    return montgomery_reduce(ctx, r, sq, n);
}

// ---- exponentiation --------------------------------------------------------------
//
// The exponentiations run on 64-bit limbs (bigint_mont.h): the modulus of
// L 32-bit words becomes nl = ceil(L / 2) limbs and R' = 2^(64 nl). The
// result a^e mod n does not depend on R', so it is the same value as with
// R = 2^(32 L).

namespace {

using bigint_detail::to_limbs;

int32_t popcount(const BIGINT* e) noexcept {
    int32_t c = 0;
    for (int32_t i = 0; i < e->length; ++i) c += std::popcount(e->words[i]);
    return c;
}

// r = base^|e| mod m by a left-to-right sliding window, for 0 <= base < m,
// e != 0 (the exponent is public: its bits steer the scan).
Status mont_exp_sliding(BIGINT* r, const BIGINT* base, const BIGINT* e, MontModulus& M) noexcept {
    const size_t nl = M.limbs();
    if (M.ifma()) {
        // The same window on 52-bit limbs with IFMA (bigint_mont.h).
        SecureBuffer<u64, 0> limbs(2 * nl, kZeroed);
        if (!limbs) return Status::malloc_failed;
        to_limbs(limbs.data(), nl, base);
        NUX_TRY(bigint_detail::mont_exp_ifma_public(M, limbs.data() + nl, limbs.data(), e));
        return M.store(r, limbs.data() + nl);
    }
    const int32_t w = bigint_mod_exp_window(e);
    const size_t tsize = size_t{1} << (w - 1);
    // acc | table (tsize * nl)
    SecureBuffer<u64, 0> arena(nl * (1 + tsize), kZeroed);
    if (!arena) return Status::malloc_failed;
    u64* acc = arena.data();
    u64* table = acc + nl;

    // The windows the scan below will take, to know how many odd powers are
    // used (a short or sparse exponent needs few of them).
    size_t used = 1;
    for (int32_t i = bigint_bit_length(e) - 1; i >= 0;) {
        if (bigint_get_bit(e, i) == 0) {
            --i;
            continue;
        }
        int32_t j = 0;
        const uint32_t v = bigint_detail::sliding_window(e, i, w, &j);
        if ((v + 1) / 2 > used) used = (v + 1) / 2;
        i = j - 1;
    }

    // T[0] = base in Montgomery form, S = base^2, T[j] = T[j-1] S: the odd
    // powers base^(2j+1).
    to_limbs(acc, nl, base);
    M.to_mont(table, acc);
    if (used > 1) {
        M.sqr(acc, table);
        for (size_t j = 1; j < used; ++j) M.mul(table + j * nl, table + (j - 1) * nl, acc);
    }

    // The first window starts at the top bit, so the accumulator (the
    // Montgomery form of 1) is replaced by its value.
    bool started = false;
    int32_t i = bigint_bit_length(e) - 1;
    while (i >= 0) {
        if (bigint_get_bit(e, i) == 0) {
            M.sqr(acc, acc);
            --i;
            continue;
        }
        int32_t j = 0;
        const uint32_t v = bigint_detail::sliding_window(e, i, w, &j);
        const u64* entry = table + static_cast<size_t>((v - 1) / 2) * nl;
        if (!started) {
            std::memcpy(acc, entry, nl * sizeof(u64));
            started = true;
        } else {
            for (int32_t k = i; k >= j; --k) M.sqr(acc, acc);
            M.mul(acc, acc, entry);
        }
        i = j - 1;
    }
    M.from_mont(acc, acc);
    return M.store(r, acc);
}

// r = a^|e| mod n for an even n > 1: left-to-right square-and-multiply with
// division (Montgomery reduction needs an odd modulus).
Status plain_exp(BIGINT* r, const BIGINT* base, const BIGINT* e, const BIGINT* n,
                 BIGINT_POOL* pool) noexcept {
    PoolValue acc(pool, 2 * n->length);
    if (!acc) return Status::malloc_failed;
    NUX_TRY(bigint_set_int(acc, 1));
    for (int32_t i = bigint_bit_length(e) - 1; i >= 0; --i) {
        NUX_TRY(bigint_mod_sqr(acc, acc, n, pool));
        if (bigint_get_bit(e, i)) NUX_TRY(bigint_mod_mul(acc, acc, base, n, pool));
    }
    return bigint_copy(r, acc);
}

// The checks and reductions shared by both exponentiation entry points: sets
// *done when r already holds the result.
Status exp_prologue(BIGINT* r, BIGINT* base, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                    BIGINT_POOL* pool, bool* done) noexcept {
    *done = true;
    if (is_one(n)) return bigint_set_int(r, 0);
    if (bigint_is_zero(e)) return bigint_set_int(r, 1);
    if (a->negative || bigint_ucmp(a, n) >= 0) {
        NUX_TRY(bigint_mod(base, a, n, pool));
    } else {
        NUX_TRY(bigint_copy(base, a));
    }
    if (bigint_is_zero(base)) return bigint_set_int(r, 0);
    *done = false;
    return Status::ok;
}

}  // namespace

int32_t bigint_mod_exp_window(const BIGINT* e) noexcept {
    return (e != nullptr && popcount(e) > 100) ? 5 : 4;
}

namespace {

Status mod_exp(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n, bool public_modulus,
               BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || e == nullptr || n == nullptr || pool == nullptr)
        return Status::invalid_input;
    if (!valid_modulus(n)) return Status::invalid_input;
    PoolValue base(pool, n->length), ee(pool, e->length);
    if (!base || !ee) return Status::malloc_failed;
    NUX_TRY(bigint_copy(ee, e));  // r may be e
    bool done = false;
    NUX_TRY(exp_prologue(r, base, a, ee, n, pool, &done));
    if (done) return Status::ok;
    if (!bigint_is_odd(n)) return plain_exp(r, base, ee, n, pool);
    MontModulus M;
    NUX_TRY(public_modulus ? M.set_up_public(n, pool) : M.set_up(n, pool));
    return mont_exp_sliding(r, base, ee, M);
}

}  // namespace

Status bigint_mod_exp(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                      BIGINT_POOL* pool) noexcept {
    return mod_exp(r, a, e, n, false, pool);
}

Status bigint_mod_exp_public(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                             BIGINT_POOL* pool) noexcept {
    return mod_exp(r, a, e, n, true, pool);
}

Status bigint_mod_exp_mont(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                           MONTGOMERY_CTX* ctx, const BIGINT* r2, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || e == nullptr || n == nullptr || r2 == nullptr ||
        pool == nullptr)
        return Status::invalid_input;
    if (!ctx_ready(ctx, n)) return Status::invalid_input;
    if (r2->negative || bigint_ucmp(r2, n) >= 0) return Status::invalid_input;
    PoolValue base(pool, n->length), ee(pool, e->length), rr(pool, n->length + 3);
    if (!base || !ee || !rr) return Status::malloc_failed;
    NUX_TRY(bigint_copy(ee, e));
    NUX_TRY(bigint_copy(rr, r2));
    bool done = false;
    NUX_TRY(exp_prologue(r, base, a, ee, n, pool, &done));
    if (done) return Status::ok;
    // With an odd word count R' = R 2^32, so R'^2 = R^2 2^64.
    if (n->length % 2 != 0) {
        NUX_TRY(bigint_lshift(rr, rr, 64));
        NUX_TRY(bigint_mod(rr, rr, n, pool));
    }
    MontModulus M;
    NUX_TRY(M.set_up(n, rr));
    return mont_exp_sliding(r, base, ee, M);
}

int32_t bigint_mod_exp_ct_window(int32_t modulus_bits) noexcept { return modulus_bits > 512 ? 5 : 4; }

namespace {

// One exponentiation for a secret exponent, its operands in limbs: the
// checks, the set-up and the conversion of both entry points (exp_bits 0
// means all of n's Montgomery length). `one` is set when n = 1 (result 0).
struct CtExp {
    MontModulus M;
    SecureBuffer<u64, 0> limbs;  // exponent | base | result
    size_t bits = 0;
    bool one = false;
    u64* ex() noexcept { return limbs.data(); }
    u64* base() noexcept { return limbs.data() + M.limbs(); }
    u64* out() noexcept { return limbs.data() + 2 * M.limbs(); }
};

Status ct_prepare(CtExp& x, const BIGINT* a, const BIGINT* e, const BIGINT* n, int32_t exp_bits,
                  BIGINT_POOL* pool) noexcept {
    if (a == nullptr || e == nullptr || n == nullptr || pool == nullptr) return Status::invalid_input;
    if (!valid_modulus(n)) return Status::invalid_input;
    if (is_one(n)) {
        x.one = true;
        return Status::ok;
    }
    if (!bigint_is_odd(n)) return Status::invalid_input;
    NUX_TRY(x.M.set_up(n, pool));
    const size_t nl = x.M.limbs();
    if (static_cast<size_t>(e->length) > 2 * nl) return Status::invalid_input;
    x.bits = exp_bits == 0 ? 64 * nl : static_cast<size_t>(exp_bits);
    if (exp_bits < 0 || x.bits > 64 * nl || bigint_bit_length(e) > static_cast<int32_t>(x.bits))
        return Status::invalid_input;
    if (!x.limbs.reset(3 * nl, kZeroed)) return Status::malloc_failed;
    to_limbs(x.ex(), nl, e);
    if (!a->negative && static_cast<size_t>(a->length) <= 2 * nl) {
        // Any base below R = 2^(64 nl) goes straight into Montgomery form.
        to_limbs(x.base(), nl, a);
    } else {
        PoolValue base(pool, n->length);
        if (!base) return Status::malloc_failed;
        NUX_TRY(bigint_mod(base, a, n, pool));
        to_limbs(x.base(), nl, base);
    }
    return Status::ok;
}

Status ct_store(BIGINT* r, CtExp& x) noexcept { return x.one ? bigint_set_int(r, 0) : x.M.store(r, x.out()); }

Status mod_exp_consttime(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n, int32_t exp_bits,
                         BIGINT_POOL* pool) noexcept {
    if (r == nullptr) return Status::invalid_input;
    CtExp x;
    NUX_TRY(ct_prepare(x, a, e, n, exp_bits, pool));
    if (!x.one) NUX_TRY(mont_exp_consttime(x.M, x.out(), x.base(), x.ex(), x.bits));
    return ct_store(r, x);
}

}  // namespace

Status bigint_mod_exp_consttime(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                                BIGINT_POOL* pool) noexcept {
    return mod_exp_consttime(r, a, e, n, 0, pool);
}

Status bigint_mod_exp_consttime_bits(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n,
                                     int32_t exp_bits, BIGINT_POOL* pool) noexcept {
    if (exp_bits < 1) return Status::invalid_input;
    return mod_exp_consttime(r, a, e, n, exp_bits, pool);
}

Status bigint_mod_exp_consttime_pair(BIGINT* r1, const BIGINT* a1, const BIGINT* e1, const BIGINT* n1, BIGINT* r2,
                                     const BIGINT* a2, const BIGINT* e2, const BIGINT* n2,
                                     BIGINT_POOL* pool) noexcept {
    if (r1 == nullptr || r2 == nullptr || r1 == r2) return Status::invalid_input;
    CtExp x, y;
    NUX_TRY(ct_prepare(x, a1, e1, n1, 0, pool));
    NUX_TRY(ct_prepare(y, a2, e2, n2, 0, pool));
    if (!x.one && !y.one) {
        NUX_TRY(mont_exp_consttime_pair(x.M, x.out(), x.base(), x.ex(), x.bits, y.M, y.out(), y.base(), y.ex(),
                                        y.bits));
    } else {
        if (!x.one) NUX_TRY(mont_exp_consttime(x.M, x.out(), x.base(), x.ex(), x.bits));
        if (!y.one) NUX_TRY(mont_exp_consttime(y.M, y.out(), y.base(), y.ex(), y.bits));
    }
    NUX_TRY(ct_store(r1, x));
    return ct_store(r2, y);
}

Status bigint_mod_exp2(BIGINT* r, const BIGINT* a1, const BIGINT* e1, const BIGINT* a2, const BIGINT* e2,
                       const BIGINT* n, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a1 == nullptr || e1 == nullptr || a2 == nullptr || e2 == nullptr || n == nullptr ||
        pool == nullptr)
        return Status::invalid_input;
    if (!valid_modulus(n)) return Status::invalid_input;
    if (is_one(n)) return bigint_set_int(r, 0);
    if (!bigint_is_odd(n)) {
        PoolValue t(pool, n->length + 1);
        if (!t) return Status::malloc_failed;
        NUX_TRY(bigint_mod_exp(t, a2, e2, n, pool));
        NUX_TRY(bigint_mod_exp(r, a1, e1, n, pool));
        return bigint_mod_mul(r, r, t, n, pool);
    }
    MontModulus M;
    NUX_TRY(M.set_up(n, pool));
    const size_t nl = M.limbs();
    // acc | base | table of a1^i a2^j at 4 i + j, i, j < 4 (Montgomery form)
    SecureBuffer<u64, 0> mem(18 * nl, kZeroed);
    PoolValue base(pool, n->length + 1);
    if (!mem || !base) return Status::malloc_failed;
    u64* acc = mem.data();
    u64* b = acc + nl;
    u64* T = b + nl;
    auto entry = [&](size_t i, size_t j) noexcept { return T + (4 * i + j) * nl; };
    std::memcpy(entry(0, 0), M.one(), nl * sizeof(u64));
    if (M.ifma()) {
        // The same window on 52-bit limbs (bigint_mont.h): the reduced
        // bases in acc and b.
        NUX_TRY(bigint_mod(base, a1, n, pool));
        to_limbs(acc, nl, base);
        NUX_TRY(bigint_mod(base, a2, n, pool));
        to_limbs(b, nl, base);
        NUX_TRY(bigint_detail::mont_exp2_ifma(M, T, acc, e1, b, e2));
        return M.store(r, T);
    }
    for (int which = 0; which < 2; ++which) {
        NUX_TRY(bigint_mod(base, which == 0 ? a1 : a2, n, pool));
        to_limbs(b, nl, base);
        u64* first = which == 0 ? entry(1, 0) : entry(0, 1);
        M.to_mont(first, b);
        u64* second = which == 0 ? entry(2, 0) : entry(0, 2);
        u64* third = which == 0 ? entry(3, 0) : entry(0, 3);
        M.sqr(second, first);
        M.mul(third, second, first);
    }
    for (size_t i = 1; i < 4; ++i)
        for (size_t j = 1; j < 4; ++j) M.mul(entry(i, j), entry(i, 0), entry(0, j));
    const int32_t top = std::max(bigint_bit_length(e1), bigint_bit_length(e2));
    std::memcpy(acc, M.one(), nl * sizeof(u64));
    for (int32_t pos = (top + 1) / 2 * 2 - 2; pos >= 0; pos -= 2) {
        M.sqr(acc, acc);
        M.sqr(acc, acc);
        const size_t i = static_cast<size_t>(2 * bigint_get_bit(e1, pos + 1) + bigint_get_bit(e1, pos));
        const size_t j = static_cast<size_t>(2 * bigint_get_bit(e2, pos + 1) + bigint_get_bit(e2, pos));
        if (i != 0 || j != 0) M.mul(acc, acc, entry(i, j));
    }
    M.from_mont(acc, acc);
    return M.store(r, acc);
}

// ---- Lucas sequences and square roots ---------------------------------------------

Status bigint_lucas(BIGINT* v, BIGINT* q_out, const BIGINT* p, const BIGINT* q, const BIGINT* n,
                    const BIGINT* k, BIGINT_POOL* pool) noexcept {
    if (v == nullptr || p == nullptr || q == nullptr || n == nullptr || k == nullptr || pool == nullptr)
        return Status::invalid_input;
    if (n->negative || !bigint_is_odd(n) || is_one(n)) return Status::invalid_input;
    if (k->negative || bigint_is_zero(k)) return Status::invalid_input;
    const int32_t L = n->length + 1;
    PoolValue V0(pool, L), V1(pool, L), q0(pool, L), q1(pool, L), P(pool, L), Q(pool, L), t(pool, 2 * L),
        kk(pool, k->length);
    if (!V0 || !V1 || !q0 || !q1 || !P || !Q || !t || !kk) return Status::malloc_failed;
    NUX_TRY(bigint_copy(kk, k));
    NUX_TRY(bigint_mod(P, p, n, pool));
    NUX_TRY(bigint_mod(Q, q, n, pool));
    NUX_TRY(bigint_set_int(V0, 2));
    NUX_TRY(bigint_copy(V1, P));
    NUX_TRY(bigint_set_int(q0, 1));
    NUX_TRY(bigint_set_int(q1, 1));
    const uint32_t two = 2;
    const BIGINT two_b{1, 1, 0, const_cast<uint32_t*>(&two)};
    for (int32_t i = bigint_bit_length(kk) - 1; i >= 0; --i) {
        NUX_TRY(bigint_mod_mul(q0, q0, q1, n, pool));
        if (bigint_get_bit(kk, i)) {
            NUX_TRY(bigint_mod_mul(q1, q0, Q, n, pool));
            // V0 = V0 V1 - P q0; V1 = V1^2 - 2 q1
            NUX_TRY(bigint_mod_mul(V0, V0, V1, n, pool));
            NUX_TRY(bigint_mod_mul(t, P, q0, n, pool));
            NUX_TRY(bigint_mod_sub(V0, V0, t, n, pool));
            NUX_TRY(bigint_mod_sqr(V1, V1, n, pool));
            NUX_TRY(bigint_mod_mul(t, &two_b, q1, n, pool));
            NUX_TRY(bigint_mod_sub(V1, V1, t, n, pool));
        } else {
            NUX_TRY(bigint_copy(q1, q0));
            // V1 = V0 V1 - P q0; V0 = V0^2 - 2 q0
            NUX_TRY(bigint_mod_mul(V1, V0, V1, n, pool));
            NUX_TRY(bigint_mod_mul(t, P, q0, n, pool));
            NUX_TRY(bigint_mod_sub(V1, V1, t, n, pool));
            NUX_TRY(bigint_mod_sqr(V0, V0, n, pool));
            NUX_TRY(bigint_mod_mul(t, &two_b, q0, n, pool));
            NUX_TRY(bigint_mod_sub(V0, V0, t, n, pool));
        }
    }
    if (q_out != nullptr) NUX_TRY(bigint_copy(q_out, q0));
    return bigint_copy(v, V0);
}

namespace {

// p = 1 mod 8: the Lucas method of IEEE 1363-2000 A.2.5 with random P.
// The draws are bounded: for a prime p each one decides with probability
// about 1/2, so 128 undecided draws mean p is not prime.
Status sqrt_lucas(BIGINT* x, const BIGINT* a, const BIGINT* p, BIGINT_POOL* pool) noexcept {
    const int32_t L = p->length + 1;
    PoolValue P(pool, L), V(pool, L), Q0(pool, L), k(pool, L), z(pool, L), t(pool, 2 * L),
        pm1(pool, L);
    if (!P || !V || !Q0 || !k || !z || !t || !pm1) return Status::malloc_failed;
    NUX_TRY(bigint_add_word(k, p, 1));
    NUX_TRY(bigint_rshift(k, k, 1));  // k = (p + 1) / 2
    NUX_TRY(bigint_sub_word(pm1, p, 1));
    const uint32_t bytes = static_cast<uint32_t>(bigint_byte_length(p));
    const uint32_t one = 1;
    const BIGINT one_b{1, 1, 0, const_cast<uint32_t*>(&one)};
    for (int attempt = 0; attempt < 128; ++attempt) {
        do {
            NUX_TRY(bigint_random(t, bytes));
            NUX_TRY(bigint_mod(P, t, p, pool));
        } while (bigint_is_zero(P));
        NUX_TRY(bigint_lucas(V, Q0, P, a, p, k, pool));
        // z = V / 2 mod p (V + p is even when V is odd).
        if (bigint_is_odd(V)) NUX_TRY(bigint_add(V, V, p));
        NUX_TRY(bigint_rshift(z, V, 1));
        NUX_TRY(bigint_mod_sqr(t, z, p, pool));
        if (bigint_cmp(t, a) == 0) return bigint_copy(x, z);
        if (bigint_cmp(Q0, &one_b) > 0 && bigint_cmp(Q0, pm1) < 0) return Status::bigint_sqrt_failed;
    }
    return Status::bigint_sqrt_failed;
}

}  // namespace

Status bigint_mod_sqrt(BIGINT* x, const BIGINT* a, const BIGINT* p, BIGINT_POOL* pool) noexcept {
    if (x == nullptr || a == nullptr || p == nullptr || pool == nullptr) return Status::invalid_input;
    if (p->negative || !bigint_is_odd(p) || is_one(p)) return Status::invalid_input;
    const int32_t L = p->length + 1;
    PoolValue aa(pool, L), r(pool, L), e(pool, L), g(pool, L), i(pool, L), t(pool, 2 * L);
    if (!aa || !r || !e || !g || !i || !t) return Status::malloc_failed;
    NUX_TRY(bigint_mod(aa, a, p, pool));
    if (bigint_is_zero(aa)) return bigint_set_int(x, 0);
    const uint32_t p8 = p->words[0] & 7u;
    if ((p8 & 3u) == 3u) {
        // x = a^((p + 1) / 4)
        NUX_TRY(bigint_add_word(e, p, 1));
        NUX_TRY(bigint_rshift(e, e, 2));
        NUX_TRY(bigint_mod_exp(r, aa, e, p, pool));
    } else if (p8 == 5u) {
        // g = (2a)^((p - 5) / 8), i = 2a g^2, x = a g (i - 1)
        NUX_TRY(bigint_sub_word(e, p, 5));
        NUX_TRY(bigint_rshift(e, e, 3));
        NUX_TRY(bigint_lshift(t, aa, 1));
        NUX_TRY(bigint_mod(t, t, p, pool));  // 2a mod p
        NUX_TRY(bigint_mod_exp(g, t, e, p, pool));
        NUX_TRY(bigint_mod_sqr(i, g, p, pool));
        NUX_TRY(bigint_mod_mul(i, i, t, p, pool));
        NUX_TRY(bigint_sub_word(i, i, 1));
        NUX_TRY(bigint_mod_mul(r, aa, g, p, pool));
        NUX_TRY(bigint_mod_mul(r, r, i, p, pool));
    } else {
        NUX_TRY(sqrt_lucas(r, aa, p, pool));
    }
    // Every branch is checked: x^2 must give a back.
    NUX_TRY(bigint_mod_sqr(t, r, p, pool));
    if (bigint_cmp(t, aa) != 0) return Status::bigint_sqrt_failed;
    return bigint_copy(x, r);
}

}  // namespace nux
