// Montgomery arithmetic on 64-bit limbs for one odd modulus: set up once
// (n' = -m^-1 mod 2^64, R^2 mod m and R mod m for R = 2^(64 n)), then
// products and squares modulo m without any division. For the
// exponentiations here, the curve fields and the public-key schemes; plain
// bigint_mod_mul stays for general moduli.
//
// Values are arrays of limbs() 64-bit limbs, least significant first, each
// below m (to_mont also takes any value below R). Two kernels compute the
// products, the same product-scanning code over two column accumulators: a
// portable one (128-bit products through u128) and, on x86-64 processors
// with BMI2 and ADX, one whose products are MULX (_mulx_u64), compiled for
// those extensions (for limb counts that are multiples of 4, rows
// of MULX with the two carry chains of ADCX and ADOX, in inline assembly:
// the full product, or the square from its cross products once, doubled,
// then a reduction of four or eight rows at a time in registers; for
// multiples of 8 the products too run eight rows a pass in registers, and
// 16 limbs, the halves of RSA-2048, square in straight-line code; the
// product and the reduction state live in the handle's scratch);
// the choice is made when the modulus is set up
// (cpu_has_bmi2_adx, off under cpu_force_portable_for_testing) and gives
// the same limbs. On x86-64 processors with AVX-512 IFMA the exponentiations
// (mont_exp_consttime, its pair form, and the sliding window of
// bigint_mod_exp) run instead on 52-bit limbs, eight to a 512-bit register
// (bigint_mont_ifma.cpp, chosen at set_up: cpu_has_avx512_ifma, off under
// cpu_limit_for_testing's no_wide_vectors and portable), with the same
// results.
//
// CT: mul, sqr, mul_lazy, sqr_lazy, to_mont, from_mont and the kernels run
// in time that depends only on limbs(); the final subtraction is a mask,
// not a branch (the lazy one a MULX by the carry bit). The IFMA products,
// their normalisation (lane masks added as integers) and table reads (full
// scans with arithmetic masks, AVX2 compares on the ADX path) have no
// branch or index on values either, nor have the ADX rows (loop counts and
// jumps follow limbs() only).
// valgrind hides ADX and AVX-512 from CPUID, so ct_check runs the portable
// kernels only (and the AVX2 table reads). set_up (division for R^2 mod m) and load/store (the
// BIGINT's stored length) are not constant-time in the modulus or the value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bigint/bigint.h"
#include "bigint/bigint_pool.h"
#include "core/secure.h"

namespace nux {

namespace bigint_detail {

// The scratch a kernel may use, in limbs, for n-limb operands (the row
// kernels keep their 2n-limb product and their reduction state there, so
// nothing secret is left on the stack and nothing needs wiping per call).
inline constexpr size_t mont_scratch_limbs(size_t n) noexcept { return 2 * n + 20; }

// One Montgomery product kernel: r = a b R^-1 mod m for a, b < m of n limbs,
// minv = -m^-1 mod 2^64, q: mont_scratch_limbs(n) limbs of scratch, apart
// from r, a, b and m. r may be a or b.
using MontMulKernel = void (*)(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* m,
                               size_t n, uint64_t minv, uint64_t* q) noexcept;
// r = a^2 R^-1 mod m, the same terms.
using MontSqrKernel = void (*)(uint64_t* r, const uint64_t* a, const uint64_t* m, size_t n, uint64_t minv,
                               uint64_t* q) noexcept;

void mont_mul_portable(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* m, size_t n,
                       uint64_t minv, uint64_t* q) noexcept;
void mont_sqr_portable(uint64_t* r, const uint64_t* a, const uint64_t* m, size_t n, uint64_t minv,
                       uint64_t* q) noexcept;
// The BMI2/ADX kernels; only to be called when cpu_has_bmi2_adx() holds.
// Null on targets that do not build them.
extern const MontMulKernel mont_mul_bmi2_adx;
extern const MontSqrKernel mont_sqr_bmi2_adx;
// The same without the comparison with m: operands below R = 2^(64 n) (not
// necessarily below m), results below R and congruent to the exact ones;
// m is subtracted once exactly when the sum carries out of the top limb.
extern const MontMulKernel mont_mul_bmi2_adx_lazy;
extern const MontSqrKernel mont_sqr_bmi2_adx_lazy;
// The kernels this processor runs (the BMI2/ADX ones where cpu_has_bmi2_adx
// holds, else the portable ones), as MontModulus chooses them at set-up.
[[nodiscard]] MontMulKernel mont_mul_kernel(bool lazy) noexcept;
[[nodiscard]] MontSqrKernel mont_sqr_kernel(bool lazy) noexcept;

// -m0^-1 mod 2^64 for an odd m0.
[[nodiscard]] uint64_t mont_neg_inverse64(uint64_t m0) noexcept;
// r = t - m if t >= m, else t, for t of n limbs plus a top carry hi (0 or
// 1); a mask, not a branch. r may be t.
void mont_final_sub(uint64_t* r, const uint64_t* t, uint64_t hi, const uint64_t* m, size_t n) noexcept;

// The 52-bit form of the AVX-512 IFMA exponentiation (bigint_mont_ifma.cpp):
// L = ifma_limbs(nl) limbs of 52 bits for a modulus of nl 64-bit limbs
// (52 L >= 64 nl + 2, so 4m <= R = 2^(52 L)), for nl from kIfmaMinLimbs to
// kIfmaMaxLimbs on x86-64 processors with AVX-512 F and IFMA.
inline constexpr size_t kIfmaMinLimbs = 8;
inline constexpr size_t kIfmaMaxLimbs = 64;
[[nodiscard]] size_t ifma_limbs(size_t nl) noexcept;
// d[0 .. l52) = the 52-bit limbs of s[0 .. nl) (bits beyond 52 l52 dropped)
// and back (d[0 .. nl) from limbs below 2^52).
void to_limbs52(uint64_t* d, size_t l52, const uint64_t* s, size_t nl) noexcept;
void from_limbs52(uint64_t* d, size_t nl, const uint64_t* s, size_t l52) noexcept;
// True when this build has the IFMA exponentiation for nl limbs.
[[nodiscard]] bool ifma_serves(size_t nl) noexcept;

// r = a^-1 mod m for an odd m > 1 and a < m, nl limbs each, by division
// steps in batches of 62 (bigint_mont_inverse.cpp; targets with a 128-bit
// integer type); false when gcd(a, m) != 1. scratch: inverse_odd_scratch(nl)
// limbs. r may be a.
// CT: none; the steps follow a's and m's bits (for blinded operands).
#if defined(__SIZEOF_INT128__)
#define NUX_HAVE_DIVSTEPS_INVERSE 1
[[nodiscard]] size_t inverse_odd_scratch(size_t nl) noexcept;
[[nodiscard]] bool inverse_odd_divsteps(uint64_t* r, const uint64_t* a, const uint64_t* m, size_t nl,
                                        uint64_t* scratch) noexcept;
#else
#define NUX_HAVE_DIVSTEPS_INVERSE 0
#endif

}  // namespace bigint_detail

// The owning handle of one modulus's Montgomery set-up. Not copyable; its
// memory (modulus, constants, scratch) is wiped when it is destroyed or set
// up again, since the modulus may be a secret prime. A handle belongs to one
// thread at a time (mul and sqr use its scratch).
class MontModulus {
public:
    MontModulus() noexcept = default;
    MontModulus(const MontModulus&) = delete;
    MontModulus& operator=(const MontModulus&) = delete;

    // Sets up for an odd n > 1: -10 for null arguments or an even, zero,
    // one or negative n; -12 when memory is short. On failure the handle is
    // empty (limbs() 0).
    [[nodiscard]] Status set_up(const BIGINT* n, BIGINT_POOL* pool) noexcept;
    // The same with R^2 mod m already known (R = 2^(64 ceil(L/2)) for n of
    // L words): no division. -10 also for r2 outside [0, n).
    [[nodiscard]] Status set_up(const BIGINT* n, const BIGINT* r2) noexcept;
    // The first form for a public n (an RSA modulus, a group's prime): R^2
    // and R mod n of the last such n this thread set up are kept (public
    // values only) and reused when the same n comes again, which saves the
    // division and a product of each public-key operation. Never for a
    // secret modulus.
    [[nodiscard]] Status set_up_public(const BIGINT* n, BIGINT_POOL* pool) noexcept;
    // Uses the portable kernels from now on (tests, benchmarks), and not
    // the IFMA exponentiation.
    void use_portable_kernels() noexcept;
    // True when the exponentiations (mont_exp_consttime and its pair form,
    // bigint_mod_exp's and bigint_mod_exp2's windows) run on 52-bit limbs
    // with AVX-512 IFMA: cpu_has_avx512_ifma() when set up, and
    // bigint_detail::ifma_serves(limbs()).
    [[nodiscard]] bool ifma() const noexcept { return ifma_; }

    [[nodiscard]] size_t limbs() const noexcept { return n_; }
    [[nodiscard]] const uint64_t* modulus() const noexcept { return mem_.data(); }
    // R^2 mod m and R mod m (the Montgomery form of 1).
    [[nodiscard]] const uint64_t* r2() const noexcept { return mem_.data() + n_; }
    [[nodiscard]] const uint64_t* one() const noexcept { return mem_.data() + 2 * n_; }
    [[nodiscard]] bool accelerated() const noexcept { return mul_ != bigint_detail::mont_mul_portable; }

    // r = a b R^-1 mod m; r may be a or b.
    void mul(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept { mul_(r, a, b, modulus(), n_, minv_, q()); }
    // r = a^2 R^-1 mod m; r may be a.
    void sqr(uint64_t* r, const uint64_t* a) noexcept { sqr_(r, a, modulus(), n_, minv_, q()); }
    // The same for a, b below R, the results below R and congruent to the
    // exact ones, not always below m (the lazy kernels; the portable ones
    // reduce fully): for chains of products that end with from_mont, whose
    // result is below m.
    void mul_lazy(uint64_t* r, const uint64_t* a, const uint64_t* b) noexcept {
        mul_lazy_(r, a, b, modulus(), n_, minv_, q());
    }
    void sqr_lazy(uint64_t* r, const uint64_t* a) noexcept { sqr_lazy_(r, a, modulus(), n_, minv_, q()); }
    // r = a R mod m (into Montgomery form) and r = a R^-1 mod m (out of it).
    void to_mont(uint64_t* r, const uint64_t* a) noexcept { mul(r, a, r2()); }
    void from_mont(uint64_t* r, const uint64_t* a) noexcept;

    // d = the limbs of b for 0 <= b < m; -10 otherwise.
    [[nodiscard]] Status load(uint64_t* d, const BIGINT* b) const noexcept;
    // r = the value of the limbs s (normalised, non-negative).
    [[nodiscard]] Status store(BIGINT* r, const uint64_t* s) const noexcept;

private:
    // The constants and kernels once m and R^2 are in mem_; R mod m from
    // one when given, else computed.
    void finish_set_up(size_t nl, const uint64_t* one = nullptr) noexcept;
    uint64_t* q() noexcept { return mem_.data() + 4 * n_; }
    // m | R^2 mod m | R mod m | 1, n limbs each | scratch (mont_scratch_limbs)
    SecureBuffer<uint64_t, 0> mem_{0};
    size_t n_ = 0;
    uint64_t minv_ = 0;
    bigint_detail::MontMulKernel mul_ = bigint_detail::mont_mul_portable;
    bigint_detail::MontSqrKernel sqr_ = bigint_detail::mont_sqr_portable;
    bigint_detail::MontMulKernel mul_lazy_ = bigint_detail::mont_mul_portable;
    bigint_detail::MontSqrKernel sqr_lazy_ = bigint_detail::mont_sqr_portable;
    bool ifma_ = false;
};

// r = base^e mod m in plain limbs (not Montgomery form), for a secret
// exponent e of limbs() limbs and any base below R = 2^(64 limbs()): a fixed
// window over all 64 limbs() bits (width bigint_mod_exp_ct_window), every
// table entry read at every step under a mask. r may be base or e.
// -10 for null arguments or a handle not set up; -12 for the table.
// CT: time and memory accesses depend only on limbs(); the base's and the
// exponent's values are hidden (checked under valgrind by ct_check).
[[nodiscard]] Status mont_exp_consttime(MontModulus& M, uint64_t* r, const uint64_t* base,
                                        const uint64_t* e) noexcept;
// The same over the low `bits` bits of e only (1 <= bits <= 64 limbs(), -10
// otherwise), for exponents below a public bound such as a group order: the
// windows cover those bits, the bits above are ignored.
// CT: time and memory accesses depend only on limbs() and bits.
[[nodiscard]] Status mont_exp_consttime(MontModulus& M, uint64_t* r, const uint64_t* base, const uint64_t* e,
                                        size_t bits) noexcept;

// Two exponentiations of mont_exp_consttime at once, r1 = base1^e1 mod m1
// over the low bits1 bits of e1 and r2 = base2^e2 mod m2 over bits2 bits
// (the two halves of an RSA private operation): with IFMA for both moduli,
// the same limbs() and the same bits, their products are interleaved (each
// one's serial steps overlap with the other's); otherwise one after the
// other. The same results and codes as two calls.
// CT: as mont_exp_consttime, for both.
[[nodiscard]] Status mont_exp_consttime_pair(MontModulus& M1, uint64_t* r1, const uint64_t* base1,
                                             const uint64_t* e1, size_t bits1, MontModulus& M2, uint64_t* r2,
                                             const uint64_t* base2, const uint64_t* e2, size_t bits2) noexcept;

namespace bigint_detail {
// The IFMA exponentiations behind mont_exp_consttime(_pair), for handles
// with ifma() (the pair: of the same limbs()); arguments checked by them.
[[nodiscard]] Status mont_exp_ifma(MontModulus& M, uint64_t* r, const uint64_t* base, const uint64_t* e,
                                   size_t bits) noexcept;
// r = base^|e| mod m for a public e > 0 and base < m in plain limbs (the
// sliding window of bigint_mod_exp; not constant-time in e).
[[nodiscard]] Status mont_exp_ifma_public(MontModulus& M, uint64_t* r, const uint64_t* base,
                                          const BIGINT* e) noexcept;
// r = base1^|e1| base2^|e2| mod m for public exponents and bases below m
// (the joint window of bigint_mod_exp2).
[[nodiscard]] Status mont_exp2_ifma(MontModulus& M, uint64_t* r, const uint64_t* base1, const BIGINT* e1,
                                    const uint64_t* base2, const BIGINT* e2) noexcept;
[[nodiscard]] Status mont_exp_ifma_pair(MontModulus& M1, uint64_t* r1, const uint64_t* base1, const uint64_t* e1,
                                        MontModulus& M2, uint64_t* r2, const uint64_t* base2, const uint64_t* e2,
                                        size_t bits) noexcept;
}  // namespace bigint_detail

// Limb helpers shared with the exponentiations.
namespace bigint_detail {
// The window of a left-to-right sliding-window scan of a public e that
// starts at its set bit i: at most w bits down to the lowest set one,
// *low; returns the window's (odd) value.
[[nodiscard]] uint32_t sliding_window(const BIGINT* e, int32_t i, int32_t w, int32_t* low) noexcept;
// d[0 .. nl) = the low 64 nl bits of |b|, zero-filled above its length.
void to_limbs(uint64_t* d, size_t nl, const BIGINT* b) noexcept;
// r = the non-negative value of s[0 .. nl), normalised.
Status from_limbs(BIGINT* r, const uint64_t* s, size_t nl) noexcept;
}  // namespace bigint_detail

}  // namespace nux
