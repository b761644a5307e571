// The exponentiations on 52-bit limbs with AVX-512 IFMA (VPMADD52LUQ /
// VPMADD52HUQ): "almost Montgomery" products (values kept below 2m,
// R = 2^(52 L) with 4m <= R) on eight limbs per 512-bit register, after
// S. Gueron and V. Krasnov, "Accelerating big integer arithmetic using Intel
// IFMA extensions" (ARITH 2016). The constant-time fixed window (alone or two
// at once), the public sliding window and the joint window each run wholly in
// this form: the bases and the form of 1 are converted in once, the result
// out once.
// CT: the products, their normalisation and the table scans have no branch
// or memory index on values; the fixed window's digits are only lookup
// indices. The public windows follow their exponents' bits.
#include "bigint/bigint_mont.h"

#include <algorithm>
#include <cstring>

#include "bigint/bigint_mod.h"
#include "core/cpu.h"

#if NUX_HAVE_X86_IFMA
#include <immintrin.h>
#endif

namespace nux {

namespace bigint_detail {

namespace {

using u64 = uint64_t;

constexpr u64 kMask52 = (u64{1} << 52) - 1;

}  // namespace

size_t ifma_limbs(size_t nl) noexcept { return (64 * nl + 2 + 51) / 52; }

void to_limbs52(u64* d, size_t l52, const u64* s, size_t nl) noexcept {
    for (size_t j = 0; j < l52; ++j) {
        const size_t pos = 52 * j, limb = pos / 64, shift = pos % 64;
        u64 v = limb < nl ? s[limb] >> shift : 0;
        if (shift > 12 && limb + 1 < nl) v |= s[limb + 1] << (64 - shift);
        d[j] = v & kMask52;
    }
}

void from_limbs52(u64* d, size_t nl, const u64* s, size_t l52) noexcept {
    for (size_t i = 0; i < nl; ++i) {
        const size_t pos = 64 * i, j = pos / 52, shift = pos % 52;
        u64 v = j < l52 ? s[j] >> shift : 0;
        if (j + 1 < l52) v |= s[j + 1] << (52 - shift);
        if (shift > 40 && j + 2 < l52) v |= s[j + 2] << (104 - shift);
        d[i] = v;
    }
}

#if NUX_HAVE_X86_IFMA

namespace {

#define NUX_IFMA __attribute__((target("avx512f,avx512ifma")))

// One set of K independent almost-Montgomery products, interleaved so that
// the serial dependence of each (the next multiplier waits for the low limb)
// overlaps with the others': r[k] = a[k] b[k] 2^(-52 L) mod' m[k] for
// normalised limbs (each below 2^52, lanes at and above L zero) of values
// below 2 m[k]; the result is normalised and below 2 m[k]. r[k] may be a[k]
// or b[k]. Operand scanning over b's limbs: per limb, the low halves of
// a b_i and q m enter the lanes, the low lane (now 0 mod 2^52) leaves as a
// carry with a one-lane shift, and the high halves enter one lane lower. A
// lane gathers at most 4 L terms below 2^52 before it is normalised, far
// below 2^64 for L < 2^10.
template <int NV, int K>
struct Amm {
    const u64* m[K];
    u64 k0[K];  // -m^-1 mod 2^52
    size_t L;

    NUX_IFMA void operator()(u64* const* r, const u64* const* a, const u64* const* b) const noexcept {
        __m512i A[K][NV], M[K][NV], S[K][NV];
        const __m512i zero = _mm512_setzero_si512();
        for (int k = 0; k < K; ++k)
            for (int v = 0; v < NV; ++v) {
                A[k][v] = _mm512_loadu_si512(a[k] + 8 * v);
                M[k][v] = _mm512_loadu_si512(m[k] + 8 * v);
                S[k][v] = zero;
            }
        // The low lane is followed in scalar registers one step ahead, so
        // each multiplier waits for scalar products, not for the vectors:
        // y0 is lane 0's value with the carry that left the lane below, and
        // the next y0 is lane 1 of the accumulator as this step found it
        // plus the terms this step adds to it.
        u64 y0[K] = {}, carry[K] = {};
        u64 a0[K], a1[K], m0[K], m1[K];
        for (int k = 0; k < K; ++k) {
            a0[k] = a[k][0];
            a1[k] = a[k][1];
            m0[k] = m[k][0];
            m1[k] = m[k][1];
        }
        for (size_t i = 0; i < L; ++i) {
            __m512i H[K][NV];
            u64 q[K], s1[K];
            for (int k = 0; k < K; ++k) {
                const u64 bk = b[k][i];
                s1[k] = static_cast<u64>(S[k][0][1]);
                const __m512i bi = _mm512_set1_epi64(static_cast<long long>(bk));
                for (int v = 0; v < NV; ++v) {
                    S[k][v] = _mm512_madd52lo_epu64(S[k][v], A[k][v], bi);
                    H[k][v] = _mm512_madd52hi_epu64(zero, A[k][v], bi);
                }
                const unsigned __int128 p0 = static_cast<unsigned __int128>(a0[k]) * bk;
                const u64 y = y0[k] + (static_cast<u64>(p0) & kMask52);
                q[k] = (y * k0[k]) & kMask52;
                const unsigned __int128 t0 = static_cast<unsigned __int128>(m0[k]) * q[k];
                carry[k] = (y + (static_cast<u64>(t0) & kMask52)) >> 52;
                y0[k] = s1[k] + ((a1[k] * bk) & kMask52) + ((m1[k] * q[k]) & kMask52) + static_cast<u64>(p0 >> 52) +
                        static_cast<u64>(t0 >> 52) + carry[k];
            }
            for (int k = 0; k < K; ++k) {
                const __m512i qv = _mm512_set1_epi64(static_cast<long long>(q[k]));
                for (int v = 0; v < NV; ++v) {
                    S[k][v] = _mm512_madd52lo_epu64(S[k][v], M[k][v], qv);
                    H[k][v] = _mm512_madd52hi_epu64(H[k][v], M[k][v], qv);
                }
                // Down one lane (the low lane, 0 mod 2^52, leaves as the
                // carry), then the high halves.
                for (int v = 0; v + 1 < NV; ++v)
                    S[k][v] = _mm512_add_epi64(_mm512_maskz_alignr_epi64(0xff, S[k][v + 1], S[k][v], 1), H[k][v]);
                S[k][NV - 1] = _mm512_add_epi64(_mm512_maskz_alignr_epi64(0xff, zero, S[k][NV - 1], 1), H[k][NV - 1]);
            }
        }
        // Normalise (the value is below 2^(52 L): nothing leaves the top
        // lane): one step of carries moved up a lane leaves every lane below
        // 2^52 + 2^12, then the carries that ripple through lanes of
        // 2^52 - 1 follow from the lane masks as one addition.
        const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kMask52));
        for (int k = 0; k < K; ++k) {
            S[k][0] = _mm512_mask_add_epi64(S[k][0], 1, S[k][0], _mm512_set1_epi64(static_cast<long long>(carry[k])));
            __m512i c[NV];
            for (int v = 0; v < NV; ++v) {
                c[v] = _mm512_maskz_srli_epi64(0xff, S[k][v], 52);
                S[k][v] = _mm512_and_epi64(S[k][v], mask);
            }
            for (int v = NV - 1; v >= 0; --v)
                S[k][v] = _mm512_add_epi64(S[k][v], _mm512_maskz_alignr_epi64(0xff, c[v], v > 0 ? c[v - 1] : zero, 7));
            // One bit per lane: up to 80 lanes, so 128-bit masks.
            using Lanes = unsigned __int128;
            Lanes g = 0, p = 0;
            for (int v = 0; v < NV; ++v) {
                g |= static_cast<Lanes>(_mm512_cmpgt_epu64_mask(S[k][v], mask)) << (8 * v);
                p |= static_cast<Lanes>(_mm512_cmpeq_epu64_mask(S[k][v], mask)) << (8 * v);
            }
            const Lanes in = ((g << 1) + p) ^ p;  // the lanes a carry reaches
            const __m512i one = _mm512_set1_epi64(1);
            for (int v = 0; v < NV; ++v) {
                const __mmask8 cv = static_cast<__mmask8>(in >> (8 * v));
                S[k][v] = _mm512_and_epi64(_mm512_mask_add_epi64(S[k][v], cv, S[k][v], one), mask);
                _mm512_storeu_si512(r[k] + 8 * v, S[k][v]);
            }
        }
    }
};

// out = table[index] for `count` entries of 8 NV lanes, reading every entry.
template <int NV>
NUX_IFMA void lookup52(u64* out, const u64* table, size_t count, size_t index) noexcept {
    using V = long long __attribute__((vector_size(64)));
    V acc[NV];
    for (int v = 0; v < NV; ++v) acc[v] = static_cast<V>(_mm512_setzero_si512());
    const V want = static_cast<V>(_mm512_set1_epi64(static_cast<long long>(index)));
    for (size_t e = 0; e < count; ++e) {
        // All ones when e == index: d | -d has its top bit set for d != 0.
        const V d = static_cast<V>(_mm512_set1_epi64(static_cast<long long>(e))) ^ want;
        const V sel = ~((d | -d) >> 63);
        for (int v = 0; v < NV; ++v)
            acc[v] |= sel & static_cast<V>(_mm512_loadu_si512(table + (e * NV + v) * 8));
    }
    for (int v = 0; v < NV; ++v) _mm512_storeu_si512(out + 8 * v, static_cast<__m512i>(acc[v]));
}

// The per-modulus state of one exponentiation in 52-bit form.
struct Exp52 {
    MontModulus* M;
    u64* r;
    const u64* base;
    const u64* e;
    size_t bits;
    // in the arena: m | one | acc | entry | table
    u64* m52;
    u64* one52;
    u64* acc;
    u64* entry;
    u64* table;
};

// d = the 52-bit form (v R mod m) of v < 2^(64 nl), from c = R mod m in
// 64-bit limbs (t: nl limbs of scratch).
void to_form52(MontModulus& M, u64* d, const u64* v, const u64* c, u64* t) noexcept {
    M.to_mont(t, v);
    M.mul(t, t, c);
    to_limbs52(d, ifma_limbs(M.limbs()), t, M.limbs());
}

// Sets up x in the arena `mem` (stride lanes per value): the modulus, the
// form of 1 (R mod m) and the base's form, both from the 64-bit set-up:
// with R' = 2^(64 nl) and R = R' 2^s, c = 2^s R' mod m is R mod m, and
// the 64-bit product of base R' and c is base R mod m.
void prepare(Exp52& x, u64* mem, size_t stride, u64* scratch) noexcept {
    MontModulus& M = *x.M;
    const size_t nl = M.limbs(), l52 = ifma_limbs(nl);
    x.m52 = mem;
    x.one52 = mem + stride;
    x.acc = mem + 2 * stride;
    x.entry = mem + 3 * stride;
    x.table = mem + 4 * stride;
    u64* c = scratch;
    const size_t s = 52 * l52 - 64 * nl;  // 2 <= s < 54
    for (size_t i = 0; i < nl; ++i) c[i] = 0;
    c[0] = u64{1} << s;
    M.to_mont(c, c);
    to_limbs52(x.m52, l52, M.modulus(), nl);
    to_limbs52(x.one52, l52, c, nl);
    std::memcpy(x.table, x.one52, stride * sizeof(u64));
    to_form52(M, x.table + stride, x.base, c, scratch + nl);
}

template <int NV, int K>
Status exp52(Exp52* xs) noexcept {
    constexpr size_t stride = 8 * NV;
    const size_t nl = xs[0].M->limbs();
    const size_t bits = xs[0].bits;
    const int32_t w = bigint_mod_exp_ct_window(static_cast<int32_t>(64 * nl));
    const size_t tsize = size_t{1} << w, width = static_cast<size_t>(w);
    SecureBuffer<u64, 0> arena(K * (stride * (4 + tsize) + 2 * nl), kZeroed);
    if (!arena) return Status::malloc_failed;
    Amm<NV, K> amm;
    amm.L = ifma_limbs(nl);
    u64 *acc[K], *entry[K], *t1[K];
    for (int k = 0; k < K; ++k) {
        Exp52& x = xs[k];
        u64* mem = arena.data() + k * (stride * (4 + tsize) + 2 * nl);
        prepare(x, mem, stride, mem + stride * (4 + tsize));
        amm.m[k] = x.m52;
        amm.k0[k] = mont_neg_inverse64(x.M->modulus()[0]) & kMask52;
        acc[k] = x.acc;
        entry[k] = x.entry;
        t1[k] = x.table + stride;
    }
    // T[j] = T[j-1] T[1].
    for (size_t j = 2; j < tsize; ++j) {
        u64* dst[K];
        const u64* prev[K];
        for (int k = 0; k < K; ++k) {
            dst[k] = xs[k].table + j * stride;
            prev[k] = xs[k].table + (j - 1) * stride;
        }
        amm(dst, prev, t1);
    }
    // The fixed windows of mont_exp_consttime, digit by digit.
    const size_t windows = (bits + width - 1) / width;
    auto digit = [&](const Exp52& x, size_t k) noexcept {
        const size_t pos = k * width, limb = pos / 64, shift = pos % 64;
        u64 v = x.e[limb] >> shift;
        if (shift + width > 64 && limb + 1 < nl) v |= x.e[limb + 1] << (64 - shift);
        const size_t take = bits - pos < width ? bits - pos : width;
        return static_cast<size_t>(v & ((u64{1} << take) - 1));
    };
    for (int k = 0; k < K; ++k) lookup52<NV>(acc[k], xs[k].table, tsize, digit(xs[k], windows - 1));
    for (size_t win = windows - 1; win > 0; --win) {
        for (size_t s = 0; s < width; ++s) amm(acc, acc, acc);
        for (int k = 0; k < K; ++k) lookup52<NV>(entry[k], xs[k].table, tsize, digit(xs[k], win - 1));
        amm(acc, acc, entry);
    }
    // Out of the form: a product with 1 gives a value in [0, m], m only for
    // 0 mod m, which the final subtraction maps to 0.
    const u64* plain1[K];
    for (int k = 0; k < K; ++k) {
        u64* one = entry[k];
        std::memset(one, 0, stride * sizeof(u64));
        one[0] = 1;
        plain1[k] = one;
    }
    amm(acc, acc, plain1);
    for (int k = 0; k < K; ++k) {
        from_limbs52(xs[k].r, nl, acc[k], amm.L);
        mont_final_sub(xs[k].r, xs[k].r, 0, xs[k].M->modulus(), nl);
    }
    return Status::ok;
}

// r = base^e for a public e > 0: a left-to-right sliding window over odd
// powers (the exponent's bits steer the scan), binary for short exponents
// such as 65537.
template <int NV>
Status exp52_public(Exp52& x, const BIGINT* e) noexcept {
    constexpr size_t stride = 8 * NV;
    const size_t nl = x.M->limbs();
    const int32_t ebits = bigint_bit_length(e);
    const int32_t w = ebits <= 24 ? 1 : (ebits <= 320 ? 4 : 5);
    const size_t tsize = size_t{1} << (w - 1);
    SecureBuffer<u64, 0> arena(stride * (5 + tsize) + 2 * nl, kZeroed);
    if (!arena) return Status::malloc_failed;
    prepare(x, arena.data(), stride, arena.data() + stride * (5 + tsize));
    Amm<NV, 1> amm;
    amm.L = ifma_limbs(nl);
    amm.m[0] = x.m52;
    amm.k0[0] = mont_neg_inverse64(x.M->modulus()[0]) & kMask52;
    u64* acc = x.acc;
    u64* sq = x.entry;
    // odd[j] = base^(2j + 1), odd[0] the base's form that prepare left.
    u64* odd = x.table + stride;
    if (tsize > 1) amm(&sq, const_cast<const u64* const*>(&odd), const_cast<const u64* const*>(&odd));
    for (size_t j = 1; j < tsize; ++j) {
        u64* dst = odd + j * stride;
        const u64* prev = odd + (j - 1) * stride;
        const u64* s2 = sq;
        amm(&dst, &prev, &s2);
    }
    const u64* a_in = acc;
    bool started = false;
    for (int32_t i = ebits - 1; i >= 0;) {
        if (bigint_get_bit(e, i) == 0) {
            amm(&acc, &a_in, &a_in);
            --i;
            continue;
        }
        int32_t j = 0;
        const uint32_t v = sliding_window(e, i, w, &j);
        const u64* entry = odd + static_cast<size_t>((v - 1) / 2) * stride;
        if (!started) {
            std::memcpy(acc, entry, stride * sizeof(u64));
            started = true;
        } else {
            for (int32_t k = i; k >= j; --k) amm(&acc, &a_in, &a_in);
            amm(&acc, &a_in, &entry);
        }
        i = j - 1;
    }
    std::memset(sq, 0, stride * sizeof(u64));
    sq[0] = 1;
    const u64* one = sq;
    amm(&acc, &a_in, &one);
    from_limbs52(x.r, nl, acc, amm.L);
    mont_final_sub(x.r, x.r, 0, x.M->modulus(), nl);
    return Status::ok;
}

// r = b1^e1 b2^e2 for public exponents: Shamir's joint 2-bit window over
// the table of b1^i b2^j at 4 i + j, as bigint_mod_exp2 on 64-bit limbs.
template <int NV>
Status exp52_double(MontModulus& M, u64* r, const u64* b1, const u64* b2, const BIGINT* e1,
                    const BIGINT* e2) noexcept {
    constexpr size_t stride = 8 * NV;
    const size_t nl = M.limbs();
    // the arena of prepare (b1's form at T[1]), then T[2 .. 16)
    SecureBuffer<u64, 0> arena(stride * 20 + 2 * nl, kZeroed);
    if (!arena) return Status::malloc_failed;
    Exp52 x{&M, r, b1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
    u64* scratch = arena.data() + stride * 20;
    prepare(x, arena.data(), stride, scratch);
    Amm<NV, 1> amm;
    amm.L = ifma_limbs(nl);
    amm.m[0] = x.m52;
    amm.k0[0] = mont_neg_inverse64(M.modulus()[0]) & kMask52;
    u64* T = x.table;
    auto mul = [&](u64* d, const u64* a, const u64* b) noexcept { amm(&d, &a, &b); };
    std::memcpy(T + 4 * stride, T + stride, stride * sizeof(u64));  // b1 at 4
    to_form52(M, T + stride, b2, scratch, scratch + nl);              // b2 at 1
    for (size_t k : {size_t{1}, size_t{4}}) {
        mul(T + 2 * k * stride, T + k * stride, T + k * stride);
        mul(T + 3 * k * stride, T + 2 * k * stride, T + k * stride);
    }
    for (size_t i = 1; i < 4; ++i)
        for (size_t j = 1; j < 4; ++j) mul(T + (4 * i + j) * stride, T + 4 * i * stride, T + j * stride);
    u64* acc = x.acc;
    std::memcpy(acc, x.one52, stride * sizeof(u64));
    const int32_t top = std::max(bigint_bit_length(e1), bigint_bit_length(e2));
    for (int32_t pos = (top + 1) / 2 * 2 - 2; pos >= 0; pos -= 2) {
        mul(acc, acc, acc);
        mul(acc, acc, acc);
        const size_t i = static_cast<size_t>(2 * bigint_get_bit(e1, pos + 1) + bigint_get_bit(e1, pos));
        const size_t j = static_cast<size_t>(2 * bigint_get_bit(e2, pos + 1) + bigint_get_bit(e2, pos));
        if (i != 0 || j != 0) mul(acc, acc, T + (4 * i + j) * stride);
    }
    u64* one = x.entry;
    std::memset(one, 0, stride * sizeof(u64));
    one[0] = 1;
    mul(acc, acc, one);
    from_limbs52(r, nl, acc, amm.L);
    mont_final_sub(r, r, 0, M.modulus(), nl);
    return Status::ok;
}

#undef NUX_IFMA

Status exp52_double_dispatch(MontModulus& M, u64* r, const u64* b1, const u64* b2, const BIGINT* e1,
                             const BIGINT* e2) noexcept {
    switch ((ifma_limbs(M.limbs()) + 7) / 8) {
        case 2: return exp52_double<2>(M, r, b1, b2, e1, e2);
        case 3: return exp52_double<3>(M, r, b1, b2, e1, e2);
        case 4: return exp52_double<4>(M, r, b1, b2, e1, e2);
        case 5: return exp52_double<5>(M, r, b1, b2, e1, e2);
        case 6: return exp52_double<6>(M, r, b1, b2, e1, e2);
        case 7: return exp52_double<7>(M, r, b1, b2, e1, e2);
        case 8: return exp52_double<8>(M, r, b1, b2, e1, e2);
        case 9: return exp52_double<9>(M, r, b1, b2, e1, e2);
        case 10: return exp52_double<10>(M, r, b1, b2, e1, e2);
        default: return Status::internal;
    }
}

Status exp52_public_dispatch(Exp52& x, const BIGINT* e) noexcept {
    switch ((ifma_limbs(x.M->limbs()) + 7) / 8) {
        case 2: return exp52_public<2>(x, e);
        case 3: return exp52_public<3>(x, e);
        case 4: return exp52_public<4>(x, e);
        case 5: return exp52_public<5>(x, e);
        case 6: return exp52_public<6>(x, e);
        case 7: return exp52_public<7>(x, e);
        case 8: return exp52_public<8>(x, e);
        case 9: return exp52_public<9>(x, e);
        case 10: return exp52_public<10>(x, e);
        default: return Status::internal;
    }
}

template <int K>
Status exp52_dispatch(Exp52* xs) noexcept {
    switch ((ifma_limbs(xs[0].M->limbs()) + 7) / 8) {
        case 2: return exp52<2, K>(xs);
        case 3: return exp52<3, K>(xs);
        case 4: return exp52<4, K>(xs);
        case 5: return exp52<5, K>(xs);
        case 6: return exp52<6, K>(xs);
        case 7: return exp52<7, K>(xs);
        case 8: return exp52<8, K>(xs);
        case 9: return exp52<9, K>(xs);
        case 10: return exp52<10, K>(xs);
        default: return Status::internal;
    }
}

}  // namespace

bool ifma_serves(size_t nl) noexcept { return nl >= kIfmaMinLimbs && nl <= kIfmaMaxLimbs; }

Status mont_exp_ifma(MontModulus& M, u64* r, const u64* base, const u64* e, size_t bits) noexcept {
    Exp52 x{&M, r, base, e, bits, nullptr, nullptr, nullptr, nullptr, nullptr};
    return exp52_dispatch<1>(&x);
}

Status mont_exp_ifma_public(MontModulus& M, u64* r, const u64* base, const BIGINT* e) noexcept {
    if (e == nullptr || bigint_is_zero(e)) return Status::invalid_input;
    Exp52 x{&M, r, base, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
    return exp52_public_dispatch(x, e);
}

Status mont_exp2_ifma(MontModulus& M, u64* r, const u64* base1, const BIGINT* e1, const u64* base2,
                      const BIGINT* e2) noexcept {
    if (e1 == nullptr || e2 == nullptr) return Status::invalid_input;
    return exp52_double_dispatch(M, r, base1, base2, e1, e2);
}

Status mont_exp_ifma_pair(MontModulus& M1, u64* r1, const u64* base1, const u64* e1, MontModulus& M2, u64* r2,
                          const u64* base2, const u64* e2, size_t bits) noexcept {
    Exp52 x[2] = {{&M1, r1, base1, e1, bits, nullptr, nullptr, nullptr, nullptr, nullptr},
                  {&M2, r2, base2, e2, bits, nullptr, nullptr, nullptr, nullptr, nullptr}};
    return exp52_dispatch<2>(x);
}

#else

bool ifma_serves(size_t) noexcept { return false; }

Status mont_exp_ifma(MontModulus&, u64*, const u64*, const u64*, size_t) noexcept { return Status::internal; }

Status mont_exp_ifma_public(MontModulus&, u64*, const u64*, const BIGINT*) noexcept { return Status::internal; }

Status mont_exp2_ifma(MontModulus&, u64*, const u64*, const BIGINT*, const u64*, const BIGINT*) noexcept {
    return Status::internal;
}

Status mont_exp_ifma_pair(MontModulus&, u64*, const u64*, const u64*, MontModulus&, u64*, const u64*, const u64*,
                          size_t) noexcept {
    return Status::internal;
}

#endif

}  // namespace bigint_detail

}  // namespace nux
