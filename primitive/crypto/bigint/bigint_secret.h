// Operations on secret operands modulo a public modulus: SecretModulus, the
// fixed-length limb arithmetic that the private-key operations use (RSA's
// private operation, the signers' products modulo q or n), and the
// inversion of a secret value (an RSA blinding value, a signature nonce)
// behind a random multiplicative mask. Secret exponents go through
// mont_exp_consttime (bigint_mont.h).
//
// CT: see each operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bigint/bigint.h"
#include "bigint/bigint_mont.h"
#include "bigint/bigint_pool.h"

namespace nux {

// An odd modulus n > 1 and constant-time arithmetic on residues modulo n
// held in limbs() 64-bit limbs (least significant first, each value below
// n): reduction of any value, addition, subtraction, products, the blinded
// inverse and a uniform draw. Not copyable; wiped when destroyed (n may be
// a secret prime). One thread at a time.
// CT: every operation except set_up runs in time, and reads memory at
// addresses, that depend on limbs() (and on the given lengths) only, never
// on the values; the exceptions are named at each. set_up with a public n
// uses the general arithmetic; set_up_secret, for a secret prime, computes
// R^2 mod n by doublings and Montgomery squarings with masked reductions
// and reveals only n's bit length (the key's size); what MontModulus's own
// set-up then checks (n odd, R^2 mod n below n) reads n's low bit and
// compares two secret values word by word (bigint_mont.cpp).
class SecretModulus {
public:
    using u64 = uint64_t;
    SecretModulus() noexcept = default;
    SecretModulus(const SecretModulus&) = delete;
    SecretModulus& operator=(const SecretModulus&) = delete;

    // A public odd n > 1: -10 otherwise, -12.
    [[nodiscard]] Status set_up(const BIGINT* n, BIGINT_POOL* pool) noexcept;
    // A secret odd n > 1 (an RSA prime): the same, in constant time as above.
    [[nodiscard]] Status set_up_secret(const BIGINT* n) noexcept;

    [[nodiscard]] size_t limbs() const noexcept { return M_.limbs(); }
    [[nodiscard]] MontModulus& mont() noexcept { return M_; }
    [[nodiscard]] const u64* modulus() const noexcept { return M_.modulus(); }

    // r = x mod n for x of xl limbs (any xl, any value); r may not overlap x.
    void reduce(u64* r, const u64* x, size_t xl) noexcept;
    // r = |b| mod n for a BIGINT whose words are secret (its stored length is
    // the record's shape and read as public). -10 for a null b.
    [[nodiscard]] Status load(u64* r, const BIGINT* b) noexcept;
    // r = a + b, a - b, a b mod n (a, b below n); r may be a or b.
    void add(u64* r, const u64* a, const u64* b) noexcept;
    void sub(u64* r, const u64* a, const u64* b) noexcept;
    void mul(u64* r, const u64* a, const u64* b) noexcept;
    // r = a^e mod n for a public exponent e >= 0 (square and multiply over
    // e's bits: the steps follow e, the values are hidden). r may be a.
    [[nodiscard]] Status exp_public(u64* r, const u64* a, const BIGINT* e) noexcept;
    // r = x a^e mod n, the same way (x below n; the product costs no more
    // than the conversion out of Montgomery form). r may be a or x.
    [[nodiscard]] Status mul_exp_public(u64* r, const u64* x, const u64* a, const BIGINT* e) noexcept;
    // r = a^-1 mod n: a random mask b (draw), t = a b R^-1 is revealed (it is
    // uniform among the units, whatever a is, when a is a unit) and inverted
    // by the variable-time division steps, then r = t^-1 b R^-1. -500 when
    // a is not a unit (whether it is leaks through the result code), -11
    // after kBlindingTries masks that are not units, the generator's codes.
    [[nodiscard]] Status inverse(u64* r, const u64* a) noexcept;
    // The same with a mask b in [1, n - 1] that the caller drew (draw, with
    // the value to invert or with other values): one try. -500 when a is not
    // a unit and b is; -11 when b is not a unit (b is then revealed; the
    // caller draws again). r may be a.
    [[nodiscard]] Status inverse(u64* r, const u64* a, const u64* b) noexcept;
    // k uniform in [1, n - 1]: candidates of n's bit length from
    // drbg_random_bytes, compared with n by masks (only the number of
    // rejected candidates shows); kPkeyRedrawLimit-like bound of 64 draws,
    // then -1.
    [[nodiscard]] Status draw(u64* k) noexcept;
    // count (>= 1) values, each uniform in [1, n - 1] and independent, into
    // k[0 .. count limbs()): each drbg_random_bytes call gives
    // draw_candidates(count) candidates of n's bit length, compared with n
    // by masks, and the accepted ones fill the free values in order, moved
    // there by masks (only the number of rejected candidates in each call
    // shows). Calls go on while values are missing, at most 64, then -1;
    // -10 for count 0 or above 64, -12.
    [[nodiscard]] Status draw(u64* k, size_t count) noexcept;
    // The candidates of one call of draw(k, count): about 2 per value
    // (each is accepted with probability above 1/2), and 2 more, so that a
    // second call is rare (the call itself costs much more than candidates).
    [[nodiscard]] static constexpr size_t draw_candidates(size_t count) noexcept { return 2 * count + 2; }
    // b = the value of the limbs a, which the caller declares public (a
    // signature component, a blinded value): revealed, then stored
    // normalised. -12.
    [[nodiscard]] Status store_public(BIGINT* b, const u64* a) const noexcept;

private:
    u64* work() noexcept { return work_.data(); }
    // acc = a^e R mod n (Montgomery form, below R: lazy products) for
    // exp_public and mul_exp_public, whose full products reduce it;
    // uses work()'s first limbs() limbs, acc must lie beyond them.
    void pow_mont(u64* acc, const u64* a, const BIGINT* e) noexcept;
    // k = the candidate of n's byte length at bytes, cut to n's bit length;
    // returns all ones when 0 < k < n, else zero (t: limbs() of scratch).
    [[nodiscard]] u64 candidate(u64* k, const uint8_t* bytes, u64* t) const noexcept;
    MontModulus M_;
    SecureBuffer<u64, 0> work_{0};  // 4 limbs() + 2: the operations' scratch
    int32_t bits_ = 0;
};

// All ones when the n limbs of a are zero, else zero.
[[nodiscard]] uint64_t limbs_zero_mask(const uint64_t* a, size_t n) noexcept;

// How often bigint_mod_inverse_blinded draws a mask that is itself not
// invertible before it gives up with -11.
inline constexpr int32_t kBlindingTries = 64;

// r = a^-1 mod n for a secret a and a public n > 1. An odd n goes through
// SecretModulus::inverse (a reduced in constant time first); an even n
// draws a mask b in [1, n) (bigint_random of n's word length, reduced),
// inverts t = a b mod n with bigint_mod_inverse and returns t^-1 b mod n.
// -500 when gcd(a, n) != 1 (a = 0 included), -10 for null arguments or
// n < 2, -11 when kBlindingTries masks in a row share a factor with n, the
// generator's code when drawing fails. r may be a.
// CT: for an odd n as SecretModulus::inverse, and the result's normalised
// word length shows (it is stored in a BIGINT). For an even n (no scheme
// uses one) the products and reductions leak the operands' word lengths.
// The modulus is public. Whether a is a unit leaks (the result code).
Status bigint_mod_inverse_blinded(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept;

}  // namespace nux
