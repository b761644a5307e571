// Point addition, doubling and negation in Jacobian coordinates (IEEE Std
// 1363-2000, Annex A) and the window scalar multiplication; see ec_arith.h.
#include "ec/ec_arith.h"

#include <cstring>
#include <utility>

#include "bigint/bigint_mod.h"
#include "ec/ec_arith_detail.h"
#include "ec/ec_detail.h"
#include "ec/ec_point.h"
#include "ec/ecp_field.h"
#include "ec/ecp_fixed.h"
#include "ec/gf2m.h"

namespace nux {

using ec_detail::is_one;
using ec_detail::Scratch;
using ec_detail::UsePool;

namespace ec_detail {

// Adds, doubles and negates elliptic-curve points over GF(p) and GF(2^m), and multiplies a point
// by a public scalar. The entry points check their arguments and obtain a pool, then call formulas
// that work in scratch values and write R last, so R may be one of the inputs. The multiplication
// reduces the scalar, tries the fixed-width layer, and otherwise recodes the scalar into signed
// digits and walks them from the top through Ops, whose setup must come first. Infinity is a flag
// bit, set here together with Z = 0 and tested before a formula uses the coordinates.
Status set_infinity(NUX_EC_POINT* R) noexcept {
    R->flags |= kEcPointInfinity;
    return bigint_set_int(R->Z, 0);
}

// Tests the pointers alone; whether the coordinates satisfy the curve equation is not examined.
bool point_ok(const NUX_EC_POINT* P) noexcept {
    return P != nullptr && P->X != nullptr && P->Y != nullptr && P->Z != nullptr;
}

// Covers what the formulas read: the field, a, b and the field operations. The order and the point
// operations are not covered, so ec_point_mul_window tests the order itself.
bool curve_ok(const NUX_EC_CURVE* c) noexcept {
    return c != nullptr && (c->field_type == EC_FIELD_PRIME || c->field_type == EC_FIELD_BINARY) &&
           c->field != nullptr && c->a != nullptr && c->b != nullptr && c->method.reduce != nullptr &&
           c->method.field_mul != nullptr && c->method.field_sqr != nullptr &&
           c->method.field_inv != nullptr;
}

// The last step of each formula. R may be P or Q, so nothing may read the inputs after this call.
// The flag has to be cleared because R can still carry it from an earlier value.
Status write_point(NUX_EC_POINT* R, const BIGINT* X, const BIGINT* Y, const BIGINT* Z) noexcept {
    NUX_TRY(bigint_copy(R->X, X));
    NUX_TRY(bigint_copy(R->Y, Y));
    NUX_TRY(bigint_copy(R->Z, Z));
    R->flags &= ~kEcPointInfinity;
    return Status::ok;
}

// c is the fourth root of b: raising it to the fourth power gives b^(2^m), which equals b in
// GF(2^m). The doubling can therefore get X^4 + b Z^8 as (X + c Z^2)^4.
Status binary_c(const NUX_EC_CURVE* curve, BIGINT* c, BIGINT_POOL* pool) noexcept {
    NUX_TRY(bigint_copy(c, curve->b));
    if (is_one(c) || bigint_is_zero(c)) return Status::ok;  // 1 and 0 square to themselves
    const int32_t m = gf2m_degree(curve->field);
    // Runs m - 2 squarings; for m = 163 that is 161 of them, which is why Ops keeps the result for
    // a whole multiplication.
    for (int32_t i = 0; i + 2 < m; ++i) NUX_TRY(curve->method.field_sqr(c, c, curve->field, pool));
    return Status::ok;
}

// ---- GF(p) -------------------------------------------------------------------

Status prime_dbl(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, BIGINT_POOL* pool) noexcept {
    if (P->flags & kEcPointInfinity) return set_infinity(R);
    const BIGINT* p = curve->field;
    const NUX_EC_METHOD& m = curve->method;
    // Each scratch value has room for an unreduced product, twice the field length, plus spare
    // words for the shifts.
    Scratch<7> s(pool, 2 * p->length + 2);
    if (!s) return Status::malloc_failed;
    BIGINT *M = s[0], *t = s[1], *u = s[2], *S = s[3], *X3 = s[4], *Y3 = s[5], *Z3 = s[6];
    // Z = 1 is the affine case: the powers of Z drop out of M and Z3.
    const bool z_one = is_one(P->Z);
    // a = p - 3 ?
    NUX_TRY(bigint_add_word(t, curve->a, 3));
    // Holds for a stored in reduced form as p - 3; any other a takes the general branch below,
    // which is slower but equally valid.
    const bool a_minus3 = bigint_cmp(t, p) == 0;
    // Tested before the a = p - 3 case, since with Z = 1 adding a costs no multiplication whatever
    // its value.
    if (z_one) {  // M = 3 X^2 + a
        NUX_TRY(m.field_sqr(t, P->X, p, pool));
        NUX_TRY(ecp_field_add(M, t, t, p, pool));
        NUX_TRY(ecp_field_add(M, M, t, p, pool));
        NUX_TRY(ecp_field_add(M, M, curve->a, p, pool));
    } else if (a_minus3) {  // M = 3 (X + Z^2)(X - Z^2)
        // With a = -3, 3 X^2 - 3 Z^4 factors into this product, which saves two squarings against
        // the general branch.
        NUX_TRY(m.field_sqr(t, P->Z, p, pool));
        NUX_TRY(ecp_field_add(u, P->X, t, p, pool));
        // u already holds X + Z^2, so t can be overwritten with the difference here.
        NUX_TRY(ecp_field_sub(t, P->X, t, p, pool));
        NUX_TRY(m.field_mul(t, u, t, p, pool));
        NUX_TRY(ecp_field_add(M, t, t, p, pool));
        NUX_TRY(ecp_field_add(M, M, t, p, pool));
    } else {  // M = 3 X^2 + a Z^4
        NUX_TRY(m.field_sqr(t, P->X, p, pool));
        NUX_TRY(ecp_field_add(M, t, t, p, pool));
        NUX_TRY(ecp_field_add(M, M, t, p, pool));
        NUX_TRY(m.field_sqr(t, P->Z, p, pool));
        NUX_TRY(m.field_sqr(t, t, p, pool));
        NUX_TRY(m.field_mul(t, curve->a, t, p, pool));
        NUX_TRY(ecp_field_add(M, M, t, p, pool));
    }
    // Z3 = 2 Y Z
    if (z_one) {
        NUX_TRY(bigint_lshift(Z3, P->Y, 1));
    } else {
        NUX_TRY(m.field_mul(Z3, P->Y, P->Z, p, pool));
        NUX_TRY(bigint_lshift(Z3, Z3, 1));
    }
    // The shift does not reduce: with p = 23 and Y = 20, 2Y is 40 and has to come back to 17
    // before it is stored as a coordinate.
    NUX_TRY(m.reduce(Z3, Z3, p, pool));
    // S = 4 X Y^2
    NUX_TRY(m.field_sqr(u, P->Y, p, pool));
    NUX_TRY(m.field_mul(S, P->X, u, p, pool));
    NUX_TRY(bigint_lshift(S, S, 2));
    // S is reduced before use because it is an operand of the field subtraction that forms S - X3.
    NUX_TRY(m.reduce(S, S, p, pool));
    // X3 = M^2 - 2 S
    NUX_TRY(m.field_sqr(X3, M, p, pool));
    NUX_TRY(bigint_lshift(t, S, 1));
    NUX_TRY(m.reduce(t, t, p, pool));
    NUX_TRY(ecp_field_sub(X3, X3, t, p, pool));
    // T = 8 Y^4 (u holds Y^2)
    NUX_TRY(m.field_sqr(u, u, p, pool));
    NUX_TRY(bigint_lshift(u, u, 3));
    NUX_TRY(m.reduce(u, u, p, pool));
    // Y3 = M (S - X3) - T
    NUX_TRY(ecp_field_sub(t, S, X3, p, pool));
    NUX_TRY(m.field_mul(Y3, M, t, p, pool));
    NUX_TRY(ecp_field_sub(Y3, Y3, u, p, pool));
    // The three results have lived in scratch until now, so doubling a point in place (R = P)
    // reads unchanged inputs.
    return write_point(R, X3, Y3, Z3);
}

// With compare_first the points are compared up front and equal ones go to the table's doubling.
// Without it the H = 0 test further down catches them, at no extra cost for distinct points.
Status prime_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q,
                 BIGINT_POOL* pool, bool compare_first) noexcept {
    // O is the neutral element, so the sum is the other point. If both are O, the copy of Q
    // carries the flag to R.
    if (P->flags & kEcPointInfinity) return ec_point_copy(R, Q);
    if (Q->flags & kEcPointInfinity) return ec_point_copy(R, P);
    const NUX_EC_METHOD& m = curve->method;
    if (compare_first) {
        // The same object needs no comparison. Otherwise 0 means equal, a negative result is an
        // error, and a positive one means different points, which go on to the formula.
        const int32_t c = P == Q ? 0 : ec_point_compare(curve, P, Q, pool);
        if (c == 0) return m.dbl(curve, R, P, pool);
        if (c < 0) return c == -1 ? Status::invalid_input : to_status(c);
    }
    const BIGINT* p = curve->field;
    Scratch<10> s(pool, 2 * p->length + 2);
    if (!s) return Status::malloc_failed;
    BIGINT *U1 = s[0], *S1 = s[1], *U2 = s[2], *S2 = s[3], *H = s[4], *r = s[5], *t = s[6], *X3 = s[7],
           *Y3 = s[8], *Z3 = s[9];
    const bool z1 = is_one(P->Z), z2 = is_one(Q->Z);
    // Brings both points to a common denominator: U1 = X1 Z2^2 and S1 = Y1 Z2^3 here, U2 = X2 Z1^2
    // and S2 = Y2 Z1^3 below. A Z of 1 leaves the other point's coordinates as they are.
    if (!z2) {
        NUX_TRY(m.field_sqr(t, Q->Z, p, pool));
        NUX_TRY(m.field_mul(U1, P->X, t, p, pool));
        NUX_TRY(m.field_mul(t, t, Q->Z, p, pool));
        NUX_TRY(m.field_mul(S1, P->Y, t, p, pool));
    } else {
        NUX_TRY(bigint_copy(U1, P->X));
        NUX_TRY(bigint_copy(S1, P->Y));
    }
    if (!z1) {
        NUX_TRY(m.field_sqr(t, P->Z, p, pool));
        NUX_TRY(m.field_mul(U2, Q->X, t, p, pool));
        NUX_TRY(m.field_mul(t, t, P->Z, p, pool));
        NUX_TRY(m.field_mul(S2, Q->Y, t, p, pool));
    } else {
        NUX_TRY(bigint_copy(U2, Q->X));
        NUX_TRY(bigint_copy(S2, Q->Y));
    }
    // H and r are the differences of the scaled x and y coordinates. They must be taken before U1
    // and S1 are overwritten with the sums.
    NUX_TRY(ecp_field_sub(H, U1, U2, p, pool));
    NUX_TRY(ecp_field_sub(r, S1, S2, p, pool));
    // Equal x leaves two cases. Equal y means P = Q, where the addition formula would yield Z3 = 0
    // and the doubling is needed; different y means Q = -P, whose sum is O.
    if (bigint_is_zero(H)) {
        if (bigint_is_zero(r)) return prime_dbl(curve, R, P, pool);
        return set_infinity(R);
    }
    // T = U1 + U2 (in U1), M = S1 + S2 (in S1)
    NUX_TRY(ecp_field_add(U1, U1, U2, p, pool));
    NUX_TRY(ecp_field_add(S1, S1, S2, p, pool));
    // Z3 = Z1 Z2 H
    if (z1 && z2) NUX_TRY(bigint_copy(Z3, H));
    else if (z2) NUX_TRY(m.field_mul(Z3, P->Z, H, p, pool));
    else if (z1) NUX_TRY(m.field_mul(Z3, Q->Z, H, p, pool));
    else {
        NUX_TRY(m.field_mul(t, P->Z, Q->Z, p, pool));
        NUX_TRY(m.field_mul(Z3, t, H, p, pool));
    }
    // X3 = r^2 - T H^2
    NUX_TRY(m.field_sqr(t, H, p, pool));          // H^2
    NUX_TRY(m.field_mul(U2, U1, t, p, pool));     // T H^2
    // T H^2 had to be formed first, because t changes here from H^2 to H^3.
    NUX_TRY(m.field_mul(t, t, H, p, pool));       // H^3
    NUX_TRY(m.field_sqr(X3, r, p, pool));
    NUX_TRY(ecp_field_sub(X3, X3, U2, p, pool));
    // V = T H^2 - 2 X3; W = r V - M H^3; Y3 = W / 2
    NUX_TRY(bigint_lshift(S2, X3, 1));
    // S2 is free by now and holds 2 X3, reduced so that it can be subtracted in the field.
    NUX_TRY(m.reduce(S2, S2, p, pool));
    NUX_TRY(ecp_field_sub(U2, U2, S2, p, pool));
    NUX_TRY(m.field_mul(U2, r, U2, p, pool));
    NUX_TRY(m.field_mul(t, S1, t, p, pool));
    NUX_TRY(ecp_field_sub(Y3, U2, t, p, pool));
    // Halves modulo p without an inversion. p is odd, so adding it to an odd W makes the sum even
    // without changing the residue: with p = 23 and W = 5, (5 + 23) / 2 = 14, and 2 * 14 = 28 = 5
    // mod 23. For W < p the result stays below p.
    if (bigint_is_odd(Y3)) NUX_TRY(bigint_add(Y3, Y3, p));
    NUX_TRY(bigint_rshift(Y3, Y3, 1));
    return write_point(R, X3, Y3, Z3);
}

// ---- GF(2^m) -------------------------------------------------------------------

Status binary_dbl(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, BIGINT_POOL* pool,
                  const BIGINT* c) noexcept {
    if (P->flags & kEcPointInfinity) return set_infinity(R);
    const BIGINT* f = curve->field;
    const NUX_EC_METHOD& m = curve->method;
    Scratch<4> s(pool, 2 * f->length + 2);
    if (!s) return Status::malloc_failed;
    BIGINT *T1 = s[0], *T2 = s[1], *T3 = s[2], *T4 = s[3];
    // T4 starts as a copy of c because it is overwritten below, while the caller's constant has to
    // last for further doublings.
    if (c != nullptr) NUX_TRY(bigint_copy(T4, c));
    else NUX_TRY(binary_c(curve, T4, pool));
    // A point with X = 0 is its own negative in characteristic 2, so its double is O. Z = 0 is
    // treated as O even when the flag is not set.
    if (bigint_is_zero(P->X) || bigint_is_zero(P->Z)) return set_infinity(R);
    NUX_TRY(bigint_copy(T1, P->X));
    NUX_TRY(m.field_mul(T2, P->Y, P->Z, f, pool));
    NUX_TRY(m.field_sqr(T3, P->Z, f, pool));
    NUX_TRY(m.field_mul(T4, T3, T4, f, pool));
    // T3 is now X Z^2, the final Z3; it is not changed again.
    NUX_TRY(m.field_mul(T3, T1, T3, f, pool));
    NUX_TRY(gf2m_add(T2, T2, T3));
    NUX_TRY(gf2m_add(T4, T1, T4));
    NUX_TRY(m.field_sqr(T4, T4, f, pool));
    // Two squarings turn X + c Z^2 into X^4 + b Z^8, which is X3.
    NUX_TRY(m.field_sqr(T4, T4, f, pool));
    NUX_TRY(m.field_sqr(T1, T1, f, pool));
    NUX_TRY(gf2m_add(T2, T1, T2));
    // T2 holds X^2 + Y Z + Z3 at this point; its product with X3 plus X^4 Z3 gives Y3.
    NUX_TRY(m.field_mul(T2, T2, T4, f, pool));
    NUX_TRY(m.field_sqr(T1, T1, f, pool));
    NUX_TRY(m.field_mul(T1, T1, T3, f, pool));
    NUX_TRY(gf2m_add(T2, T1, T2));
    return write_point(R, T4, T2, T3);
}

// Same contract as prime_add. c is passed on to binary_dbl when the operands turn out equal; null
// makes the doubling derive it.
Status binary_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q,
                  BIGINT_POOL* pool, bool compare_first, const BIGINT* c) noexcept {
    if (P->flags & kEcPointInfinity) return ec_point_copy(R, Q);
    if (Q->flags & kEcPointInfinity) return ec_point_copy(R, P);
    const NUX_EC_METHOD& m = curve->method;
    if (compare_first) {
        const int32_t cmp = P == Q ? 0 : ec_point_compare(curve, P, Q, pool);
        if (cmp == 0) return m.dbl(curve, R, P, pool);
        if (cmp < 0) return cmp == -1 ? Status::invalid_input : to_status(cmp);
    }
    const BIGINT* f = curve->field;
    Scratch<9> s(pool, 2 * f->length + 2);
    if (!s) return Status::malloc_failed;
    BIGINT *T1 = s[0], *T2 = s[1], *T3 = s[2], *T4 = s[3], *T5 = s[4], *T6 = s[5], *T7 = s[6], *T8 = s[7],
           *T9 = s[8];
    // When a = 0 the term a Z3^2 vanishes, so the copy of a, a squaring and a product are skipped.
    const bool a_nonzero = !bigint_is_zero(curve->a);
    const bool z1 = is_one(P->Z), z2 = is_one(Q->Z);
    NUX_TRY(bigint_copy(T1, P->X));
    NUX_TRY(bigint_copy(T2, P->Y));
    NUX_TRY(bigint_copy(T3, P->Z));
    NUX_TRY(bigint_copy(T4, Q->X));
    NUX_TRY(bigint_copy(T5, Q->Y));
    if (a_nonzero) NUX_TRY(bigint_copy(T9, curve->a));
    // T1 and T2 become X1 Z2^2 and Y1 Z2^3. T6 keeps Z2, which is needed again for Z3.
    if (!z2) {
        NUX_TRY(bigint_copy(T6, Q->Z));
        NUX_TRY(m.field_sqr(T7, T6, f, pool));
        NUX_TRY(m.field_mul(T1, T1, T7, f, pool));
        NUX_TRY(m.field_mul(T7, T6, T7, f, pool));
        NUX_TRY(m.field_mul(T2, T2, T7, f, pool));
    }
    // After either branch T1 is the sum of the scaled x coordinates and T2 that of the y
    // coordinates. In characteristic 2 a sum is also a difference, so zero means equal.
    if (z1) {  // Z1 = 1: the products by Z1^2 and Z1^3 are the values themselves
        NUX_TRY(gf2m_add(T1, T1, T4));
        NUX_TRY(gf2m_add(T2, T2, T5));
    } else {
        NUX_TRY(m.field_sqr(T7, T3, f, pool));
        NUX_TRY(m.field_mul(T8, T4, T7, f, pool));
        NUX_TRY(gf2m_add(T1, T1, T8));
        NUX_TRY(m.field_mul(T7, T3, T7, f, pool));
        NUX_TRY(m.field_mul(T8, T5, T7, f, pool));
        NUX_TRY(gf2m_add(T2, T2, T8));
    }
    // As over GF(p): both sums zero means the same point and a doubling; T1 alone zero means
    // opposite points, whose sum is O.
    if (bigint_is_zero(T1)) {
        if (bigint_is_zero(T2)) return binary_dbl(curve, R, P, pool, c);
        return set_infinity(R);
    }
    NUX_TRY(m.field_mul(T4, T2, T4, f, pool));
    // T3 becomes Z1 T1. It stays without the factor Z2 until T7 has been formed from it; only then
    // is it completed to Z3.
    if (z1) NUX_TRY(bigint_copy(T3, T1));
    else NUX_TRY(m.field_mul(T3, T1, T3, f, pool));
    NUX_TRY(m.field_mul(T5, T3, T5, f, pool));
    NUX_TRY(gf2m_add(T4, T4, T5));
    NUX_TRY(m.field_sqr(T5, T3, f, pool));
    // T7 keeps (T2 X2 + T3 Y2) T3^2, the second term of Y3, until the last addition.
    NUX_TRY(m.field_mul(T7, T4, T5, f, pool));
    if (!z2) NUX_TRY(m.field_mul(T3, T3, T6, f, pool));
    NUX_TRY(gf2m_add(T4, T2, T3));
    NUX_TRY(m.field_mul(T2, T2, T4, f, pool));
    NUX_TRY(m.field_sqr(T5, T1, f, pool));
    NUX_TRY(m.field_mul(T1, T1, T5, f, pool));
    if (a_nonzero) {
        NUX_TRY(m.field_sqr(T8, T3, f, pool));
        NUX_TRY(m.field_mul(T9, T8, T9, f, pool));
        NUX_TRY(gf2m_add(T1, T1, T9));
    }
    // X3 is complete here: T1^3 + a Z3^2 + T2 (T2 + Z3), with T1 and T2 as they were at the zero
    // test.
    NUX_TRY(gf2m_add(T1, T1, T2));
    NUX_TRY(m.field_mul(T4, T1, T4, f, pool));
    NUX_TRY(gf2m_add(T2, T4, T7));
    return write_point(R, T1, T2, T3);
}

// Must succeed before add, dbl or neg is called. An operation counts as fast when the table holds
// one of the default functions; a replaced entry is called through the table.
Status Ops::setup(const NUX_EC_CURVE* curve, BIGINT_POOL* pool) noexcept {
    curve_ = curve;
    pool_ = pool;
    fast_add_ = curve->method.add == ecp_add || curve->method.add == ec2m_add;
    fast_dbl_ = curve->method.dbl == ecp_dbl || curve->method.dbl == ec2m_dbl;
    // One fast operation is enough to need c: binary_add also uses it when equal points send it to
    // binary_dbl.
    if (curve->field_type == EC_FIELD_BINARY && (fast_add_ || fast_dbl_)) {
        c_ = bigint_pool_get(pool, curve->field->length + 1);
        if (c_ == nullptr) return Status::malloc_failed;
        return binary_c(curve, c_, pool);
    }
    return Status::ok;
}

// c_ goes back to the pool it came from, so the pool has to outlive the Ops object.
Ops::~Ops() { bigint_pool_put(pool_, c_); }

Status Ops::add(NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q) const noexcept {
    if (!fast_add_) return curve_->method.add(curve_, R, P, Q, pool_);
    // The formulas' own test (H = 0 and r = 0, or T1 = T2 = 0) sends equal
    // points to the doubling, so the comparison in front is not needed.
    if (curve_->field_type == EC_FIELD_PRIME) return prime_add(curve_, R, P, Q, pool_, false);
    return binary_add(curve_, R, P, Q, pool_, false, c_);
}

Status Ops::dbl(NUX_EC_POINT* R, const NUX_EC_POINT* P) const noexcept {
    if (!fast_dbl_) return curve_->method.dbl(curve_, R, P, pool_);
    if (curve_->field_type == EC_FIELD_PRIME) return prime_dbl(curve_, R, P, pool_);
    return binary_dbl(curve_, R, P, pool_, c_);
}

Status Ops::neg(NUX_EC_POINT* R, const NUX_EC_POINT* P) const noexcept {
    return curve_->method.neg(curve_, R, P, pool_);
}

}  // namespace ec_detail

using namespace ec_detail;

// Tests just the curve and its entry; the other arguments are passed through for the entry to
// check.
Status ec_point_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q,
                    BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || curve->method.add == nullptr) return Status::invalid_input;
    return curve->method.add(curve, R, P, Q, pool);
}

Status ec_point_mul(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* k,
                    BIGINT_POOL* pool) noexcept {
    if (curve == nullptr) return Status::invalid_input;
    // The mul2 entry takes precedence, so a table that sets both never reaches mul from here.
    if (curve->method.mul2 != nullptr) return curve->method.mul2(curve, R, P, k, pool);
    if (curve->method.mul == nullptr) return Status::invalid_input;
    return curve->method.mul(curve, R, P, k, pool);
}

// Passes p rather than pool to the formula, which requires a pool, and asks for the comparison in
// front.
Status ecp_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q,
               BIGINT_POOL* pool) noexcept {
    if (!curve_ok(curve) || !point_ok(R) || !point_ok(P) || !point_ok(Q)) return Status::invalid_input;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    return prime_add(curve, R, P, Q, p, true);
}

Status ecp_dbl(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, BIGINT_POOL* pool) noexcept {
    if (!curve_ok(curve) || !point_ok(R) || !point_ok(P)) return Status::invalid_input;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    return prime_dbl(curve, R, P, p);
}

Status ecp_neg(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, BIGINT_POOL* pool) noexcept {
    if (!curve_ok(curve) || !point_ok(R) || !point_ok(P)) return Status::invalid_input;
    if (P->flags & kEcPointInfinity) return set_infinity(R);
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    NUX_TRY(ec_point_copy(R, P));
    // Reducing p - Y matters for Y = 0: the result is 0, not p. With p = 23, Y = 5 becomes 18.
    NUX_TRY(bigint_mod_sub(R->Y, curve->field, R->Y, curve->field, p));  // (p - Y) mod p
    return Status::ok;
}

Status ec2m_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q,
                BIGINT_POOL* pool) noexcept {
    if (!curve_ok(curve) || !point_ok(R) || !point_ok(P) || !point_ok(Q)) return Status::invalid_input;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    return binary_add(curve, R, P, Q, p, true, nullptr);
}

Status ec2m_dbl(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, BIGINT_POOL* pool) noexcept {
    if (!curve_ok(curve) || !point_ok(R) || !point_ok(P)) return Status::invalid_input;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    return binary_dbl(curve, R, P, p, nullptr);
}

// The negative of (x, y) is (x, x + y). With x = X / Z^2 and y = Y / Z^3, the new Y over the same
// Z is X Z + Y.
Status ec2m_neg(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, BIGINT_POOL* pool) noexcept {
    if (!curve_ok(curve) || !point_ok(R) || !point_ok(P)) return Status::invalid_input;
    if (P->flags & kEcPointInfinity) return set_infinity(R);
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    // The sum is built in t and stored after the copy, since copying P into R would otherwise
    // overwrite it.
    PoolValue t(p, 2 * curve->field->length + 2);
    if (!t) return Status::malloc_failed;
    if (is_one(P->Z)) NUX_TRY(gf2m_add(t, P->X, P->Y));
    else {
        NUX_TRY(curve->method.field_mul(t, P->X, P->Z, curve->field, p));
        NUX_TRY(gf2m_add(t, t, P->Y));
    }
    NUX_TRY(ec_point_copy(R, P));
    return bigint_copy(R->Y, t);
}

namespace ec_detail {

// Writes one digit per bit position. For k = 7 the digits are -5, 0, -1, 0, 1, and -5 - 4 + 16 =
// 7. After an odd k', k' - d is congruent to 2 (k' - 1) mod 32, a multiple of 4, so each non-zero
// digit but the last is followed by a zero. k = 0 gives no digits.
int32_t window_recode(int8_t* digits, const BIGINT* k) noexcept {
    // k' in a local word array with one spare word for the carries.
    const int32_t n = k->length + 1;
    // With the spare word included, this admits k of at most 15 words.
    if (n > 16) return -1;
    uint32_t w[16] = {};
    std::memcpy(w, k->words, static_cast<std::size_t>(k->length) * sizeof(uint32_t));
    auto nonzero = [&] {
        for (int32_t i = 0; i < n; ++i)
            if (w[i] != 0) return true;
        return false;
    };
    int32_t count = 0;
    while (nonzero()) {
        // Checked before the write, so digits never receives more than kWindowDigits entries.
        if (count >= kWindowDigits) return -1;
        int32_t d = 0;
        if (w[0] & 1u) {
            // Low bits 1 to 17 give 1 down to -15 directly. 19 to 31 give -17 to -29, which adding
            // 32 folds to 15 down to 3; low bits 19, for example, end as d = 15.
            d = 2 - static_cast<int32_t>(w[0] & 31u);
            if (d > 16) d -= 32;
            else if (d < -16) d += 32;
            // w -= d
            if (d > 0) {
                // A positive d never exceeds the low five bits it came from, so w cannot go below
                // zero.
                uint32_t borrow = static_cast<uint32_t>(d);
                for (int32_t i = 0; i < n && borrow != 0; ++i) {
                    const uint32_t before = w[i];
                    w[i] = before - borrow;
                    borrow = before < borrow ? 1u : 0u;
                }
            } else {
                // Adding can run through whole words: 0xFFFFFFF1 has low bits 17, hence d = -15,
                // and adding 15 leaves 0 with a carry of 1 into the next word.
                uint32_t carry = static_cast<uint32_t>(-d);
                for (int32_t i = 0; i < n && carry != 0; ++i) {
                    w[i] += carry;
                    // An unsigned sum smaller than its addend has wrapped, which is the carry out.
                    carry = w[i] < carry ? 1u : 0u;
                }
            }
        }
        digits[count++] = static_cast<int8_t>(d);
        // Halves w across the words, each taking the lowest bit of the next one as its top bit. w
        // is even here, so no value is lost.
        for (int32_t i = 0; i + 1 < n; ++i) w[i] = (w[i] >> 1) | (w[i + 1] << 31);
        w[n - 1] >>= 1;
    }
    return count;
}

}  // namespace ec_detail

Status ec_point_mul_window(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* k,
                           BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || R == nullptr || P == nullptr || k == nullptr) return Status::invalid_input;
    if (!point_ok(R) || !point_ok(P)) return Status::invalid_input;
    // Decided before the curve is checked, so a zero scalar or P = O gives O even with an
    // incomplete curve.
    if (bigint_is_zero(k) || (P->flags & kEcPointInfinity)) return set_infinity(R);
    if (!curve_ok(curve) || curve->order == nullptr || bigint_is_zero(curve->order)) return Status::invalid_input;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    PoolValue kr(p, curve->order->length + 1);
    if (!kr) return Status::malloc_failed;
    // Bounds the digit count by the order and makes the scalar non-negative, as window_recode
    // requires.
    NUX_TRY(bigint_mod(kr, k, curve->order, p));
    const ecp_fixed::Kind kind = ecp_fixed::kind_of(curve);
    if (kind != ecp_fixed::Kind::none) {
        // The fixed-width layer reports through done whether it produced R; if not, the general
        // method below takes over.
        bool done = false;
        NUX_TRY(ecp_fixed::mul_public(kind, R, P, kr, &done));
        if (done) return Status::ok;
    }
    // The table, the two accumulators and N are points of their own, so R is not written until the
    // end and may be P.
    EcPointPtr T[8] = {EcPointPtr(ec_point_new(curve)), EcPointPtr(ec_point_new(curve)),
                       EcPointPtr(ec_point_new(curve)), EcPointPtr(ec_point_new(curve)),
                       EcPointPtr(ec_point_new(curve)), EcPointPtr(ec_point_new(curve)),
                       EcPointPtr(ec_point_new(curve)), EcPointPtr(ec_point_new(curve))};
    EcPointPtr A(ec_point_new(curve)), B(ec_point_new(curve)), N(ec_point_new(curve));
    for (const auto& t : T)
        if (!t) return Status::malloc_failed;
    if (!A || !B || !N) return Status::malloc_failed;
    int8_t digits[kWindowDigits];
    const int32_t count = window_recode(digits, kr);
    if (count < 0) return Status::invalid_input;  // an order longer than the digit array
    // Declared after p and so destroyed before it, which lets c_ return to a pool that still
    // exists.
    Ops ops;
    NUX_TRY(ops.setup(curve, p));
    NUX_TRY(ec_point_copy(T[0], P));
    NUX_TRY(ops.dbl(B, P));
    // T[j] = (2j + 1) P, each 2P above the one before. B holds 2P just for this loop and then
    // serves as a buffer.
    for (int j = 1; j < 8; ++j) NUX_TRY(ops.add(T[j], T[j - 1], B));
    NUX_EC_POINT* acc = A.get();
    NUX_EC_POINT* dbl = B.get();
    // If k is a multiple of the order there are no digits, the loop does not run, and this O is
    // the result.
    NUX_TRY(set_infinity(acc));
    // Horner's scheme from the top digit: double, then add d P. With 1, 0, -1, 0, -5 the
    // accumulator goes P, 2P, 3P, 6P, 7P.
    for (int32_t i = count - 1; i >= 0; --i) {
        NUX_TRY(ops.dbl(dbl, acc));
        const int32_t d = digits[i];
        if (d == 0) {
            // The doubled point becomes the accumulator by exchanging pointers, with no copy of
            // the coordinates.
            std::swap(acc, dbl);
        } else if (d > 0) {
            // Odd digits map to table slots by halving: d = 5 reads T[2] = 5P.
            NUX_TRY(ops.add(acc, dbl, T[(d - 1) / 2]));
        } else {
            // The table holds positive multiples alone, so a negative digit uses a negated copy in
            // N and leaves the entry intact: d = -15 negates T[7] = 15P.
            NUX_TRY(ops.neg(N, T[(-d - 1) / 2]));
            NUX_TRY(ops.add(acc, dbl, N));
        }
    }
    // After the swaps acc may point to either buffer, so the result is copied from acc and not
    // from A.
    return ec_point_copy(R, acc);
}

}  // namespace nux
