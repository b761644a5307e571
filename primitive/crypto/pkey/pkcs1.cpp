// PKCS #1 tables, MGF1 and the integer conversions around the primitives.
#include "pkey/pkcs1.h"

#include <array>

#include "bigint/bigint_encoding.h"
#include "bigint/bigint_pool.h"
#include "core/secure.h"
#include "hash/hash.h"
#include "pkey/rsa.h"

namespace nux {

namespace {

// DigestInfo prefixes, RFC 8017 section 9.2 note 1; HAS-160 (TTAS.KO-12.0011)
// with OID 1.2.410.200004.1.2 and NULL parameters.
inline constexpr std::array<uint8_t, 18> kPrefixMd2 = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                                       0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
inline constexpr std::array<uint8_t, 18> kPrefixMd5 = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                                       0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
inline constexpr std::array<uint8_t, 15> kPrefixSha1 = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                                        0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
inline constexpr std::array<uint8_t, 18> kPrefixHas160 = {0x30, 0x24, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x83, 0x1a,
                                                          0x8c, 0x9a, 0x44, 0x01, 0x02, 0x05, 0x00, 0x04, 0x14};
inline constexpr std::array<uint8_t, 19> kPrefixSha256 = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                          0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                          0x01, 0x05, 0x00, 0x04, 0x20};
inline constexpr std::array<uint8_t, 19> kPrefixSha384 = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                          0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                          0x02, 0x05, 0x00, 0x04, 0x30};
inline constexpr std::array<uint8_t, 19> kPrefixSha512 = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                          0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                          0x03, 0x05, 0x00, 0x04, 0x40};
// Each prefix ends in the OCTET STRING header of the digest that follows.
static_assert(kPrefixSha1.back() == 20 && kPrefixSha256.back() == 32 && kPrefixSha512.back() == 64);
static_assert(kPrefixHas160[1] + 2 == kPrefixHas160.size() + 20);

// MGF1 selectors 1 to 5.
inline constexpr std::array<int32_t, 5> kMgf1Hash = {NUX_HASH_SHA1, NUX_HASH_SHA224, NUX_HASH_SHA256,
                                                     NUX_HASH_SHA384, NUX_HASH_SHA512};

}  // namespace

uint32_t pkcs1_digest_length(int32_t hash_id) noexcept {
    switch (hash_id) {
        case NUX_HASH_MD2:
        case NUX_HASH_MD5: return 16;
        case NUX_HASH_SHA1:
        case NUX_HASH_HAS160:
        case NUX_HASH_RIPEMD160: return 20;
        case NUX_HASH_SHA224: return 28;
        case NUX_HASH_SHA256: return 32;
        case NUX_HASH_SHA384: return 48;
        case NUX_HASH_SHA512: return 64;
        default: return 0;
    }
}

bool pkcs1_scheme_hash(int32_t hash_id) noexcept {
    return pkcs1_digest_length(hash_id) != 0 && hash_id != NUX_HASH_HAS160 && hash_id != NUX_HASH_RIPEMD160;
}

int32_t pkcs1_mgf1_hash(uint32_t mgf_hash) noexcept {
    return mgf_hash >= 1 && mgf_hash <= kMgf1Hash.size() ? kMgf1Hash[mgf_hash - 1] : 0;
}

std::span<const uint8_t> pkcs1_digest_info(int32_t hash_id) noexcept {
    switch (hash_id) {
        case NUX_HASH_MD2: return kPrefixMd2;
        case NUX_HASH_MD5: return kPrefixMd5;
        case NUX_HASH_SHA1: return kPrefixSha1;
        case NUX_HASH_HAS160: return kPrefixHas160;
        case NUX_HASH_SHA256: return kPrefixSha256;
        case NUX_HASH_SHA384: return kPrefixSha384;
        case NUX_HASH_SHA512: return kPrefixSha512;
        default: return {};
    }
}

Status pkcs1_mgf1(uint8_t* out, uint32_t mask_len, const uint8_t* seed, uint32_t seed_len,
                  int32_t hash_id) noexcept {
    if ((out == nullptr && mask_len > 0) || (seed == nullptr && seed_len > 0)) return Status::invalid_input;
    if (!pkcs1_scheme_hash(hash_id)) return Status::pkcs1_id_unknown;
    SecureArray<64> block;
    NUX_HASH_CTX ctx;
    WipeOnExit<NUX_HASH_CTX> wipe_ctx(ctx);
    uint32_t done = 0;
    for (uint32_t counter = 0; done < mask_len; ++counter) {
        const uint8_t c[4] = {static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
                              static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
        uint32_t len = 0;
        NUX_TRY(hash_init(&ctx, hash_id));
        NUX_TRY(hash_update(&ctx, seed, seed_len));
        NUX_TRY(hash_update(&ctx, c, 4));
        NUX_TRY(hash_final(&ctx, block.data(), &len));
        const uint32_t take = mask_len - done < len ? mask_len - done : len;
        for (uint32_t i = 0; i < take; ++i) out[done + i] = block[i];
        done += take;
    }
    return Status::ok;
}

namespace pkcs1_detail {

uint32_t modulus_bytes(const BIGINT* n) noexcept { return static_cast<uint32_t>(rsa_modulus_bytes(n)); }

namespace {

// Maps every failure of encryption's and signing's RSA step to -11 (but -12).
Status inner(Status st) noexcept {
    return st == Status::ok || st == Status::malloc_failed ? st : Status::internal;
}

// I2OSP: -501 is -714.
Status to_octets(uint8_t* out, const BIGINT* v, uint32_t width) noexcept {
    const Status st = bigint_to_bytes(out, v, width);
    return st == Status::bigint_input_too_large ? Status::pkcs1_integer_too_large : st;
}

// I2OSP of a secret value in limbs (a decrypted block): every limb read,
// the bytes written in fixed time; only whether the value fits (-714) is
// revealed (it never fails for a result below n).
Status secret_octets(uint8_t* out, const uint64_t* v, size_t nl, uint32_t width) noexcept {
    const size_t stored = 8 * nl;
    uint64_t over = 0;
    for (size_t i = 0; i < width || i < stored; ++i) {
        const uint64_t b = i < stored ? (v[i / 8] >> (8 * (i % 8))) & 0xFF : 0;
        if (i < width) {
            out[width - 1 - i] = static_cast<uint8_t>(b);
        } else {
            over |= b;
        }
    }
    ct::declassify(&over, sizeof over);
    return over != 0 ? Status::pkcs1_integer_too_large : Status::ok;
}

template <typename Key, typename Op>
Status run_block(uint8_t* out, uint32_t width, const uint8_t* in, uint32_t k, const Key* key, Op op) noexcept {
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t words = static_cast<int32_t>(k / 4) + 2;
    PoolValue x(pool, words), y(pool, words);
    if (!x || !y) return Status::malloc_failed;
    NUX_TRY(bigint_from_bytes(x, in, k));
    NUX_TRY(op(y.get(), x.get(), key, pool.get()));
    return to_octets(out, y, width);
}

Status opened(Status st, Status failure) noexcept {
    return st == Status::rsa_input_too_large || st == Status::pkcs1_integer_too_large ? failure : st;
}

}  // namespace

Status public_block(uint8_t* out, const uint8_t* em, uint32_t k, const NUX_RSA_PUBLIC_KEY* key) noexcept {
    return inner(run_block(out, k, em, k, key, rsa_public_op));
}

Status private_block(uint8_t* out, const uint8_t* em, uint32_t k, const NUX_RSA_PRIVATE_KEY* key) noexcept {
    // A signature's encoded message is public (s^e mod n gives it back, the
    // PSS salt included), and so is the signature.
    ct::declassify(em, k);
    const auto signature = [](BIGINT* y, const BIGINT* x, const NUX_RSA_PRIVATE_KEY* kk,
                              BIGINT_POOL* pool) noexcept -> Status {
        NUX_TRY(rsa_private_op(y, x, kk, pool));
        ct::declassify(y->words, static_cast<size_t>(y->length) * sizeof(uint32_t));
        return Status::ok;
    };
    return inner(run_block(out, k, em, k, key, signature));
}

Status private_open(uint8_t* em, uint32_t width, const uint8_t* in, uint32_t k, const NUX_RSA_PRIVATE_KEY* key,
                    Status failure) noexcept {
    // The decrypted block is secret: written with secret_octets.
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t words = static_cast<int32_t>(k / 4) + 2;
    PoolValue x(pool, words);
    if (!x) return Status::malloc_failed;
    NUX_TRY(bigint_from_bytes(x, in, k));
    SecureBuffer<uint64_t, 32> m(0);
    Status st = rsa_detail::private_limbs(m, x, key, pool);
    if (st == Status::ok) st = secret_octets(em, m.data(), m.size(), width);
    return opened(st, failure);
}

Status public_open(uint8_t* em, uint32_t width, const uint8_t* in, uint32_t k, const NUX_RSA_PUBLIC_KEY* key,
                   Status failure) noexcept {
    return opened(run_block(em, width, in, k, key, rsa_public_op), failure);
}

}  // namespace pkcs1_detail

}  // namespace nux
