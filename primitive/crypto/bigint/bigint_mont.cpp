#include "bigint/bigint_mont.h"

#include <cstring>

#include "bigint/bigint_mod.h"
#include "core/cpu.h"

#if NUX_HAVE_X86_ADX || NUX_HAVE_X86_AVX2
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

// The row form for limb counts that are multiples of 4: the
// 2n-limb product (a b in rows of a b_i, or the square from its products
// a_i a_j, i < j, doubled) first, then its Montgomery reduction in place,
// four or eight rows of q m at a time. Each row is one pass of MULX with
// two carry chains, ADCX adding each high half to the next low one (the
// row's value) and ADOX adding that into t. All loop counts and jumps
// depend on n only.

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

// t[0 .. len) += b a[0 .. len) and t_len += the last high half and both
// carries (the caller's sum fits there), for any len >= 1: the rows of
// row_add, entered at element k of the first group of 4 (a, t moved back
// by k limbs, len + k = 4 count). k and count are public (limb positions).
inline void row_add_from(u64* t, const u64* a, u64 b, size_t count, size_t k) noexcept {
    __asm__ volatile(
        "xor %%r9d, %%r9d\n"
        "xor %%r10d, %%r10d\n"
        "cmp $1, %[k]\n"
        "je 21f\n"
        "cmp $2, %[k]\n"
        "je 22f\n"
        "cmp $3, %[k]\n"
        "je 23f\n"
        "xor %%r8d, %%r8d\n"
        "jmp 1f\n"
        "21:\n"
        "xor %%r8d, %%r8d\n"
        "jmp 11f\n"
        "22:\n"
        "xor %%r8d, %%r8d\n"
        "jmp 12f\n"
        "23:\n"
        "xor %%r8d, %%r8d\n"
        "jmp 13f\n"
        "1:\n"
        "mulx (%[a]), %%r8, %%r9\n"
        "adcx %%r10, %%r8\n"
        "adox (%[t]), %%r8\n"
        "mov %%r8, (%[t])\n"
        "11:\n"
        "mulx 8(%[a]), %%r8, %%r10\n"
        "adcx %%r9, %%r8\n"
        "adox 8(%[t]), %%r8\n"
        "mov %%r8, 8(%[t])\n"
        "12:\n"
        "mulx 16(%[a]), %%r8, %%r9\n"
        "adcx %%r10, %%r8\n"
        "adox 16(%[t]), %%r8\n"
        "mov %%r8, 16(%[t])\n"
        "13:\n"
        "mulx 24(%[a]), %%r8, %%r10\n"
        "adcx %%r9, %%r8\n"
        "adox 24(%[t]), %%r8\n"
        "mov %%r8, 24(%[t])\n"
        "lea 32(%[a]), %[a]\n"
        "lea 32(%[t]), %[t]\n"
        "loop 1b\n"
        "mov $0, %%r8d\n"
        "adcx %%r8, %%r10\n"
        "adox (%[t]), %%r10\n"
        "mov %%r10, (%[t])\n"
        : [a] "+r"(a), [t] "+r"(t), "+c"(count)
        : "d"(b), [k] "r"(k)
        : "r8", "r9", "r10", "cc", "memory");
}

// The cross products of a 16-limb square, straight-line: row i adds
// a_i a[i + 1 .. 16) at limb 2i + 1 in one MULX/ADCX/ADOX pass (row 0
// stores), without the loop and entry dispatch of row_add_from, whose
// per-row cost is most of a short row's. t[0] and t[31] are left alone.
// Row i: rdx = a_i, flags and the first high half (r10) cleared.
#define NUX_SQX_ROW(i) "mov 8*" #i "(%[a]), %%rdx\n" "xor %%r10d, %%r10d\n"
// Limb p = i + j of the first row: the low half plus the previous high
// half (ADCX), stored; the high half goes to hout.
#define NUX_SQX_SET(j, p, hin, hout)          \
    "mulx 8*" #j "(%[a]), %%r8, %%" #hout "\n" \
    "adcx %%" #hin ", %%r8\n"                  \
    "mov %%r8, 8*" #p "(%[t])\n"
// Limb p of later rows: the same, plus t_p on the ADOX chain.
#define NUX_SQX_ADD(j, p, hin, hout)          \
    "mulx 8*" #j "(%[a]), %%r8, %%" #hout "\n" \
    "adcx %%" #hin ", %%r8\n"                  \
    "adox 8*" #p "(%[t]), %%r8\n"              \
    "mov %%r8, 8*" #p "(%[t])\n"
// Limb i + 16 (not written before): the last high half and both carries.
#define NUX_SQX_END(p, h)    \
    "mov $0, %%r8d\n"         \
    "adcx %%r8, %%" #h "\n"   \
    "adox %%r8, %%" #h "\n"   \
    "mov %%" #h ", 8*" #p "(%[t])\n"

inline void sqr16_cross(u64* t, const u64* a) noexcept {
    __asm__ volatile(
        NUX_SQX_ROW(0)
        NUX_SQX_SET(1, 1, r10, r9) NUX_SQX_SET(2, 2, r9, r10) NUX_SQX_SET(3, 3, r10, r9) NUX_SQX_SET(4, 4, r9, r10)
        NUX_SQX_SET(5, 5, r10, r9) NUX_SQX_SET(6, 6, r9, r10) NUX_SQX_SET(7, 7, r10, r9) NUX_SQX_SET(8, 8, r9, r10)
        NUX_SQX_SET(9, 9, r10, r9) NUX_SQX_SET(10, 10, r9, r10) NUX_SQX_SET(11, 11, r10, r9) NUX_SQX_SET(12, 12, r9, r10)
        NUX_SQX_SET(13, 13, r10, r9) NUX_SQX_SET(14, 14, r9, r10) NUX_SQX_SET(15, 15, r10, r9)
        NUX_SQX_END(16, r9)
        NUX_SQX_ROW(1)
        NUX_SQX_ADD(2, 3, r10, r9) NUX_SQX_ADD(3, 4, r9, r10) NUX_SQX_ADD(4, 5, r10, r9) NUX_SQX_ADD(5, 6, r9, r10)
        NUX_SQX_ADD(6, 7, r10, r9) NUX_SQX_ADD(7, 8, r9, r10) NUX_SQX_ADD(8, 9, r10, r9) NUX_SQX_ADD(9, 10, r9, r10)
        NUX_SQX_ADD(10, 11, r10, r9) NUX_SQX_ADD(11, 12, r9, r10) NUX_SQX_ADD(12, 13, r10, r9) NUX_SQX_ADD(13, 14, r9, r10)
        NUX_SQX_ADD(14, 15, r10, r9) NUX_SQX_ADD(15, 16, r9, r10)
        NUX_SQX_END(17, r10)
        NUX_SQX_ROW(2)
        NUX_SQX_ADD(3, 5, r10, r9) NUX_SQX_ADD(4, 6, r9, r10) NUX_SQX_ADD(5, 7, r10, r9) NUX_SQX_ADD(6, 8, r9, r10)
        NUX_SQX_ADD(7, 9, r10, r9) NUX_SQX_ADD(8, 10, r9, r10) NUX_SQX_ADD(9, 11, r10, r9) NUX_SQX_ADD(10, 12, r9, r10)
        NUX_SQX_ADD(11, 13, r10, r9) NUX_SQX_ADD(12, 14, r9, r10) NUX_SQX_ADD(13, 15, r10, r9) NUX_SQX_ADD(14, 16, r9, r10)
        NUX_SQX_ADD(15, 17, r10, r9)
        NUX_SQX_END(18, r9)
        NUX_SQX_ROW(3)
        NUX_SQX_ADD(4, 7, r10, r9) NUX_SQX_ADD(5, 8, r9, r10) NUX_SQX_ADD(6, 9, r10, r9) NUX_SQX_ADD(7, 10, r9, r10)
        NUX_SQX_ADD(8, 11, r10, r9) NUX_SQX_ADD(9, 12, r9, r10) NUX_SQX_ADD(10, 13, r10, r9) NUX_SQX_ADD(11, 14, r9, r10)
        NUX_SQX_ADD(12, 15, r10, r9) NUX_SQX_ADD(13, 16, r9, r10) NUX_SQX_ADD(14, 17, r10, r9) NUX_SQX_ADD(15, 18, r9, r10)
        NUX_SQX_END(19, r10)
        NUX_SQX_ROW(4)
        NUX_SQX_ADD(5, 9, r10, r9) NUX_SQX_ADD(6, 10, r9, r10) NUX_SQX_ADD(7, 11, r10, r9) NUX_SQX_ADD(8, 12, r9, r10)
        NUX_SQX_ADD(9, 13, r10, r9) NUX_SQX_ADD(10, 14, r9, r10) NUX_SQX_ADD(11, 15, r10, r9) NUX_SQX_ADD(12, 16, r9, r10)
        NUX_SQX_ADD(13, 17, r10, r9) NUX_SQX_ADD(14, 18, r9, r10) NUX_SQX_ADD(15, 19, r10, r9)
        NUX_SQX_END(20, r9)
        NUX_SQX_ROW(5)
        NUX_SQX_ADD(6, 11, r10, r9) NUX_SQX_ADD(7, 12, r9, r10) NUX_SQX_ADD(8, 13, r10, r9) NUX_SQX_ADD(9, 14, r9, r10)
        NUX_SQX_ADD(10, 15, r10, r9) NUX_SQX_ADD(11, 16, r9, r10) NUX_SQX_ADD(12, 17, r10, r9) NUX_SQX_ADD(13, 18, r9, r10)
        NUX_SQX_ADD(14, 19, r10, r9) NUX_SQX_ADD(15, 20, r9, r10)
        NUX_SQX_END(21, r10)
        NUX_SQX_ROW(6)
        NUX_SQX_ADD(7, 13, r10, r9) NUX_SQX_ADD(8, 14, r9, r10) NUX_SQX_ADD(9, 15, r10, r9) NUX_SQX_ADD(10, 16, r9, r10)
        NUX_SQX_ADD(11, 17, r10, r9) NUX_SQX_ADD(12, 18, r9, r10) NUX_SQX_ADD(13, 19, r10, r9) NUX_SQX_ADD(14, 20, r9, r10)
        NUX_SQX_ADD(15, 21, r10, r9)
        NUX_SQX_END(22, r9)
        NUX_SQX_ROW(7)
        NUX_SQX_ADD(8, 15, r10, r9) NUX_SQX_ADD(9, 16, r9, r10) NUX_SQX_ADD(10, 17, r10, r9) NUX_SQX_ADD(11, 18, r9, r10)
        NUX_SQX_ADD(12, 19, r10, r9) NUX_SQX_ADD(13, 20, r9, r10) NUX_SQX_ADD(14, 21, r10, r9) NUX_SQX_ADD(15, 22, r9, r10)
        NUX_SQX_END(23, r10)
        NUX_SQX_ROW(8)
        NUX_SQX_ADD(9, 17, r10, r9) NUX_SQX_ADD(10, 18, r9, r10) NUX_SQX_ADD(11, 19, r10, r9) NUX_SQX_ADD(12, 20, r9, r10)
        NUX_SQX_ADD(13, 21, r10, r9) NUX_SQX_ADD(14, 22, r9, r10) NUX_SQX_ADD(15, 23, r10, r9)
        NUX_SQX_END(24, r9)
        NUX_SQX_ROW(9)
        NUX_SQX_ADD(10, 19, r10, r9) NUX_SQX_ADD(11, 20, r9, r10) NUX_SQX_ADD(12, 21, r10, r9) NUX_SQX_ADD(13, 22, r9, r10)
        NUX_SQX_ADD(14, 23, r10, r9) NUX_SQX_ADD(15, 24, r9, r10)
        NUX_SQX_END(25, r10)
        NUX_SQX_ROW(10)
        NUX_SQX_ADD(11, 21, r10, r9) NUX_SQX_ADD(12, 22, r9, r10) NUX_SQX_ADD(13, 23, r10, r9) NUX_SQX_ADD(14, 24, r9, r10)
        NUX_SQX_ADD(15, 25, r10, r9)
        NUX_SQX_END(26, r9)
        NUX_SQX_ROW(11)
        NUX_SQX_ADD(12, 23, r10, r9) NUX_SQX_ADD(13, 24, r9, r10) NUX_SQX_ADD(14, 25, r10, r9) NUX_SQX_ADD(15, 26, r9, r10)
        NUX_SQX_END(27, r10)
        NUX_SQX_ROW(12)
        NUX_SQX_ADD(13, 25, r10, r9) NUX_SQX_ADD(14, 26, r9, r10) NUX_SQX_ADD(15, 27, r10, r9)
        NUX_SQX_END(28, r9)
        NUX_SQX_ROW(13)
        NUX_SQX_ADD(14, 27, r10, r9) NUX_SQX_ADD(15, 28, r9, r10)
        NUX_SQX_END(29, r10)
        NUX_SQX_ROW(14)
        NUX_SQX_ADD(15, 29, r10, r9)
        NUX_SQX_END(30, r9)
        :
        : [a] "r"(a), [t] "r"(t)
        : "rdx", "r8", "r9", "r10", "cc", "memory");
}

// The same for 8 limbs: a_i a_j (i < j < 8) into t[1 .. 15).
inline void sqr8_cross(u64* t, const u64* a) noexcept {
    __asm__ volatile(
        NUX_SQX_ROW(0)
        NUX_SQX_SET(1, 1, r10, r9) NUX_SQX_SET(2, 2, r9, r10) NUX_SQX_SET(3, 3, r10, r9) NUX_SQX_SET(4, 4, r9, r10)
        NUX_SQX_SET(5, 5, r10, r9) NUX_SQX_SET(6, 6, r9, r10) NUX_SQX_SET(7, 7, r10, r9)
        NUX_SQX_END(8, r9)
        NUX_SQX_ROW(1)
        NUX_SQX_ADD(2, 3, r10, r9) NUX_SQX_ADD(3, 4, r9, r10) NUX_SQX_ADD(4, 5, r10, r9) NUX_SQX_ADD(5, 6, r9, r10)
        NUX_SQX_ADD(6, 7, r10, r9) NUX_SQX_ADD(7, 8, r9, r10)
        NUX_SQX_END(9, r10)
        NUX_SQX_ROW(2)
        NUX_SQX_ADD(3, 5, r10, r9) NUX_SQX_ADD(4, 6, r9, r10) NUX_SQX_ADD(5, 7, r10, r9) NUX_SQX_ADD(6, 8, r9, r10)
        NUX_SQX_ADD(7, 9, r10, r9)
        NUX_SQX_END(10, r9)
        NUX_SQX_ROW(3)
        NUX_SQX_ADD(4, 7, r10, r9) NUX_SQX_ADD(5, 8, r9, r10) NUX_SQX_ADD(6, 9, r10, r9) NUX_SQX_ADD(7, 10, r9, r10)
        NUX_SQX_END(11, r10)
        NUX_SQX_ROW(4)
        NUX_SQX_ADD(5, 9, r10, r9) NUX_SQX_ADD(6, 10, r9, r10) NUX_SQX_ADD(7, 11, r10, r9)
        NUX_SQX_END(12, r9)
        NUX_SQX_ROW(5)
        NUX_SQX_ADD(6, 11, r10, r9) NUX_SQX_ADD(7, 12, r9, r10)
        NUX_SQX_END(13, r10)
        NUX_SQX_ROW(6)
        NUX_SQX_ADD(7, 13, r10, r9)
        NUX_SQX_END(14, r9)
        :
        : [a] "r"(a), [t] "r"(t)
        : "rdx", "r8", "r9", "r10", "cc", "memory");
}

#undef NUX_SQX_END
#undef NUX_SQX_ADD
#undef NUX_SQX_SET
#undef NUX_SQX_ROW

// t[0 .. 2n) = 2 t + the squares a_i^2 at limbs 2i, 2i + 1, for n even:
// the doubling as t + t on the ADCX chain, the squares on the ADOX chain;
// the carries out are dropped (the caller's sum fits).
inline void double_add_squares(u64* t, const u64* a, size_t n) noexcept {
    size_t count = n / 2;
    __asm__ volatile(
        "xor %%r8d, %%r8d\n"
        "1:\n"
        "mov (%[a]), %%rdx\n"
        "mulx %%rdx, %%r9, %%r10\n"
        "mov (%[t]), %%r8\n"
        "adcx %%r8, %%r8\n"
        "adox %%r9, %%r8\n"
        "mov %%r8, (%[t])\n"
        "mov 8(%[t]), %%r8\n"
        "adcx %%r8, %%r8\n"
        "adox %%r10, %%r8\n"
        "mov %%r8, 8(%[t])\n"
        "mov 8(%[a]), %%rdx\n"
        "mulx %%rdx, %%r9, %%r10\n"
        "mov 16(%[t]), %%r8\n"
        "adcx %%r8, %%r8\n"
        "adox %%r9, %%r8\n"
        "mov %%r8, 16(%[t])\n"
        "mov 24(%[t]), %%r8\n"
        "adcx %%r8, %%r8\n"
        "adox %%r10, %%r8\n"
        "mov %%r8, 24(%[t])\n"
        "lea 16(%[a]), %[a]\n"
        "lea 32(%[t]), %[t]\n"
        "loop 1b\n"
        : [a] "+r"(a), [t] "+r"(t), "+c"(count)
        :
        : "rdx", "r8", "r9", "r10", "cc", "memory");
}

// Four reduction rows at once on a 2n-limb value at p (n a multiple of 4):
// the multipliers q_r = (limb r) m' of the first four limbs, then for each
// group of 4 limbs of m the four rows q_r m over a window of four limbs of
// p held in registers (sliding by one limb a row, the limb that leaves it
// final), each row's high carry kept for its next group. At the end the
// carries go into limbs n .. n + 3 with the carry c (0 or 1) that the last
// batch left at limb n, and the new carry (into limb n + 4) replaces it.
// s: q_0..3, the row carries, m', c.
// The rows of reduce4, the window A..D (lowest first), rdx = q_r and r12
// the high half of q_r m_0 (its low half already in A): B..D and the row
// carry s[4 + r] take the rest of q_r m[0 .. 4); flags clear after.
#define NUX_R4_TAIL(B, C, D, r)                  \
    "mulx 8(%[m]), %%rax, %%r13\n"               \
    "adcx %%r12, %%rax\n"                        \
    "adox %%rax, %%" #B "\n"                     \
    "mulx 16(%[m]), %%rax, %%r12\n"              \
    "adcx %%r13, %%rax\n"                        \
    "adox %%rax, %%" #C "\n"                     \
    "mulx 24(%[m]), %%rax, %%r13\n"              \
    "adcx %%r12, %%rax\n"                        \
    "adox %%rax, %%" #D "\n"                     \
    "mov $0, %%eax\n"                            \
    "adcx %%rax, %%r13\n"                        \
    "adox %%rax, %%r13\n"                        \
    "mov %%r13, 32+8*" #r "(%[s])\n"
// The first group: q_r from the window's lowest limb (which becomes 0),
// no row carry yet; the next limb of p joins the window.
#define NUX_R4_HEAD(A, B, C, D, r)               \
    "mov %%" #A ", %%rdx\n"                      \
    "imul 64(%[s]), %%rdx\n"                     \
    "xor %%eax, %%eax\n"                         \
    "mov %%rdx, 8*" #r "(%[s])\n"                \
    "mulx (%[m]), %%rax, %%r12\n"                \
    "adox %%rax, %%" #A "\n"                     \
    NUX_R4_TAIL(B, C, D, r)                      \
    "mov 32+8*" #r "(%[p]), %%" #A "\n"
// Later groups: the row carry joins the first low half; the lowest limb
// is final and leaves, the next limb of p joins.
#define NUX_R4_NEXT(A, B, C, D, r)               \
    "mov 8*" #r "(%[s]), %%rdx\n"                \
    "xor %%eax, %%eax\n"                         \
    "mulx (%[m]), %%rax, %%r12\n"                \
    "adcx 32+8*" #r "(%[s]), %%rax\n"            \
    "adox %%rax, %%" #A "\n"                     \
    NUX_R4_TAIL(B, C, D, r)                      \
    "mov %%" #A ", 8*" #r "(%[p])\n"             \
    "mov 32+8*" #r "(%[p]), %%" #A "\n"

inline void reduce4(u64* p, const u64* m, size_t n, u64* s) noexcept {
    size_t count = n / 4 - 1;
    __asm__ volatile(
        "mov (%[p]), %%r8\n"
        "mov 8(%[p]), %%r9\n"
        "mov 16(%[p]), %%r10\n"
        "mov 24(%[p]), %%r11\n"
        NUX_R4_HEAD(r8, r9, r10, r11, 0)
        NUX_R4_HEAD(r9, r10, r11, r8, 1)
        NUX_R4_HEAD(r10, r11, r8, r9, 2)
        NUX_R4_HEAD(r11, r8, r9, r10, 3)
        "lea 32(%[m]), %[m]\n"
        "lea 32(%[p]), %[p]\n"
        "test %[count], %[count]\n"
        "jz 2f\n"
        "1:\n"
        NUX_R4_NEXT(r8, r9, r10, r11, 0)
        NUX_R4_NEXT(r9, r10, r11, r8, 1)
        NUX_R4_NEXT(r10, r11, r8, r9, 2)
        NUX_R4_NEXT(r11, r8, r9, r10, 3)
        "lea 32(%[m]), %[m]\n"
        "lea 32(%[p]), %[p]\n"
        "dec %[count]\n"
        "jnz 1b\n"
        "2:\n"
        // limbs n .. n + 3 += the row carries, and c
        "xor %%eax, %%eax\n"
        "mov 72(%[s]), %%rdx\n"
        "adcx 32(%[s]), %%r8\n"
        "adox %%rdx, %%r8\n"
        "adcx 40(%[s]), %%r9\n"
        "adox %%rax, %%r9\n"
        "adcx 48(%[s]), %%r10\n"
        "adox %%rax, %%r10\n"
        "adcx 56(%[s]), %%r11\n"
        "adox %%rax, %%r11\n"
        "mov %%r8, (%[p])\n"
        "mov %%r9, 8(%[p])\n"
        "mov %%r10, 16(%[p])\n"
        "mov %%r11, 24(%[p])\n"
        "adcx %%rax, %%rax\n"
        "mov $0, %%edx\n"
        "adox %%rdx, %%rax\n"
        "mov %%rax, 72(%[s])\n"
        : [p] "+r"(p), [m] "+r"(m), [count] "+r"(count)
        : [s] "r"(s)
        : "rax", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "cc", "memory");
}

// Eight reduction rows at once on a 2n-limb value at p (n a multiple of 8),
// the window form: eight limbs of p in r8..r15; per row, q_r m over the
// next 8 limbs of m is added into the window with MULX, ADCX and ADOX
// alone, the window sliding by one limb (the lowest, final, leaves; the
// row's high carry becomes the new top). q_r = (lowest limb) m' in the
// first group; after each group of 8 limbs of m the next 8 limbs of p join
// the window, their carry kept for the next group. At the end the window
// is limbs n .. n + 7, stored with the carry c (0 or 1) that the last
// batch left at limb n; the new carry (into limb n + 8) replaces c.
// s: q_0..7 | the end of the groups | m' (16) | the group carry (17) | c (18).
// One row of reduce8, rdx = q_r: the window r8..r15 += q_r m[0 .. 8),
// sliding by one limb (the lowest leaves into rbx, the row's high carry is
// the new top); flags clear after. Every row starts with an XOR that
// clears the flags again: it ends the carry chains' dependence on the row
// before, so consecutive rows overlap (measured: products 14 % faster).
#define NUX_R8_ROW                               \
    "mov %%r8, %%rbx\n"                          \
    "mulx 0(%[m]), %%rax, %%r8\n"                \
    "adcx %%rax, %%rbx\n"                        \
    "adox %%r9, %%r8\n"                          \
    "mulx 8(%[m]), %%rax, %%r9\n"                \
    "adcx %%rax, %%r8\n"                         \
    "adox %%r10, %%r9\n"                         \
    "mulx 16(%[m]), %%rax, %%r10\n"              \
    "adcx %%rax, %%r9\n"                         \
    "adox %%r11, %%r10\n"                        \
    "mulx 24(%[m]), %%rax, %%r11\n"              \
    "adcx %%rax, %%r10\n"                        \
    "adox %%r12, %%r11\n"                        \
    "mulx 32(%[m]), %%rax, %%r12\n"              \
    "adcx %%rax, %%r11\n"                        \
    "adox %%r13, %%r12\n"                        \
    "mulx 40(%[m]), %%rax, %%r13\n"              \
    "adcx %%rax, %%r12\n"                        \
    "adox %%r14, %%r13\n"                        \
    "mulx 48(%[m]), %%rax, %%r14\n"              \
    "adcx %%rax, %%r13\n"                        \
    "adox %%r15, %%r14\n"                        \
    "mulx 56(%[m]), %%rax, %%r15\n"              \
    "adcx %%rax, %%r14\n"                        \
    "mov $0, %%eax\n"                            \
    "adox %%rax, %%r15\n"                        \
    "adcx %%rax, %%r15\n"
// The first group: q_r from the lowest limb (which leaves as 0).
#define NUX_R8_HEAD(r)                           \
    "mov %%r8, %%rdx\n"                          \
    "imul 128(%[s]), %%rdx\n"                    \
    "xor %%eax, %%eax\n"                         \
    "mov %%rdx, 8*" #r "(%[s])\n"                \
    NUX_R8_ROW
// Later groups: the lowest limb is final.
#define NUX_R8_NEXT(r)                           \
    "mov 8*" #r "(%[s]), %%rdx\n"                \
    "xor %%eax, %%eax\n"                         \
    NUX_R8_ROW                                   \
    "mov %%rbx, 8*" #r "(%[p])\n"

// The body of reduce8 and mul8, FIRST being the rows of the first group.
#define NUX_R8_GROUPS(FIRST) \
        "mov 0(%[p]), %%r8\n" \
        "mov 8(%[p]), %%r9\n" \
        "mov 16(%[p]), %%r10\n" \
        "mov 24(%[p]), %%r11\n" \
        "mov 32(%[p]), %%r12\n" \
        "mov 40(%[p]), %%r13\n" \
        "mov 48(%[p]), %%r14\n" \
        "mov 56(%[p]), %%r15\n" \
        FIRST(0) FIRST(1) FIRST(2) FIRST(3) FIRST(4) FIRST(5) FIRST(6) FIRST(7) \
        "lea 64(%[m]), %[m]\n" \
        "lea 64(%[p]), %[p]\n" \
        "cmp 64(%[s]), %[p]\n" \
        "je 2f\n" \
        "1:\n" \
        /* the next 8 limbs of p join the window; their carry into s[17] */ \
        "xor %%eax, %%eax\n" \
        "adcx (%[p]), %%r8\n" \
        "adox 136(%[s]), %%r8\n" \
        "adcx 8(%[p]), %%r9\n" \
        "adox %%rax, %%r9\n" \
        "adcx 16(%[p]), %%r10\n" \
        "adox %%rax, %%r10\n" \
        "adcx 24(%[p]), %%r11\n" \
        "adox %%rax, %%r11\n" \
        "adcx 32(%[p]), %%r12\n" \
        "adox %%rax, %%r12\n" \
        "adcx 40(%[p]), %%r13\n" \
        "adox %%rax, %%r13\n" \
        "adcx 48(%[p]), %%r14\n" \
        "adox %%rax, %%r14\n" \
        "adcx 56(%[p]), %%r15\n" \
        "adox %%rax, %%r15\n" \
        "mov $0, %%edx\n" \
        "adcx %%rax, %%rdx\n" \
        "adox %%rax, %%rdx\n" \
        "mov %%rdx, 136(%[s])\n" \
        NUX_R8_NEXT(0) NUX_R8_NEXT(1) NUX_R8_NEXT(2) NUX_R8_NEXT(3) \
        NUX_R8_NEXT(4) NUX_R8_NEXT(5) NUX_R8_NEXT(6) NUX_R8_NEXT(7) \
        "lea 64(%[m]), %[m]\n" \
        "lea 64(%[p]), %[p]\n" \
        "cmp 64(%[s]), %[p]\n" \
        "jne 1b\n" \
        "2:\n" \
        /* limbs n .. n + 7 with the group carry and c; the carry out into c */ \
        "mov 136(%[s]), %%rax\n" \
        "add 144(%[s]), %%rax\n" \
        "xor %%edx, %%edx\n" \
        "adcx (%[p]), %%r8\n" \
        "adox %%rax, %%r8\n" \
        "adcx 8(%[p]), %%r9\n" \
        "adox %%rdx, %%r9\n" \
        "adcx 16(%[p]), %%r10\n" \
        "adox %%rdx, %%r10\n" \
        "adcx 24(%[p]), %%r11\n" \
        "adox %%rdx, %%r11\n" \
        "adcx 32(%[p]), %%r12\n" \
        "adox %%rdx, %%r12\n" \
        "adcx 40(%[p]), %%r13\n" \
        "adox %%rdx, %%r13\n" \
        "adcx 48(%[p]), %%r14\n" \
        "adox %%rdx, %%r14\n" \
        "adcx 56(%[p]), %%r15\n" \
        "adox %%rdx, %%r15\n" \
        "mov %%r8, 0(%[p])\n" \
        "mov %%r9, 8(%[p])\n" \
        "mov %%r10, 16(%[p])\n" \
        "mov %%r11, 24(%[p])\n" \
        "mov %%r12, 32(%[p])\n" \
        "mov %%r13, 40(%[p])\n" \
        "mov %%r14, 48(%[p])\n" \
        "mov %%r15, 56(%[p])\n" \
        "adcx %%rdx, %%rdx\n" \
        "mov $0, %%eax\n" \
        "adox %%rax, %%rdx\n" \
        "mov %%rdx, 144(%[s])\n"

inline void reduce8(u64* p, const u64* m, size_t n, u64* s) noexcept {
    s[17] = 0;
    s[8] = reinterpret_cast<uintptr_t>(p + n);
    __asm__ volatile(NUX_R8_GROUPS(NUX_R8_HEAD)
        : [p] "+r"(p), [m] "+r"(m)
        : [s] "r"(s)
        : "rax", "rbx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory");
}

// Eight rows of a product in the same window form: p[0 .. n + 8) += b a for
// the eight multipliers b = s[0 .. 8) and a of n limbs (n a multiple of 8),
// every row's lowest limb final and stored; the carry into limb n + 8 is
// added to c = s[18] and replaces it, as in reduce8.
inline void mul8(u64* p, const u64* a, size_t n, u64* s) noexcept {
    s[17] = 0;
    s[8] = reinterpret_cast<uintptr_t>(p + n);
    const u64* m = a;
    __asm__ volatile(NUX_R8_GROUPS(NUX_R8_NEXT)
        : [p] "+r"(p), [m] "+r"(m)
        : [s] "r"(s)
        : "rax", "rbx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory");
}

#undef NUX_R8_GROUPS
#undef NUX_R8_NEXT
#undef NUX_R8_HEAD
#undef NUX_R8_ROW
#undef NUX_R4_NEXT
#undef NUX_R4_HEAD
#undef NUX_R4_TAIL

// mont_final_sub for n a multiple of 4 and r apart from t: r = t - m by
// one SBB chain, then t put back under a mask where t < m and hi is 0. The
// u128 form's two loop-carried passes cost a third of a reduction.
inline void final_sub_rows(u64* r, const u64* t, u64 hi, const u64* m, size_t n) noexcept {
    size_t count = n / 4;
    u64 borrow;
    u64* d = r;
    const u64* s = t;
    __asm__ volatile(
        "xor %%eax, %%eax\n"  // CF = 0
        "1:\n"
        "mov (%[s]), %%rax\n"
        "sbb (%[m]), %%rax\n"
        "mov %%rax, (%[d])\n"
        "mov 8(%[s]), %%rax\n"
        "sbb 8(%[m]), %%rax\n"
        "mov %%rax, 8(%[d])\n"
        "mov 16(%[s]), %%rax\n"
        "sbb 16(%[m]), %%rax\n"
        "mov %%rax, 16(%[d])\n"
        "mov 24(%[s]), %%rax\n"
        "sbb 24(%[m]), %%rax\n"
        "mov %%rax, 24(%[d])\n"
        "lea 32(%[s]), %[s]\n"
        "lea 32(%[m]), %[m]\n"
        "lea 32(%[d]), %[d]\n"
        "loop 1b\n"
        "sbb %%rax, %%rax\n"  // all ones when t < m
        : [s] "+r"(s), [m] "+r"(m), [d] "+r"(d), "+c"(count), "=&a"(borrow)
        :
        : "cc", "memory");
    const u64 keep = borrow & (hi - 1);  // t < m and no carry: t stays
    for (size_t j = 0; j < n; ++j) r[j] = (r[j] & ~keep) | (t[j] & keep);
}

// The subtraction of the lazy kernels: r = t + hi 2^(64 n) - hi m, one SBB
// chain, no comparison. Each limb of hi m is a MULX by hi (0 or 1), which
// leaves the borrow alone (AND would clear it). For a value below R + m
// (the product of two values below R) the result is below R.
inline void lazy_sub_rows(u64* r, const u64* t, u64 hi, const u64* m, size_t n) noexcept {
    size_t count = n / 4;
    u64* d = r;
    const u64* s = t;
    __asm__ volatile(
        "xor %%eax, %%eax\n"  // CF = 0
        "1:\n"
        "mulx (%[m]), %%rax, %%rbx\n"
        "mov (%[s]), %%r8\n"
        "sbb %%rax, %%r8\n"
        "mov %%r8, (%[d])\n"
        "mulx 8(%[m]), %%rax, %%rbx\n"
        "mov 8(%[s]), %%r8\n"
        "sbb %%rax, %%r8\n"
        "mov %%r8, 8(%[d])\n"
        "mulx 16(%[m]), %%rax, %%rbx\n"
        "mov 16(%[s]), %%r8\n"
        "sbb %%rax, %%r8\n"
        "mov %%r8, 16(%[d])\n"
        "mulx 24(%[m]), %%rax, %%rbx\n"
        "mov 24(%[s]), %%r8\n"
        "sbb %%rax, %%r8\n"
        "mov %%r8, 24(%[d])\n"
        "lea 32(%[s]), %[s]\n"
        "lea 32(%[m]), %[m]\n"
        "lea 32(%[d]), %[d]\n"
        "loop 1b\n"
        : [s] "+r"(s), [m] "+r"(m), [d] "+r"(d), "+c"(count)
        : "d"(hi)
        : "rax", "rbx", "r8", "cc", "memory");
}

// The Montgomery reduction of the 2n-limb t (n a multiple of 4) into r:
// four or eight rows at a time. r must not overlap t. kFull: r < m for
// t < m R; otherwise lazy_sub_rows, r < R for t < R^2.
template <bool kFull>
NUX_BMI2_ADX void reduce_rows(u64* r, u64* t, const u64* m, size_t n, u64 minv, u64* s) noexcept {
    u64 c;
    if (n % 8 == 0) {
        s[16] = minv;
        s[18] = 0;
        for (size_t i = 0; i < n; i += 8) reduce8(t + i, m, n, s);
        c = s[18];
    } else {
        s[8] = minv;
        s[9] = 0;
        for (size_t i = 0; i < n; i += 4) reduce4(t + i, m, n, s);
        c = s[9];
    }
    if constexpr (kFull)
        final_sub_rows(r, t + n, c, m, n);
    else
        lazy_sub_rows(r, t + n, c, m, n);
}

// The product for limb counts that are multiples of 4: a b in rows of
// MULX, then reduce_rows. The 2n-limb product and the reduction's 19
// limbs of state live in the handle's scratch q.
template <bool kFull>
NUX_BMI2_ADX void mont_mul_rows(u64* r, const u64* a, const u64* b, const u64* m, size_t n, u64 minv,
                                u64* q) noexcept {
    u64* t = q;
    u64* s = q + 2 * n;
    for (size_t j = 0; j < 2 * n; ++j) t[j] = 0;
    if (n % 8 == 0) {
        // eight multipliers a pass, the window in registers
        s[18] = 0;
        for (size_t i = 0; i < n; i += 8) {
            for (size_t j = 0; j < 8; ++j) s[j] = b[i + j];
            mul8(t + i, a, n, s);
        }
    } else {
        for (size_t i = 0; i < n; ++i) row_add(t + i, a, b[i], n);  // limb i + n was 0
    }
    reduce_rows<kFull>(r, t, m, n, minv, s);
}

// The square for limb counts that are multiples of 4: the
// products a_i a_j (i < j) once, one MULX row per a_i, then doubled with
// the squares a_i^2 added, about half the products of a b; then
// reduce_rows.
template <bool kFull>
NUX_BMI2_ADX void mont_sqr_rows(u64* r, const u64* a, const u64* m, size_t n, u64 minv, u64* q) noexcept {
    u64* t = q;
    if (n == 16) {
        t[0] = 0;
        t[31] = 0;
        sqr16_cross(t, a);
    } else if (n % 8 == 0) {
        // Blocks of 8 limbs: each block's own products (spans of 16 limbs
        // that do not meet), then each block times all limbs above it,
        // eight rows a pass in the register window, the pass's carry
        // (into limb g + n + 8) carried up through the top limbs.
        for (size_t g = 0; g < n; g += 8) {
            t[2 * g] = 0;
            t[2 * g + 15] = 0;
            sqr8_cross(t + 2 * g, a + g);
        }
        u64* s = q + 2 * n;
        for (size_t g = 0; g + 8 < n; g += 8) {
            for (size_t j = 0; j < 8; ++j) s[j] = a[g + j];
            s[18] = 0;
            mul8(t + 2 * g + 8, a + g + 8, n - g - 8, s);
            u64 c = s[18];
            for (size_t j = g + n + 8; j < 2 * n; ++j) {
                const u128 x = u128(t[j]) + c;
                t[j] = static_cast<u64>(x);
                c = static_cast<u64>(x >> 64);
            }
        }
    } else {
        for (size_t j = 0; j < 2 * n; ++j) t[j] = 0;
        // Row i: a_i a[i + 1 .. n) at limb 2i + 1; the rows so far stay
        // below 2^(64 (n + i + 1)), so nothing leaves limb n + i.
        for (size_t i = 0; i + 1 < n; ++i) {
            const size_t k = (i + 1) % 4;  // n - 1 - i + k is a multiple of 4
            row_add_from(t + 2 * i + 1 - k, a + i + 1 - k, a[i], (n - 1 - i + k) / 4, k);
        }
    }
    double_add_squares(t, a, n);  // a^2 < 2^(128 n)
    reduce_rows<kFull>(r, t, m, n, minv, q + 2 * n);
}

// The kernels: rows for multiples of 4 limbs, the column form otherwise
// (whose full reduction also meets the lazy contract).
template <bool kFull>
NUX_BMI2_ADX void mont_mul_adx(u64* r, const u64* a, const u64* b, const u64* m, size_t n, u64 minv,
                               u64* q) noexcept {
    if (n % 4 == 0) return mont_mul_rows<kFull>(r, a, b, m, n, minv, q);
    mont_mul_body<AdxAcc>(r, a, b, m, n, minv, q);
}

template <bool kFull>
NUX_BMI2_ADX void mont_sqr_adx(u64* r, const u64* a, const u64* m, size_t n, u64 minv, u64* q) noexcept {
    if (n % 4 == 0) return mont_sqr_rows<kFull>(r, a, m, n, minv, q);
    mont_sqr_body<AdxAcc>(r, a, m, n, minv, q);
}

#undef NUX_BMI2_ADX

}  // namespace

const MontMulKernel mont_mul_bmi2_adx = mont_mul_adx<true>;
const MontSqrKernel mont_sqr_bmi2_adx = mont_sqr_adx<true>;
const MontMulKernel mont_mul_bmi2_adx_lazy = mont_mul_adx<false>;
const MontSqrKernel mont_sqr_bmi2_adx_lazy = mont_sqr_adx<false>;

#else

const MontMulKernel mont_mul_bmi2_adx = nullptr;
const MontSqrKernel mont_sqr_bmi2_adx = nullptr;
const MontMulKernel mont_mul_bmi2_adx_lazy = nullptr;
const MontSqrKernel mont_sqr_bmi2_adx_lazy = nullptr;

#endif

MontMulKernel mont_mul_kernel(bool lazy) noexcept {
#if NUX_HAVE_X86_ADX
    if (cpu_has_bmi2_adx()) return lazy ? mont_mul_bmi2_adx_lazy : mont_mul_bmi2_adx;
#endif
    (void)lazy;
    return mont_mul_portable;
}

MontSqrKernel mont_sqr_kernel(bool lazy) noexcept {
#if NUX_HAVE_X86_ADX
    if (cpu_has_bmi2_adx()) return lazy ? mont_sqr_bmi2_adx_lazy : mont_sqr_bmi2_adx;
#endif
    (void)lazy;
    return mont_sqr_portable;
}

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
    if (!mem_.reset(4 * nl + bigint_detail::mont_scratch_limbs(nl), kZeroed)) return Status::malloc_failed;
    bigint_detail::to_limbs(mem_.data(), nl, n);
    bigint_detail::to_limbs(mem_.data() + nl, nl, r2);
    finish_set_up(nl);
    return Status::ok;
}

void MontModulus::finish_set_up(size_t nl, const uint64_t* one) noexcept {
    using namespace bigint_detail;
    uint64_t* base = mem_.data();
    base[3 * nl] = 1;  // the plain 1 that from_mont multiplies by
    minv_ = mont_neg_inverse64(base[0]);
    n_ = nl;
    mul_ = mont_mul_kernel(false);
    sqr_ = mont_sqr_kernel(false);
    mul_lazy_ = mont_mul_kernel(true);
    sqr_lazy_ = mont_sqr_kernel(true);
    ifma_ = ifma_serves(nl) && cpu_has_avx512_ifma();
    // R mod m = R^2 R^-1, unless known.
    if (one != nullptr)
        std::memcpy(base + 2 * nl, one, nl * sizeof(uint64_t));
    else
        from_mont(base + 2 * nl, base + nl);
}

namespace {

// The last modulus set_up_public saw in this thread, with its R^2 mod m and
// R mod m: public values only, so nothing to wipe; one per thread, so no
// lock.
constexpr size_t kPublicCacheLimbs = 64;
struct PublicR2 {
    size_t nl = 0;
    uint64_t m[kPublicCacheLimbs];
    uint64_t r2[kPublicCacheLimbs];
    uint64_t one[kPublicCacheLimbs];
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
        if (!mem_.reset(4 * nl + bigint_detail::mont_scratch_limbs(nl), kZeroed)) return Status::malloc_failed;
        std::memcpy(mem_.data(), m, nl * sizeof(uint64_t));
        std::memcpy(mem_.data() + nl, c.r2, nl * sizeof(uint64_t));
        finish_set_up(nl, c.one);
        return Status::ok;
    }
    NUX_TRY(set_up(n, pool));
    std::memcpy(c.m, m, nl * sizeof(uint64_t));
    std::memcpy(c.r2, r2(), nl * sizeof(uint64_t));
    std::memcpy(c.one, one(), nl * sizeof(uint64_t));
    c.nl = nl;
    return Status::ok;
}

void MontModulus::use_portable_kernels() noexcept {
    mul_ = mul_lazy_ = bigint_detail::mont_mul_portable;
    sqr_ = sqr_lazy_ = bigint_detail::mont_sqr_portable;
    ifma_ = false;
}

void MontModulus::from_mont(uint64_t* r, const uint64_t* a) noexcept { mul(r, a, mem_.data() + 3 * n_); }

namespace {

// out = entry `index` of a table of `count` entries of nl limbs, reading
// every entry under a mask: ct::lookup on whole limbs, the masked OR of
// each entry a loop the compiler vectorises.
// CT: the time and the accesses depend only on count and nl.
void table_read_scalar(uint64_t* out, const uint64_t* table, size_t count, size_t nl, size_t index) noexcept {
    for (size_t j = 0; j < nl; ++j) out[j] = 0;
    for (size_t k = 0; k < count; ++k) {
        const uint64_t mask = 0 - static_cast<uint64_t>(
            ct::is_equal(static_cast<uint32_t>(k), static_cast<uint32_t>(index)) & 1u);
        const uint64_t* row = table + k * nl;
        for (size_t j = 0; j < nl; ++j) out[j] |= row[j] & mask;
    }
}

#if NUX_HAVE_X86_AVX2
// The same for nl a multiple of 8 with AVX2: 4 K limbs of every entry at a
// time in K 256-bit accumulators (K = 4 where nl allows, so one pass over
// the table serves 16 limbs), each entry's mask a vector compare of the
// running entry number with the index (no branch, no index on it).
template <size_t K>
__attribute__((target("avx2"))) void table_read_avx2_k(uint64_t* out, const uint64_t* table, size_t count,
                                                       size_t nl, size_t index) noexcept {
    const __m256i want = _mm256_set1_epi64x(static_cast<long long>(index));
    const __m256i one = _mm256_set1_epi64x(1);
    for (size_t j = 0; j < nl; j += 4 * K) {
        __m256i acc[K];
        for (size_t i = 0; i < K; ++i) acc[i] = _mm256_setzero_si256();
        __m256i k = _mm256_setzero_si256();
        const uint64_t* row = table + j;
        for (size_t e = 0; e < count; ++e, row += nl) {
            const __m256i mask = _mm256_cmpeq_epi64(k, want);
            for (size_t i = 0; i < K; ++i)
                acc[i] = _mm256_or_si256(
                    acc[i], _mm256_and_si256(mask, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * i))));
            k = _mm256_add_epi64(k, one);
        }
        for (size_t i = 0; i < K; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j + 4 * i), acc[i]);
    }
}
#endif

// The table read for entries of nl limbs on this processor, chosen once
// per exponentiation.
using TableRead = void (*)(uint64_t*, const uint64_t*, size_t, size_t, size_t) noexcept;
TableRead table_read_for(size_t nl) noexcept {
#if NUX_HAVE_X86_AVX2
    if (nl % 8 == 0 && cpu_has_avx2_bmi2()) return nl % 16 == 0 ? table_read_avx2_k<4> : table_read_avx2_k<2>;
#endif
    (void)nl;
    return table_read_scalar;
}

}  // namespace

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
    // even entries by squaring (cheaper than a product), odd ones by one
    // product; entries and the accumulator are below R (the lazy products),
    // the final conversion reduces below m
    for (size_t j = 2; j < tsize; ++j) {
        if (j % 2 == 0)
            M.sqr_lazy(table + j * nl, table + (j / 2) * nl);
        else
            M.mul_lazy(table + j * nl, table + (j - 1) * nl, table + nl);
    }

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
    const TableRead table_read = table_read_for(nl);
    table_read(acc, table, tsize, nl, digit(windows - 1));
    for (size_t k = windows - 1; k > 0; --k) {
        for (size_t s = 0; s < width; ++s) M.sqr_lazy(acc, acc);
        table_read(entry, table, tsize, nl, digit(k - 1));
        M.mul_lazy(acc, acc, entry);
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
