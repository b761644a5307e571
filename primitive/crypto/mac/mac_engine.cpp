// The MAC table, the dispatch of a MAC context to its construction, and the
// key steps of the exports.
#include "mac/mac_engine.h"

#include <cstring>

#include "cipher/skey.h"
#include "cipher/cipher_alg.h"
#include "core/catalogue.h"
#include "core/record.h"
#include "core/secure.h"
#include "hash/hash.h"
#include "mac/cbcmac.h"
#include "mac/hmac.h"
#include "mac/md5mac.h"
#include "platform/platform.h"

namespace nux {
namespace {

static_assert(sizeof(HmacArea) <= sizeof(NUX_MAC_CTX::area));
static_assert(sizeof(CbcmacArea) == sizeof(NUX_MAC_CTX::area));
static_assert(alignof(HmacArea) <= 4 && alignof(CbcmacArea) <= 4 && alignof(NUX_MAC_CTX) >= 4);

template <typename Area>
Area& area_of(NUX_MAC_CTX* ctx) noexcept {
    return *reinterpret_cast<Area*>(ctx->area);
}

// Update and Final of a construction that keeps its state in an Area.
template <typename Area, Status (*Update)(Area&, const uint8_t*, uint32_t) noexcept>
Status area_update(NUX_MAC_CTX* ctx, const uint8_t* data, uint32_t len) noexcept {
    return Update(area_of<Area>(ctx), data, len);
}
template <typename Area, Status (*Final)(Area&, uint8_t*, uint32_t*) noexcept>
Status area_final(NUX_MAC_CTX* ctx, uint8_t* out, uint32_t* out_len) noexcept {
    return Final(area_of<Area>(ctx), out, out_len);
}

// ---- the three constructions ------------------------------------------------

Status hmac_kind_init(NUX_MAC_CTX* ctx, const uint8_t* key, uint32_t key_len, int32_t mac_id,
                      const void*) noexcept {
    return hmac_init(area_of<HmacArea>(ctx), key, key_len, mac_id - mac_kind_hmac);
}
// {digest, digest/2, digest/2, hash block, 1} of hash id & 0xFF (-200 from the hash table).
Status hmac_kind_info(NUX_MAC_INFO* info, int32_t mac_id) noexcept {
    NUX_HASH_INFO h{};
    NUX_TRY(hash_get_info(&h, mac_id & 0xFF));
    *info = {h.digest_length, h.digest_length / 2, h.digest_length / 2, h.block_length, 1};
    return Status::ok;
}

Status cbcmac_kind_init(NUX_MAC_CTX* ctx, const uint8_t* key, uint32_t key_len, int32_t mac_id,
                        const void* extra) noexcept {
    return cbcmac_init(area_of<CbcmacArea>(ctx), key, key_len, mac_id - mac_kind_cbcmac, extra);
}
// The cipher table's values of cipher id & 0xFF (-100 unknown, also for the
// selector 63 of the always padded DES CBC-MAC).
Status cbcmac_kind_info(NUX_MAC_INFO* info, int32_t mac_id) noexcept {
    NUX_CIPHER_INFO c{};
    NUX_TRY(cipher_get_info(&c, mac_id & 0xFF));
    *info = {c.block_size, c.default_key_length, c.min_key_length, c.max_key_length,
             c.key_length_step};
    return Status::ok;
}

Status md5mac_kind_init(NUX_MAC_CTX* ctx, const uint8_t* key, uint32_t key_len, int32_t,
                        const void*) noexcept {
    md5mac_init(ctx->area, key, key_len);
    return Status::ok;
}
Status md5mac_kind_update(NUX_MAC_CTX* ctx, const uint8_t* data, uint32_t len) noexcept {
    md5mac_update(ctx->area, data, len);
    return Status::ok;
}
Status md5mac_kind_final(NUX_MAC_CTX* ctx, uint8_t* out, uint32_t* out_len) noexcept {
    md5mac_final(ctx->area, out);
    *out_len = md5mac_length;
    return Status::ok;
}
Status md5mac_kind_info(NUX_MAC_INFO* info, int32_t) noexcept {
    *info = {md5mac_length, 16, 16, 16, 0};
    return Status::ok;
}

constexpr MacKind kKinds[] = {
    {mac_kind_hmac, hmac_kind_init, area_update<HmacArea, hmac_update>,
     area_final<HmacArea, hmac_final>, hmac_kind_info},
    {mac_kind_cbcmac, cbcmac_kind_init, area_update<CbcmacArea, cbcmac_update>,
     area_final<CbcmacArea, cbcmac_final>, cbcmac_kind_info},
    {mac_kind_md5mac, md5mac_kind_init, md5mac_kind_update, md5mac_kind_final, md5mac_kind_info},
};

constexpr const MacKind* kind_entry(int32_t kind) noexcept {
    for (const MacKind& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}
constexpr const MacKind* kHmac = &kKinds[0];
constexpr const MacKind* kCbcmac = &kKinds[1];
constexpr const MacKind* kMd5mac = &kKinds[2];

// The engine dispatches by id & 0xF00.
const MacKind* dispatch_kind(int32_t mac_id) noexcept { return kind_entry(mac_id & 0xF00); }

// A restored context must hold the area its mac_id names: HMAC's hash id and
// CBC-MAC's selector are the id's (each area checks the rest itself). Final
// writes the length the area implies, so an area of a longer MAC under the
// id of a shorter one would overrun the caller's buffer. The MD5-MAC area
// holds no id.
bool area_named_by_id(NUX_MAC_CTX* ctx) noexcept {
    switch (ctx->mac_id & 0xF00) {
        case mac_kind_hmac: return area_of<HmacArea>(ctx).hash_id == ctx->mac_id - mac_kind_hmac;
        case mac_kind_cbcmac:
            return area_of<CbcmacArea>(ctx).selector == ctx->mac_id - mac_kind_cbcmac;
        default: return true;
    }
}

// One entry per MAC id the module names, with its construction; the gate
// reads it. 259 (HMAC over hash id 3) and 521 (CBC-MAC with SEED) are named
// and refused, and have no algorithm behind them (-200, -320 at Init). HMAC
// ids that are not listed (266, HMAC-SHA-224) are unknown to the gate but
// work in non-approved mode; CBC-MAC ids whose selector is outside the
// cipher list (524, ARIA) are unknown to the gate and give -320 at Init.
constexpr MacAlgorithm kAlgorithms[] = {
    {NUX_MAC_HMAC_MD2, false, kHmac},
    {NUX_MAC_HMAC_MD5, false, kHmac},
    {mac_kind_hmac + 3, false, kHmac},
    {NUX_MAC_HMAC_SHA1, false, kHmac},
    {NUX_MAC_HMAC_HAS160, false, kHmac},
    {NUX_MAC_HMAC_RIPEMD160, false, kHmac},
    {NUX_MAC_HMAC_SHA256, true, kHmac},
    {NUX_MAC_HMAC_SHA384, true, kHmac},
    {NUX_MAC_HMAC_SHA512, true, kHmac},
    {NUX_MAC_CBCMAC_AES, false, kCbcmac},
    {NUX_MAC_CBCMAC_BLOWFISH, false, kCbcmac},
    {NUX_MAC_CBCMAC_CAST128, false, kCbcmac},
    {NUX_MAC_CBCMAC_DES, false, kCbcmac},
    {NUX_MAC_CBCMAC_RC2, false, kCbcmac},
    {NUX_MAC_CBCMAC_RC5, false, kCbcmac},
    {mac_kind_cbcmac + 9, false, kCbcmac},
    {NUX_MAC_CBCMAC_SKIPJACK, false, kCbcmac},
    {NUX_MAC_CBCMAC_TDES, false, kCbcmac},
    {NUX_MAC_CBCMAC_DES_PADDED, false, kCbcmac},
    {NUX_MAC_MD5MAC, false, kMd5mac},
};

}  // namespace

std::span<const MacKind> mac_kinds() noexcept { return kKinds; }

std::span<const MacAlgorithm> mac_algorithms() noexcept { return kAlgorithms; }

Status mac_gate(int32_t id) noexcept {
    return table_gate(mac_algorithms(), id, Status::mac_id_unsupported, Status::mac_id_unknown);
}

Status mac_get_info(NUX_MAC_INFO* info, int32_t mac_id) noexcept {
    if (info == nullptr) return Status::invalid_input;
    // Classified by id & 0xFF00 (the engine by id & 0xF00).
    const MacKind* kind = kind_entry(mac_id & 0xFF00);
    if (kind == nullptr) return Status::mac_id_unknown;
    return kind->info(info, mac_id);
}

Status mac_init(NUX_MAC_CTX* ctx, const uint8_t* key, uint32_t key_len, int32_t mac_id,
                const void* extra) noexcept {
    if (ctx == nullptr || key == nullptr) return Status::invalid_input;
    ctx->mac_id = mac_id;
    const MacKind* kind = dispatch_kind(mac_id);
    if (kind == nullptr) return Status::mac_id_unknown;
    return kind->init(ctx, key, key_len, mac_id, extra);
}

Status mac_update(NUX_MAC_CTX* ctx, const uint8_t* data, uint32_t len) noexcept {
    if (ctx == nullptr) return Status::invalid_input;
    const MacKind* kind = dispatch_kind(ctx->mac_id);
    if (kind == nullptr) return Status::mac_id_unknown;
    if (data == nullptr || len == 0) return Status::ok;
    if (!area_named_by_id(ctx)) return Status::invalid_input;
    return kind->update(ctx, data, len);
}

Status mac_final(NUX_MAC_CTX* ctx, uint8_t* out, uint32_t* out_len) noexcept {
    if (ctx == nullptr || out == nullptr || out_len == nullptr) return Status::invalid_input;
    if (!area_named_by_id(ctx)) return Status::invalid_input;
    const MacKind* kind = dispatch_kind(ctx->mac_id);
    if (kind == nullptr) return Status::mac_id_unknown;
    return kind->final(ctx, out, out_len);
}

Status mac_final_clear(NUX_MAC_CTX* ctx, uint8_t* out, uint32_t* out_len) noexcept {
    return final_and_clear(ctx, ClearAt::every_result,
                           [&]() noexcept { return mac_final(ctx, out, out_len); });
}

Status mac_compute(uint8_t* out, uint32_t* out_len, const uint8_t* data, uint32_t len,
                   const uint8_t* key, uint32_t key_len, int32_t mac_id,
                   const void* extra) noexcept {
    NUX_MAC_CTX ctx;
    WipeOnExit<NUX_MAC_CTX> wiper(ctx);
    NUX_TRY(mac_init(&ctx, key, key_len, mac_id, extra));
    NUX_TRY(mac_update(&ctx, data, len));
    return mac_final(&ctx, out, out_len);
}

namespace {

// skey_extract's copy of the record's key bytes (wiped and released when it
// goes out of scope), refused with -41 and the diagnostic line when the
// record was made for another id.
Status take_key(const NUX_SECRET_KEY* record, int32_t mac_id, SkeyCopy& copy) noexcept {
    NUX_TRY(skey_extract(record, copy));
    if (copy.id() != mac_id) {
        platform::diag_key_mismatch(copy.id(), mac_id);
        return Status::encblob_mismatch;
    }
    return Status::ok;
}

}  // namespace

Status mac_compute_with_record(uint8_t* out, uint32_t* out_len, const uint8_t* data, uint32_t len,
                               const NUX_SECRET_KEY* key, int32_t mac_id,
                               const void* extra) noexcept {
    SkeyCopy copy;
    NUX_TRY(take_key(key, mac_id, copy));
    return mac_compute(out, out_len, data, len, copy.data(), copy.size(), mac_id, extra);
}

Status mac_init_with_record(NUX_MAC_CTX* ctx, const NUX_SECRET_KEY* key, int32_t mac_id,
                            const void* extra) noexcept {
    SkeyCopy copy;
    NUX_TRY(take_key(key, mac_id, copy));
    return mac_init(ctx, copy.data(), copy.size(), mac_id, extra);
}

}  // namespace nux
