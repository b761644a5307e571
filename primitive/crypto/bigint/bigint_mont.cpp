#include "bigint/bigint_mont.h"

#include <cstring>

#include "bigint/bigint_mod.h"
#include "core/cpu.h"

#if NUX_HAVE_X86_ADX
#include <immintrin.h>
#endif

namespace nux {

namespace bigint_detail {

namespace {

using u64 = uint64_t;

}  // namespace

void mont_final_sub(u64* r, const u64* t, u64 hi, const u64* m, size_t n) noexcept {
    u64 borrow = 0;
    // First pass: the borrow of t - m, nothing stored.
    for (size_t j = 0; j < n; ++j) {
        const u128 x = static_cast<u128>(t[j]) - m[j] - borrow;
        borrow = static_cast<u64>(x >> 64) & 1;
    }
    const u64 use_diff = 0 - (hi | (borrow ^ 1));
    borrow = 0;
    for (size_t j = 0; j < n; ++j) {
        const u128 x = static_cast<u128>(t[j]) - (m[j] & use_diff) - borrow;
        r[j] = static_cast<u64>(x);
        borrow = static_cast<u64>(x >> 64) & 1;
    }
}

namespace {

// The portable column accumulator: the 192-bit Acc of bigint.h.
struct PortableAcc {
    Acc a;
    inline void mac(u64 x, u64 y) noexcept { a.mac(x, y); }
    inline void merge(const PortableAcc& o) noexcept {
        a.add(o.a.low);
        a.top += o.a.top;
    }
    // this += 2 o.
    inline void merge_doubled(const PortableAcc& o) noexcept {
        const u64 top = (o.a.top << 1) | static_cast<u64>(o.a.low >> 127);
        a.add(o.a.low << 1);
        a.top += top;
    }
    inline u64 low_limb() const noexcept { return static_cast<u64>(a.low); }
    inline u64 shift() noexcept { return a.shift(); }
};

}  // namespace

u64 mont_neg_inverse64(u64 m0) noexcept {
    // Newton's iteration x <- x (2 - m0 x): each step doubles the number of
    // correct low bits, 3 -> 6 -> ... -> 96 (m0 m0 = 1 mod 8 for odd m0).
    u64 x = m0;
    for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
    return 0 - x;
}

// Montgomery products by finely integrated product scanning: column by
// column, the partial products of a b and of q m (q the Montgomery
// multipliers, found as each low column completes) are summed in a 192-bit
// register accumulator. Writing result limb i - n at column i is safe even
// when r is an operand: later columns only read higher operand limbs. The
// a b and q m sums run in two accumulators (two independent carry chains),
// merged at the end of each column. The bodies are templates over the
// accumulator, inlined into each kernel.
namespace {

template <typename A>
[[gnu::always_inline]] inline void mont_mul_body(u64* r, const u64* a, const u64* b, const u64* m, size_t n,
                                                 u64 minv, u64* q) noexcept {
    A acc;
    for (size_t i = 0; i < n; ++i) {
        A qm;
        for (size_t j = 0; j < i; ++j) {
            acc.mac(a[j], b[i - j]);
            qm.mac(q[j], m[i - j]);
        }
        acc.mac(a[i], b[0]);
        acc.merge(qm);
        q[i] = acc.low_limb() * minv;
        acc.mac(q[i], m[0]);  // clears the low limb
        (void)acc.shift();
    }
    for (size_t i = n; i < 2 * n; ++i) {
        A qm;
        for (size_t j = i - n + 1; j < n; ++j) {
            acc.mac(a[j], b[i - j]);
            qm.mac(q[j], m[i - j]);
        }
        acc.merge(qm);
        r[i - n] = acc.shift();
    }
    mont_final_sub(r, r, acc.shift(), m, n);  // the value is below 2m: top limb 0 or 1
}

// The square: the cross products a[j] a[i-j] (j < i - j) once, doubled.
// Each column sums its cross products, then its q m products, each in two
// accumulators (two carry chains in flight, few registers live).
template <typename A>
[[gnu::always_inline]] inline void sqr_column(A& acc, size_t i, size_t jlo, size_t thi, const u64* a,
                                              const u64* m, const u64* q) noexcept {
    {
        A c1, c2;
        size_t j = jlo, k = i - jlo;
        for (; j + 2 < k; j += 2, k -= 2) {
            c1.mac(a[j], a[k]);
            c2.mac(a[j + 1], a[k - 1]);
        }
        if (j < k) c1.mac(a[j], a[k]), ++j, --k;
        c1.merge(c2);
        acc.merge_doubled(c1);
        if (j == k) acc.mac(a[j], a[j]);
    }
    A qm, qm2;
    size_t t = jlo;
    for (; t + 1 < thi; t += 2) {
        qm.mac(q[t], m[i - t]);
        qm2.mac(q[t + 1], m[i - t - 1]);
    }
    if (t < thi) qm.mac(q[t], m[i - t]);
    qm.merge(qm2);
    acc.merge(qm);
}

template <typename A>
[[gnu::always_inline]] inline void mont_sqr_body(u64* r, const u64* a, const u64* m, size_t n, u64 minv,
                                                 u64* q) noexcept {
    A acc;
    for (size_t i = 0; i < n; ++i) {
        sqr_column(acc, i, 0, i, a, m, q);
        q[i] = acc.low_limb() * minv;
        acc.mac(q[i], m[0]);
        (void)acc.shift();
    }
    for (size_t i = n; i < 2 * n; ++i) {
        sqr_column(acc, i, i - n + 1, n, a, m, q);
        r[i - n] = acc.shift();
    }
    mont_final_sub(r, r, acc.shift(), m, n);
}

}  // namespace

void mont_mul_portable(u64* r, const u64* a, const u64* b, const u64* m, size_t n, u64 minv,
                       u64* q) noexcept {
    mont_mul_body<PortableAcc>(r, a, b, m, n, minv, q);
}

void mont_sqr_portable(u64* r, const u64* a, const u64* m, size_t n, u64 minv, u64* q) noexcept {
    mont_sqr_body<PortableAcc>(r, a, m, n, minv, q);
}

#if NUX_HAVE_X86_ADX

namespace {

#define NUX_BMI2_ADX __attribute__((target("bmi2,adx")))

// The accumulator of the BMI2/ADX kernels: the 192-bit column sum of
// PortableAcc with each product formed by MULX (_mulx_u64: flag-free, any
// registers), which leaves the add-with-carry chain alone in the flags.
// (Measured on this code: a three-limb _addcarryx_u64 chain is slower, the
// compiler spilling around the fixed RDX operand; and GCC folds ADCX/ADOX
// intrinsics into one ADC chain, so the two-chain row form below is inline
// assembly.)
struct AdxAcc {
    u128 low = 0;
    u64 top = 0;

    NUX_BMI2_ADX inline void mac(u64 a, u64 b) noexcept {
        unsigned long long hi;
        const u64 lo = _mulx_u64(a, b, &hi);
        top += add_overflow(low, (u128(hi) << 64) | lo, &low);
    }
    NUX_BMI2_ADX inline void merge(const AdxAcc& o) noexcept {
        top += add_overflow(low, o.low, &low);
        top += o.top;
    }
    NUX_BMI2_ADX inline void merge_doubled(const AdxAcc& o) noexcept {
        const u64 t = (o.top << 1) | static_cast<u64>(o.low >> 127);
        top += add_overflow(low, o.low << 1, &low);
        top += t;
    }
    NUX_BMI2_ADX inline u64 low_limb() const noexcept { return static_cast<u64>(low); }
    NUX_BMI2_ADX inline u64 shift() noexcept {
        const u64 out = static_cast<u64>(low);
        low = (low >> 64) | (u128(top) << 64);
        top = 0;
        return out;
    }
};

// The row form for limb counts that are multiples of 4 (up to 64): per
// limb b_i of b, t += a b_i, then t = (t + q m) / 2^64 with q = t_0 m',
// each row one pass of MULX with two carry chains, ADCX adding each high
// half to the next low one (the row's value) and ADOX adding that into t.
// t has n + 1 limbs (below 2m + m 2^64 throughout, so nothing leaves it)
// and one below, where the second row's zero limb goes.
constexpr size_t kRowMaxLimbs = 64;

inline void row_add(u64* t, const u64* a, u64 b, size_t n) noexcept {
    size_t count = n / 4;
    __asm__ volatile(
        "xor %%r10d, %%r10d\n"
        "1:\n"
        "mulx (%[a]), %%r8, %%r9\n"
        "adcx %%r10, %%r8\n"
        "adox (%[t]), %%r8\n"
        "mov %%r8, (%[t])\n"
        "mulx 8(%[a]), %%r8, %%r10\n"
        "adcx %%r9, %%r8\n"
        "adox 8(%[t]), %%r8\n"
        "mov %%r8, 8(%[t])\n"
        "mulx 16(%[a]), %%r8, %%r9\n"
        "adcx %%r10, %%r8\n"
        "adox 16(%[t]), %%r8\n"
        "mov %%r8, 16(%[t])\n"
        "mulx 24(%[a]), %%r8, %%r10\n"
        "adcx %%r9, %%r8\n"
        "adox 24(%[t]), %%r8\n"
        "mov %%r8, 24(%[t])\n"
        "lea 32(%[a]), %[a]\n"
        "lea 32(%[t]), %[t]\n"
        "loop 1b\n"
        // t_n += the last high half and both carries
        "mov $0, %%r8d\n"
        "adcx %%r8, %%r10\n"
        "adox (%[t]), %%r10\n"
        "mov %%r10, (%[t])\n"
        : [a] "+r"(a), [t] "+r"(t), "+c"(count)
        : "d"(b)
        : "r8", "r9", "r10", "cc", "memory");
}

inline void row_reduce(u64* t, const u64* m, u64 q, size_t n) noexcept {
    size_t count = n / 4;
    __asm__ volatile(
        "xor %%r10d, %%r10d\n"
        "1:\n"
        "mulx (%[m]), %%r8, %%r9\n"
        "adcx %%r10, %%r8\n"
        "adox (%[t]), %%r8\n"
        "mov %%r8, -8(%[t])\n"
        "mulx 8(%[m]), %%r8, %%r10\n"
        "adcx %%r9, %%r8\n"
        "adox 8(%[t]), %%r8\n"
        "mov %%r8, (%[t])\n"
        "mulx 16(%[m]), %%r8, %%r9\n"
        "adcx %%r10, %%r8\n"
        "adox 16(%[t]), %%r8\n"
        "mov %%r8, 8(%[t])\n"
        "mulx 24(%[m]), %%r8, %%r10\n"
        "adcx %%r9, %%r8\n"
        "adox 24(%[t]), %%r8\n"
        "mov %%r8, 16(%[t])\n"
        "lea 32(%[m]), %[m]\n"
        "lea 32(%[t]), %[t]\n"
        "loop 1b\n"
        // t_(n-1) = the last high half, the carries and t_n; t_n = the
        // carry out (the first carry is 0: a high half is below 2^64 - 1)
        "mov $0, %%r8d\n"
        "adcx %%r8, %%r10\n"
        "adox (%[t]), %%r10\n"
        "mov %%r10, -8(%[t])\n"
        "mov $0, %%r9d\n"
        "adox %%r8, %%r9\n"
        "mov %%r9, (%[t])\n"
        : [m] "+r"(m), [t] "+r"(t), "+c"(count)
        : "d"(q)
        : "r8", "r9", "r10", "cc", "memory");
}

NUX_BMI2_ADX void mont_mul_rows(u64* r, const u64* a, const u64* b, const u64* m, size_t n, u64 minv) noexcept {
    u64 buf[kRowMaxLimbs + 2];
    for (size_t j = 0; j < n + 2; ++j) buf[j] = 0;
    u64* t = buf + 1;
    for (size_t i = 0; i < n; ++i) {
        row_add(t, a, b[i], n);
        row_reduce(t, m, t[0] * minv, n);
    }
    mont_final_sub(r, t, t[n], m, n);
    secure_zero(buf, (n + 2) * sizeof(u64));
}

// t[0 .. n] += q m with a carry c (0 or 1) into t_n; returns the carry
// out of t_n (0 or 1: the high limb of q m + t[0 .. n) fits in one limb,
// so t_n + that limb + c needs at most one more). The reduction rows of
// the square, on a 2n-limb product that stays in place.
inline u64 row_reduce_wide(u64* t, const u64* m, u64 q, size_t n, u64 c) noexcept {
    size_t count = n / 4;
    __asm__ volatile(
        "xor %%r10d, %%r10d\n"
        "1:\n"
        "mulx (%[m]), %%r8, %%r9\n"
        "adcx %%r10, %%r8\n"
        "adox (%[t]), %%r8\n"
        "mov %%r8, (%[t])\n"
        "mulx 8(%[m]), %%r8, %%r10\n"
        "adcx %%r9, %%r8\n"
        "adox 8(%[t]), %%r8\n"
        "mov %%r8, 8(%[t])\n"
        "mulx 16(%[m]), %%r8, %%r9\n"
        "adcx %%r10, %%r8\n"
        "adox 16(%[t]), %%r8\n"
        "mov %%r8, 16(%[t])\n"
        "mulx 24(%[m]), %%r8, %%r10\n"
        "adcx %%r9, %%r8\n"
        "adox 24(%[t]), %%r8\n"
        "mov %%r8, 24(%[t])\n"
        "lea 32(%[m]), %[m]\n"
        "lea 32(%[t]), %[t]\n"
        "loop 1b\n"
        // h = the last high half and the first carry (CF is 0 after: h is
        // below 2^64); t_n + h + the second carry (OF out) + c (CF out)
        "mov $0, %%r8d\n"
        "adcx %%r8, %%r10\n"
        "adox (%[t]), %%r10\n"
        "adcx %[c], %%r10\n"
        "mov %%r10, (%[t])\n"
        "mov $0, %[c]\n"
        "adcx %%r8, %[c]\n"
        "adox %%r8, %[c]\n"
        : [m] "+r"(m), [t] "+r"(t), "+c"(count), [c] "+r"(c)
        : "d"(q)
        : "r8", "r9", "r10", "cc", "memory");
    return c;
}

// t[0 .. count) = 2 t + d for count a multiple of 4: the doubling as
// t + t on the ADCX chain, d on the ADOX chain; the carries out are
// dropped (the sum fits).
inline void double_add(u64* t, const u64* d, size_t count) noexcept {
    count /= 4;
    __asm__ volatile(
        "xor %%r8d, %%r8d\n"
        "1:\n"
        "mov (%[t]), %%r8\n"
        "adcx %%r8, %%r8\n"
        "adox (%[d]), %%r8\n"
        "mov %%r8, (%[t])\n"
        "mov 8(%[t]), %%r8\n"
        "adcx %%r8, %%r8\n"
        "adox 8(%[d]), %%r8\n"
        "mov %%r8, 8(%[t])\n"
        "mov 16(%[t]), %%r8\n"
        "adcx %%r8, %%r8\n"
        "adox 16(%[d]), %%r8\n"
        "mov %%r8, 16(%[t])\n"
        "mov 24(%[t]), %%r8\n"
        "adcx %%r8, %%r8\n"
        "adox 24(%[d]), %%r8\n"
        "mov %%r8, 24(%[t])\n"
        "lea 32(%[t]), %[t]\n"
        "lea 32(%[d]), %[d]\n"
        "loop 1b\n"
        : [t] "+r"(t), [d] "+r"(d), "+c"(count)
        :
        : "r8", "cc", "memory");
}

// The square for limb counts that are multiples of 4 (up to 64): a^2 =
// 2 X + D, with D the squares of the 4-limb blocks of a side by side (they
// do not overlap) and X the products across blocks, a_i times the limbs
// of a above a_i's block, one MULX row each (lengths multiples of 4, so
// row_add serves), about half the products of a b. Then the 2n-limb square
// is reduced in place, one row of q m per limb.
NUX_BMI2_ADX void mont_sqr_rows(u64* r, const u64* a, const u64* m, size_t n, u64 minv) noexcept {
    u64 t[2 * kRowMaxLimbs], d[2 * kRowMaxLimbs];
    for (size_t j = 0; j < 2 * n; ++j) t[j] = 0;
    for (size_t i = 0; i + 4 < n; ++i) {
        const size_t above = (i / 4 + 1) * 4;  // below n for i < n - 4
        row_add(t + i + above, a + above, a[i], n - above);
    }
    // The block squares, rows of 4 into zeroed 8-limb slots.
    for (size_t j = 0; j < 2 * n; ++j) d[j] = 0;
    for (size_t b = 0; b < n; b += 4) {
        for (size_t i = 0; i < 4; ++i) row_add(d + 2 * b + i, a + b, a[b + i], 4);
    }
    // t = 2 t + d; a^2 < 2^(128 n), so nothing leaves the top.
    double_add(t, d, 2 * n);
    u64 c = 0;
    for (size_t i = 0; i < n; ++i) c = row_reduce_wide(t + i, m, t[i] * minv, n, c);
    mont_final_sub(r, t + n, c, m, n);
    secure_zero(t, 2 * n * sizeof(u64));
    secure_zero(d, 2 * n * sizeof(u64));
}

NUX_BMI2_ADX void mont_mul_adx(u64* r, const u64* a, const u64* b, const u64* m, size_t n, u64 minv,
                               u64* q) noexcept {
    if (n % 4 == 0 && n <= kRowMaxLimbs) return mont_mul_rows(r, a, b, m, n, minv);
    mont_mul_body<AdxAcc>(r, a, b, m, n, minv, q);
}

NUX_BMI2_ADX void mont_sqr_adx(u64* r, const u64* a, const u64* m, size_t n, u64 minv, u64* q) noexcept {
    if (n % 4 == 0 && n <= kRowMaxLimbs) return mont_sqr_rows(r, a, m, n, minv);
    mont_sqr_body<AdxAcc>(r, a, m, n, minv, q);
}

#undef NUX_BMI2_ADX

}  // namespace

const MontMulKernel mont_mul_bmi2_adx = mont_mul_adx;
const MontSqrKernel mont_sqr_bmi2_adx = mont_sqr_adx;

#else

const MontMulKernel mont_mul_bmi2_adx = nullptr;
const MontSqrKernel mont_sqr_bmi2_adx = nullptr;

#endif

uint32_t sliding_window(const BIGINT* e, int32_t i, int32_t w, int32_t* low) noexcept {
    int32_t j = i - w + 1 < 0 ? 0 : i - w + 1;
    while (bigint_get_bit(e, j) == 0) ++j;
    uint32_t v = 0;
    for (int32_t k = i; k >= j; --k) v = (v << 1) | static_cast<uint32_t>(bigint_get_bit(e, k));
    *low = j;
    return v;
}

void to_limbs(u64* d, size_t nl, const BIGINT* b) noexcept {
    for (size_t i = 0; i < nl; ++i) d[i] = 0;
    const size_t words = static_cast<size_t>(b->length) < 2 * nl ? static_cast<size_t>(b->length) : 2 * nl;
    for (size_t i = 0; i < words; ++i) d[i / 2] |= static_cast<u64>(b->words[i]) << (32 * (i % 2));
}

Status from_limbs(BIGINT* r, const u64* s, size_t nl) noexcept {
    const int32_t words = static_cast<int32_t>(2 * nl);
    NUX_TRY(reserve(r, words));
    for (size_t i = 0; i < nl; ++i) {
        r->words[2 * i] = static_cast<uint32_t>(s[i]);
        r->words[2 * i + 1] = static_cast<uint32_t>(s[i] >> 32);
    }
    r->length = words;
    r->negative = 0;
    normalise(r);
    return Status::ok;
}

}  // namespace bigint_detail

Status MontModulus::set_up(const BIGINT* n, BIGINT_POOL* pool) noexcept {
    (void)mem_.reset(0);
    n_ = 0;
    if (n == nullptr || pool == nullptr) return Status::invalid_input;
    if (n->negative || !bigint_is_odd(n) || (n->length == 1 && n->words[0] == 1)) return Status::invalid_input;
    // R^2 mod m by division, once.
    const int32_t nl = (n->length + 1) / 2;
    PoolValue t(pool, 4 * nl + 1);
    if (!t) return Status::malloc_failed;
    NUX_TRY(bigint_set_bit(t, 128 * nl));
    NUX_TRY(bigint_mod(t, t, n, pool));
    return set_up(n, t);
}

Status MontModulus::set_up(const BIGINT* n, const BIGINT* r2) noexcept {
    (void)mem_.reset(0);
    n_ = 0;
    ifma_ = false;
    if (n == nullptr || r2 == nullptr) return Status::invalid_input;
    if (n->negative || !bigint_is_odd(n) || (n->length == 1 && n->words[0] == 1)) return Status::invalid_input;
    if (r2->negative || bigint_ucmp(r2, n) >= 0) return Status::invalid_input;
    const size_t nl = static_cast<size_t>(n->length + 1) / 2;
    if (!mem_.reset(5 * nl, kZeroed)) return Status::malloc_failed;
    bigint_detail::to_limbs(mem_.data(), nl, n);
    bigint_detail::to_limbs(mem_.data() + nl, nl, r2);
    finish_set_up(nl);
    return Status::ok;
}

void MontModulus::finish_set_up(size_t nl) noexcept {
    using namespace bigint_detail;
    uint64_t* base = mem_.data();
    base[4 * nl] = 1;  // the plain 1 that from_mont multiplies by
    minv_ = mont_neg_inverse64(base[0]);
    n_ = nl;
    mul_ = mont_mul_portable;
    sqr_ = mont_sqr_portable;
#if NUX_HAVE_X86_ADX
    if (cpu_has_bmi2_adx()) {
        mul_ = mont_mul_bmi2_adx;
        sqr_ = mont_sqr_bmi2_adx;
    }
#endif
    ifma_ = ifma_serves(nl) && cpu_has_avx512_ifma();
    // R mod m = R^2 R^-1.
    from_mont(base + 2 * nl, base + nl);
}

namespace {

// The last modulus set_up_public saw in this thread, with its R^2 mod m:
// public values only, so nothing to wipe; one per thread, so no lock.
constexpr size_t kPublicCacheLimbs = 64;
struct PublicR2 {
    size_t nl = 0;
    uint64_t m[kPublicCacheLimbs];
    uint64_t r2[kPublicCacheLimbs];
};
thread_local PublicR2 t_public_r2;

}  // namespace

Status MontModulus::set_up_public(const BIGINT* n, BIGINT_POOL* pool) noexcept {
    if (n == nullptr || pool == nullptr || n->negative || !bigint_is_odd(n) || (n->length == 1 && n->words[0] == 1))
        return set_up(n, pool);  // the same refusal
    const size_t nl = static_cast<size_t>(n->length + 1) / 2;
    if (nl > kPublicCacheLimbs) return set_up(n, pool);
    PublicR2& c = t_public_r2;
    uint64_t m[kPublicCacheLimbs];
    bigint_detail::to_limbs(m, nl, n);
    if (c.nl == nl && std::memcmp(c.m, m, nl * sizeof(uint64_t)) == 0) {
        (void)mem_.reset(0);
        n_ = 0;
        ifma_ = false;
        if (!mem_.reset(5 * nl, kZeroed)) return Status::malloc_failed;
        std::memcpy(mem_.data(), m, nl * sizeof(uint64_t));
        std::memcpy(mem_.data() + nl, c.r2, nl * sizeof(uint64_t));
        finish_set_up(nl);
        return Status::ok;
    }
    NUX_TRY(set_up(n, pool));
    std::memcpy(c.m, m, nl * sizeof(uint64_t));
    std::memcpy(c.r2, r2(), nl * sizeof(uint64_t));
    c.nl = nl;
    return Status::ok;
}

void MontModulus::use_portable_kernels() noexcept {
    mul_ = bigint_detail::mont_mul_portable;
    sqr_ = bigint_detail::mont_sqr_portable;
    ifma_ = false;
}

void MontModulus::from_mont(uint64_t* r, const uint64_t* a) noexcept { mul(r, a, mem_.data() + 4 * n_); }

Status mont_exp_consttime(MontModulus& M, uint64_t* r, const uint64_t* base, const uint64_t* e) noexcept {
    return mont_exp_consttime(M, r, base, e, 64 * M.limbs());
}

Status mont_exp_consttime(MontModulus& M, uint64_t* r, const uint64_t* base, const uint64_t* e,
                          size_t bits) noexcept {
    using u64 = uint64_t;
    const size_t nl = M.limbs();
    if (r == nullptr || base == nullptr || e == nullptr || nl == 0 || bits == 0 || bits > 64 * nl)
        return Status::invalid_input;
    if (M.ifma()) return bigint_detail::mont_exp_ifma(M, r, base, e, bits);
    const int32_t w = bigint_mod_exp_ct_window(static_cast<int32_t>(64 * nl));
    const size_t tsize = size_t{1} << w;
    // acc | entry | table (tsize * nl)
    SecureBuffer<u64, 0> arena(nl * (2 + tsize), kZeroed);
    if (!arena) return Status::malloc_failed;
    u64* acc = arena.data();
    u64* entry = acc + nl;
    u64* table = entry + nl;
    // T[j] = base^j in Montgomery form, j < 2^w.
    std::memcpy(table, M.one(), nl * sizeof(u64));
    M.to_mont(table + nl, base);
    for (size_t j = 2; j < tsize; ++j) M.mul(table + j * nl, table + (j - 1) * nl, table + nl);

    // Fixed windows from the top of the low `bits` bits: every window does
    // w squarings, reads the whole table and multiplies, whatever its digit
    // (a zero digit multiplies by the form of 1). Bit positions and limb
    // indices depend on nl and bits only; the digit is only ever a lookup
    // index. The top window's bits above `bits` are masked off.
    const size_t width = static_cast<size_t>(w);
    const size_t windows = (bits + width - 1) / width;
    auto digit = [&](size_t k) noexcept {
        const size_t pos = k * width, limb = pos / 64, shift = pos % 64;
        u64 v = e[limb] >> shift;
        if (shift + width > 64 && limb + 1 < nl) v |= e[limb + 1] << (64 - shift);
        const size_t take = bits - pos < width ? bits - pos : width;
        return static_cast<size_t>(v & ((u64{1} << take) - 1));
    };
    ct::lookup(acc, table, tsize, nl * sizeof(u64), digit(windows - 1));
    for (size_t k = windows - 1; k > 0; --k) {
        for (size_t s = 0; s < width; ++s) M.sqr(acc, acc);
        ct::lookup(entry, table, tsize, nl * sizeof(u64), digit(k - 1));
        M.mul(acc, acc, entry);
    }
    M.from_mont(r, acc);
    return Status::ok;
}

Status mont_exp_consttime_pair(MontModulus& M1, uint64_t* r1, const uint64_t* base1, const uint64_t* e1,
                               size_t bits1, MontModulus& M2, uint64_t* r2, const uint64_t* base2,
                               const uint64_t* e2, size_t bits2) noexcept {
    const auto usable = [](const MontModulus& M, const uint64_t* r, const uint64_t* b, const uint64_t* e,
                           size_t bits) noexcept {
        return r != nullptr && b != nullptr && e != nullptr && M.limbs() != 0 && bits != 0 && bits <= 64 * M.limbs();
    };
    if (!usable(M1, r1, base1, e1, bits1) || !usable(M2, r2, base2, e2, bits2)) return Status::invalid_input;
    if (M1.ifma() && M2.ifma() && M1.limbs() == M2.limbs() && bits1 == bits2)
        return bigint_detail::mont_exp_ifma_pair(M1, r1, base1, e1, M2, r2, base2, e2, bits1);
    NUX_TRY(mont_exp_consttime(M1, r1, base1, e1, bits1));
    return mont_exp_consttime(M2, r2, base2, e2, bits2);
}

Status MontModulus::load(uint64_t* d, const BIGINT* b) const noexcept {
    if (d == nullptr || b == nullptr || n_ == 0) return Status::invalid_input;
    if (b->negative || static_cast<size_t>(b->length) > 2 * n_) return Status::invalid_input;
    bigint_detail::to_limbs(d, n_, b);
    // d < m, compared from the top limb.
    const uint64_t* m = modulus();
    for (size_t i = n_; i > 0; --i) {
        if (d[i - 1] != m[i - 1]) return d[i - 1] < m[i - 1] ? Status::ok : Status::invalid_input;
    }
    return Status::invalid_input;
}

Status MontModulus::store(BIGINT* r, const uint64_t* s) const noexcept {
    if (r == nullptr || s == nullptr || n_ == 0) return Status::invalid_input;
    return bigint_detail::from_limbs(r, s, n_);
}

}  // namespace nux
