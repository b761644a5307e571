// The GF(p) field entries 6 to 8 of the prime-field operation table:
// bigint_mod, bigint_mod_mul and bigint_mod_sqr, with a fixed-width path for
// the catalogue's three primes (P-256 and P-192 by the reductions of FIPS
// 186-4 appendix D.2, secp160r1 by folding with 2^160 = 2^31 + 1 mod p).
// Every result is the one of the BIGINT operation (the tests compare them);
// other moduli, negative or longer operands go to the BIGINT operations.
//
// CT: not constant-time: the final corrections run as often as the value
// needs (at most a few times), and the BIGINT operations behind the other
// cases have value-dependent timing (bigint_mod.h).
#pragma once

#include "bigint/bigint.h"
#include "bigint/bigint_pool.h"

namespace nux {

Status ecp_field_reduce(BIGINT* r, const BIGINT* a, const BIGINT* p, BIGINT_POOL* pool) noexcept;
Status ecp_field_mul(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* p, BIGINT_POOL* pool) noexcept;
Status ecp_field_sqr(BIGINT* r, const BIGINT* a, const BIGINT* p, BIGINT_POOL* pool) noexcept;
// bigint_mod_add and bigint_mod_sub (the sums and differences of the point
// formulas), with the same fixed-width path for reduced operands.
Status ecp_field_add(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* p, BIGINT_POOL* pool) noexcept;
Status ecp_field_sub(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* p, BIGINT_POOL* pool) noexcept;

// False while the test seam sends every call to the BIGINT operations (the
// fixed-width point layer, ecp_fixed.h, stands aside then too).
[[nodiscard]] bool ecp_field_fixed_enabled() noexcept;

// (Its test seam, ecp_field_force_reference_for_testing, is in core/test_seams.h.)

}  // namespace nux
