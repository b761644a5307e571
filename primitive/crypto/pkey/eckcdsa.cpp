// EC-KCDSA (TTAK.KO-12.0015); see eckcdsa.h.
#include "pkey/eckcdsa.h"

#include <cstring>

#include "bigint/bigint_secret.h"
#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_pool.h"
#include "bigint/bigint_prime.h"
#include "bigint/der.h"
#include "core/secure.h"
#include "bigint/bigint_mont.h"
#include "pkey/pkey_secret.h"
#include "ec/ec_arith.h"
#include "ec/ec_point.h"
#include "hash/hash.h"
#include "rand/hash_drbg.h"

namespace nux {

namespace {

// Makes and checks EC-KCDSA key pairs, signs and verifies 20-byte digests, and converts signatures
// to and from DER. The public key is d^-1 G, so multiplying it by s = d (k - e) and adding e G
// gives k G back: signing hashes the x coordinate of k G into r, and verification rebuilds the
// point and hashes it again. Key and signature operations first pass their parameters through
// curve_of. Signing and verification share hash_x and xor_mod, so both sides derive r and e in the
// same way.
constexpr uint32_t kRLength = 20;
constexpr int kMaxDraws = 64;
// Field elements of the catalogue's curves are at most 36 bytes.
constexpr uint32_t kMaxField = 128;

// The curve, with its order n (> 2) and generator.
Status curve_of(const NUX_EC_PARAMS* params, const NUX_EC_CURVE** curve) noexcept {
    if (params == nullptr || params->curve == nullptr) return Status::invalid_input;
    const NUX_EC_CURVE* c = params->curve;
    const BIGINT* n = ec_curve_order(c);
    if (n == nullptr || ec_curve_generator(c) == nullptr || bigint_bit_length(n) < 2) return Status::invalid_input;
    const int32_t flen = ec_field_length(c);
    // This bound is what lets hash_x use a fixed buffer of kMaxField + 1 bytes.
    if (flen <= 0 || static_cast<uint32_t>(flen) > kMaxField) return Status::invalid_input;
    *curve = c;
    return Status::ok;
}

bool accepted(int32_t hash_id) noexcept { return hash_id == hash_sha1 || hash_id == hash_has160; }

// xor_mod reads exactly kRLength bytes of the digest without being told its length, and hash_x
// writes into 20-byte arrays, so both the length and the hash id must be settled here first.
Status validate_digest(int32_t hash_id, const uint8_t* digest, uint32_t digest_len) noexcept {
    if (!accepted(hash_id) || digest == nullptr || digest_len != kRLength) return Status::invalid_input;
    return Status::ok;
}

// r = H(x(P)), x(P) the compressed form without its first byte. -11 for O.
Status hash_x(uint8_t* r, const NUX_EC_CURVE* curve, const NUX_EC_POINT* P, int32_t hash_id,
              BIGINT_POOL* pool) noexcept {
    uint8_t buf[kMaxField + 1];
    uint32_t len = 0;
    NUX_TRY(ec_point_to_octets(curve, buf, &len, sizeof buf, P, EC_FORM_COMPRESSED, pool));
    // A finite point on a 163-bit curve gives 1 + 21 = 22 bytes. O is encoded as a single byte and
    // so fails this test.
    if (len != static_cast<uint32_t>(ec_field_length(curve)) + 1) return Status::internal;
    uint32_t rlen = 0;
    // Skipping the first byte drops the bit that tells P from -P, so both hash to the same r.
    return hash_digest(r, &rlen, buf + 1, len - 1, hash_id);
}

// e = (r xor D) mod n over 20 bytes.
Status xor_mod(BIGINT* e, const uint8_t* r, const uint8_t* d, const BIGINT* n, BIGINT_POOL* pool) noexcept {
    uint8_t v[kRLength];
    for (uint32_t i = 0; i < kRLength; ++i) v[i] = static_cast<uint8_t>(r[i] ^ d[i]);
    NUX_TRY(bigint_from_bytes(e, v, kRLength));
    // With an order longer than 160 bits the 20-byte value is already below n and stays as it is;
    // a shorter order needs the reduction.
    return bigint_mod(e, e, n, pool);
}

bool at_infinity(const NUX_EC_POINT* P) noexcept { return (P->flags & kEcPointInfinity) != 0; }

// Q' = (d^-1 mod n) G for a d already reduced and non-zero.
Status public_point(NUX_EC_POINT* Q, const NUX_EC_CURVE* curve, const BIGINT* d, BIGINT_POOL* pool) noexcept {
    const BIGINT* n = ec_curve_order(curve);
    PoolValue dinv(pool, n->length + 1);
    if (!dinv) return Status::malloc_failed;
    // d is secret, hence the blinded inverse. It fails when d and n share a factor, a case that
    // eckcdsa_check_key_pair turns into its own verdict.
    NUX_TRY(bigint_mod_inverse_blinded(dinv, d, n, pool));
    return ec_point_mul_secret(curve, Q, ec_curve_generator(curve), dinv, pool);
}

}  // namespace

void eckcdsa_sig_clear(NUX_ECKCDSA_SIG* sig) noexcept {
    if (sig == nullptr) return;
    bigint_free(sig->s);
    // Setting s to null lets the record be used again: signing and decoding then allocate a new
    // integer.
    sig->s = nullptr;
    secure_zero(sig->r, sizeof sig->r);
}

Status eckcdsa_generate_key(BIGINT* d, NUX_EC_POINT* Q, const NUX_EC_PARAMS* params) noexcept {
    if (d == nullptr || Q == nullptr) return Status::invalid_input;
    const NUX_EC_CURVE* curve = nullptr;
    NUX_TRY(curve_of(params, &curve));
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const BIGINT* n = ec_curve_order(curve);
    int draws = 0;
    // The draw goes straight into d, which holds an unreduced value until bigint_mod has run. Zero
    // is drawn again because it has no inverse for public_point.
    do {
        if (++draws > kMaxDraws) return Status::failed;
        NUX_TRY(bigint_random(d, static_cast<uint32_t>(bigint_byte_length(n))));
        NUX_TRY(bigint_mod(d, d, n, pool));
    } while (bigint_is_zero(d));
    return public_point(Q, curve, d, pool);
}

Status eckcdsa_check_key_pair(const BIGINT* d, const NUX_EC_POINT* Q, const NUX_EC_PARAMS* params) noexcept {
    if (d == nullptr || Q == nullptr) return Status::invalid_input;
    const NUX_EC_CURVE* curve = nullptr;
    NUX_TRY(curve_of(params, &curve));
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const BIGINT* n = ec_curve_order(curve);
    PoolValue dr(pool, n->length + 1);
    EcPointPtr P(ec_point_new(curve));
    if (!dr || !P) return Status::malloc_failed;
    // d is reduced rather than range-checked, so d + n is accepted as the same key as d.
    NUX_TRY(bigint_mod(dr, d, n, pool));
    if (bigint_is_zero(dr)) return Status::eckcdsa_keypair_invalid;
    const Status s = public_point(P, curve, dr, pool);
    if (s == Status::bigint_gcd_not_one) return Status::eckcdsa_keypair_invalid;
    NUX_TRY(s);
    const int32_t cmp = ec_point_compare(curve, P, Q, pool);
    // A negative result is an error, with -1 reported as invalid input and other codes passed on.
    // Zero means equal points and a positive value different ones.
    if (cmp < 0) return cmp == -1 ? Status::invalid_input : to_status(cmp);
    return cmp == 0 ? Status::ok : Status::eckcdsa_keypair_invalid;
}

Status eckcdsa_sign(NUX_ECKCDSA_SIG* sig, int32_t hash_id, const uint8_t* digest, uint32_t digest_len,
                    const NUX_EC_PARAMS* params, const BIGINT* d) noexcept {
    if (sig == nullptr || d == nullptr) return Status::invalid_input;
    NUX_TRY(validate_digest(hash_id, digest, digest_len));
    const NUX_EC_CURVE* curve = nullptr;
    NUX_TRY(curve_of(params, &curve));
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const BIGINT* n = ec_curve_order(curve);
    const int32_t nw = n->length + 3;
    PoolValue n1(pool, nw), kb(pool, nw), e(pool, nw);
    EcPointPtr W(ec_point_new(curve));
    if (!n1 || !kb || !e || !W) return Status::malloc_failed;
    // The products modulo n on fixed limbs.
    SecretModulus N;
    NUX_TRY(N.set_up(n, pool));
    const size_t nl = N.limbs();
    const uint32_t cbytes = static_cast<uint32_t>(bigint_byte_length(n)) + 8;
    const size_t cl = (cbytes + 7) / 8;
    // One wiped block holds dl, k, el and m1 at nl limbs each, t at 2 nl and cv at cl + 1. For a
    // 256-bit n: nl = 4, cbytes = 40, cl = 5, so 30 limbs. A new array needs this sum raised.
    SecureBuffer<uint64_t, 8 * 10> mem(6 * nl + cl + 1);
    SecureBuffer<uint8_t, 64> c(cbytes);
    if (!mem || !c) return Status::malloc_failed;
    uint64_t* dl = mem.data();
    uint64_t* k = dl + nl;
    uint64_t* el = k + nl;
    uint64_t* m1 = el + nl;
    uint64_t* t = m1 + nl;  // 2 nl
    uint64_t* cv = t + 2 * nl;
    NUX_TRY(N.load(dl, d));
    // A private value of 0 modulo n makes every s zero: refused, not
    // redrawn (a public verdict on a broken key).
    uint64_t zero = limbs_zero_mask(dl, nl);
    // Just the zero-or-not mask is revealed; the limbs of d stay secret.
    ct::declassify(&zero, sizeof zero);
    if (zero != 0) return Status::invalid_input;
    // n - 1 is even for an odd n, so Montgomery arithmetic cannot reduce by it; the draw goes
    // through pkey_mod_any instead.
    NUX_TRY(bigint_sub_word(n1, n, 1));
    bigint_detail::to_limbs(m1, nl, n1);
    if (sig->s == nullptr && (sig->s = bigint_new(nw)) == nullptr) return Status::malloc_failed;
    uint8_t r[kRLength];
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        // k = (c mod (n - 1)) + 1: uniform in [1, n - 1] within 2^-64.
        NUX_TRY(drbg_random_bytes(c.data(), cbytes));
        // The bytes are ORed in below, so bits left from an earlier draw would mix into the new
        // one.
        for (size_t i = 0; i <= cl; ++i) cv[i] = 0;
        for (uint32_t i = 0; i < cbytes; ++i) {
            // c is read big-endian. With cbytes = 40, c[0] is byte 39 and lands in limb 4 at shift
            // 56, while c[39] lands in limb 0 at shift 0.
            const uint32_t sig_byte = cbytes - 1 - i;
            cv[sig_byte / 8] |= static_cast<uint64_t>(c[i]) << (8 * (sig_byte % 8));
        }
        pkey_mod_any(k, cv, cl, m1, nl, t);
        // + 1 stays below n
        for (size_t i = 0; i < nl; ++i) t[i] = i == 0 ? 1 : 0;
        // The reduced draw lies in [0, n - 2]. With n = 7 and c = 20, 20 mod 6 = 2 gives k = 3;
        // the largest remainder, 5, gives 6 = n - 1.
        N.add(k, k, t);
        // W = k G; r = H(x(W)); e = (r xor D) mod n; s = d (k - e) mod n.
        NUX_TRY(pkey_secret_bigint(kb, k, nl));
        NUX_TRY(ec_point_mul_secret(curve, W, ec_curve_generator(curve), kb, pool));
        // W is public (the verifier recomputes it from the signature), and
        // ec_point_mul_secret randomises its projective coordinates, so they
        // tell no more than W.
        ec_point_declassify(W);
        NUX_TRY(hash_x(r, curve, W, hash_id, pool));
        NUX_TRY(xor_mod(e, r, digest, n, pool));
        bigint_detail::to_limbs(el, nl, e);
        // With n = 7, d = 3, k = 2 and e = 5, k - e = -3 becomes 4, and s = 3 * 4 mod 7 = 5.
        N.sub(t, k, el);
        N.mul(t, dl, t);
        NUX_TRY(N.store_public(sig->s, t));  // the signature is published
        if (!bigint_is_zero(sig->s)) {
            // r is copied out once s is known to be usable, so a failed call leaves the record's r
            // as it was.
            std::memcpy(sig->r, r, kRLength);
            return Status::ok;
        }
    }
    return Status::failed;
}

Status eckcdsa_verify(const NUX_ECKCDSA_SIG* sig, int32_t hash_id, const uint8_t* digest, uint32_t digest_len,
                      const NUX_EC_PARAMS* params, const NUX_EC_POINT* Q) noexcept {
    if (sig == nullptr || Q == nullptr) return Status::invalid_input;
    NUX_TRY(validate_digest(hash_id, digest, digest_len));
    const NUX_EC_CURVE* curve = nullptr;
    NUX_TRY(curve_of(params, &curve));
    const BIGINT* n = ec_curve_order(curve);
    const BIGINT* s = sig->s;
    if (s == nullptr || s->negative || bigint_is_zero(s) || bigint_ucmp(s, n) >= 0)
        return Status::eckcdsa_signature_invalid;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    PoolValue e(pool, n->length + 1);
    EcPointPtr A(ec_point_new(curve)), B(ec_point_new(curve)), Wp(ec_point_new(curve));
    if (!e || !A || !B || !Wp) return Status::malloc_failed;
    // W' = s Q + e G.
    NUX_TRY(xor_mod(e, sig->r, digest, n, pool));
    // Q is d^-1 G, so W' = (s d^-1 + e) G. For the signing example d^-1 = 5, and 5 * 5 + 5 = 30 =
    // 2 mod 7, the k that was used.
    NUX_TRY(ec_point_mul(curve, A, Q, s, pool));
    NUX_TRY(ec_point_mul(curve, B, ec_curve_generator(curve), e, pool));
    NUX_TRY(ec_point_add(curve, Wp, A, B, pool));
    // Tested before hash_x, which would report O with the same code as a wrong encoding length.
    if (at_infinity(Wp)) return Status::eckcdsa_signature_invalid;
    uint8_t r[kRLength];
    const Status hs = hash_x(r, curve, Wp, hash_id, pool);
    if (hs == Status::internal) return Status::eckcdsa_signature_invalid;  // Q was not a point of the curve
    NUX_TRY(hs);
    // The signature's r counts twice: it went into e above, and it must also equal the hash of the
    // resulting point.
    return ct_equal(r, sig->r, kRLength) ? Status::ok : Status::eckcdsa_signature_invalid;
}

Status eckcdsa_encode_signature(uint8_t* out, uint32_t* out_len, const NUX_ECKCDSA_SIG* sig) noexcept {
    if (out_len == nullptr || sig == nullptr || sig->s == nullptr) return Status::invalid_input;
    const uint32_t slen = static_cast<uint32_t>(bigint_byte_length(sig->s));
    // An upper bound, not the exact size. A 21-byte s gives 59, while the finished element takes 2
    // + 22 + 23 = 47 bytes.
    const uint32_t bound = slen + 38;
    if (out == nullptr) {
        *out_len = bound;
        return Status::ok;
    }
    SecureBuffer<uint8_t, 128> mag(slen);
    if (!mag) return Status::malloc_failed;
    NUX_TRY(bigint_to_bytes(mag.data(), sig->s, slen));
    // The SEQUENCE header is written before its contents, so their length is worked out
    // beforehand: r with its two header bytes, then s with its header.
    const uint32_t inner = 2 + kRLength + der::header_size(slen) + slen;
    der::Writer w = der::writer(out, bound);
    NUX_TRY(der::write_sequence_header(w, inner));
    NUX_TRY(der::write_octet_string(w, sig->r, kRLength));
    // An OCTET STRING has no sign, so an s with its top bit set needs no leading zero byte as an
    // INTEGER would.
    NUX_TRY(der::write_octet_string(w, mag.data(), slen));
    *out_len = w.size;
    return Status::ok;
}

Status eckcdsa_decode_signature(NUX_ECKCDSA_SIG* sig, const uint8_t* der, uint32_t der_len) noexcept {
    if (sig == nullptr || (der == nullptr && der_len > 0)) return Status::invalid_input;
    der::Reader outer = der::reader(der, der_len);
    der::Reader in;
    // The inner reader is confined to the SEQUENCE's contents, so neither string can run on into
    // bytes that follow it.
    NUX_TRY(der::read_sequence(outer, &in));
    const uint8_t* r = nullptr;
    uint32_t rlen = 0;
    NUX_TRY(der::read_octet_string(in, &r, &rlen));
    if (rlen != kRLength) return Status::asn1_length_bad;
    const uint8_t* s = nullptr;
    uint32_t slen = 0;
    NUX_TRY(der::read_octet_string(in, &s, &slen));
    if (in.left != 0) return Status::asn1_length_bad;
    if (sig->s == nullptr && (sig->s = bigint_new(kBigintMinWords)) == nullptr) return Status::malloc_failed;
    // No order is known here, so a zero or too large s decodes successfully and is left for
    // eckcdsa_verify to refuse.
    NUX_TRY(bigint_from_bytes(sig->s, s, slen));
    std::memcpy(sig->r, r, kRLength);
    return Status::ok;
}

}  // namespace nux
