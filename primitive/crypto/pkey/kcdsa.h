// KCDSA (TTAK.KO-12.0001): domain parameter generation with the HAS-160
// based bit generator, key generation, the key-pair check, signing and
// verification over a digest, and the DER form of a signature.
//
// Digests: hash ids 4 (SHA-1), 5 (HAS-160), 7 (SHA-256), 8 (SHA-384) and
// 9 (SHA-512); any other is -10. Digests are never cut to the length of q:
// r = H(W) and e = (r xor D) mod q over the whole hLen bytes.
//
// Every operation checks its pointers and the parameters' p, q and g (-10
// when absent); the operations that use them also refuse q < 2, p < 3 and a
// g outside (1, p) (-10). Working integers come from a private BIGINT_POOL
// (-12 when it cannot be had).
//
// CT: signing works on fixed limbs: k derived from KKEY by the bit
// generator's bytes and a Montgomery reduction modulo q
// (kcdsa_detail::derive_secret_limbs; a zero k's redraw is public), W =
// g^k mod p by the fixed-window exponentiation over q's bits, revealed
// (the verifier recomputes it), s = x (k - e) mod q by Montgomery
// multiplication and a masked correction, x's zero test by masks; checked
// by tests/ct. Key generation (the derivation as above, then the blinded
// inversion and the exponentiation through BIGINTs, whose normalised
// lengths show) and the key-pair check are not checked. Verification and
// parameter generation handle public values only.
#pragma once

#include <cstdint>

#include "bigint/bigint.h"
#include "bigint/bigint_pool.h"
#include "bigint/bigint_secret.h"
#include "core/module.h"
#include "pkey/pkey_object.h"

namespace nux {

// A signature: r in the first hLen bytes of `r`, s a big integer the record
// owns (kcdsa_sig_clear releases it). Signing and decoding allocate s when
// it is null and reuse it otherwise.
struct NUX_KCDSA_SIG {
    uint8_t r[64];
    BIGINT* s;
};

// Frees s and clears r. Null is ignored.
void kcdsa_sig_clear(NUX_KCDSA_SIG* sig) noexcept;
// A signature record released (kcdsa_sig_clear) on scope exit.
struct KcdsaSigGuard {
    NUX_KCDSA_SIG sig{};
    ~KcdsaSigGuard() { kcdsa_sig_clear(&sig); }
};

// The digest length of an accepted hash id, 0 for any other.
[[nodiscard]] uint32_t kcdsa_hash_length(int32_t hash_id) noexcept;

// The standard's bit generator on HAS-160: out = V_m || ... || V_0 with
// V_i = HAS-160(seed || i) (i one byte), m = floor(n / 160), and of V_m only
// its last ceil((n mod 160) / 8) bytes with the bits above n mod 160 clear.
// The seed is ceil(seed_bits / 8) bytes (null allowed for 0). -10 for a
// null out, a null seed with seed_bits > 0, or n above 160 * 255 bits.
Status kcdsa_prng(BIGINT* out, uint32_t n_bits, const uint8_t* seed, uint32_t seed_bits) noexcept;
// The same generator on any digest of the hash table (blocks of its
// length); the Diffie-Hellman parameters use it with SHA-224 and SHA-256.
// -10 also for an unknown hash id.
Status kcdsa_prng_digest(BIGINT* out, uint32_t n_bits, const uint8_t* seed, uint32_t seed_bits,
                         int32_t hash_id) noexcept;

// The secret x or k from a random value `key` of b = 32 * (words of q)
// bits: kcdsa_prng((key + kcdsa_prng(empty, b)) mod 2^b, b) mod q. key must
// be non-negative and at most b bits (-10 otherwise).
Status kcdsa_derive_secret(BIGINT* out, const BIGINT* key, const BIGINT* q, BIGINT_POOL* pool) noexcept;

// Domain parameters with p of L bytes and q of N bytes, from the requested
// length of p in bytes: below 128 (1024, 160) bits; 128 to 255 L = 128 + 32
// floor((requested - 128) / 32), N = 20; 256 and above (2048, 256). Fills
// p, q, g, j, seed (N bytes, owned), seed_length and counter, replacing what
// the record held. Ends only by success or a code of the random generator,
// the allocator or the prime test.
Status kcdsa_generate_params(NUX_KCDSA_PARAMS* params, uint32_t requested_bytes) noexcept;

// The candidates of the counter loop for one seed and count, L and N in
// bytes: j = kcdsa_prng(seed, 8 (L - N) - 4) with bit 8 (L - N) - 1 and bit
// 0 set; q = kcdsa_prng(seed || count (4 bytes big-endian), 8 N) with bit
// 8 N - 1 and bit 0 set; p = 2 j q + 1. With `have_j` true the j given is
// used as it is (the seed loop makes it once per seed). For the generator
// and to replay a stored seed and counter; the seed is at most 4096 bytes.
Status kcdsa_candidates(BIGINT* j, bool have_j, BIGINT* q, BIGINT* p, const uint8_t* seed,
                        uint32_t seed_length, uint32_t count, uint32_t L, uint32_t N,
                        BIGINT_POOL* pool) noexcept;
// The same with the bit generator on another digest (kcdsa_prng_digest).
Status kcdsa_candidates_digest(BIGINT* j, bool have_j, BIGINT* q, BIGINT* p, const uint8_t* seed,
                               uint32_t seed_length, uint32_t count, uint32_t L, uint32_t N, int32_t hash_id,
                               BIGINT_POOL* pool) noexcept;

// The seed and counter loops and g (the generation's steps after its
// sizes), with the bit generator on hash_id: fills the five values the
// caller provides, the N-byte seed and the count. Shared by KCDSA and
// Diffie-Hellman parameter generation.
struct KcdsaDomainSearch {
    BIGINT* p;
    BIGINT* q;
    BIGINT* g;
    BIGINT* j;
    BIGINT* h;  // the base g = h^(2 j) mod p was raised from
    uint8_t seed[32];
    uint32_t count;
};
Status kcdsa_search_domain(KcdsaDomainSearch* out, uint32_t L, uint32_t N, int32_t hash_id) noexcept;

// x from a random XKEY (kcdsa_derive_secret, drawn again while x = 0, at
// most 64 draws, then -1) and y = g^(x^-1 mod q) mod p.
Status kcdsa_generate_key(BIGINT* x, BIGINT* y, const NUX_KCDSA_PARAMS* params) noexcept;

// 0 when y = g^(x^-1 mod q) mod p, else -633 (x = 0 mod q included).
Status kcdsa_check_key_pair(const BIGINT* x, const BIGINT* y, const NUX_KCDSA_PARAMS* params) noexcept;

// Signs the digest (exactly hLen bytes for the hash id, else -10) with x:
// KKEY random, k = kcdsa_derive_secret(KKEY), W = g^k mod p as |p| bytes,
// r = H(W), e = (r xor D) mod q, s = x (k - e) mod q. A zero k or s draws a
// new KKEY (at most 64 draws, then -1). An x = 0 mod q is refused (-10):
// every s would be 0.
Status kcdsa_sign(NUX_KCDSA_SIG* sig, int32_t hash_id, const uint8_t* digest, uint32_t digest_len,
                  const NUX_KCDSA_PARAMS* params, const BIGINT* x) noexcept;

// Verifies: 0 or -635. s absent, 0 or >= q: -635. Accepts r computed over
// W' in |p| bytes or in its minimal number of bytes. The digest must be
// exactly hLen bytes (-10 otherwise).
Status kcdsa_verify(const NUX_KCDSA_SIG* sig, int32_t hash_id, const uint8_t* digest, uint32_t digest_len,
                    const NUX_KCDSA_PARAMS* params, const BIGINT* y) noexcept;

// The 64-byte block of a public value y: y mod 2^512, big-endian,
// right-aligned in 64 zero bytes (leading zero bytes kept). -10 null
// arguments, -12 memory.
Status kcdsa_prefix_block(uint8_t out[64], const BIGINT* y) noexcept;

// H(y mod 2^512 as 64 bytes big-endian || message) into out (room for
// hLen bytes); *out_len = hLen. -10 for another hash id, a null y or out.
Status kcdsa_message_digest(uint8_t* out, uint32_t* out_len, const uint8_t* message, uint32_t message_len,
                            int32_t hash_id, const BIGINT* y) noexcept;

// SEQUENCE { BIT STRING (0x00, r), INTEGER s }, r of 20 bytes (ids 4, 5),
// 32 (id 7), 48 (id 8) or 64 (id 9). Null out: *out_len = an upper bound
// (DER length of s + length of r + 19); otherwise out must have room for
// that bound and *out_len is the exact size. -10 null sig, null s, another
// hash id.
Status kcdsa_encode_signature(uint8_t* out, uint32_t* out_len, const NUX_KCDSA_SIG* sig,
                              int32_t hash_id) noexcept;

// Reads that form: -80 for a wrong tag, -81 for a bad length, a BIT STRING
// that is not exactly 1 + (length of r) bytes, contents left inside the
// SEQUENCE after s. The BIT STRING's first byte is not examined; s is the
// INTEGER's contents read as an unsigned magnitude. Bytes after the
// SEQUENCE are not read.
Status kcdsa_decode_signature(NUX_KCDSA_SIG* sig, const uint8_t* der, uint32_t der_len,
                              int32_t hash_id) noexcept;

namespace kcdsa_detail {
// kcdsa_derive_secret into Q.limbs() limbs for q odd (Q set up for q): the
// bit generator's bytes, the addition and the reduction modulo q (by
// Montgomery arithmetic) in time that depends on q's length only. key
// must be stored in at most q's word count (-10 otherwise).
Status derive_secret_limbs(uint64_t* out, const BIGINT* key, const BIGINT* q, SecretModulus& Q) noexcept;
// Signing with a given k in [1, q): *zero is set when s came out 0 (the
// record is then not usable). For kcdsa_sign and for known-answer tests of
// published examples, whose k was not derived by kcdsa_derive_secret.
Status sign_with_k(NUX_KCDSA_SIG* sig, bool* zero, int32_t hash_id, const uint8_t* digest,
                   uint32_t digest_len, const NUX_KCDSA_PARAMS* params, const BIGINT* x, const BIGINT* k,
                   BIGINT_POOL* pool) noexcept;
}  // namespace kcdsa_detail

}  // namespace nux
