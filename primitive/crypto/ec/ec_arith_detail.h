// Internal parts of the point arithmetic shared by the window method and the
// regular method (not part of the interface).
#pragma once

#include "ec/ec_arith.h"
#include "ec/ec_curve.h"

namespace nux::ec_detail {

Status set_infinity(NUX_EC_POINT* R) noexcept;
[[nodiscard]] bool point_ok(const NUX_EC_POINT* P) noexcept;
[[nodiscard]] bool curve_ok(const NUX_EC_CURVE* c) noexcept;
// c = b^(2^(m-2)), the constant of the characteristic-2 doubling.
Status binary_c(const NUX_EC_CURVE* curve, BIGINT* c, BIGINT_POOL* pool) noexcept;

// The formulas behind ecp_add / ecp_dbl / ec2m_add / ec2m_dbl (pool
// required). compare_first: the point comparison in front of the addition;
// c: the doubling constant when the caller has it (null: derived here).
Status prime_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q,
                 BIGINT_POOL* pool, bool compare_first) noexcept;
Status prime_dbl(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, BIGINT_POOL* pool) noexcept;
Status binary_add(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q,
                  BIGINT_POOL* pool, bool compare_first, const BIGINT* c) noexcept;
Status binary_dbl(const NUX_EC_CURVE* curve, NUX_EC_POINT* R, const NUX_EC_POINT* P, BIGINT_POOL* pool,
                  const BIGINT* c) noexcept;

// The point operations of one scalar multiplication: the curve's table
// entries 1 to 3, except that with the default entries the addition skips
// the comparison in front (the formulas catch equal points themselves) and
// the binary doubling constant is derived once per multiplication instead of
// once per doubling. The results are those of the table entries.
class Ops {
public:
    Ops() noexcept = default;
    Ops(const Ops&) = delete;
    Ops& operator=(const Ops&) = delete;
    ~Ops();
    Status setup(const NUX_EC_CURVE* curve, BIGINT_POOL* pool) noexcept;
    Status add(NUX_EC_POINT* R, const NUX_EC_POINT* P, const NUX_EC_POINT* Q) const noexcept;
    Status dbl(NUX_EC_POINT* R, const NUX_EC_POINT* P) const noexcept;
    Status neg(NUX_EC_POINT* R, const NUX_EC_POINT* P) const noexcept;

private:
    const NUX_EC_CURVE* curve_ = nullptr;
    BIGINT_POOL* pool_ = nullptr;
    BIGINT* c_ = nullptr;
    bool fast_add_ = false;
    bool fast_dbl_ = false;
};

// The window method's digits d = 2 - (k' mod 32) of a reduced k >= 0 (see
// ec_arith.h), least significant first; the digit count, or -1 when k needs
// more than kWindowDigits.
inline constexpr int32_t kWindowDigits = 432;
int32_t window_recode(int8_t* digits, const BIGINT* k) noexcept;

// The steps of the regular method, counted into a MulTrace when there is one.
struct Tracer {
    MulTrace* t;
    void step(uint32_t code) noexcept {
        if (t == nullptr) return;
        t->sequence_hash = (t->sequence_hash ^ code) * 0x100000001B3ull;
        switch (code) {
            case 1: ++t->doublings; break;
            case 2: ++t->additions; break;
            case 3: ++t->table_scans; break;
            default: ++t->conditional_negs; break;
        }
    }
};

}  // namespace nux::ec_detail
