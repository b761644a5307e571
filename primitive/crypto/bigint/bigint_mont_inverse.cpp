// The inversion modulo an odd m by Bernstein and Yang's division steps
// ("Fast constant-time gcd computation and modular inversion", TCHES 2019,
// section 11): batches of 62 steps on the low 64 bits of f and g give a
// transition matrix, applied to the full f, g (signed 62-bit limbs) and to
// the coefficients d, e modulo m. Variable time: the steps follow the
// operand's bits, for blinded operands only (bigint_secret.h).
#include "bigint/bigint_mont.h"

#if NUX_HAVE_DIVSTEPS_INVERSE

namespace nux {

namespace bigint_detail {

namespace {

using u64 = uint64_t;
using i64 = int64_t;
using i128 = __int128;

constexpr u64 kMask62 = (u64{1} << 62) - 1;

// 2^62 (f', g') = (u f + v g, q f + r g) after 62 steps.
struct Transition {
    i64 u, v, q, r;
};

// 62 division steps on the low bits of f (odd) and g from delta; returns
// the new delta. After i steps |u|, |v|, |q|, |r| <= 2^i and the low
// 64 - i bits of f and g are exact, enough for every parity taken.
i64 divsteps62(i64 delta, u64 f, u64 g, Transition& t) noexcept {
    i64 u = 1, v = 0, q = 0, r = 1;
    for (int left = 62;;) {
        // A run of even g at once (at most the steps left): g halves, u
        // and v double.
        const int zeros = __builtin_ctzll(g | (~u64{0} << left));
        g >>= zeros;
        u = static_cast<i64>(static_cast<u64>(u) << zeros);
        v = static_cast<i64>(static_cast<u64>(v) << zeros);
        delta += zeros;
        left -= zeros;
        if (left == 0) break;
        if (delta > 0) {
            // (f, g) <- (g, (g - f) / 2)
            const u64 nf = g;
            g = (g - f) >> 1;
            f = nf;
            const i64 nu = 2 * q, nv = 2 * r;
            q -= u;
            r -= v;
            u = nu;
            v = nv;
            delta = 1 - delta;
        } else {
            g = (g + f) >> 1;
            q += u;
            r += v;
            u *= 2;
            v *= 2;
            ++delta;
        }
        if (--left == 0) break;
    }
    t = {u, v, q, r};
    return delta;
}

// (f, g) <- (u f + v g, q f + r g) / 2^62 on len signed 62-bit limbs (the
// low limbs in [0, 2^62), the top one signed); exact.
void apply_fg(i64* f, i64* g, size_t len, const Transition& t) noexcept {
    i128 cf = i128(t.u) * f[0] + i128(t.v) * g[0];
    i128 cg = i128(t.q) * f[0] + i128(t.r) * g[0];
    cf >>= 62;
    cg >>= 62;
    for (size_t i = 1; i < len; ++i) {
        cf += i128(t.u) * f[i] + i128(t.v) * g[i];
        cg += i128(t.q) * f[i] + i128(t.r) * g[i];
        f[i - 1] = static_cast<i64>(static_cast<u64>(cf) & kMask62);
        g[i - 1] = static_cast<i64>(static_cast<u64>(cg) & kMask62);
        cf >>= 62;
        cg >>= 62;
    }
    f[len - 1] = static_cast<i64>(cf);
    g[len - 1] = static_cast<i64>(cg);
}

bool negative(const i64* a, size_t len) noexcept { return a[len - 1] < 0; }

// a += s m for s = 1 or -1, normalising the limbs.
void add_signed(i64* a, const i64* m, size_t len, i64 s) noexcept {
    i128 c = 0;
    for (size_t i = 0; i + 1 < len; ++i) {
        c += i128(a[i]) + i128(s) * m[i];
        a[i] = static_cast<i64>(static_cast<u64>(c) & kMask62);
        c >>= 62;
    }
    a[len - 1] = static_cast<i64>(c + a[len - 1] + i128(s) * m[len - 1]);
}

// a = -a.
void negate(i64* a, size_t len) noexcept {
    i128 c = 0;
    for (size_t i = 0; i + 1 < len; ++i) {
        c -= a[i];
        a[i] = static_cast<i64>(static_cast<u64>(c) & kMask62);
        c >>= 62;
    }
    a[len - 1] = static_cast<i64>(c - a[len - 1]);
}

// The sign of a - b for normalised limbs (the top one signed), from the top.
int compare(const i64* a, const i64* b, size_t len) noexcept {
    if (a[len - 1] != b[len - 1]) return a[len - 1] < b[len - 1] ? -1 : 1;
    for (size_t i = len - 1; i-- > 0;)
        if (a[i] != b[i]) return static_cast<u64>(a[i]) < static_cast<u64>(b[i]) ? -1 : 1;
    return 0;
}

// Brings a from (-2m, 2m) into (-m, m) (neg_m: -m, normalised).
void reduce_once(i64* a, const i64* m, const i64* neg_m, size_t len) noexcept {
    if (!negative(a, len)) {
        if (compare(a, m, len) >= 0) add_signed(a, m, len, -1);
    } else if (compare(a, neg_m, len) <= 0) {
        add_signed(a, m, len, 1);
    }
}

// (d, e) <- (u d + v e, q d + r e) / 2^62 mod m, from and into (-m, m):
// multiples of m clear the low limb first (neg_minv = -m^-1 mod 2^62).
void apply_de(i64* d, i64* e, const i64* m, const i64* neg_m, size_t len, const Transition& tr,
              u64 neg_minv) noexcept {
    i128 cd = i128(tr.u) * d[0] + i128(tr.v) * e[0];
    i128 ce = i128(tr.q) * d[0] + i128(tr.r) * e[0];
    const i64 md = static_cast<i64>((static_cast<u64>(cd) * neg_minv) & kMask62);
    const i64 me = static_cast<i64>((static_cast<u64>(ce) * neg_minv) & kMask62);
    cd += i128(md) * m[0];
    ce += i128(me) * m[0];
    cd >>= 62;
    ce >>= 62;
    for (size_t i = 1; i < len; ++i) {
        cd += i128(tr.u) * d[i] + i128(tr.v) * e[i] + i128(md) * m[i];
        ce += i128(tr.q) * d[i] + i128(tr.r) * e[i] + i128(me) * m[i];
        d[i - 1] = static_cast<i64>(static_cast<u64>(cd) & kMask62);
        e[i - 1] = static_cast<i64>(static_cast<u64>(ce) & kMask62);
        cd >>= 62;
        ce >>= 62;
    }
    d[len - 1] = static_cast<i64>(cd);
    e[len - 1] = static_cast<i64>(ce);
    reduce_once(d, m, neg_m, len);
    reduce_once(e, m, neg_m, len);
}

void to_limbs62(i64* d, size_t len, const u64* s, size_t nl) noexcept {
    for (size_t j = 0; j < len; ++j) {
        const size_t pos = 62 * j, limb = pos / 64, shift = pos % 64;
        u64 v = limb < nl ? s[limb] >> shift : 0;
        if (shift > 2 && limb + 1 < nl) v |= s[limb + 1] << (64 - shift);
        d[j] = static_cast<i64>(v & kMask62);
    }
}

// d[0 .. nl) from non-negative limbs below 2^62 (the top one included).
void from_limbs62(u64* d, size_t nl, const i64* s, size_t len) noexcept {
    for (size_t i = 0; i < nl; ++i) {
        const size_t pos = 64 * i, j = pos / 62, shift = pos % 62;
        u64 v = j < len ? static_cast<u64>(s[j]) >> shift : 0;
        if (j + 1 < len) v |= static_cast<u64>(s[j + 1]) << (62 - shift);
        if (shift > 60 && j + 2 < len) v |= static_cast<u64>(s[j + 2]) << (124 - shift);
        d[i] = v;
    }
}

}  // namespace

// len = floor(64 nl / 62) + 1 signed 62-bit limbs (the top one of 64 bits):
// 62 (len - 1) + 63 >= 64 nl + 2 bits hold every value in (-2m, 2m) with
// its sign, and 62 len > 64 nl bits every operand.
size_t inverse_odd_scratch(size_t nl) noexcept { return 6 * ((64 * nl) / 62 + 1); }

bool inverse_odd_divsteps(u64* r, const u64* a, const u64* m, size_t nl, u64* scratch) noexcept {
    const size_t len = (64 * nl) / 62 + 1;
    i64* f = reinterpret_cast<i64*>(scratch);
    i64* g = f + len;
    i64* d = g + len;
    i64* e = d + len;
    i64* mm = e + len;
    i64* neg_m = mm + len;
    to_limbs62(mm, len, m, nl);
    for (size_t i = 0; i < len; ++i) neg_m[i] = mm[i];
    negate(neg_m, len);
    to_limbs62(g, len, a, nl);
    for (size_t i = 0; i < len; ++i) {
        f[i] = mm[i];
        d[i] = 0;
        e[i] = 0;
    }
    e[0] = 1;
    // f = d a and g = e a (mod m) throughout; f stays odd.
    const u64 neg_minv = mont_neg_inverse64(m[0]) & kMask62;
    i64 delta = 1;
    size_t fg_len = len;
    for (;;) {
        bool g_zero = true;
        for (size_t i = 0; i < fg_len; ++i) g_zero = g_zero && g[i] == 0;
        if (g_zero) break;
        Transition tr;
        delta = divsteps62(delta, static_cast<u64>(f[0]) | (static_cast<u64>(f[1]) << 62),
                           static_cast<u64>(g[0]) | (static_cast<u64>(g[1]) << 62), tr);
        apply_fg(f, g, fg_len, tr);
        apply_de(d, e, mm, neg_m, len, tr, neg_minv);
        // Drop a top limb that only extends the sign of both.
        while (fg_len > 2) {
            const i64 fn = f[fg_len - 1], gn = g[fg_len - 1];
            const u64 fp = static_cast<u64>(f[fg_len - 2]), gp = static_cast<u64>(g[fg_len - 2]);
            const bool f_ok = (fn == 0 && fp < (u64{1} << 61)) || (fn == -1 && fp >= (u64{1} << 61));
            const bool g_ok = (gn == 0 && gp < (u64{1} << 61)) || (gn == -1 && gp >= (u64{1} << 61));
            if (!f_ok || !g_ok) break;
            f[fg_len - 2] = static_cast<i64>(fp) + fn * static_cast<i64>(u64{1} << 62);
            g[fg_len - 2] = static_cast<i64>(gp) + gn * static_cast<i64>(u64{1} << 62);
            --fg_len;
        }
    }
    // f = gcd(a, m) up to its sign.
    if (negative(f, fg_len)) {
        negate(f, fg_len);
        negate(d, len);
    }
    bool one = f[0] == 1;
    for (size_t i = 1; i < fg_len; ++i) one = one && f[i] == 0;
    if (!one) return false;
    if (negative(d, len)) add_signed(d, mm, len, 1);
    from_limbs62(r, nl, d, len);
    return true;
}

}  // namespace bigint_detail

}  // namespace nux

#endif
