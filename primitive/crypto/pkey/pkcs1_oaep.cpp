// RSAES-OAEP (RFC 8017 section 7.1) with MGF1.
#include <cstring>

#include "core/secure.h"
#include "hash/hash.h"
#include "pkey/pkcs1.h"
#include "rand/hash_drbg.h"

namespace nux {

using pkcs1_detail::modulus_bytes;

namespace {

inline constexpr size_t kInlineBlock = 512;

// The record's three ids in the order the schemes check them (-700 each).
Status oaep_ids(const NUX_PKEY_OAEP_PARAMS* oaep, int32_t* hash_id, int32_t* mgf_hash) noexcept {
    const int32_t h = static_cast<int32_t>(oaep->hash_id);
    if (oaep->hash_id > 10 || !pkcs1_scheme_hash(h)) return Status::pkcs1_id_unknown;
    const int32_t m = pkcs1_mgf1_hash(oaep->mgf_hash);
    if (m == 0 || oaep->mgf_id != NUX_MGF_MGF1) return Status::pkcs1_id_unknown;
    *hash_id = h;
    *mgf_hash = m;
    return Status::ok;
}

// dst ^= mask, n bytes.
void xor_into(uint8_t* dst, const uint8_t* mask, uint32_t n) noexcept {
    for (uint32_t i = 0; i < n; ++i) dst[i] ^= mask[i];
}

}  // namespace

// One mask for every check, decided once by the caller (Manger's attack):
// EM[0] = 0, lHash' = lHash, then zero bytes up to a 0x01, found by a scan
// that reads the whole of DB.
uint32_t pkcs1_detail::oaep_unpad_mask(const uint8_t* em, uint32_t k, uint32_t h_len, const uint8_t* l_hash,
                                       uint32_t* msg_at) noexcept {
    const uint8_t* db = em + 1 + h_len;
    const uint32_t db_len = k - h_len - 1;
    uint32_t good = ct::is_zero(em[0]) & ct::equal_mask(db, l_hash, h_len);
    uint32_t looking = ~0u, one_at = 0;
    for (uint32_t i = h_len; i < db_len; ++i) {
        const uint32_t is_one = ct::is_equal(db[i], 1);
        const uint32_t is_zero = ct::is_zero(db[i]);
        one_at = ct::select(looking & is_one, i, one_at);
        good &= ~(looking & ~is_one & ~is_zero);  // a stray byte before the 0x01
        looking &= ~is_one;
    }
    good &= ~looking;
    *msg_at = 1 + h_len + one_at + 1;
    return good;
}

Status pkcs1_oaep_encrypt(uint8_t* out, uint32_t* out_len, const uint8_t* in, uint32_t in_len,
                          const NUX_RSA_PUBLIC_KEY* key, const NUX_PKEY_OAEP_PARAMS* oaep) noexcept {
    if (out == nullptr || out_len == nullptr || (in == nullptr && in_len > 0) || key == nullptr ||
        key->n == nullptr || oaep == nullptr || (oaep->label == nullptr && oaep->label_length > 0))
        return Status::invalid_input;
    int32_t hash_id = 0, mgf_hash = 0;
    NUX_TRY(oaep_ids(oaep, &hash_id, &mgf_hash));
    if (oaep->label_length > kOaepMaxLabel) return Status::pkcs1_parameter_too_long;
    const uint32_t k = modulus_bytes(key->n);
    const uint32_t h_len = pkcs1_digest_length(hash_id);
    if (uint64_t{k} < 2 * uint64_t{h_len} + 2 || uint64_t{in_len} + 2 * h_len + 2 > k)
        return Status::pkcs1_message_too_long;
    // EM = 00 || maskedSeed || maskedDB, DB = lHash || PS || 01 || M
    SecureBuffer<uint8_t, kInlineBlock> em(k, kZeroed), mask(k);
    if (!em || !mask) return Status::malloc_failed;
    uint8_t* seed = em.data() + 1;
    uint8_t* db = seed + h_len;
    const uint32_t db_len = k - h_len - 1;
    uint32_t len = 0;
    if (hash_digest(db, &len, oaep->label, oaep->label_length, hash_id) != Status::ok) return Status::internal;
    db[db_len - in_len - 1] = 0x01;
    if (in_len > 0) std::memcpy(db + db_len - in_len, in, in_len);
    if (drbg_random_bytes(seed, h_len) != Status::ok) return Status::internal;
    NUX_TRY(pkcs1_mgf1(mask.data(), db_len, seed, h_len, mgf_hash));
    xor_into(db, mask.data(), db_len);
    NUX_TRY(pkcs1_mgf1(mask.data(), h_len, db, db_len, mgf_hash));
    xor_into(seed, mask.data(), h_len);
    NUX_TRY(pkcs1_detail::public_block(out, em.data(), k, key));
    *out_len = k;
    return Status::ok;
}

Status pkcs1_oaep_decrypt(uint8_t* out, uint32_t* out_len, const uint8_t* in, uint32_t in_len,
                          const NUX_RSA_PRIVATE_KEY* key, const NUX_PKEY_OAEP_PARAMS* oaep) noexcept {
    if (out == nullptr || out_len == nullptr || (in == nullptr && in_len > 0) || key == nullptr ||
        key->n == nullptr || oaep == nullptr || (oaep->label == nullptr && oaep->label_length > 0))
        return Status::invalid_input;
    const uint32_t k = modulus_bytes(key->n);
    if (in_len != k || k == 0) return Status::pkcs1_decryption_error;
    SecureBuffer<uint8_t, kInlineBlock> em(k), mask(k);
    if (!em || !mask) return Status::malloc_failed;
    NUX_TRY(pkcs1_detail::private_open(em.data(), k, in, k, key, Status::pkcs1_decryption_error));
    // the ids are looked at only now, after the private operation
    int32_t hash_id = 0, mgf_hash = 0;
    NUX_TRY(oaep_ids(oaep, &hash_id, &mgf_hash));
    const uint32_t h_len = pkcs1_digest_length(hash_id);
    if (oaep->label_length > kOaepMaxLabel || uint64_t{k} < 2 * uint64_t{h_len} + 2)
        return Status::pkcs1_decryption_error;
    SecureArray<64> l_hash;
    uint32_t len = 0;
    if (hash_digest(l_hash.data(), &len, oaep->label, oaep->label_length, hash_id) != Status::ok)
        return Status::internal;
    uint8_t* seed = em.data() + 1;
    uint8_t* db = seed + h_len;
    const uint32_t db_len = k - h_len - 1;
    NUX_TRY(pkcs1_mgf1(mask.data(), h_len, db, db_len, mgf_hash));
    xor_into(seed, mask.data(), h_len);
    NUX_TRY(pkcs1_mgf1(mask.data(), db_len, seed, h_len, mgf_hash));
    xor_into(db, mask.data(), db_len);
    uint32_t msg_at = 0;
    uint32_t good = ct::value_barrier(pkcs1_detail::oaep_unpad_mask(em.data(), k, h_len, l_hash.data(), &msg_at));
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

}  // namespace nux
