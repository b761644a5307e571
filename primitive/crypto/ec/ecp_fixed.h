// Fixed-width point arithmetic for the catalogue's prime curves (prime256v1,
// prime192v1, secp160r1): field elements as arrays of 64-bit limbs in
// Montgomery form, Jacobian points with the doubling for a = -3 (IEEE Std
// 1363-2000, A.10.4) and additions of an affine point, no BIGINT records and
// no allocation inside a multiplication. ec_point_mul_secret and
// ec_point_mul_window hand their work here when the curve is one of the three
// (field, a, b and n of the catalogue, the default operation table) and P is
// on it; otherwise, and while the test seam forces the reference operations
// (ecp_field_force_reference_for_testing), they keep the BIGINT path, which
// gives the same points (the tests compare both).
//
// The regular multiplication is that of ec_arith.h: k' = k mod n, the odd
// k'' = k' | 1 written over ceil(bitlen(n) / 4) odd signed digits, every
// table entry read for every digit (ct::lookup), the sign by a mask, A - P
// formed always and taken by a mask. For P = G the table holds (2j+1) 16^i G
// for every digit position i (built once, on first use), so k'' G is a sum
// of one looked-up entry per digit and needs no doublings. Every point has
// order n on these curves (cofactor 1), so an addition meets equal or
// opposite points only for the last digit and the final A - P; those two
// additions handle every case by masks, the others use the plain formulas.
// The result is returned in affine form (Z = 1), the inversion a power by
// p - 2.
//
// CT: the multiplications by a secret scalar have no branch and no memory
// index that depends on the scalar or on the points derived from it: the
// limb arithmetic runs the same instructions for every value (the final
// subtraction of a Montgomery product, the corrections of sums and
// differences, and every selection by masks). What is public: P, the curve,
// whether the result is O (told by the returned record). k mod n itself is
// formed by bigint_mod before (ec_arith.h). The window path for public
// scalars branches on its digits and on the exceptional cases.
#pragma once

#include <cstdint>

#include "ec/ec_arith.h"
#include "ec/ec_curve.h"

namespace nux::ecp_fixed {

enum class Kind : uint8_t { none, p256, p192, p160 };

// The fixed-width curve that `curve` is, or none (another curve, a caller's
// operation table, or the reference operations forced by the test seam).
[[nodiscard]] Kind kind_of(const NUX_EC_CURVE* curve) noexcept;

// R = kr P for kr = k mod n (0 <= kr < n) by the regular method. *done is
// false (and R untouched) when P is not usable here (O, a coordinate not
// reduced, a point off the curve, Z = 0 without the flag): the caller then
// takes the BIGINT path.
Status mul_secret(Kind kind, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* kr,
                  ec_detail::MulTrace* trace, bool* done) noexcept;
// R = kr P for a public kr = k mod n: the window method of ec_arith.h with
// its digits for a point other than G, the generator's table for G.
Status mul_public(Kind kind, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* kr, bool* done) noexcept;

// r = a^-1 mod p for 0 < a < p, as a power by p - 2 (fixed cost; the same
// value as bigint_mod_inverse). *done is false (r untouched) for any other a.
Status field_inverse(Kind kind, BIGINT* r, const BIGINT* a, bool* done) noexcept;

// The regular multiplication on limbs, for the constant-time check: (x, y) =
// k P, or k G when `generator` (then px and py are not read); P affine on
// prime256v1, k below n, every value least significant limb first. Returns
// all ones when the result is O (x and y then zero).
uint64_t p256_mul_limbs(uint64_t x[4], uint64_t y[4], const uint64_t px[4], const uint64_t py[4],
                        const uint64_t k[4], bool generator) noexcept;

}  // namespace nux::ecp_fixed
