// Point arithmetic in Jacobian coordinates (IEEE Std 1363-2000, Annex A) and
// scalar multiplication, reached through the curve's operation table.
//
// R is provided by the caller (a point made for the same curve); it may be P
// or Q. On failure R is left partly written and is to be discarded. Sums and
// differences over GF(p) are bigint_mod_add / bigint_mod_sub, over GF(2^m)
// gf2m_add; products, squares, inverses and reductions are table entries
// 7, 8, 9 and 6. A Z of 1 skips the products by Z (mixed addition).
//
// CT: ec_point_mul_window is for public scalars only (signature
// verification): it skips zero digits, indexes its table by the digit and
// runs as long as the reduced scalar is long. Secret scalars go through
// ec_point_mul_secret: k mod n over a fixed count of digits derived from
// bitlen(n), every digit odd and non-zero, every table entry read for every
// digit, the negations by masks, the same sequence of doublings and
// additions for every scalar, and the result's coordinates randomised (so
// that the caller's conversion to affine coordinates, an inversion whose
// time follows Z, tells nothing). What may still leak there: the field
// arithmetic is BIGINT arithmetic, whose running time follows the
// normalised lengths of the intermediate values (a top word that happens to
// be zero, about once in 2^32 per value) and, over GF(p), how many final
// corrections a reduction needs (at most a few; ecp_field.h) for the
// catalogue's primes, the quotient digits of bigint_div for other moduli;
// over GF(2^m) the products read no memory at secret-dependent
// addresses (PCLMULQDQ, or without it integer products with holes; the
// reference comb reads every row of its 16-entry table for each nibble),
// nor do the word-level reductions of the catalogue's polynomials; the
// additions take their
// exceptional branches (an accumulator equal to plus or minus the table
// entry, or O) only with negligible probability for a point of large order;
// k mod n runs in time that depends on the lengths of k and n. For a point
// of order 15 or less (never one of the subgroup) the result is read from
// the list of its multiples by a constant-time lookup.
// On prime256v1, prime192v1 and secp160r1 with the default table, both
// multiplications run on the fixed-width layer of ecp_fixed.h instead (the
// same points): there the arithmetic has no value-dependent branch, length
// or index (the valgrind check under tests/ct runs prime256v1 with the
// scalar marked secret), the result comes back in affine form by an
// inversion of fixed cost, and only k mod n and the BIGINT records around it
// remain as above.
#pragma once

#include <cstdint>

#include "ec/ec_curve.h"

namespace nux {

// R = P + Q: method entry 1. -10 null curve.
Status ec_point_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
                    const NUX_EC_POINT* Q, BIGINT_POOL* pool) noexcept;
// R = k P: method entry 5 when the table has one, else entry 4. -10 null curve.
Status ec_point_mul(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const BIGINT* k,
                    BIGINT_POOL* pool) noexcept;

// The GF(p) entries 1 to 3.
Status ecp_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
               const NUX_EC_POINT* Q, BIGINT_POOL* pool) noexcept;
Status ecp_dbl(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
               BIGINT_POOL* pool) noexcept;
Status ecp_neg(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
               BIGINT_POOL* pool) noexcept;
// The GF(2^m) entries 1 to 3.
Status ec2m_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
                const NUX_EC_POINT* Q, BIGINT_POOL* pool) noexcept;
Status ec2m_dbl(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
                BIGINT_POOL* pool) noexcept;
Status ec2m_neg(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
                BIGINT_POOL* pool) noexcept;

// R = (k mod n) P, signed-digit window method with digits d = 2 - (k' mod 32)
// (odd, -15 .. 15, or 0) and the eight odd multiples P, 3P, .. 15P; entry 4
// of both default tables. k of any sign. For public scalars only (see CT).
Status ec_point_mul_window(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
                           const BIGINT* k, BIGINT_POOL* pool) noexcept;

// R = (k mod n) P for a secret k (key generation, signing, key-pair checks):
// the regular method described under CT, with the same result as
// ec_point_mul_window. -10 null argument or a curve without order; -12 out
// of memory; -11 a point whose coordinates do not fit the curve's field.
Status ec_point_mul_secret(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
                           const BIGINT* k, BIGINT_POOL* pool) noexcept;

namespace ec_detail {
// What the regular method did, for the tests (never exported): the counts
// and the order of its steps.
struct MulTrace {
    uint32_t doublings;
    uint32_t additions;
    uint32_t table_scans;      // constant-time reads of the whole table
    uint32_t conditional_negs;
    uint64_t sequence_hash;    // a hash of the order of the steps
};
// ec_point_mul_secret with a trace (trace may be null).
Status ec_point_mul_secret_traced(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P,
                                  const BIGINT* k, BIGINT_POOL* pool, MulTrace* trace) noexcept;
// The digit count of the regular method for an order of `order_bits` bits.
[[nodiscard]] int32_t secret_digit_count(int32_t order_bits) noexcept;
}  // namespace ec_detail

}  // namespace nux
