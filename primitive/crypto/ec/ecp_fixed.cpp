// Fixed-width point arithmetic for the catalogue's prime curves; see
// ecp_fixed.h.
#include "ec/ecp_fixed.h"

// The limb loops stay scalar: vectorised selections read back as 128-bit
// loads what was just stored as 64-bit words, which stalls store
// forwarding on every field operation.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <x86intrin.h>
#endif

#include "bigint/bigint_mod.h"
#include "bigint/u128.h"
#include "core/secure.h"
#include "ec/ec_arith_detail.h"
#include "ec/ec_catalogue.h"
#include "ec/ecp_field.h"

namespace nux::ecp_fixed {

namespace {

using bigint_detail::u128;

// The carry helpers and the small limb kernels are inlined into their
// callers; the products and squares are called (the code of the point
// formulas stays small, at the same speed).
#if defined(__GNUC__)
#define NUX_FIXED_INLINE inline __attribute__((always_inline))
#define NUX_FIXED_OUTLINE __attribute__((noinline))
#else
#define NUX_FIXED_INLINE inline
#define NUX_FIXED_OUTLINE
#endif

// ---- the curve constants, from the catalogue's words -------------------------------

template <int N>
struct Params {
    std::array<uint64_t, N> p{};      // the field prime
    uint64_t n0 = 0;                  // -p^-1 mod 2^64
    std::array<uint64_t, N> rr{};     // R^2 mod p, R = 2^(64N)
    std::array<uint64_t, N> one{};    // R mod p: 1 in Montgomery form
    std::array<uint64_t, N> e{};      // p - 2, the exponent of the inversion
    std::array<uint64_t, N> b{};      // the curve's b in Montgomery form
    std::array<uint64_t, N> gx{}, gy{};  // the generator (ordinary form)
    std::array<uint64_t, N> gxm{}, gym{};  // and in Montgomery form
    int digits = 0;                   // ceil(bitlen(n) / 4)
};

template <int N, std::size_t W>
constexpr std::array<uint64_t, N> limbs(const uint32_t (&w)[W]) {
    static_assert(W <= 2 * static_cast<std::size_t>(N));
    std::array<uint64_t, N> r{};
    for (std::size_t i = 0; i < W; ++i) r[i / 2] |= static_cast<uint64_t>(w[i]) << (32 * (i % 2));
    return r;
}

// x = 2x mod p for x < p.
template <int N>
constexpr void double_mod(std::array<uint64_t, N>& x, const std::array<uint64_t, N>& p) {
    uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
        const uint64_t v = x[i];
        x[i] = (v << 1) | carry;
        carry = v >> 63;
    }
    bool ge = carry != 0;
    if (!ge) {
        ge = true;
        for (int i = N - 1; i >= 0; --i) {
            if (x[i] != p[i]) {
                ge = x[i] > p[i];
                break;
            }
        }
    }
    if (ge) {
        uint64_t borrow = 0;
        for (int i = 0; i < N; ++i) {
            const uint64_t d = x[i] - p[i] - borrow;
            borrow = (x[i] < p[i] || (x[i] == p[i] && borrow != 0)) ? 1u : 0u;
            x[i] = d;
        }
    }
}

template <int N>
constexpr std::array<uint64_t, N> times_r(std::array<uint64_t, N> x, const std::array<uint64_t, N>& p) {
    for (int i = 0; i < 64 * N; ++i) double_mod<N>(x, p);
    return x;
}

template <int N, std::size_t WP, std::size_t WB, std::size_t WN, std::size_t WG>
constexpr Params<N> make_params(const uint32_t (&p)[WP], const uint32_t (&b)[WB], const uint32_t (&n)[WN],
                                const uint32_t (&gx)[WG], const uint32_t (&gy)[WG]) {
    Params<N> c;
    c.p = limbs<N>(p);
    uint64_t inv = 1;  // p^-1 mod 2^64 by Newton's iteration
    for (int i = 0; i < 7; ++i) inv *= 2 - c.p[0] * inv;
    c.n0 = 0 - inv;
    std::array<uint64_t, N> unit{};
    unit[0] = 1;
    c.one = times_r<N>(unit, c.p);
    c.rr = times_r<N>(c.one, c.p);
    c.e = c.p;
    c.e[0] -= 2;  // p is odd and above 2: no borrow
    c.b = times_r<N>(limbs<N>(b), c.p);
    c.gx = limbs<N>(gx);
    c.gy = limbs<N>(gy);
    c.gxm = times_r<N>(c.gx, c.p);
    c.gym = times_r<N>(c.gy, c.p);
    int bits = 32 * static_cast<int>(WN);
    for (uint32_t top = n[WN - 1]; (top & 0x80000000u) == 0; top <<= 1) --bits;
    c.digits = (bits + 3) / 4;
    return c;
}

namespace cat = ec_catalogue_data;

struct P256 {
    static constexpr int N = 4;
    static constexpr Params<N> v = make_params<N>(cat::k_prime256v1_field, cat::k_prime256v1_b, cat::k_prime256v1_n,
                                                  cat::k_prime256v1_gx, cat::k_prime256v1_gy);
};
struct P192 {
    static constexpr int N = 3;
    static constexpr Params<N> v = make_params<N>(cat::k_prime192v1_field, cat::k_prime192v1_b, cat::k_prime192v1_n,
                                                  cat::k_prime192v1_gx, cat::k_prime192v1_gy);
};
struct P160 {
    static constexpr int N = 3;
    static constexpr Params<N> v = make_params<N>(cat::k_secp160r1_field, cat::k_secp160r1_b, cat::k_secp160r1_n,
                                                  cat::k_secp160r1_gx, cat::k_secp160r1_gy);
};

constexpr int kTable = 8;
constexpr int kMaxDigits = 64;
static_assert(P256::v.digits <= kMaxDigits && P192::v.digits <= kMaxDigits && P160::v.digits <= kMaxDigits);

// ---- field arithmetic: Montgomery form, every value reduced (below p) ----------------

// All ones when v is zero, else zero.
// The barriers keep the compiler from seeing that masks are 0 or all ones:
// clang otherwise turns a masked select into a choice between two addresses
// and loads through it, an address that depends on the secret.
inline uint64_t zero_mask(uint64_t v) noexcept { return ct::value_barrier(((v | (0 - v)) >> 63) - 1); }

template <int N>
inline uint64_t is_zero(const uint64_t* a) noexcept {
    uint64_t v = 0;
    for (int i = 0; i < N; ++i) v |= a[i];
    return zero_mask(v);
}

template <int N>
inline void select(uint64_t mask, uint64_t* dst, const uint64_t* src) noexcept {
    mask = ct::value_barrier(mask);
    for (int i = 0; i < N; ++i) dst[i] = (src[i] & mask) | (dst[i] & ~mask);
}

// Add and subtract with carry: the processor's instructions on x86-64
// (_addcarry_u64, _subborrow_u64: baseline instructions), elsewhere through
// u128. c is the carry (or borrow) in and out, 0 or 1.
#if defined(__x86_64__) && defined(__GNUC__)
NUX_FIXED_INLINE uint64_t adc(uint64_t a, uint64_t b, unsigned char& c) noexcept {
    unsigned long long r;
    c = _addcarry_u64(c, a, b, &r);
    return r;
}
NUX_FIXED_INLINE uint64_t sbb(uint64_t a, uint64_t b, unsigned char& c) noexcept {
    unsigned long long r;
    c = _subborrow_u64(c, a, b, &r);
    return r;
}
#else
NUX_FIXED_INLINE uint64_t adc(uint64_t a, uint64_t b, unsigned char& c) noexcept {
    const u128 s = u128(a) + u128(b) + u128(c);
    c = static_cast<unsigned char>(static_cast<uint64_t>(s >> 64));
    return static_cast<uint64_t>(s);
}
NUX_FIXED_INLINE uint64_t sbb(uint64_t a, uint64_t b, unsigned char& c) noexcept {
    const u128 d = u128(a) - u128(b) - u128(c);
    c = static_cast<unsigned char>(static_cast<uint64_t>(d >> 64) & 1u);
    return static_cast<uint64_t>(d);
}
#endif

// r = t - p when t (N limbs and a top bit hi) is at least p, else t; t < 2p.
template <class C>
NUX_FIXED_INLINE void reduce_once(uint64_t* r, const uint64_t* t, uint64_t hi) noexcept {
    constexpr int N = C::N;
    uint64_t s[N];
    unsigned char borrow = 0;
    for (int j = 0; j < N; ++j) s[j] = sbb(t[j], C::v.p[static_cast<std::size_t>(j)], borrow);
    const uint64_t keep = 0 - (static_cast<uint64_t>(borrow) & ~hi & 1u);  // t < p
    for (int j = 0; j < N; ++j) r[j] = (t[j] & keep) | (s[j] & ~keep);
}

// t[0 .. N+1] += x b (N limbs of b), the low halves of the products first,
// then the high halves one limb up.
template <int N>
NUX_FIXED_INLINE void mul_add_row(uint64_t* t, const uint64_t* b, uint64_t x) noexcept {
    uint64_t lo[N], hi[N];
    for (int j = 0; j < N; ++j) {
        const u128 p = u128(b[j]) * u128(x);
        lo[j] = static_cast<uint64_t>(p);
        hi[j] = static_cast<uint64_t>(p >> 64);
    }
    unsigned char c = 0;
    for (int j = 0; j < N; ++j) t[j] = adc(t[j], lo[j], c);
    t[N] = adc(t[N], 0, c);
    t[N + 1] += c;
    c = 0;
    for (int j = 0; j < N; ++j) t[j + 1] = adc(t[j + 1], hi[j], c);
    t[N + 1] += c;
}

// prime256v1: p = 2^256 - 2^224 + 2^192 + 2^96 - 1, so -p^-1 = 1 mod 2^64 and
// adding m p to t (m = t[i]) clears limb i, adds m 2^96 and adds
// m (2^64 - 2^32 + 1) at limb i + 3: one product per limb. t has 9 limbs
// (t[8] = 0), r = t / 2^256 mod p.
NUX_FIXED_INLINE void reduce_p256(uint64_t* r, uint64_t* t) noexcept;

// t[0 .. 8) = a b, 4 x 4 limbs (t[8] = 0).
NUX_FIXED_INLINE void mul_4x4(uint64_t* t, const uint64_t* a, const uint64_t* b) noexcept {
    for (int j = 0; j < 9; ++j) t[j] = 0;
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            const u128 p = u128(a[j]) * u128(b[i]) + u128(t[i + j]) + u128(carry);
            t[i + j] = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
        t[i + 4] = carry;
    }
}

// t[0 .. 8) = a^2 (t[8] = 0): the six cross products once, doubled, and the
// four squares.
NUX_FIXED_INLINE void sqr_4(uint64_t* t, const uint64_t* a) noexcept {
    for (int j = 0; j < 9; ++j) t[j] = 0;
    for (int i = 0; i < 3; ++i) {
        uint64_t carry = 0;
        for (int j = i + 1; j < 4; ++j) {
            const u128 p = u128(a[i]) * u128(a[j]) + u128(t[i + j]) + u128(carry);
            t[i + j] = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
        t[i + 4] = carry;
    }
    t[7] = t[6] >> 63;
    for (int j = 6; j > 0; --j) t[j] = (t[j] << 1) | (t[j - 1] >> 63);
    unsigned char c = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 q = u128(a[i]) * u128(a[i]);
        t[2 * i] = adc(t[2 * i], static_cast<uint64_t>(q), c);
        t[2 * i + 1] = adc(t[2 * i + 1], static_cast<uint64_t>(q >> 64), c);
    }
}

// r = a b / R mod p (Montgomery, operand scanning). r may be a or b.
template <class C>
NUX_FIXED_OUTLINE void mul(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept {
    constexpr int N = C::N;
    if constexpr (std::is_same_v<C, P256>) {
        uint64_t t[9];
        mul_4x4(t, a, b);
        reduce_p256(r, t);
        return;
    }
    uint64_t t[N + 2] = {};
    for (int i = 0; i < N; ++i) {
        mul_add_row<N>(t, a, b[i]);
        mul_add_row<N>(t, C::v.p.data(), t[0] * C::v.n0);  // t[0] becomes 0
        for (int j = 0; j <= N; ++j) t[j] = t[j + 1];
        t[N + 1] = 0;
    }
    reduce_once<C>(r, t, t[N]);
}

template <class C>
NUX_FIXED_OUTLINE void sqr(uint64_t* r, const uint64_t* a) noexcept {
    if constexpr (std::is_same_v<C, P256>) {
        uint64_t t[9];
        sqr_4(t, a);
        reduce_p256(r, t);
    } else {
        mul<C>(r, a, a);
    }
}

NUX_FIXED_INLINE void reduce_p256(uint64_t* r, uint64_t* t) noexcept {
    for (int i = 0; i < 4; ++i) {
        const uint64_t m = t[i];
        const u128 q = u128(m) * u128(0xffffffff00000001ull);
        unsigned char c = 0;
        t[i + 1] = adc(t[i + 1], m << 32, c);
        t[i + 2] = adc(t[i + 2], m >> 32, c);
        t[i + 3] = adc(t[i + 3], static_cast<uint64_t>(q), c);
        t[i + 4] = adc(t[i + 4], static_cast<uint64_t>(q >> 64), c);
        for (int j = i + 5; j < 9; ++j) t[j] = adc(t[j], 0, c);
    }
    reduce_once<P256>(r, t + 4, t[8]);
}

template <class C>
NUX_FIXED_INLINE void add(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept {
    constexpr int N = C::N;
    uint64_t t[N];
    unsigned char c = 0;
    for (int j = 0; j < N; ++j) t[j] = adc(a[j], b[j], c);
    reduce_once<C>(r, t, c);
}

template <class C>
NUX_FIXED_INLINE void sub(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept {
    constexpr int N = C::N;
    uint64_t t[N];
    unsigned char borrow = 0;
    for (int j = 0; j < N; ++j) t[j] = sbb(a[j], b[j], borrow);
    const uint64_t mask = 0 - static_cast<uint64_t>(borrow);
    unsigned char c = 0;
    for (int j = 0; j < N; ++j) r[j] = adc(t[j], C::v.p[static_cast<std::size_t>(j)] & mask, c);
}

// r = a / 2 mod p: a, plus p when a is odd, shifted right by one.
template <class C>
NUX_FIXED_INLINE void half(uint64_t* r, const uint64_t* a) noexcept {
    constexpr int N = C::N;
    const uint64_t mask = 0 - (a[0] & 1u);
    uint64_t t[N];
    unsigned char c = 0;
    for (int j = 0; j < N; ++j) t[j] = adc(a[j], C::v.p[static_cast<std::size_t>(j)] & mask, c);
    for (int j = 0; j + 1 < N; ++j) r[j] = (t[j] >> 1) | (t[j + 1] << 63);
    r[N - 1] = (t[N - 1] >> 1) | (static_cast<uint64_t>(c) << 63);
}

// r = a^(p-2) for prime256v1 by an addition chain (255 squarings and 12
// products): x_k = a^(2^k - 1), and p - 2 = ffffffff 00000001 00000000
// 00000000 00000000 ffffffff ffffffff fffffffd (32-bit words from the top).
void inv_p256(uint64_t* r, const uint64_t* a) noexcept;

// r = a^(p-2) = a^-1 (0 for 0), by 4-bit windows of the public exponent.
template <class C>
void inv(uint64_t* r, const uint64_t* a) noexcept {
    constexpr int N = C::N;
    if constexpr (std::is_same_v<C, P256>) {
        inv_p256(r, a);
        return;
    }
    uint64_t t[16][N];
    std::memcpy(t[0], C::v.one.data(), sizeof t[0]);
    std::memcpy(t[1], a, sizeof t[1]);
    for (int i = 2; i < 16; ++i) mul<C>(t[i], t[i - 1], a);
    uint64_t acc[N];
    std::memcpy(acc, C::v.one.data(), sizeof acc);
    bool started = false;
    for (int i = 16 * N - 1; i >= 0; --i) {
        const unsigned w = static_cast<unsigned>(C::v.e[static_cast<std::size_t>(i / 16)] >> (4 * (i % 16))) & 15u;
        if (started)
            for (int s = 0; s < 4; ++s) sqr<C>(acc, acc);
        if (w != 0) {
            mul<C>(acc, acc, t[w]);
            started = true;
        }
    }
    std::memcpy(r, acc, sizeof acc);
    secure_zero(t, sizeof t);
}

void inv_p256(uint64_t* r, const uint64_t* a) noexcept {
    using C = P256;
    struct {
        uint64_t x2[4], x3[4], x6[4], x12[4], x15[4], x30[4], x32[4], t[4];
    } v;
    // into = from^(2^n) * by
    auto step = [&v](uint64_t* into, const uint64_t* from, int n, const uint64_t* by) noexcept {
        sqr<C>(v.t, from);
        for (int i = 1; i < n; ++i) sqr<C>(v.t, v.t);
        mul<C>(into, v.t, by);
    };
    step(v.x2, a, 1, a);
    step(v.x3, v.x2, 1, a);
    step(v.x6, v.x3, 3, v.x3);
    step(v.x12, v.x6, 6, v.x6);
    step(v.x15, v.x12, 3, v.x3);
    step(v.x30, v.x15, 15, v.x15);
    step(v.x32, v.x30, 2, v.x2);
    step(v.t, v.x32, 32, a);      // ffffffff 00000001
    step(v.t, v.t, 128, v.x32);   // three zero words, ffffffff
    step(v.t, v.t, 32, v.x32);    // ffffffff
    step(v.t, v.t, 30, v.x30);    // the top 30 bits of fffffffd
    step(r, v.t, 2, a);           // and its bits 01
    secure_zero(&v, sizeof v);
}

// ---- points ------------------------------------------------------------------------------

// Jacobian (x = X / Z^2, y = Y / Z^3), O as Z = 0; affine entries of tables.
template <int N>
struct Jac {
    uint64_t X[N], Y[N], Z[N];
};
template <int N>
struct Aff {
    uint64_t x[N], y[N];
};

// R = 2A for a = -3 (IEEE Std 1363-2000, A.10.4): M = 3 (X + Z^2)(X - Z^2),
// Z3 = 2 Y Z, S = 4 X Y^2, X3 = M^2 - 2 S, Y3 = M (S - X3) - 8 Y^4, with
// 2Y formed once (Z3 = 2Y Z, S = X (2Y)^2, 8 Y^4 = (2Y)^4 / 2). O stays O.
template <class C>
void dbl(Jac<C::N>& R, const Jac<C::N>& A) noexcept {
    constexpr int N = C::N;
    uint64_t t1[N], t2[N], m[N], y2[N], s[N], x3[N], z3[N];
    sqr<C>(t1, A.Z);
    add<C>(t2, A.X, t1);
    sub<C>(t1, A.X, t1);
    mul<C>(m, t2, t1);
    add<C>(t1, m, m);
    add<C>(m, t1, m);
    add<C>(t2, A.Y, A.Y);  // 2Y
    mul<C>(z3, t2, A.Z);
    sqr<C>(y2, t2);        // 4 Y^2
    mul<C>(s, A.X, y2);
    sqr<C>(x3, m);
    sub<C>(x3, x3, s);
    sub<C>(x3, x3, s);
    sqr<C>(y2, y2);        // 16 Y^4
    half<C>(y2, y2);
    sub<C>(t1, s, x3);
    mul<C>(R.Y, m, t1);
    sub<C>(R.Y, R.Y, y2);
    std::memcpy(R.X, x3, sizeof x3);
    std::memcpy(R.Z, z3, sizeof z3);
}

// R = A + Q for an affine Q, by the plain formulas: H = x2 Z1^2 - X1,
// r = y2 Z1^3 - Y1, X3 = r^2 - H^3 - 2 X1 H^2, Y3 = r (X1 H^2 - X3) - Y1 H^3,
// Z3 = Z1 H. Right when A is not O and A != +-Q; H and r are handed back for
// the cases.
template <class C>
void add_mixed(Jac<C::N>& R, const Jac<C::N>& A, const Aff<C::N>& Q, uint64_t* h_out = nullptr,
               uint64_t* r_out = nullptr) noexcept {
    constexpr int N = C::N;
    uint64_t zz[N], h[N], r[N], hh[N], hhh[N], v[N], t[N];
    sqr<C>(zz, A.Z);
    mul<C>(h, Q.x, zz);
    sub<C>(h, h, A.X);
    mul<C>(t, zz, A.Z);
    mul<C>(r, Q.y, t);
    sub<C>(r, r, A.Y);
    sqr<C>(hh, h);
    mul<C>(hhh, hh, h);
    mul<C>(v, A.X, hh);
    mul<C>(R.Z, A.Z, h);
    sqr<C>(t, r);
    sub<C>(t, t, hhh);
    sub<C>(t, t, v);
    sub<C>(t, t, v);  // X3
    sub<C>(v, v, t);
    mul<C>(v, r, v);
    mul<C>(hhh, A.Y, hhh);
    sub<C>(R.Y, v, hhh);
    std::memcpy(R.X, t, sizeof t);
    if (h_out != nullptr) std::memcpy(h_out, h, sizeof h);
    if (r_out != nullptr) std::memcpy(r_out, r, sizeof r);
}

// R = A + Q for every A (O included) and every affine Q, by masks: the
// plain sum, 2A when A = Q (H = r = 0), O when A = -Q (then Z3 = Z1 H = 0
// already), Q when A is O.
template <class C>
void add_mixed_complete(Jac<C::N>& R, const Jac<C::N>& A, const Aff<C::N>& Q) noexcept {
    constexpr int N = C::N;
    Jac<N> S, D;
    uint64_t h[N], r[N];
    add_mixed<C>(S, A, Q, h, r);
    dbl<C>(D, A);
    const uint64_t a_inf = is_zero<N>(A.Z);
    const uint64_t same = is_zero<N>(h) & is_zero<N>(r) & ~a_inf;
    select<N>(same, S.X, D.X);
    select<N>(same, S.Y, D.Y);
    select<N>(same, S.Z, D.Z);
    select<N>(a_inf, S.X, Q.x);
    select<N>(a_inf, S.Y, Q.y);
    select<N>(a_inf, S.Z, C::v.one.data());
    R = S;
}

// The same for public values, by branches (the window method).
template <class C>
void add_mixed_public(Jac<C::N>& R, const Jac<C::N>& A, const Aff<C::N>& Q) noexcept {
    constexpr int N = C::N;
    if (is_zero<N>(A.Z) != 0) {
        std::memcpy(R.X, Q.x, sizeof R.X);
        std::memcpy(R.Y, Q.y, sizeof R.Y);
        std::memcpy(R.Z, C::v.one.data(), sizeof R.Z);
        return;
    }
    Jac<N> S;
    uint64_t h[N], r[N];
    add_mixed<C>(S, A, Q, h, r);
    if (is_zero<N>(h) != 0 && is_zero<N>(r) != 0) {
        dbl<C>(R, A);
        return;
    }
    R = S;
}

// R = A + B, both Jacobian, neither O, A != +-B (the tables of points of
// order n: public values).
template <class C>
void add_full(Jac<C::N>& R, const Jac<C::N>& A, const Jac<C::N>& B) noexcept {
    constexpr int N = C::N;
    uint64_t z1[N], z2[N], u1[N], u2[N], s1[N], s2[N], h[N], r[N], hh[N], hhh[N], v[N], t[N];
    sqr<C>(z1, A.Z);
    sqr<C>(z2, B.Z);
    mul<C>(u1, A.X, z2);
    mul<C>(u2, B.X, z1);
    mul<C>(t, B.Z, z2);
    mul<C>(s1, A.Y, t);
    mul<C>(t, A.Z, z1);
    mul<C>(s2, B.Y, t);
    sub<C>(h, u2, u1);
    sub<C>(r, s2, s1);
    sqr<C>(hh, h);
    mul<C>(hhh, hh, h);
    mul<C>(v, u1, hh);
    mul<C>(t, A.Z, B.Z);
    mul<C>(R.Z, t, h);
    sqr<C>(t, r);
    sub<C>(t, t, hhh);
    sub<C>(t, t, v);
    sub<C>(t, t, v);
    sub<C>(v, v, t);
    mul<C>(v, r, v);
    mul<C>(hhh, s1, hhh);
    sub<C>(R.Y, v, hhh);
    std::memcpy(R.X, t, sizeof t);
}

// out[i] = the affine form of in[i] (none O) with one inversion.
template <class C>
void to_affine_batch(Aff<C::N>* out, const Jac<C::N>* in, int count) noexcept {
    constexpr int N = C::N;
    uint64_t prefix[kTable + 1][N];
    std::memcpy(prefix[0], in[0].Z, sizeof prefix[0]);
    for (int i = 1; i < count; ++i) mul<C>(prefix[i], prefix[i - 1], in[i].Z);
    uint64_t iv[N], zi[N], z2[N];
    inv<C>(iv, prefix[count - 1]);
    for (int i = count - 1; i >= 0; --i) {
        if (i > 0) {
            mul<C>(zi, iv, prefix[i - 1]);
            mul<C>(iv, iv, in[i].Z);
        } else {
            std::memcpy(zi, iv, sizeof zi);
        }
        sqr<C>(z2, zi);
        mul<C>(out[i].x, in[i].X, z2);
        mul<C>(z2, z2, zi);
        mul<C>(out[i].y, in[i].Y, z2);
    }
}

// The affine form of A in the ordinary representation; all ones for O.
template <class C>
uint64_t finish(uint64_t* x, uint64_t* y, const Jac<C::N>& A) noexcept {
    constexpr int N = C::N;
    const uint64_t inf = is_zero<N>(A.Z);
    uint64_t zi[N], z2[N], plain[N] = {1};
    inv<C>(zi, A.Z);  // 0 for O, and so are x and y
    sqr<C>(z2, zi);
    mul<C>(x, A.X, z2);
    mul<C>(z2, z2, zi);
    mul<C>(y, A.Y, z2);
    mul<C>(x, x, plain);
    mul<C>(y, y, plain);
    return inf;
}

// T[j] = (2j+1) P in affine form, P of order n (not O).
template <class C>
void odd_multiples(Aff<C::N>* T, const Jac<C::N>& P) noexcept {
    Jac<C::N> J[kTable], twice;
    J[0] = P;
    dbl<C>(twice, P);
    for (int j = 1; j < kTable; ++j) add_full<C>(J[j], J[j - 1], twice);
    to_affine_batch<C>(T, J, kTable);
}

// The generator's table: row i holds (2j+1) 16^i G, j = 0 .. 7.
template <class C>
struct GeneratorTable {
    Aff<C::N> row[C::v.digits][kTable];
    GeneratorTable() noexcept {
        constexpr int N = C::N;
        Jac<N> B;
        std::memcpy(B.X, C::v.gxm.data(), sizeof B.X);
        std::memcpy(B.Y, C::v.gym.data(), sizeof B.Y);
        std::memcpy(B.Z, C::v.one.data(), sizeof B.Z);
        for (int i = 0; i < C::v.digits; ++i) {
            odd_multiples<C>(row[i], B);
            for (int s = 0; s < 4; ++s) dbl<C>(B, B);
        }
    }
};

template <class C>
const GeneratorTable<C>& generator_table() noexcept {
    static const GeneratorTable<C> table;  // built once, on first use (thread-safe)
    return table;
}

// The regular method's digits of k'' = k | 1 (see ecp_fixed.h); the mask is
// all ones when k was even.
template <class C>
uint64_t recode(int8_t* digits, const uint64_t* k) noexcept {
    constexpr int N = C::N;
    uint64_t w[N];
    std::memcpy(w, k, sizeof w);
    const uint64_t even = (w[0] & 1u) - 1;
    w[0] |= 1u;
    for (int i = 0; i + 1 < C::v.digits; ++i) {
        digits[i] = static_cast<int8_t>(static_cast<int32_t>(w[0] & 31u) - 16);
        for (int j = 0; j + 1 < N; ++j) w[j] = (w[j] >> 4) | (w[j + 1] << 60);
        w[N - 1] >>= 4;
        w[0] |= 1u;
    }
    digits[C::v.digits - 1] = static_cast<int8_t>(w[0] & 15u);
    secure_zero(w, sizeof w);
    return even;
}

// Q = sign(d) T[(|d| - 1) / 2], every entry read.
template <class C>
void load(Aff<C::N>& Q, const Aff<C::N>* T, int8_t digit, ec_detail::Tracer& tr) noexcept {
    constexpr int N = C::N;
    const uint32_t neg = static_cast<uint32_t>(static_cast<int32_t>(digit) >> 31);
    const uint32_t mag = (static_cast<uint32_t>(static_cast<int32_t>(digit)) ^ neg) - neg;
    ct::lookup(&Q, T, kTable, sizeof(Aff<N>), (mag - 1) >> 1);
    tr.step(3);
    uint64_t ny[N], zero[N] = {};
    sub<C>(ny, zero, Q.y);
    select<N>(static_cast<uint64_t>(0) - (neg & 1u), Q.y, ny);
    tr.step(4);
}

// (x, y) = k P by the regular method; P is T[0] (the generator's table when
// gen). Returns all ones for O.
template <class C>
uint64_t mul_regular(uint64_t* x, uint64_t* y, const Aff<C::N>* T, bool gen, const uint64_t* k,
                     ec_detail::MulTrace* trace) noexcept {
    constexpr int N = C::N;
    constexpr int D = C::v.digits;
    ec_detail::Tracer tr{trace};
    const GeneratorTable<C>* G = gen ? &generator_table<C>() : nullptr;
    auto row = [&](int i) { return gen ? G->row[i] : T; };
    int8_t digits[kMaxDigits];
    const uint64_t even = recode<C>(digits, k);
    Aff<N> Q;
    Jac<N> A;
    load<C>(Q, row(D - 1), digits[D - 1], tr);
    std::memcpy(A.X, Q.x, sizeof A.X);
    std::memcpy(A.Y, Q.y, sizeof A.Y);
    std::memcpy(A.Z, C::v.one.data(), sizeof A.Z);
    for (int i = D - 2; i >= 0; --i) {
        if (!gen) {
            for (int s = 0; s < 4; ++s) {
                dbl<C>(A, A);
                tr.step(1);
            }
        }
        load<C>(Q, row(i), digits[i], tr);
        if (i > 0) add_mixed<C>(A, A, Q);
        else add_mixed_complete<C>(A, A, Q);  // k'' = n, or 16m = n + d: the cases
        tr.step(2);
    }
    // A - P, taken when k was even
    Aff<N> negP = row(0)[0];
    uint64_t zero[N] = {};
    sub<C>(negP.y, zero, negP.y);
    Jac<N> S;
    add_mixed_complete<C>(S, A, negP);
    tr.step(2);
    select<N>(even, A.X, S.X);
    select<N>(even, A.Y, S.Y);
    select<N>(even, A.Z, S.Z);
    tr.step(4);
    const uint64_t inf = finish<C>(x, y, A);
    secure_zero(digits, sizeof digits);
    secure_zero(&A, sizeof A);
    secure_zero(&S, sizeof S);
    secure_zero(&Q, sizeof Q);
    return inf;
}

// (x, y) = k P by the window method (public k).
template <class C>
uint64_t mul_window(uint64_t* x, uint64_t* y, const Aff<C::N>* T, const BIGINT* k) noexcept {
    constexpr int N = C::N;
    int8_t digits[ec_detail::kWindowDigits];
    const int32_t count = ec_detail::window_recode(digits, k);
    Jac<N> A{};  // O
    for (int32_t i = count - 1; i >= 0; --i) {
        dbl<C>(A, A);
        const int32_t d = digits[i];
        if (d == 0) continue;
        Aff<N> Q = T[(d > 0 ? d - 1 : -d - 1) / 2];
        if (d < 0) {
            uint64_t zero[N] = {};
            sub<C>(Q.y, zero, Q.y);
        }
        add_mixed_public<C>(A, A, Q);
    }
    return finish<C>(x, y, A);
}

// ---- records ------------------------------------------------------------------------------

// out = b (N limbs) when 0 <= b < p.
template <class C>
bool load_value(uint64_t* out, const BIGINT* b) noexcept {
    constexpr int N = C::N;
    if (b->negative != 0 || b->length > 2 * N) return false;
    std::memset(out, 0, N * sizeof(uint64_t));
    for (int32_t i = 0; i < b->length; ++i)
        out[i / 2] |= static_cast<uint64_t>(b->words[i]) << (32 * (i % 2));
    for (int i = N - 1; i >= 0; --i)
        if (out[i] != C::v.p[static_cast<std::size_t>(i)]) return out[i] < C::v.p[static_cast<std::size_t>(i)];
    return false;  // equal to p
}

template <int N>
Status store_value(BIGINT* b, const uint64_t* v) noexcept {
    NUX_TRY(bigint_grow(b, 2 * N));
    for (int i = 0; i < 2 * N; ++i) b->words[i] = static_cast<uint32_t>(v[i / 2] >> (32 * (i % 2)));
    b->length = 2 * N;
    b->negative = 0;
    bigint_detail::normalise(b);
    return Status::ok;
}

// P in Montgomery form when it is a point of the curve other than O.
template <class C>
bool load_point(Jac<C::N>& J, const NUX_EC_POINT* P) noexcept {
    constexpr int N = C::N;
    if ((P->flags & kEcPointInfinity) != 0) return false;
    if (!load_value<C>(J.X, P->X) || !load_value<C>(J.Y, P->Y) || !load_value<C>(J.Z, P->Z)) return false;
    if (is_zero<N>(J.Z) != 0) return false;
    mul<C>(J.X, J.X, C::v.rr.data());
    mul<C>(J.Y, J.Y, C::v.rr.data());
    mul<C>(J.Z, J.Z, C::v.rr.data());
    // Y^2 = X^3 - 3 X Z^4 + b Z^6
    uint64_t z2[N], z4[N], t[N], u[N], lhs[N];
    sqr<C>(z2, J.Z);
    sqr<C>(z4, z2);
    sqr<C>(t, J.X);
    sub<C>(t, t, z4);
    sub<C>(t, t, z4);
    sub<C>(t, t, z4);
    mul<C>(t, t, J.X);  // X^3 - 3 X Z^4
    mul<C>(u, z4, z2);
    mul<C>(u, u, C::v.b.data());
    add<C>(t, t, u);
    sqr<C>(lhs, J.Y);
    return std::memcmp(lhs, t, sizeof t) == 0;
}

// Whether P is the curve's generator in affine form (Z = 1).
template <class C>
bool is_generator(const Jac<C::N>& J) noexcept {
    constexpr std::size_t bytes = C::N * sizeof(uint64_t);
    return std::memcmp(J.Z, C::v.one.data(), bytes) == 0 && std::memcmp(J.X, C::v.gxm.data(), bytes) == 0 &&
           std::memcmp(J.Y, C::v.gym.data(), bytes) == 0;
}

template <class C>
Status store_point(NUX_EC_POINT* R, const uint64_t* x, const uint64_t* y, uint64_t inf) noexcept {
    if (inf != 0) return ec_detail::set_infinity(R);
    NUX_TRY(store_value<C::N>(R->X, x));
    NUX_TRY(store_value<C::N>(R->Y, y));
    NUX_TRY(bigint_set_int(R->Z, 1));
    R->flags &= ~kEcPointInfinity;
    return Status::ok;
}

template <class C>
Status run(NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* kr, bool secret, ec_detail::MulTrace* trace,
           bool* done) noexcept {
    constexpr int N = C::N;
    *done = false;
    Jac<N> J;
    if (!load_point<C>(J, P)) return Status::ok;
    if (kr->negative != 0 || kr->length > 2 * N) return Status::internal;
    uint64_t k[N] = {};
    for (int32_t i = 0; i < kr->length; ++i) k[i / 2] |= static_cast<uint64_t>(kr->words[i]) << (32 * (i % 2));
    const bool gen = is_generator<C>(J);
    Aff<N> T[kTable];
    if (!gen) odd_multiples<C>(T, J);
    uint64_t x[N], y[N], inf;
    if (secret || gen) inf = mul_regular<C>(x, y, T, gen, k, trace);
    else inf = mul_window<C>(x, y, T, kr);
    secure_zero(k, sizeof k);
    *done = true;
    return store_point<C>(R, x, y, inf);
}

template <class C>
Status invert(BIGINT* r, const BIGINT* a, bool* done) noexcept {
    constexpr int N = C::N;
    uint64_t v[N];
    if (!load_value<C>(v, a) || is_zero<N>(v) != 0) return Status::ok;
    const uint64_t plain[N] = {1};
    mul<C>(v, v, C::v.rr.data());
    inv<C>(v, v);
    mul<C>(v, v, plain);
    *done = true;
    return store_value<N>(r, v);
}

Status dispatch(Kind kind, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* kr, bool secret,
                ec_detail::MulTrace* trace, bool* done) noexcept {
    *done = false;
    if (R == nullptr || P == nullptr || kr == nullptr || !ec_detail::point_ok(R) || !ec_detail::point_ok(P))
        return Status::invalid_input;
    switch (kind) {
        case Kind::p256: return run<P256>(R, P, kr, secret, trace, done);
        case Kind::p192: return run<P192>(R, P, kr, secret, trace, done);
        case Kind::p160: return run<P160>(R, P, kr, secret, trace, done);
        default: return Status::ok;
    }
}

template <std::size_t W>
bool equals(const BIGINT* b, const uint32_t (&w)[W]) noexcept {
    return b != nullptr && b->length == static_cast<int32_t>(W) && b->negative == 0 &&
           std::memcmp(b->words, w, sizeof w) == 0;
}

}  // namespace

Kind kind_of(const NUX_EC_CURVE* c) noexcept {
    if (c == nullptr || c->field_type != EC_FIELD_PRIME || !ecp_field_fixed_enabled()) return Kind::none;
    const NUX_EC_METHOD& m = c->method;
    if (m.add != ecp_add || m.dbl != ecp_dbl || m.neg != ecp_neg || m.reduce != ecp_field_reduce ||
        m.field_mul != ecp_field_mul || m.field_sqr != ecp_field_sqr || m.field_inv != bigint_mod_inverse)
        return Kind::none;
    using namespace ec_catalogue_data;
    if (equals(c->field, k_prime256v1_field) && equals(c->a, k_prime256v1_a) && equals(c->b, k_prime256v1_b) &&
        equals(c->order, k_prime256v1_n))
        return Kind::p256;
    if (equals(c->field, k_prime192v1_field) && equals(c->a, k_prime192v1_a) && equals(c->b, k_prime192v1_b) &&
        equals(c->order, k_prime192v1_n))
        return Kind::p192;
    if (equals(c->field, k_secp160r1_field) && equals(c->a, k_secp160r1_a) && equals(c->b, k_secp160r1_b) &&
        equals(c->order, k_secp160r1_n))
        return Kind::p160;
    return Kind::none;
}

Status mul_secret(Kind kind, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* kr, ec_detail::MulTrace* trace,
                  bool* done) noexcept {
    return dispatch(kind, R, P, kr, true, trace, done);
}

Status mul_public(Kind kind, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* kr, bool* done) noexcept {
    return dispatch(kind, R, P, kr, false, nullptr, done);
}

Status field_inverse(Kind kind, BIGINT* r, const BIGINT* a, bool* done) noexcept {
    *done = false;
    if (r == nullptr || a == nullptr) return Status::invalid_input;
    switch (kind) {
        case Kind::p256: return invert<P256>(r, a, done);
        case Kind::p192: return invert<P192>(r, a, done);
        case Kind::p160: return invert<P160>(r, a, done);
        default: return Status::ok;
    }
}

uint64_t p256_mul_limbs(uint64_t x[4], uint64_t y[4], const uint64_t px[4], const uint64_t py[4],
                        const uint64_t k[4], bool generator) noexcept {
    using C = P256;
    Aff<4> T[kTable];
    if (!generator) {
        Jac<4> J;
        mul<C>(J.X, px, C::v.rr.data());
        mul<C>(J.Y, py, C::v.rr.data());
        std::memcpy(J.Z, C::v.one.data(), sizeof J.Z);
        odd_multiples<C>(T, J);
    }
    return mul_regular<C>(x, y, T, generator, k, nullptr);
}

}  // namespace nux::ecp_fixed
