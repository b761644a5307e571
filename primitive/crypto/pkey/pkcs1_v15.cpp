// RSAES-PKCS1-v1_5 and RSASSA-PKCS1-v1_5 (RFC 8017 sections 7.2 and 8.2).
#include <cstring>

#include "core/secure.h"
#include "pkey/pkcs1.h"
#include "rand/hash_drbg.h"

namespace nux {

using pkcs1_detail::modulus_bytes;

namespace {

inline constexpr size_t kInlineBlock = 512;  // a 4096-bit block stays on the stack

// The digest lengths v1.5 signing checks; 0: any length.
uint32_t v15_checked_length(int32_t hash_id) noexcept {
    switch (hash_id) {
        case NUX_HASH_MD2:
        case NUX_HASH_MD5:
        case NUX_HASH_SHA1:
        case NUX_HASH_HAS160:
        case NUX_HASH_SHA256:
        case NUX_HASH_SHA384:
        case NUX_HASH_SHA512: return pkcs1_digest_length(hash_id);
        default: return 0;
    }
}

// EMSA-PKCS1-v1_5: em (k bytes) = 00 01 FF..FF 00 || prefix || digest;
// -718 when k < |T| + 11.
Status v15_encode(uint8_t* em, uint32_t k, int32_t hash_id, const uint8_t* digest, uint32_t digest_len) noexcept {
    const std::span<const uint8_t> prefix = pkcs1_digest_info(hash_id);
    const uint64_t t_len = uint64_t{prefix.size()} + digest_len;
    if (uint64_t{k} < t_len + 11) return Status::pkcs1_modulus_too_short;
    const uint32_t ps = k - static_cast<uint32_t>(t_len) - 3;
    em[0] = 0x00;
    em[1] = 0x01;
    std::memset(em + 2, 0xFF, ps);
    em[2 + ps] = 0x00;
    if (!prefix.empty()) std::memcpy(em + 3 + ps, prefix.data(), prefix.size());
    if (digest_len > 0) std::memcpy(em + 3 + ps + prefix.size(), digest, digest_len);
    return Status::ok;
}

Status v15_digest_check(int32_t hash_id, const uint8_t* digest, uint32_t digest_len) noexcept {
    if (digest == nullptr && digest_len > 0) return Status::invalid_input;
    const uint32_t want = v15_checked_length(hash_id);
    return want != 0 && digest_len != want ? Status::invalid_input : Status::ok;
}

}  // namespace

// Every byte is looked at and the checks are combined in one mask, so the
// time does not tell which one failed (Bleichenbacher's attack).
uint32_t pkcs1_detail::v15_unpad_mask(const uint8_t* em, uint32_t k, uint32_t* msg_at) noexcept {
    uint32_t good = ct::is_zero(em[0]) & ct::is_equal(em[1], 2);
    uint32_t looking = ~0u, zero_at = 0;
    for (uint32_t i = 2; i < k; ++i) {
        const uint32_t z = ct::is_zero(em[i]);
        zero_at = ct::select(looking & z, i, zero_at);
        looking &= ~z;
    }
    good &= ~looking;                      // a zero byte exists
    good &= ~ct::is_less(zero_at, 2 + 8);  // at least 8 padding bytes
    *msg_at = zero_at + 1;
    return good;
}

Status pkcs1_v15_encrypt(uint8_t* out, uint32_t* out_len, const uint8_t* in, uint32_t in_len,
                         const NUX_RSA_PUBLIC_KEY* key) noexcept {
    if (out == nullptr || out_len == nullptr || (in == nullptr && in_len > 0) || key == nullptr || key->n == nullptr)
        return Status::invalid_input;
    const uint32_t k = modulus_bytes(key->n);
    if (uint64_t{in_len} + 11 > k) return Status::pkcs1_message_too_long;
    SecureBuffer<uint8_t, kInlineBlock> em(k);
    if (!em) return Status::malloc_failed;
    const uint32_t ps = k - in_len - 3;
    em[0] = 0x00;
    em[1] = 0x02;
    if (drbg_random_bytes(em.data() + 2, ps) != Status::ok) return Status::internal;
    for (uint32_t i = 0; i < ps; ++i)
        while (em[2 + i] == 0)
            if (drbg_random_bytes(em.data() + 2 + i, 1) != Status::ok) return Status::internal;
    em[2 + ps] = 0x00;
    if (in_len > 0) std::memcpy(em.data() + 3 + ps, in, in_len);
    NUX_TRY(pkcs1_detail::public_block(out, em.data(), k, key));
    *out_len = k;
    return Status::ok;
}

Status pkcs1_v15_decrypt(uint8_t* out, uint32_t* out_len, const uint8_t* in, uint32_t in_len,
                         const NUX_RSA_PRIVATE_KEY* key) noexcept {
    if (out == nullptr || out_len == nullptr || (in == nullptr && in_len > 0) || key == nullptr || key->n == nullptr)
        return Status::invalid_input;
    const uint32_t k = modulus_bytes(key->n);
    if (in_len != k || k == 0) return Status::pkcs1_decryption_error;
    SecureBuffer<uint8_t, kInlineBlock> em(k);
    if (!em) return Status::malloc_failed;
    NUX_TRY(pkcs1_detail::private_open(em.data(), k, in, k, key, Status::pkcs1_decryption_error));
    if (k < 11) return Status::pkcs1_decryption_error;  // k is public
    uint32_t msg_at = 0;
    uint32_t good = ct::value_barrier(pkcs1_detail::v15_unpad_mask(em.data(), k, &msg_at));
    // The verdict is the result code and msg_at gives the message length:
    // both are what the operation returns.
    ct::declassify(&good, sizeof good);
    ct::declassify(&msg_at, sizeof msg_at);
    if (good == 0)
        return Status::pkcs1_decryption_error;
    const uint32_t m_len = k - msg_at;
    if (m_len > 0) std::memcpy(out, em.data() + msg_at, m_len);
    *out_len = m_len;
    return Status::ok;
}

Status pkcs1_v15_sign(uint8_t* out, uint32_t* out_len, int32_t hash_id, const uint8_t* digest,
                      uint32_t digest_len, const NUX_RSA_PRIVATE_KEY* key) noexcept {
    if (out == nullptr || out_len == nullptr || key == nullptr || key->n == nullptr) return Status::invalid_input;
    NUX_TRY(v15_digest_check(hash_id, digest, digest_len));
    const uint32_t k = modulus_bytes(key->n);
    SecureBuffer<uint8_t, kInlineBlock> em(k);
    if (!em) return Status::malloc_failed;
    NUX_TRY(v15_encode(em.data(), k, hash_id, digest, digest_len));
    NUX_TRY(pkcs1_detail::private_block(out, em.data(), k, key));
    *out_len = k;
    return Status::ok;
}

Status pkcs1_v15_verify(const uint8_t* sig, uint32_t sig_len, int32_t hash_id, const uint8_t* digest,
                        uint32_t digest_len, const NUX_RSA_PUBLIC_KEY* key) noexcept {
    if ((sig == nullptr && sig_len > 0) || key == nullptr || key->n == nullptr) return Status::invalid_input;
    NUX_TRY(v15_digest_check(hash_id, digest, digest_len));
    const uint32_t k = modulus_bytes(key->n);
    if (sig_len != k || k == 0) return Status::pkcs1_signature_invalid;
    SecureBuffer<uint8_t, kInlineBlock> em(k), expected(k);
    if (!em || !expected) return Status::malloc_failed;
    NUX_TRY(pkcs1_detail::public_open(em.data(), k, sig, k, key, Status::pkcs1_signature_invalid));
    NUX_TRY(v15_encode(expected.data(), k, hash_id, digest, digest_len));
    return ct_equal(em.data(), expected.data(), k) ? Status::ok : Status::pkcs1_signature_invalid;
}

}  // namespace nux
