// GF(2^m) arithmetic in polynomial basis; see gf2m.h.
#include "ec/gf2m.h"

#include <cstring>
#include <utility>

#include "bigint/bigint_prime.h"
#include "core/cpu.h"
#include "core/secure.h"
#include "core/test_seams.h"
#include "ec/ec_detail.h"

#if NUX_HAVE_X86_AES
#include <immintrin.h>
#endif

namespace nux {

using bigint_detail::normalise;
using bigint_detail::reserve;
using ec_detail::UsePool;

namespace {

// The low 16 bits of x with a zero between every two (bit i to bit 2i).
inline uint32_t spread16(uint32_t x) noexcept {
    x &= 0xFFFFu;
    x = (x | (x << 8)) & 0x00FF00FFu;
    x = (x | (x << 4)) & 0x0F0F0F0Fu;
    x = (x | (x << 2)) & 0x33333333u;
    x = (x | (x << 1)) & 0x55555555u;
    return x;
}

// Bit length of a word array of n words (0 for zero).
inline int32_t bit_length_words(const uint32_t* w, int32_t n) noexcept {
    while (n > 0 && w[n - 1] == 0) --n;
    if (n == 0) return 0;
    return 32 * (n - 1) + (32 - __builtin_clz(w[n - 1]));
}

// dst[0 .. n) ^= (src[0 .. ns) << shift bits), for a dst with room for
// ns + ceil(shift / 32) words from word 0 (bits above are dropped at n).
void xor_shifted(uint32_t* dst, int32_t n, const uint32_t* src, int32_t ns, int32_t shift) noexcept {
    const int32_t ws = shift / 32, bs = shift % 32;
    for (int32_t i = 0; i < ns; ++i) {
        const int32_t k = i + ws;
        if (k >= n) break;
        dst[k] ^= src[i] << bs;
        if (bs != 0 && k + 1 < n) dst[k + 1] ^= src[i] >> (32 - bs);
    }
}

// Sets b to the words w[0 .. n) (b distinct from the storage of w).
Status assign_words(BIGINT* b, const uint32_t* w, int32_t n) noexcept {
    if (n < 1) n = 1;
    NUX_TRY(reserve(b, n));
    std::memcpy(b->words, w, static_cast<size_t>(n) * sizeof(uint32_t));
    b->length = n;
    b->negative = 0;
    normalise(b);
    return Status::ok;
}

Status set_zero(BIGINT* b) noexcept {
    b->words[0] = 0;
    b->length = 1;
    b->negative = 0;
    return Status::ok;
}


// T[u] = u(x) * b(x) for every 4-bit u, rows of lb + 1 words (T zeroed by
// the caller), built from shifts and sums as the comb method lays them out.
void comb_table(uint32_t* T, const uint32_t* b, int32_t lb) noexcept {
    const int32_t row = lb + 1;
    auto at = [&](int u) { return T + u * row; };
    std::memcpy(at(1), b, static_cast<size_t>(lb) * sizeof(uint32_t));
    for (int s = 1; s <= 3; ++s) {  // T[2^s] = b * x^s
        uint32_t* d = at(1 << s);
        for (int32_t i = 0; i < lb; ++i) {
            d[i] |= b[i] << s;
            d[i + 1] |= b[i] >> (32 - s);
        }
    }
    auto sum = [&](int u, int v, int w) {
        for (int32_t i = 0; i < row; ++i) at(u)[i] = at(v)[i] ^ at(w)[i];
    };
    sum(3, 2, 1);
    sum(5, 4, 1);
    sum(6, 2, 4);
    sum(7, 6, 1);
    sum(9, 8, 1);
    sum(10, 8, 2);
    sum(11, 10, 1);
    sum(12, 8, 4);
    sum(13, 12, 1);
    sum(14, 12, 2);
    sum(15, 14, 1);
}

// d[0 .. min(row, lim)) ^= row `index` of the 16 rows of T, every row read
// and masked: no address depends on the operand's nibble.
inline void xor_row(uint32_t* d, const uint32_t* T, uint32_t index, int32_t row, int32_t lim) noexcept {
    const int32_t n = row < lim ? row : lim;
    for (uint32_t u = 0; u < 16; ++u) {
        const uint32_t m = ct::is_equal(u, index);
        const uint32_t* t = T + static_cast<int32_t>(u) * row;
        for (int32_t i = 0; i < n; ++i) d[i] ^= t[i] & m;
    }
}

// acc[0 .. la + lb) = a * b by the left-to-right comb over the table T of b.
void comb_mul(uint32_t* acc, const uint32_t* a, int32_t la, const uint32_t* T, int32_t lb) noexcept {
    const int32_t out = la + lb, row = lb + 1;
    std::memset(acc, 0, static_cast<size_t>(out) * sizeof(uint32_t));
    for (int s = 28; s >= 4; s -= 4) {
        for (int32_t w = 0; w < la; ++w) xor_row(acc + w, T, (a[w] >> s) & 15u, row, out - w);
        // acc *= x^4 (the top bits shifted out are zero: the partial product
        // stays below the degree of the full product)
        for (int32_t i = out - 1; i > 0; --i) acc[i] = (acc[i] << 4) | (acc[i - 1] >> 28);
        acc[0] <<= 4;
    }
    for (int32_t w = 0; w < la; ++w) xor_row(acc + w, T, a[w] & 15u, row, out - w);
}

// ---- the word-level path -------------------------------------------------------
// For an f = x^m + sum of x^j whose terms j all lie 64 bits or more below m
// (every catalogue polynomial), reduced operands are multiplied in fixed
// buffers (PCLMULQDQ where the processor has it, else integer products with
// holes, clmul32) and reduced
// a 64-bit limb at a time: a limb t at bit 64i >= m stands for t x^(64i-m) (f - x^m).
// The results are those of the reference path (the tests compare them).

constexpr int32_t kFastWords = 18;  // m up to 575
constexpr int kFastTerms = 8;

bool g_reference_only = false;

struct FastField {
    int32_t m = 0, W = 0;
    int32_t terms[kFastTerms] = {};
    int nterms = 0;
};

// True when f suits the word-level path; fills ff.
bool fast_field(const BIGINT* f, FastField& ff) noexcept {
    if (g_reference_only) return false;
    const int32_t m = gf2m_degree(f);
    if (m < 64 || m / 32 + 1 > kFastWords || f->length != m / 32 + 1) return false;
    ff.m = m;
    ff.W = f->length;
    ff.nterms = 0;
    for (int32_t i = 0; i < f->length; ++i) {
        uint32_t w = f->words[i];
        if (i == m / 32) w &= ~(1u << (m % 32));
        while (w != 0) {
            const int32_t j = 32 * i + __builtin_ctz(w);
            w &= w - 1;
            if (j + 64 > m || ff.nterms == kFastTerms) return false;
            ff.terms[ff.nterms++] = j;
        }
    }
    return true;
}

constexpr int32_t kFastLimbs = (kFastWords + 1) / 2;

// w ^= t x^pos on 64-bit limbs (the bits land in limbs pos/64 and pos/64 + 1;
// (t >> 1) >> (63 - r) is t >> (64 - r), and 0 for r = 0).
inline void xor_bits_at(uint64_t* w, uint64_t t, uint32_t pos) noexcept {
    const uint32_t r = pos % 64;
    w[pos / 64] ^= t << r;
    w[pos / 64 + 1] ^= (t >> 1) >> (63 - r);
}

// w[0 .. n) mod f in place, on 64-bit limbs; the result is in the low limbs.
// w must have a spare limb above (folds write limb pos/64 + 1). A limb t at
// bit 64i >= m stands for t x^(64i-m) (f - x^m), and every term j of f - x^m
// lies more than 63 bits below m, so a fold never reaches the limb it came
// from.
void reduce_limbs(uint64_t* w, int32_t n, const FastField& ff) noexcept {
    const int32_t ml = ff.m / 64, mb = ff.m % 64;
    for (int32_t i = n - 1; i > ml; --i) {
        const uint64_t t = w[i];
        w[i] = 0;
        const uint32_t base = static_cast<uint32_t>(64 * i - ff.m);
        for (int k = 0; k < ff.nterms; ++k) xor_bits_at(w, t, base + static_cast<uint32_t>(ff.terms[k]));
    }
    const uint64_t t = w[ml] >> mb;
    w[ml] &= (uint64_t{1} << mb) - 1u;
    for (int k = 0; k < ff.nterms; ++k) xor_bits_at(w, t, static_cast<uint32_t>(ff.terms[k]));
}

inline uint64_t limb_of(const BIGINT* v, int32_t i) noexcept {
    const uint64_t lo = 2 * i < v->length ? v->words[2 * i] : 0u;
    const uint64_t hi = 2 * i + 1 < v->length ? v->words[2 * i + 1] : 0u;
    return lo | (hi << 32);
}

#if NUX_HAVE_X86_AES
// r[0 .. 2n) = a * b on 64-bit limbs with PCLMULQDQ.
__attribute__((target("pclmul,sse2"))) void clmul_limbs(uint64_t* r, const uint64_t* a, const uint64_t* b,
                                                        int32_t n) noexcept {
    std::memset(r, 0, static_cast<size_t>(2 * n) * sizeof(uint64_t));
    for (int32_t i = 0; i < n; ++i) {
        const __m128i ai = _mm_set_epi64x(0, static_cast<long long>(a[i]));
        for (int32_t j = 0; j < n; ++j) {
            const __m128i p = _mm_clmulepi64_si128(ai, _mm_set_epi64x(0, static_cast<long long>(b[j])), 0x00);
            alignas(16) uint64_t out[2];
            _mm_store_si128(reinterpret_cast<__m128i*>(out), p);
            r[i + j] ^= out[0];
            r[i + j + 1] ^= out[1];
        }
    }
}
#endif

// The carry-less 32 x 32 -> 64-bit product by integer multiplication: each
// operand is split into four classes of bits, four positions apart. An
// integer product of a class of a with a class of b puts all its terms on
// one class of positions, at most 8 terms on each (8 bits per class), so no
// sum reaches 16 and no carry runs into the next position of that class;
// the bits of that class are then the exclusive or of the terms. No table,
// no branch: the time does not depend on the operands.
inline uint64_t clmul32(uint32_t a, uint32_t b) noexcept {
    constexpr uint64_t m[4] = {0x1111111111111111ull, 0x2222222222222222ull, 0x4444444444444444ull,
                               0x8888888888888888ull};
    uint64_t x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = a & m[i];
        y[i] = b & m[i];
    }
    uint64_t z = 0;
    for (int i = 0; i < 4; ++i) {
        uint64_t t = 0;
        for (int j = 0; j < 4; ++j) t ^= x[j] * y[(i - j) & 3];
        z |= t & m[i];
    }
    return z;
}

// r[0 .. 2n) = a * b on 64-bit limbs without PCLMULQDQ: each limb product
// from three 32-bit products (Karatsuba).
void clmul_limbs_portable(uint64_t* r, const uint64_t* a, const uint64_t* b, int32_t n) noexcept {
    std::memset(r, 0, static_cast<size_t>(2 * n) * sizeof(uint64_t));
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t a0 = static_cast<uint32_t>(a[i]), a1 = static_cast<uint32_t>(a[i] >> 32);
        for (int32_t j = 0; j < n; ++j) {
            const uint32_t b0 = static_cast<uint32_t>(b[j]), b1 = static_cast<uint32_t>(b[j] >> 32);
            const uint64_t lo = clmul32(a0, b0), hi = clmul32(a1, b1);
            const uint64_t mid = clmul32(a0 ^ a1, b0 ^ b1) ^ lo ^ hi;
            r[i + j] ^= lo ^ (mid << 32);
            r[i + j + 1] ^= hi ^ (mid >> 32);
        }
    }
}

// prod[0 .. 2n) = a * b as 64-bit limbs, n = ceil(W / 2), for operands of at
// most W words.
void fast_product(uint64_t* prod, const BIGINT* a, const BIGINT* b, int32_t W) noexcept {
    const int32_t n = (W + 1) / 2;
#if NUX_HAVE_X86_AES
    if (cpu_has_pclmul()) {
        uint64_t xl[kFastLimbs] = {}, yl[kFastLimbs] = {};
        for (int32_t i = 0; i < n; ++i) {
            xl[i] = limb_of(a, i);
            yl[i] = limb_of(b, i);
        }
        clmul_limbs(prod, xl, yl, n);
        return;
    }
#endif
    uint64_t xl[kFastLimbs] = {}, yl[kFastLimbs] = {};
    for (int32_t i = 0; i < n; ++i) {
        xl[i] = limb_of(a, i);
        yl[i] = limb_of(b, i);
    }
    clmul_limbs_portable(prod, xl, yl, n);
}

// r = the low W words of the limbs w.
Status limbs_result(BIGINT* r, const uint64_t* w, int32_t W) noexcept {
    NUX_TRY(reserve(r, W));
    for (int32_t i = 0; i < W; ++i) r->words[i] = static_cast<uint32_t>(w[i / 2] >> (32 * (i % 2)));
    r->length = W;
    r->negative = 0;
    normalise(r);
    return Status::ok;
}


}  // namespace

void gf2m_force_reference_for_testing(bool reference) noexcept { g_reference_only = reference; }

int32_t gf2m_degree(const BIGINT* a) noexcept {
    if (a == nullptr) return 0;
    const int32_t bits = bit_length_words(a->words, a->length);
    return bits == 0 ? 0 : bits - 1;
}

Status gf2m_add(BIGINT* r, const BIGINT* a, const BIGINT* b) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr) return Status::invalid_input;
    const int32_t la = a->length, lb = b->length;
    const int32_t n = la > lb ? la : lb;
    NUX_TRY(bigint_grow(r, n));  // keeps the value: r may be a or b
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t x = (i < la ? a->words[i] : 0u) ^ (i < lb ? b->words[i] : 0u);
        r->words[i] = x;
    }
    r->length = n;
    r->negative = 0;
    normalise(r);
    return Status::ok;
}

Status gf2m_poly_sqr(BIGINT* r, const BIGINT* a) noexcept {
    if (r == nullptr || a == nullptr || r == a) return Status::invalid_input;
    const int32_t la = a->length;
    if (la > kBigintMaxWords / 2) return Status::malloc_failed;
    NUX_TRY(reserve(r, 2 * la));
    for (int32_t w = 0; w < la; ++w) {
        r->words[2 * w] = spread16(a->words[w]);
        r->words[2 * w + 1] = spread16(a->words[w] >> 16);
    }
    r->length = 2 * la;
    r->negative = 0;
    normalise(r);
    return Status::ok;
}

Status gf2m_poly_mul(BIGINT* r, const BIGINT* a, const BIGINT* b, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || r == a || r == b) return Status::invalid_input;
    if (bigint_is_zero(a) || bigint_is_zero(b)) return set_zero(r);
    if (ec_detail::is_one(a)) return bigint_copy(r, b);
    if (ec_detail::is_one(b)) return bigint_copy(r, a);
    if (bigint_ucmp(a, b) == 0) return gf2m_poly_sqr(r, a);
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    const int32_t la = a->length, lb = b->length;
    if (la + lb > kBigintMaxWords / 16) return Status::malloc_failed;
    const int32_t out = la + lb, row = lb + 1;
    // T[u] = u(x) * b(x) for every 4-bit u, each in `row` words.
    PoolValue table(p, 16 * row);
    if (!table) return Status::malloc_failed;
    std::memset(table->words, 0, static_cast<size_t>(16 * row) * sizeof(uint32_t));
    comb_table(table->words, b->words, lb);
    NUX_TRY(reserve(r, out));
    comb_mul(r->words, a->words, la, table->words, lb);
    r->length = out;
    r->negative = 0;
    normalise(r);
    return Status::ok;
}

Status gf2m_poly_divmod(BIGINT* q, BIGINT* r, const BIGINT* a, const BIGINT* f,
                        BIGINT_POOL* pool) noexcept {
    if (a == nullptr || f == nullptr || (q == nullptr && r == nullptr)) return Status::invalid_input;
    if (q == a || q == f || r == a || r == f || (q != nullptr && q == r)) return Status::invalid_input;
    if (bigint_is_zero(f)) return Status::invalid_input;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    const int32_t df = gf2m_degree(f), da = gf2m_degree(a);
    if (q != nullptr) NUX_TRY(bigint_set_int(q, 0));
    if (bigint_is_zero(a) || da < df) return r != nullptr ? bigint_copy(r, a) : Status::ok;
    const int32_t la = a->length;
    PoolValue rem(p, la);
    if (!rem) return Status::malloc_failed;
    std::memcpy(rem->words, a->words, static_cast<size_t>(la) * sizeof(uint32_t));
    if (q != nullptr) {
        NUX_TRY(reserve(q, (da - df) / 32 + 1));
        std::memset(q->words, 0, static_cast<size_t>((da - df) / 32 + 1) * sizeof(uint32_t));
    }
    for (int32_t i = da; i >= df; --i) {
        if (((rem->words[i / 32] >> (i % 32)) & 1u) == 0) continue;
        xor_shifted(rem->words, la, f->words, f->length, i - df);
        if (q != nullptr) q->words[(i - df) / 32] |= 1u << ((i - df) % 32);
    }
    if (q != nullptr) {
        q->length = (da - df) / 32 + 1;
        q->negative = 0;
        normalise(q);
    }
    if (r != nullptr) return assign_words(r, rem->words, df / 32 + 1 < la ? df / 32 + 1 : la);
    return Status::ok;
}

Status gf2m_reduce(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || f == nullptr) return Status::invalid_input;
    if (bigint_is_zero(f)) return Status::invalid_input;
    const int32_t m = gf2m_degree(f);
    if (bigint_is_zero(a)) return set_zero(r);
    const int32_t da = gf2m_degree(a);
    if (da < m) return bigint_copy(r, a);
    FastField ff;
    if (a->length <= 4 * kFastLimbs && fast_field(f, ff)) {
        uint64_t w[2 * kFastLimbs + 1] = {};
        const int32_t n = (a->length + 1) / 2;
        for (int32_t i = 0; i < n; ++i) w[i] = limb_of(a, i);
        reduce_limbs(w, n, ff);
        return limbs_result(r, w, ff.W);
    }
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    // The low part f - x^m in a ten-word buffer, shifted by 0 .. 31 bits.
    constexpr int32_t kRow = 10;
    uint32_t low[kRow] = {};
    bool fits = true;
    for (int32_t i = 0; i < f->length; ++i) {
        uint32_t w = f->words[i];
        if (i == m / 32) w &= ~(1u << (m % 32));
        if (w == 0) continue;
        if (i >= kRow - 1) fits = false;  // needs degree below 288
        else low[i] = w;
    }
    if (da > 2 * m - 2 || !fits || m < 1) {
        PoolValue rem(p, f->length);
        if (!rem) return Status::malloc_failed;
        NUX_TRY(gf2m_poly_divmod(nullptr, rem, a, f, p));
        return bigint_copy(r, rem);
    }
    uint32_t F[32][kRow];
    for (int s = 0; s < 32; ++s) {
        for (int32_t i = 0; i < kRow; ++i)
            F[s][i] = (low[i] << s) | (s != 0 && i > 0 ? low[i - 1] >> (32 - s) : 0u);
    }
    const int32_t la = a->length;
    const int32_t words = la + kRow;
    PoolValue t(p, words);
    if (!t) return Status::malloc_failed;
    uint32_t* w = t->words;
    std::memset(w, 0, static_cast<size_t>(words) * sizeof(uint32_t));
    std::memcpy(w, a->words, static_cast<size_t>(la) * sizeof(uint32_t));
    for (int32_t i = da; i >= m; --i) {
        const uint32_t bit = 1u << (i % 32);
        if ((w[i / 32] & bit) == 0) continue;
        w[i / 32] ^= bit;
        const int32_t j = (i - m) / 32, s = (i - m) % 32;
        for (int32_t k = 0; k < kRow; ++k) w[j + k] ^= F[s][k];
    }
    return assign_words(r, w, m / 32 + 1);
}

Status gf2m_mul(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* f,
                BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || f == nullptr) return Status::invalid_input;
    FastField ff;
    if (a != b && a->length <= f->length && b->length <= f->length && fast_field(f, ff)) {
        uint64_t prod[2 * kFastLimbs + 1];
        const int32_t n = (ff.W + 1) / 2;
        prod[2 * n] = 0;  // the spare limb the folds may touch
        fast_product(prod, a, b, ff.W);
        reduce_limbs(prod, 2 * n, ff);
        return limbs_result(r, prod, ff.W);
    }
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    PoolValue t(p, f->length * 2 + 1);
    if (!t) return Status::malloc_failed;
    if (a == b) NUX_TRY(gf2m_poly_sqr(t, a));
    else NUX_TRY(gf2m_poly_mul(t, a, b, p));
    return gf2m_reduce(r, t, f, p);
}

Status gf2m_sqr(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || f == nullptr) return Status::invalid_input;
    FastField ff;
    if (a->length <= f->length && fast_field(f, ff)) {
        uint64_t w[2 * kFastLimbs + 1];
        for (int32_t i = 0; i < a->length; ++i) {
            const uint32_t v = a->words[i];
            w[i] = spread16(v) | (static_cast<uint64_t>(spread16(v >> 16)) << 32);
        }
        for (int32_t i = a->length; i <= 2 * kFastLimbs; ++i) w[i] = 0;
        reduce_limbs(w, a->length, ff);
        return limbs_result(r, w, ff.W);
    }
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    PoolValue t(p, f->length * 2 + 1);
    if (!t) return Status::malloc_failed;
    NUX_TRY(gf2m_poly_sqr(t, a));
    return gf2m_reduce(r, t, f, p);
}

Status gf2m_inv(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || f == nullptr) return Status::invalid_input;
    // An f without the term 1 is divisible by x: no inverse of x, and the
    // halving of g1 below would be wrong.
    if (bigint_is_zero(f) || (f->words[0] & 1u) == 0) return Status::invalid_input;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    const int32_t n = f->length;
    ec_detail::Scratch<4> s(p, n + 1);
    if (!s) return Status::malloc_failed;
    // u = a mod f (a multiple of f would otherwise make u zero, and the
    // halving loop below would never end), v = f, g1 = 1, g2 = 0.
    NUX_TRY(gf2m_reduce(s[0], a, f, p));
    if (bigint_is_zero(s[0])) return Status::invalid_input;
    uint32_t* u = s[0]->words;
    uint32_t* v = s[1]->words;
    uint32_t* g1 = s[2]->words;
    uint32_t* g2 = s[3]->words;
    int32_t lu = s[0]->length;
    std::memset(u + lu, 0, static_cast<size_t>(n - lu) * sizeof(uint32_t));
    std::memcpy(v, f->words, static_cast<size_t>(n) * sizeof(uint32_t));
    std::memset(g1, 0, static_cast<size_t>(n) * sizeof(uint32_t));
    std::memset(g2, 0, static_cast<size_t>(n) * sizeof(uint32_t));
    g1[0] = 1;
    int32_t lv = n;
    auto halve = [n](uint32_t* x) {
        for (int32_t i = 0; i + 1 < n; ++i) x[i] = (x[i] >> 1) | (x[i + 1] << 31);
        x[n - 1] >>= 1;
    };
    for (;;) {
        while ((u[0] & 1u) == 0) {
            // u = 0 only when gcd(a, f) is not 1 (f not irreducible).
            bool zero = true;
            for (int32_t i = 0; i < lu; ++i) zero = zero && u[i] == 0;
            if (zero) return Status::invalid_input;
            halve(u);
            if (g1[0] & 1u)
                for (int32_t i = 0; i < n; ++i) g1[i] ^= f->words[i];
            halve(g1);
            while (lu > 1 && u[lu - 1] == 0) --lu;
        }
        if (lu == 1 && u[0] == 1) break;
        if (lu < lv || (lu == lv && u[lu - 1] < v[lv - 1])) {
            std::swap(u, v);
            std::swap(lu, lv);
            std::swap(g1, g2);
        }
        for (int32_t i = 0; i < lu; ++i) u[i] ^= v[i];
        for (int32_t i = 0; i < n; ++i) g1[i] ^= g2[i];
        while (lu > 1 && u[lu - 1] == 0) --lu;
    }
    return assign_words(r, g1, n);
}

Status gf2m_trace(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || f == nullptr) return Status::invalid_input;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    PoolValue t(p, f->length + 1);
    if (!t) return Status::malloc_failed;
    NUX_TRY(bigint_copy(t, a));
    const int32_t m = gf2m_degree(f);
    for (int32_t i = 1; i < m; ++i) {
        NUX_TRY(gf2m_sqr(t, t, f, p));
        NUX_TRY(gf2m_add(t, t, a));
    }
    return bigint_copy(r, t);
}

Status gf2m_half_trace(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || f == nullptr) return Status::invalid_input;
    const int32_t m = gf2m_degree(f);
    if (m % 2 == 0) return Status::gf2m_degree_even;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    PoolValue t(p, f->length + 1);
    if (!t) return Status::malloc_failed;
    NUX_TRY(bigint_copy(t, a));
    for (int32_t i = 0; i < (m - 1) / 2; ++i) {
        NUX_TRY(gf2m_sqr(t, t, f, p));
        NUX_TRY(gf2m_sqr(t, t, f, p));
        NUX_TRY(gf2m_add(t, t, a));
    }
    return bigint_copy(r, t);
}

Status gf2m_solve_quadratic(BIGINT* z, const BIGINT* beta, const BIGINT* f,
                            BIGINT_POOL* pool) noexcept {
    if (z == nullptr || beta == nullptr || f == nullptr) return Status::invalid_input;
    if (bigint_is_zero(f)) return Status::invalid_input;
    if (bigint_is_zero(beta)) return bigint_set_int(z, 0);
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    ec_detail::Scratch<4> s(p, f->length + 1);
    if (!s) return Status::malloc_failed;
    BIGINT* tr = s[0];
    BIGINT* sol = s[1];
    NUX_TRY(gf2m_trace(tr, beta, f, p));
    if (ec_detail::is_one(tr)) return Status::gf2m_no_solution;
    const int32_t m = gf2m_degree(f);
    if (m % 2 != 0) {
        NUX_TRY(gf2m_half_trace(sol, beta, f, p));
    } else {
        BIGINT* tau = s[2];
        BIGINT* w = s[3];
        PoolValue t(p, f->length + 1);
        if (!t) return Status::malloc_failed;
        bool found = false;
        for (int attempt = 0; attempt < 128 && !found; ++attempt) {
            NUX_TRY(bigint_random(tau, static_cast<uint32_t>(m / 8 + 1)));
            NUX_TRY(gf2m_reduce(tau, tau, f, p));
            NUX_TRY(bigint_set_int(sol, 0));
            NUX_TRY(bigint_copy(w, tau));
            for (int32_t i = 1; i < m; ++i) {
                // z = z^2 + w^2 * beta, w = w^2 + tau
                NUX_TRY(gf2m_sqr(sol, sol, f, p));
                NUX_TRY(gf2m_sqr(w, w, f, p));
                NUX_TRY(gf2m_mul(t, w, beta, f, p));
                NUX_TRY(gf2m_add(sol, sol, t));
                NUX_TRY(gf2m_add(w, w, tau));
            }
            found = !bigint_is_zero(w);
        }
        if (!found) return Status::gf2m_no_solution;
    }
    // z^2 + z must give beta back (it does for an irreducible f).
    NUX_TRY(gf2m_sqr(tr, sol, f, p));
    NUX_TRY(gf2m_add(tr, tr, sol));
    PoolValue rb(p, f->length + 1);
    if (!rb) return Status::malloc_failed;
    NUX_TRY(gf2m_reduce(rb, beta, f, p));
    if (bigint_ucmp(tr, rb) != 0) return Status::gf2m_no_solution;
    return bigint_copy(z, sol);
}

}  // namespace nux
