// EC-KCDSA (TTAK.KO-12.0015) over the curves of ec/: key generation, the
// key-pair check, signing and verification over a digest, and the DER form
// of a signature.
//
// Digests: hash ids 4 (SHA-1) and 5 (HAS-160), both 20 bytes; any other id
// is -10, and so is a digest whose length is not 20. The public key is
// Q = (d^-1 mod n) G. x(P) is P's x coordinate as exactly ec_field_length
// bytes (21 on a 163-bit binary curve, 32 on prime256v1).
//
// Every operation returns -10 for a missing pointer or parameters without
// their curve, and -12 when a working integer or point cannot be had.
//
// CT: signing's scalar arithmetic works on fixed limbs: k = (c mod (n - 1))
// + 1 by a bitwise masked reduction, d mod n and s = d (k - e) mod n by
// Montgomery multiplication. W = k G is revealed once computed: the
// verifier recomputes it, and ec_point_mul_secret randomises its
// coordinates. k G and the key's multiple go through ec_point_mul_secret,
// which is not yet free of branches on the scalar (ec/ec_arith.h; tests/ct
// runs it as a known leak). Key generation and the key-pair check use
// bigint_mod on d. Verification handles public values only.
#pragma once

#include <cstdint>

#include "bigint/bigint.h"
#include "core/module.h"
#include "ec/ec_curve.h"
#include "pkey/pkey_object.h"

namespace nux {

// A signature: r, 20 bytes; s a big integer the record owns
// (eckcdsa_sig_clear releases it). Signing and decoding allocate s when it
// is null and reuse it otherwise.
struct NUX_ECKCDSA_SIG {
    uint8_t r[20];
    BIGINT* s;
};

// Frees s and clears r. Null is ignored.
void eckcdsa_sig_clear(NUX_ECKCDSA_SIG* sig) noexcept;

// d = a random value of bytes(n) bytes reduced modulo n (drawn again while
// 0, at most 64 draws, then -1); Q = (d^-1 mod n) G. Q must be a point made
// for the parameters' curve.
Status eckcdsa_generate_key(BIGINT* d, NUX_EC_POINT* Q, const NUX_EC_PARAMS* params) noexcept;

// 0 when (d^-1 mod n) G = Q, else -663 (d = 0 mod n included).
Status eckcdsa_check_key_pair(const BIGINT* d, const NUX_EC_POINT* Q, const NUX_EC_PARAMS* params) noexcept;

// Signs the 20-byte digest with d: k = (c mod (n - 1)) + 1 for c of
// bytes(n) + 8 bytes from drbg_random_bytes (FIPS 186-4 B.5.1), W = k G,
// r = H(x(W)), e = (r xor D) mod n, s = d (k - e) mod n; a zero s draws a
// new k (at most 64 draws, then -1). A d = 0 mod n is refused (-10).
Status eckcdsa_sign(NUX_ECKCDSA_SIG* sig, int32_t hash_id, const uint8_t* digest, uint32_t digest_len,
                    const NUX_EC_PARAMS* params, const BIGINT* d) noexcept;

// 0 or -665: s absent, 0 or >= n, W' = s Q + e G at infinity, or
// H(x(W')) != r.
Status eckcdsa_verify(const NUX_ECKCDSA_SIG* sig, int32_t hash_id, const uint8_t* digest, uint32_t digest_len,
                      const NUX_EC_PARAMS* params, const NUX_EC_POINT* Q) noexcept;

// SEQUENCE { OCTET STRING r (20 bytes), OCTET STRING s (unsigned, minimal;
// zero is one byte) }. Null out: *out_len = the byte length of s + 38;
// otherwise out must have room for that and *out_len is the exact size.
// -10 null sig or s.
Status eckcdsa_encode_signature(uint8_t* out, uint32_t* out_len, const NUX_ECKCDSA_SIG* sig) noexcept;

// Reads that form: -80 a wrong tag, -81 a bad length, a first OCTET STRING
// that is not 20 bytes, contents left inside the SEQUENCE. s is read as an
// unsigned magnitude. Bytes after the SEQUENCE are not read.
Status eckcdsa_decode_signature(NUX_ECKCDSA_SIG* sig, const uint8_t* der, uint32_t der_len) noexcept;

}  // namespace nux
