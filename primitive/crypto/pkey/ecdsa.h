// ECDSA (ANSI X9.62) over the curves of the catalogue (ec/ec_curve.h): key
// generation, the key-pair check, signing and verification over a digest.
// The signature record and its DER form are DSA's (pkey/dsa.h).
//
// e is the first 20 bytes of the digest (-10 for a shorter one), never cut
// to n's length: every catalogue order has more than 160 bits, so with SHA-1
// this is X9.62 exactly. On a binary curve r = x1 mod n reads the field
// element's bit string as an integer.
//
// Curve: a curve set up with its field, generator and order (-10
// otherwise). Signing needs 0 < d < n (-10 otherwise); every redraw is
// capped at kPkeyRedrawLimit rounds (then -1).
//
// Public points: verification refuses Q = O (which the one octet 00
// decodes to: with it u1 G + u2 Q is u1 G, and anyone could sign), a Q off
// the curve, and a Q of small order (h Q = O for the cofactor h), each
// with -655; the key-pair check refuses Q = O and d outside [1, n - 1]
// with -653.
//
// Codes: -10, -12 as above; -653 the key-pair check; -655 every
// verification failure (inner arithmetic failures included); codes of the
// random generator and of the curve arithmetic pass through elsewhere.
//
// CT: the scalar arithmetic of signing works on fixed limbs (k drawn by
// masks, k^-1 behind a random mask, d r + e and the product modulo n by
// Montgomery multiplication, d's range check by masks). k G is revealed
// once computed: the verifier recomputes it, and ec_point_mul_secret
// randomises its coordinates. k G and d G go through ec_point_mul_secret,
// which is not yet free of branches on the scalar (ec/ec_arith.h; tests/ct
// runs it as a known leak). Verification handles public values only
// (ec_point_mul_window).
#pragma once

#include <cstdint>

#include "bigint/bigint.h"
#include "ec/ec_curve.h"
#include "pkey/dsa.h"

namespace nux {

// The curve of a parameters record (null for none, which every operation
// refuses with -10).
[[nodiscard]] inline const NUX_EC_CURVE* ecdsa_curve(const NUX_EC_PARAMS* params) noexcept {
    return params == nullptr ? nullptr : params->curve;
}

// d = a random value of n's byte length mod n, drawn again while 0; Q = d G.
// Q is a point made for the curve (ec_point_new).
Status ecdsa_generate_key(BIGINT* d, NUX_EC_POINT* Q, const NUX_EC_CURVE* curve) noexcept;
// 0 when 0 < d < n, Q is not O and d G = Q; else -653.
Status ecdsa_check_key_pair(const BIGINT* d, const NUX_EC_POINT* Q, const NUX_EC_CURVE* curve) noexcept;
// R = k G, r = x(R) mod n, s = k^-1 (e + d r) mod n for a fresh k in [1, n - 1].
Status ecdsa_sign(NUX_DSA_SIG* sig, const uint8_t* digest, uint32_t digest_length, const NUX_EC_CURVE* curve,
                  const BIGINT* d) noexcept;
// 0 when 0 < r, s < n and x(u1 G + u2 Q) mod n = r; else -655.
Status ecdsa_verify(const NUX_DSA_SIG* sig, const uint8_t* digest, uint32_t digest_length,
                    const NUX_EC_CURVE* curve, const NUX_EC_POINT* Q) noexcept;

}  // namespace nux
