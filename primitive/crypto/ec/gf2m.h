// Arithmetic in GF(2^m) with a polynomial basis (IEEE Std 1363-2000, ANSI
// X9.62): a polynomial over GF(2) is a BIGINT used as a bit string, bit i
// (bit 0 of the least significant word) the coefficient of x^i, its length
// normalised (no zero top word, zero is one zero word), `negative` unused.
// f is the reduction polynomial of degree m (bit m set); a field element is a
// polynomial of degree below m.
//
// Every operation but gf2m_degree returns Status: -10 for a null argument,
// -12 when a result or scratch value cannot be had, and the codes below. The
// pool is optional: without one, the operation makes its own for the call
// (-12 when that fails).
//
// CT: nothing here is constant-time, with one exception: the comb
// multiplication reads every row of its 16-entry table for each nibble of
// the operand (masked), so no memory address depends on the operands. The
// reference reduction and the division branch on the bits of their input
// (and the table reduction indexes by them), the inversion runs as long as
// binary Euclid needs, and every length is the normalised length of the
// value.
#pragma once

#include <cstdint>

#include "bigint/bigint.h"
#include "bigint/bigint_pool.h"

namespace nux {

// r = a + b (word-wise exclusive or); r may be a or b.
Status gf2m_add(BIGINT* r, const BIGINT* a, const BIGINT* b) noexcept;
// r = a * b over GF(2)[x], unreduced (left-to-right comb, 4-bit windows);
// r must be distinct from a and b (-10 otherwise).
Status gf2m_poly_mul(BIGINT* r, const BIGINT* a, const BIGINT* b, BIGINT_POOL* pool) noexcept;
// r = a^2, unreduced (bit i moves to bit 2i); r distinct from a (-10).
Status gf2m_poly_sqr(BIGINT* r, const BIGINT* a) noexcept;
// q = a div f, r = a mod f (shift and subtract). q or r may be null when only
// the other is wanted; both must be distinct from a and f. f = 0 gives -10.
Status gf2m_poly_divmod(BIGINT* q, BIGINT* r, const BIGINT* a, const BIGINT* f,
                        BIGINT_POOL* pool) noexcept;
// r = a mod f; r may be a. Inputs up to degree 2m - 2 go through a table of
// 32 shifted copies of f - x^m; above that (or for an f whose low part does
// not fit the table) through gf2m_poly_divmod. f = 0 gives -10.
Status gf2m_reduce(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept;
// r = a * b mod f; r may be a or b.
Status gf2m_mul(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* f,
                BIGINT_POOL* pool) noexcept;
// r = a^2 mod f; r may be a.
Status gf2m_sqr(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept;
// r = a^-1 mod f by binary Euclid; r may be a. a is first reduced modulo f:
// a residue of 0 (a = 0 or a multiple of f) gives -10, and so does an a that
// has no inverse (f not irreducible), where the loop would otherwise not end,
// and an f without the constant term.
Status gf2m_inv(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept;
// r = Tr(a) = a + a^2 + ... + a^(2^(m-1)); 0 or 1 for a field element.
Status gf2m_trace(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept;
// r = the half-trace sum of a^(4^i), i = 0 .. (m-1)/2; -550 for an even m.
Status gf2m_half_trace(BIGINT* r, const BIGINT* a, const BIGINT* f, BIGINT_POOL* pool) noexcept;
// z with z^2 + z = beta (ANSI X9.62 / IEEE 1363-2000 A.4.7); the other
// solution is z + 1. -551 when there is none (trace 1). Odd m: the
// half-trace; even m: the randomised method (random values from
// bigint_random). The solution is checked before it is returned, so an f
// that is not irreducible gives -551 rather than a wrong z; the even-m
// search gives up with -551 after 128 draws (each succeeds with probability
// one half when f is irreducible).
Status gf2m_solve_quadratic(BIGINT* z, const BIGINT* beta, const BIGINT* f,
                            BIGINT_POOL* pool) noexcept;
// Bit length of a minus one; 0 for the zero polynomial (and for null).
[[nodiscard]] int32_t gf2m_degree(const BIGINT* a) noexcept;

// Multiplication, squaring and reduction take a word-level path when f's
// terms below x^m all lie 64 or more bits below m (every catalogue
// polynomial) and the operands are reduced: fixed buffers, PCLMULQDQ where
// the processor has it (else the comb), a limb-at-a-time reduction. The
// results are the same as those of the path above.
// (Its test seam, gf2m_force_reference_for_testing, is in core/test_seams.h.)

}  // namespace nux
