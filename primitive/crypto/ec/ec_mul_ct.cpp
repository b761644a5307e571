// The regular scalar multiplication for secret scalars; see ec_arith.h.
//
// k' = k mod n. k'' = k' | 1 is odd (e = 1 when k' was even) and at most n,
// and is written over D = ceil(bitlen(n) / 4) signed digits, all odd and
// non-zero: while digits remain, d = (k'' mod 32) - 16 (in -15 .. 15) and
// k'' = (k'' - d) / 16, which is (k'' >> 4) | 1 and odd again; the last digit
// is the remaining k'', odd and below 16 (each step takes four bits off the
// bound 2^bitlen(n)). Then
//   A = T[top], and for every further digit A = 16 A + sign(d) T[(|d|-1)/2],
// with T[j] = (2j+1) P in affine form, every entry read for every digit
// (ct::lookup) and the sign applied by a mask. Finally A - P is formed
// always and taken by a mask when e = 1, so the result is k' P for every P,
// inside the subgroup of order n or not.
//
// The result's Jacobian coordinates are multiplied by a random l (and l^2,
// l^3) before they are returned, so that its Z is not a function of the
// scalar (Naccache, Smart and Stern, "Projective coordinates leak", 2004).
//
// A P whose multiples reach O inside the table (order at most 15) cannot be
// put in affine form; for it the result is (k' mod o) P, taken by a
// constant-time read from the list of its o multiples.
#include <cstring>
#include <utility>

#include "bigint/bigint_mod.h"
#include "bigint/bigint_prime.h"
#include "core/secure.h"
#include "ec/ec_arith.h"
#include "ec/ec_arith_detail.h"
#include "ec/ec_detail.h"
#include "ec/ec_point.h"
#include "ec/ecp_fixed.h"

namespace nux {

using ec_detail::is_one;
using ec_detail::Ops;
using ec_detail::UsePool;

namespace ec_detail {

int32_t secret_digit_count(int32_t order_bits) noexcept {
    const int32_t d = (order_bits + 3) / 4;
    return d < 1 ? 1 : d;
}

}  // namespace ec_detail

namespace {

constexpr int32_t kMaxDigits = 120;  // orders up to 480 bits
constexpr int kTable = 8;

// A point as 3W + 1 words: flag, X, Y, Z, each coordinate in W words.
struct Flat {
    int32_t W;
    std::size_t words() const noexcept { return 3 * static_cast<std::size_t>(W) + 1; }
    std::size_t bytes() const noexcept { return words() * sizeof(uint32_t); }

    Status put(uint32_t* out, const NUX_EC_POINT* P) const noexcept {
        std::memset(out, 0, bytes());
        out[0] = P->flags & kEcPointInfinity;
        if (out[0] != 0) return Status::ok;  // O: coordinates meaningless, left zero
        const BIGINT* c[3] = {P->X, P->Y, P->Z};
        for (int i = 0; i < 3; ++i) {
            if (c[i]->length > W) return Status::internal;  // not an element of this field
            std::memcpy(out + 1 + i * W, c[i]->words, static_cast<std::size_t>(c[i]->length) * sizeof(uint32_t));
        }
        return Status::ok;
    }

    static Status set_words(BIGINT* b, const uint32_t* w, int32_t n) noexcept {
        NUX_TRY(bigint_grow(b, n));
        std::memcpy(b->words, w, static_cast<std::size_t>(n) * sizeof(uint32_t));
        b->length = n;
        b->negative = 0;
        bigint_detail::normalise(b);
        return Status::ok;
    }

    Status get(NUX_EC_POINT* R, const uint32_t* in) const noexcept {
        NUX_TRY(set_words(R->X, in + 1, W));
        NUX_TRY(set_words(R->Y, in + 1 + W, W));
        NUX_TRY(set_words(R->Z, in + 1 + 2 * W, W));
        R->flags = (R->flags & ~kEcPointInfinity) | (in[0] & kEcPointInfinity);
        return Status::ok;
    }
};

using ec_detail::Tracer;

// T[0..7] in affine form with one inversion (Montgomery's trick).
Status to_affine_all(const NUX_EC_CURVE* curve, NUX_EC_POINT* const* T, BIGINT_POOL* pool) noexcept {
    const NUX_EC_METHOD& m = curve->method;
    const BIGINT* f = curve->field;
    const int32_t words = 2 * f->length + 2;
    ec_detail::Scratch<kTable> prefix(pool, words);
    ec_detail::Scratch<4> s(pool, words);
    if (!prefix || !s) return Status::malloc_failed;
    BIGINT *inv = s[0], *zi = s[1], *z2 = s[2], *t = s[3];
    NUX_TRY(bigint_copy(prefix[0], T[0]->Z));
    for (int i = 1; i < kTable; ++i) NUX_TRY(m.field_mul(prefix[i], prefix[i - 1], T[i]->Z, f, pool));
    NUX_TRY(m.field_inv(inv, prefix[kTable - 1], f, pool));
    for (int i = kTable - 1; i >= 0; --i) {
        if (i > 0) {
            NUX_TRY(m.field_mul(zi, inv, prefix[i - 1], f, pool));
            NUX_TRY(m.field_mul(inv, inv, T[i]->Z, f, pool));
        } else {
            NUX_TRY(bigint_copy(zi, inv));
        }
        NUX_TRY(m.field_sqr(z2, zi, f, pool));
        NUX_TRY(m.field_mul(T[i]->X, T[i]->X, z2, f, pool));
        NUX_TRY(m.field_mul(t, z2, zi, f, pool));
        NUX_TRY(m.field_mul(T[i]->Y, T[i]->Y, t, f, pool));
        NUX_TRY(bigint_set_int(T[i]->Z, 1));
    }
    return Status::ok;
}

// R = (k' mod o) P for a P of small order o (found among 1 .. 16).
Status mul_small_order(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* kr,
                       const Ops& ops, const Flat& flat, BIGINT_POOL* pool) noexcept {
    constexpr int kList = 16;
    EcPointPtr M[kList];
    for (auto& q : M) {
        q.reset(ec_point_new(curve));
        if (!q) return Status::malloc_failed;
    }
    NUX_TRY(ec_detail::set_infinity(M[0]));
    NUX_TRY(ec_point_copy(M[1], P));
    uint32_t order = 0;
    for (int j = 2; j < kList && order == 0; ++j) {
        NUX_TRY(ops.add(M[j], M[j - 1], P));
        if (M[j]->flags & kEcPointInfinity) order = static_cast<uint32_t>(j);
    }
    if (order == 0) return Status::internal;
    PoolValue list(pool, static_cast<int32_t>(kList * flat.words()));
    PoolValue out(pool, static_cast<int32_t>(flat.words()));
    if (!list || !out) return Status::malloc_failed;
    std::memset(list->words, 0, kList * flat.bytes());
    for (uint32_t j = 0; j < order; ++j) NUX_TRY(flat.put(list->words + j * flat.words(), M[j]));
    const uint32_t r = bigint_mod_word(kr, order);
    ct::lookup(out->words, list->words, kList, flat.bytes(), r);
    return flat.get(R, out->words);
}

// (X, Y, Z) <- (l^2 X, l^3 Y, l Z) for a random l: the same point, with a Z
// that no longer depends on the scalar alone, so the inversion that turns
// the result into affine coordinates (binary Euclid, whose running time
// follows its input) tells nothing about the scalar.
Status blind(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, BIGINT_POOL* pool) noexcept {
    if (R->flags & kEcPointInfinity) return Status::ok;
    const NUX_EC_METHOD& m = curve->method;
    const BIGINT* f = curve->field;
    ec_detail::Scratch<2> s(pool, 2 * f->length + 2);
    if (!s) return Status::malloc_failed;
    BIGINT *l = s[0], *t = s[1];
    NUX_TRY(bigint_random(l, static_cast<uint32_t>(bigint_byte_length(f))));
    NUX_TRY(m.reduce(l, l, f, pool));
    if (bigint_is_zero(l)) NUX_TRY(bigint_set_int(l, 1));
    NUX_TRY(m.field_mul(R->Z, R->Z, l, f, pool));
    NUX_TRY(m.field_sqr(t, l, f, pool));
    NUX_TRY(m.field_mul(R->X, R->X, t, f, pool));
    NUX_TRY(m.field_mul(t, t, l, f, pool));
    return m.field_mul(R->Y, R->Y, t, f, pool);
}

}  // namespace

namespace ec_detail {

Status ec_point_mul_secret_traced(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
                                  const BIGINT* k, BIGINT_POOL* pool, MulTrace* trace) noexcept {
    if (curve == nullptr || R == nullptr || P == nullptr || k == nullptr) return Status::invalid_input;
    if (!point_ok(R) || !point_ok(P) || !curve_ok(curve)) return Status::invalid_input;
    const BIGINT* n = curve->order;
    if (n == nullptr || bigint_is_zero(n) || n->negative) return Status::invalid_input;
    if (P->flags & kEcPointInfinity) return set_infinity(R);
    const int32_t D = secret_digit_count(bigint_bit_length(n));
    if (D > kMaxDigits) return Status::invalid_input;
    if (trace != nullptr) *trace = MulTrace{};
    Tracer tr{trace};
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    const Flat flat{curve->field->length};
    const int32_t NW = n->length;

    // k' = k mod n (the pool clears the value when it goes back).
    PoolValue kr(p, NW + 1);
    if (!kr) return Status::malloc_failed;
    NUX_TRY(bigint_mod(kr, k, n, p));

    const ecp_fixed::Kind kind = ecp_fixed::kind_of(curve);
    if (kind != ecp_fixed::Kind::none) {
        bool done = false;
        NUX_TRY(ecp_fixed::mul_secret(kind, R, P, kr, trace, &done));
        if (done) return Status::ok;
    }

    Ops ops;
    NUX_TRY(ops.setup(curve, p));

    // The table T[j] = (2j+1) P (P is public), then affine.
    EcPointPtr T[kTable];
    for (auto& q : T) {
        q.reset(ec_point_new(curve));
        if (!q) return Status::malloc_failed;
    }
    EcPointPtr A(ec_point_new(curve)), B(ec_point_new(curve)), Q(ec_point_new(curve)), S(ec_point_new(curve));
    if (!A || !B || !Q || !S) return Status::malloc_failed;
    NUX_TRY(ec_point_copy(T[0], P));
    NUX_TRY(ops.dbl(B, P));
    bool degenerate = (B->flags & kEcPointInfinity) != 0;
    for (int j = 1; j < kTable && !degenerate; ++j) {
        NUX_TRY(ops.add(T[j], T[j - 1], B));
        degenerate = (T[j]->flags & kEcPointInfinity) != 0;
    }
    if (degenerate) return mul_small_order(curve, R, P, kr, ops, flat, p);
    NUX_EC_POINT* Tp[kTable];
    for (int j = 0; j < kTable; ++j) Tp[j] = T[j].get();
    NUX_TRY(to_affine_all(curve, Tp, p));

    const std::size_t fw = flat.words();
    PoolValue table(p, static_cast<int32_t>(kTable * fw));
    PoolValue entry(p, static_cast<int32_t>(fw));
    PoolValue negy(p, flat.W + 1);
    PoolValue fa(p, static_cast<int32_t>(fw));
    PoolValue fs(p, static_cast<int32_t>(fw));
    PoolValue kw(p, NW + 1);
    if (!table || !entry || !negy || !fa || !fs || !kw) return Status::malloc_failed;
    for (int j = 0; j < kTable; ++j) NUX_TRY(flat.put(table->words + j * fw, T[j]));

    // Digits of k'' = k' | 1.
    uint32_t* w = kw->words;
    std::memset(w, 0, static_cast<std::size_t>(NW) * sizeof(uint32_t));
    if (kr->length > NW) return Status::internal;
    std::memcpy(w, kr->words, static_cast<std::size_t>(kr->length) * sizeof(uint32_t));
    const uint32_t even = ct::is_zero(w[0] & 1u);
    w[0] |= 1u;
    SecureArray<kMaxDigits> digits;
    for (int32_t i = 0; i + 1 < D; ++i) {
        digits[static_cast<std::size_t>(i)] = static_cast<uint8_t>(static_cast<int32_t>(w[0] & 31u) - 16);
        for (int32_t j = 0; j + 1 < NW; ++j) w[j] = (w[j] >> 4) | (w[j + 1] << 28);
        w[NW - 1] >>= 4;
        w[0] |= 1u;
    }
    digits[static_cast<std::size_t>(D - 1)] = static_cast<uint8_t>(w[0] & 15u);

    const BIGINT* fld = curve->field;
    const bool prime = curve->field_type == EC_FIELD_PRIME;
    auto load = [&](int32_t digit) -> Status {
        // entry = T[(|d| - 1) / 2], read with every entry touched
        const uint32_t neg = static_cast<uint32_t>(digit >> 31);
        const uint32_t mag = (static_cast<uint32_t>(digit) ^ neg) - neg;
        ct::lookup(entry->words, table->words, kTable, flat.bytes(), (mag - 1) >> 1);
        tr.step(3);
        // -y: p - y over GF(p) (0 stays 0), x + y over GF(2^m)
        uint32_t* ex = entry->words + 1;
        uint32_t* ey = entry->words + 1 + flat.W;
        uint32_t* ny = negy->words;
        if (prime) {
            uint64_t borrow = 0;
            uint32_t any = 0;
            for (int32_t i = 0; i < flat.W; ++i) {
                const uint64_t fi = i < fld->length ? fld->words[i] : 0u;
                const uint64_t d = fi - ey[i] - borrow;
                ny[i] = static_cast<uint32_t>(d);
                borrow = (d >> 63) & 1u;
                any |= ey[i];
            }
            const uint32_t zero = ct::is_zero(any);
            for (int32_t i = 0; i < flat.W; ++i) ny[i] &= ~zero;
        } else {
            for (int32_t i = 0; i < flat.W; ++i) ny[i] = ex[i] ^ ey[i];
        }
        ct::cond_copy(neg, ey, ny, static_cast<std::size_t>(flat.W) * sizeof(uint32_t));
        tr.step(4);
        return flat.get(Q, entry->words);
    };

    NUX_TRY(load(static_cast<int8_t>(digits[static_cast<std::size_t>(D - 1)])));
    NUX_TRY(ec_point_copy(A, Q));
    NUX_EC_POINT* acc = A.get();
    NUX_EC_POINT* tmp = B.get();
    for (int32_t i = D - 2; i >= 0; --i) {
        for (int s = 0; s < 4; ++s) {
            NUX_TRY(ops.dbl(tmp, acc));
            std::swap(acc, tmp);
            tr.step(1);
        }
        NUX_TRY(load(static_cast<int8_t>(digits[static_cast<std::size_t>(i)])));
        NUX_TRY(ops.add(tmp, acc, Q));
        std::swap(acc, tmp);
        tr.step(2);
    }
    // R = e ? A - P : A, with A - P formed always.
    NUX_TRY(ops.neg(Q, T[0]));
    NUX_TRY(ops.add(S, acc, Q));
    tr.step(2);
    NUX_TRY(flat.put(fa->words, acc));
    NUX_TRY(flat.put(fs->words, S));
    ct::cond_copy(even, fa->words, fs->words, flat.bytes());
    tr.step(4);
    NUX_TRY(flat.get(R, fa->words));
    return blind(curve, R, p);
}

}  // namespace ec_detail

Status ec_point_mul_secret(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* k,
                           BIGINT_POOL* pool) noexcept {
    return ec_detail::ec_point_mul_secret_traced(curve, R, P, k, pool, nullptr);
}

}  // namespace nux
