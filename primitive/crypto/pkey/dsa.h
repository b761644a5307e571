// DSA (FIPS 186-2: a 160-bit q, SHA-1 digests) over the domain (p, q, g):
// parameter generation by a random search, key generation, the key-pair
// check, signing and verification over a digest, and the DER signature
// form that ECDSA shares (Dss-Sig-Value, RFC 3279 section 2.2.2:
// SEQUENCE { INTEGER r, INTEGER s }).
//
// Digest input: e is the first 20 bytes of the digest given, read
// big-endian, never cut to the length of q (with SHA-1 and a 160-bit q this
// is FIPS 186 exactly); a digest shorter than 20 bytes gives -10.
//
// Domain checks: signing and key generation need p odd and at least 3,
// q >= 2 (signing: q odd, as a prime order is) and 1 < g < p, and a private
// x with 0 < x < q (-10 otherwise), so
// that no redraw loop can spin on degenerate decoded input; each redraw is
// capped at kPkeyRedrawLimit rounds (then -1). Verification and the key-pair
// check refuse a public y outside 1 < y < p (a y of 1 would make every
// forged signature with r = (g^u1 mod p) mod q verify).
//
// Codes: -10 null arguments, an absent p, q or g, a digest shorter than 20
// bytes; -12 out of memory; -623 the key-pair check; -625 every
// verification failure (inner arithmetic failures included: no valid
// signature exists there); -80, -81 malformed signature DER; codes of the
// random generator and the prime test pass through.
//
// CT: signing works on fixed limbs: k drawn by masks (SecretModulus::draw),
// W = g^k mod p by the fixed-window exponentiation over q's bits and then
// revealed (the verifier recomputes it), k^-1 behind a random mask, the
// products and sums modulo q by Montgomery multiplication and masked
// corrections, x's range check by masks; checked by tests/ct. Key
// generation and the key-pair check use pkey_exp_secret (whose BIGINT
// lengths show). Verification and parameter generation handle public
// values only.
#pragma once

#include <cstdint>

#include "bigint/bigint.h"
#include "pkey/pkey_object.h"

namespace nux {

// The signature record of DSA and ECDSA. The operations that write it create
// r and s when they are null; dsa_sig_clear releases them.
struct NUX_DSA_SIG {
    BIGINT* r;
    BIGINT* s;
};

// Releases r and s (their words are cleared) and sets them to null.
void dsa_sig_clear(NUX_DSA_SIG* sig) noexcept;

// The DSA domain, the fields of NUX_DSA_PARAMS in their order.
struct DsaDomain {
    const BIGINT* p;
    const BIGINT* q;
    const BIGINT* g;
};

// The domain of a parameters record; a null record gives an empty domain,
// which every operation refuses with -10.
[[nodiscard]] inline DsaDomain dsa_domain(const NUX_DSA_PARAMS* params) noexcept {
    return params == nullptr ? DsaDomain{nullptr, nullptr, nullptr} : DsaDomain{params->p, params->q, params->g};
}

// p, q, g for a requested p length in bytes, clamped to 64..128 (512 to 1024
// bits): q a 160-bit prime, p = X - (X mod 2q) + 1 of exactly 8L bits for
// random X, g = h^((p - 1) / q) mod p with 1 < g.
Status dsa_generate_params(BIGINT* p, BIGINT* q, BIGINT* g, uint32_t requested_bytes) noexcept;
// x = a random value of q's byte length mod q, drawn again while 0; y = g^x mod p.
Status dsa_generate_key(BIGINT* x, BIGINT* y, const DsaDomain& domain) noexcept;
// 0 when 0 < x < q, 1 < y < p and g^x mod p = y; else -623.
Status dsa_check_key_pair(const BIGINT* x, const BIGINT* y, const DsaDomain& domain) noexcept;
// r = (g^k mod p) mod q, s = k^-1 (e + x r) mod q for a fresh k in [1, q - 1].
Status dsa_sign(NUX_DSA_SIG* sig, const uint8_t* digest, uint32_t digest_length, const DsaDomain& domain,
                const BIGINT* x) noexcept;
// 0 when 0 < r, s < q, 1 < y < p and (g^u1 y^u2 mod p) mod q = r; else -625.
Status dsa_verify(const NUX_DSA_SIG* sig, const uint8_t* digest, uint32_t digest_length,
                  const DsaDomain& domain, const BIGINT* y) noexcept;

// The DER signature of either algorithm. A null out asks for the size
// (L(r) + L(s) + 18, L the DER INTEGER content length); with out the
// element is written (out must hold that size) and *out_length is exact.
// -10 for a null out_length or sig, or an absent r or s.
Status dsa_encode_signature(uint8_t* out, uint32_t* out_length, const NUX_DSA_SIG* sig) noexcept;
// r and s from DER: the SEQUENCE (-80 another tag), then two INTEGERs inside
// it, read as unsigned magnitudes (leading zero bytes, long-form and
// non-minimal lengths accepted; bytes after s ignored). -81 for a bad or
// overrunning length, an element that runs past the SEQUENCE or the input,
// or an empty INTEGER. The range checks of verification refuse what the
// magnitudes allow.
Status dsa_decode_signature(NUX_DSA_SIG* sig, const uint8_t* der, uint32_t der_length) noexcept;

}  // namespace nux
