// The signature engine; see pkey_sign.h.
#include "pkey/pkey_sign.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/secure.h"
#include "ec/ec_point.h"
#include "hash/hash.h"
#include "pkey/dsa.h"
#include "pkey/ecdsa.h"
#include "pkey/eckcdsa.h"
#include "pkey/kcdsa.h"
#include "pkey/pkcs1.h"
#include "pkey/pkey.h"
#include "pkey/pkey_object.h"
#include "pkey/pkey_table.h"

namespace nux {

namespace {

using F = SignFamily;

// The 20-byte digests of EC-KCDSA, and the least DSA and ECDSA read.
constexpr uint32_t kEckcdsaDigestLength = 20;

bool uses_signer_key(F f) noexcept { return f == F::kcdsa || f == F::eckcdsa; }

// The options copy's record, by family: PSS two words, the KCDSA ids a
// record naming a copy of the signer's key, the other ids two zero words.
struct ZeroWords {
    uint32_t w[2];
};

template <typename T>
T* zalloc() noexcept {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

template <typename T>
void wipe_free(T* p) noexcept {
    if (p == nullptr) return;
    secure_zero(p, sizeof(T));
    std::free(p);
}

void options_free(void* options, const SignScheme* s) noexcept {
    if (options == nullptr) return;
    if (s != nullptr && s->family == F::pss) {
        wipe_free(static_cast<NUX_PKEY_PSS_PARAMS*>(options));
    } else if (s != nullptr && uses_signer_key(s->family)) {
        auto* k = static_cast<NUX_PKEY_KCDSA_SIGN_PARAMS*>(options);
        pkey_public_free(const_cast<NUX_PKEY_PUBLIC_KEY*>(k->public_key));
        wipe_free(k);
    } else {
        wipe_free(static_cast<ZeroWords*>(options));
    }
}

// The copies duplicate the big integers directly (bigint_dup) for the
// records made only of integers; curves, points and DH parameters go
// through the object copy (their DER image). The reserved word comes along.
bool dup_into(BIGINT*& dst, const BIGINT* src) noexcept {
    if (src == nullptr) return true;
    dst = bigint_dup(src);
    return dst != nullptr;
}

Status dup_private(NUX_PKEY_PRIVATE_KEY* dst, const NUX_PKEY_PRIVATE_KEY* src) noexcept {
    if (const NUX_RSA_PRIVATE_KEY* r = pkey_rsa_private_body(src); r != nullptr) {
        NUX_TRY(pkey_private_new_body(dst, pkey_rsa));
        NUX_RSA_PRIVATE_KEY* d = pkey_rsa_private_body(dst);
        const bool ok = dup_into(d->n, r->n) && dup_into(d->e, r->e) && dup_into(d->d, r->d) &&
                        dup_into(d->p, r->p) && dup_into(d->q, r->q) && dup_into(d->dp, r->dp) &&
                        dup_into(d->dq, r->dq) && dup_into(d->qinv, r->qinv);
        return ok ? Status::ok : Status::malloc_failed;
    }
    if (const NUX_PKEY_INTEGER* v = pkey_private_value_body(src); v != nullptr) {
        NUX_TRY(pkey_private_new_body(dst, static_cast<int32_t>(src->alg_id)));
        return dup_into(pkey_private_value_body(dst)->value, v->value) ? Status::ok : Status::malloc_failed;
    }
    return pkey_private_copy(dst, src);
}

Status dup_public(NUX_PKEY_PUBLIC_KEY* dst, const NUX_PKEY_PUBLIC_KEY* src, const NUX_PKEY_PARAMETERS* params) noexcept {
    if (const NUX_RSA_PUBLIC_KEY* r = pkey_rsa_public_body(src); r != nullptr) {
        NUX_TRY(pkey_public_new_body(dst, pkey_rsa));
        NUX_RSA_PUBLIC_KEY* d = pkey_rsa_public_body(dst);
        return dup_into(d->n, r->n) && dup_into(d->e, r->e) ? Status::ok : Status::malloc_failed;
    }
    if (const NUX_PKEY_INTEGER* v = pkey_public_value_body(src); v != nullptr) {
        NUX_TRY(pkey_public_new_body(dst, static_cast<int32_t>(src->alg_id)));
        return dup_into(pkey_public_value_body(dst)->value, v->value) ? Status::ok : Status::malloc_failed;
    }
    return pkey_public_copy(dst, src, params);
}

Status dup_params(NUX_PKEY_PARAMETERS* dst, const NUX_PKEY_PARAMETERS* src) noexcept {
    if (const NUX_DSA_PARAMS* s = pkey_dsa_params_body(src); s != nullptr) {
        NUX_TRY(pkey_params_new_body(dst, pkey_dsa));
        NUX_DSA_PARAMS* d = pkey_dsa_params_body(dst);
        return dup_into(d->p, s->p) && dup_into(d->q, s->q) && dup_into(d->g, s->g) ? Status::ok
                                                                                     : Status::malloc_failed;
    }
    if (const NUX_KCDSA_PARAMS* s = pkey_kcdsa_params_body(src); s != nullptr) {
        NUX_TRY(pkey_params_new_body(dst, pkey_kcdsa));
        NUX_KCDSA_PARAMS* d = pkey_kcdsa_params_body(dst);
        // The seed is not used by signing and stays out of the copy.
        return dup_into(d->p, s->p) && dup_into(d->q, s->q) && dup_into(d->g, s->g) && dup_into(d->j, s->j)
                   ? Status::ok
                   : Status::malloc_failed;
    }
    return pkey_params_copy(dst, src);
}

// dst (new) = a copy of src.
Status copy_private(NUX_PKEY_PRIVATE_KEY** dst, const NUX_PKEY_PRIVATE_KEY* src) noexcept {
    *dst = zalloc<NUX_PKEY_PRIVATE_KEY>();
    if (*dst == nullptr) return Status::malloc_failed;
    NUX_TRY(dup_private(*dst, src));
    (*dst)->reserved = src->reserved;
    return Status::ok;
}

Status copy_public(NUX_PKEY_PUBLIC_KEY** dst, const NUX_PKEY_PUBLIC_KEY* src,
                   const NUX_PKEY_PARAMETERS* params) noexcept {
    *dst = zalloc<NUX_PKEY_PUBLIC_KEY>();
    if (*dst == nullptr) return Status::malloc_failed;
    NUX_TRY(dup_public(*dst, src, params));
    (*dst)->reserved = src->reserved;
    return Status::ok;
}

Status copy_params(NUX_PKEY_PARAMETERS** dst, const NUX_PKEY_PARAMETERS* src) noexcept {
    *dst = zalloc<NUX_PKEY_PARAMETERS>();
    if (*dst == nullptr) return Status::malloc_failed;
    NUX_TRY(dup_params(*dst, src));
    (*dst)->reserved = src->reserved;
    return Status::ok;
}

Status copy_options(NUX_PKEY_SIGN_STATE* st, const SignScheme* s, const void* options, bool signing) noexcept {
    if (options == nullptr) return Status::ok;
    if (s != nullptr && s->family == F::pss) {
        auto* c = zalloc<NUX_PKEY_PSS_PARAMS>();
        if (c == nullptr) return Status::malloc_failed;
        *c = *static_cast<const NUX_PKEY_PSS_PARAMS*>(options);
        st->options = c;
        return Status::ok;
    }
    if (s != nullptr && uses_signer_key(s->family) && signing) {
        auto* c = zalloc<NUX_PKEY_KCDSA_SIGN_PARAMS>();
        if (c == nullptr) return Status::malloc_failed;
        st->options = c;
        const NUX_PKEY_PUBLIC_KEY* given = static_cast<const NUX_PKEY_KCDSA_SIGN_PARAMS*>(options)->public_key;
        if (given == nullptr) return Status::ok;
        NUX_PKEY_PUBLIC_KEY* copy = nullptr;
        const Status r = copy_public(&copy, given, st->params);
        c->public_key = copy;
        return r;
    }
    auto* c = zalloc<ZeroWords>();
    if (c == nullptr) return Status::malloc_failed;
    st->options = c;
    return Status::ok;
}

bool params_fit(const NUX_PKEY_PARAMETERS* params, uint32_t alg_id) noexcept {
    return params == nullptr || params->body == nullptr || params->alg_id == alg_id;
}

// The digest is started and, for the KCDSA families, fed the prefix block.
Status start_digest(NUX_PKEY_SIGN_STATE* st, const SignScheme* s, bool signing) noexcept {
    if (s == nullptr || s->family == F::pkcs1_raw) return Status::pkey_sign_id_unknown;
    int32_t hash_id = s->hash_id;
    if (s->family == F::pss) {
        if (st->options == nullptr) return Status::invalid_input;
        hash_id = static_cast<int32_t>(static_cast<const NUX_PKEY_PSS_PARAMS*>(st->options)->hash_id);
    }
    if (s->family != F::pkcs1_v15 && s->family != F::pss && st->params == nullptr) return Status::invalid_input;
    const NUX_PKEY_PUBLIC_KEY* signer = nullptr;
    if (uses_signer_key(s->family)) {
        signer = signing ? (st->options == nullptr
                                ? nullptr
                                : static_cast<const NUX_PKEY_KCDSA_SIGN_PARAMS*>(st->options)->public_key)
                         : st->public_key;
        if (signer == nullptr || signer->body == nullptr) return Status::invalid_input;
    }
    st->hash_id = static_cast<uint32_t>(hash_id);
    NUX_TRY(hash_init(&st->hash_ctx, hash_id));
    if (s->family == F::kcdsa) {
        const NUX_PKEY_INTEGER* y = pkey_public_value_body(signer);
        if (y == nullptr || signer->alg_id != static_cast<uint32_t>(pkey_kcdsa)) return Status::invalid_input;
        uint8_t block[64];
        NUX_TRY(kcdsa_prefix_block(block, y->value));
        return hash_update(&st->hash_ctx, block, 64);
    }
    if (s->family == F::eckcdsa) {
        const NUX_EC_PUBLIC_KEY* Q = pkey_ec_public_body(signer);
        const NUX_EC_PARAMS* ep = pkey_ec_params_body(st->params);
        if (Q == nullptr || ep == nullptr || signer->alg_id != static_cast<uint32_t>(pkey_eckcdsa))
            return Status::invalid_input;
        uint8_t block[kEckcdsaPrefixMax];
        uint32_t len = 0;
        NUX_TRY(eckcdsa_prefix_block(block, &len, ep->curve, Q->point));
        return hash_update(&st->hash_ctx, block, len);
    }
    return Status::ok;
}

template <typename Key>
Status state_init(NUX_PKEY_CTX* ctx, int32_t sig_id, const Key* key, const NUX_PKEY_PARAMETERS* params,
                  const void* options, bool signing) noexcept {
    if (ctx == nullptr || key == nullptr || key->body == nullptr) return Status::invalid_input;
    if (!params_fit(params, key->alg_id)) return Status::invalid_input;
    const SignScheme* s = sign_scheme(sig_id);
    if (s != nullptr && key->alg_id != static_cast<uint32_t>(s->key_alg)) return Status::invalid_input;

    sign_state_free(ctx);
    ctx->kind = signing ? kPkeyCtxSigning : kPkeyCtxVerifying;
    auto* st = zalloc<NUX_PKEY_SIGN_STATE>();
    if (st == nullptr) return Status::malloc_failed;
    ctx->state = st;
    st->sig_id = static_cast<uint32_t>(sig_id);

    if (params != nullptr && params->body != nullptr) NUX_TRY(copy_params(&st->params, params));
    if constexpr (std::is_same_v<Key, NUX_PKEY_PRIVATE_KEY>) {
        NUX_TRY(copy_private(&st->private_key, key));
    } else {
        NUX_TRY(copy_public(&st->public_key, key, st->params));
    }
    NUX_TRY(copy_options(st, s, options, signing));
    NUX_TRY(start_digest(st, s, signing));
    st->ready = 1;
    return Status::ok;
}

// The state of a ready handle of `kind`, or null.
NUX_PKEY_SIGN_STATE* ready_state(NUX_PKEY_CTX* ctx, uint32_t kind) noexcept {
    if (ctx == nullptr || ctx->kind != kind || ctx->state == nullptr) return nullptr;
    auto* st = static_cast<NUX_PKEY_SIGN_STATE*>(ctx->state);
    return st->ready == 1 ? st : nullptr;
}

// The digest of a ready state; the state is spent afterwards.
Status finish_digest(NUX_PKEY_SIGN_STATE* st, uint8_t* digest, uint32_t* len) noexcept {
    st->ready = 0;
    return hash_final(&st->hash_ctx, digest, len);
}

struct DsaSigGuard {
    NUX_DSA_SIG sig{};
    ~DsaSigGuard() { dsa_sig_clear(&sig); }
};
struct EckcdsaSigGuard {
    NUX_ECKCDSA_SIG sig{};
    ~EckcdsaSigGuard() { eckcdsa_sig_clear(&sig); }
};

// The scheme step of signing, over a digest.
Status sign_digest(uint8_t* out, uint32_t* out_len, const SignScheme* s, int32_t hash_id, const uint8_t* digest,
                   uint32_t digest_len, const NUX_PKEY_PRIVATE_KEY* key, const NUX_PKEY_PARAMETERS* params,
                   const void* options) noexcept {
    if (s == nullptr) return Status::pkey_sign_id_unknown;
    switch (s->family) {
        case F::pkcs1_v15:
        case F::pss: {
            const NUX_RSA_PRIVATE_KEY* rsa = pkey_rsa_private_body(key);
            if (rsa == nullptr) return Status::invalid_input;
            if (s->family == F::pkcs1_v15) return pkcs1_v15_sign(out, out_len, hash_id, digest, digest_len, rsa);
            if (options == nullptr) return Status::invalid_input;
            return pkcs1_pss_sign(out, out_len, digest, digest_len, rsa,
                                  static_cast<const NUX_PKEY_PSS_PARAMS*>(options));
        }
        case F::dsa: {
            const NUX_DSA_PARAMS* dp = pkey_dsa_params_body(params);
            const NUX_PKEY_INTEGER* x = pkey_private_value_body(key);
            if (dp == nullptr || x == nullptr) return Status::invalid_input;
            DsaSigGuard g;
            NUX_TRY(dsa_sign(&g.sig, digest, digest_len, dsa_domain(dp), x->value));
            return dsa_encode_signature(out, out_len, &g.sig);
        }
        case F::ecdsa: {
            const NUX_EC_PARAMS* ep = pkey_ec_params_body(params);
            const NUX_PKEY_INTEGER* d = pkey_private_value_body(key);
            if (ep == nullptr || d == nullptr) return Status::invalid_input;
            DsaSigGuard g;
            NUX_TRY(ecdsa_sign(&g.sig, digest, digest_len, ecdsa_curve(ep), d->value));
            return dsa_encode_signature(out, out_len, &g.sig);
        }
        case F::kcdsa: {
            const NUX_KCDSA_PARAMS* kp = pkey_kcdsa_params_body(params);
            const NUX_PKEY_INTEGER* x = pkey_private_value_body(key);
            if (kp == nullptr || x == nullptr) return Status::invalid_input;
            KcdsaSigGuard g;
            NUX_TRY(kcdsa_sign(&g.sig, hash_id, digest, digest_len, kp, x->value));
            return kcdsa_encode_signature(out, out_len, &g.sig, hash_id);
        }
        case F::eckcdsa: {
            const NUX_EC_PARAMS* ep = pkey_ec_params_body(params);
            const NUX_PKEY_INTEGER* d = pkey_private_value_body(key);
            if (ep == nullptr || d == nullptr) return Status::invalid_input;
            EckcdsaSigGuard g;
            NUX_TRY(eckcdsa_sign(&g.sig, hash_id, digest, digest_len, ep, d->value));
            return eckcdsa_encode_signature(out, out_len, &g.sig);
        }
        case F::pkcs1_raw:
            break;
    }
    return Status::pkey_sign_id_unknown;
}

// The scheme step of verification, over a digest.
Status verify_digest(const uint8_t* sig, uint32_t sig_len, const SignScheme* s, int32_t hash_id,
                     const uint8_t* digest, uint32_t digest_len, const NUX_PKEY_PUBLIC_KEY* key,
                     const NUX_PKEY_PARAMETERS* params, const void* options) noexcept {
    if (s == nullptr) return Status::pkey_sign_id_unknown;
    switch (s->family) {
        case F::pkcs1_v15:
        case F::pss: {
            const NUX_RSA_PUBLIC_KEY* rsa = pkey_rsa_public_body(key);
            if (rsa == nullptr) return Status::invalid_input;
            if (s->family == F::pkcs1_v15)
                return pkcs1_v15_verify(sig, sig_len, hash_id, digest, digest_len, rsa);
            if (options == nullptr) return Status::invalid_input;
            return pkcs1_pss_verify(sig, sig_len, digest, digest_len, rsa,
                                    static_cast<const NUX_PKEY_PSS_PARAMS*>(options));
        }
        case F::dsa: {
            const NUX_DSA_PARAMS* dp = pkey_dsa_params_body(params);
            const NUX_PKEY_INTEGER* y = pkey_public_value_body(key);
            if (dp == nullptr || y == nullptr) return Status::invalid_input;
            DsaSigGuard g;
            NUX_TRY(dsa_decode_signature(&g.sig, sig, sig_len));
            return dsa_verify(&g.sig, digest, digest_len, dsa_domain(dp), y->value);
        }
        case F::ecdsa: {
            const NUX_EC_PARAMS* ep = pkey_ec_params_body(params);
            const NUX_EC_PUBLIC_KEY* Q = pkey_ec_public_body(key);
            if (ep == nullptr || Q == nullptr) return Status::invalid_input;
            DsaSigGuard g;
            NUX_TRY(dsa_decode_signature(&g.sig, sig, sig_len));
            return ecdsa_verify(&g.sig, digest, digest_len, ecdsa_curve(ep), Q->point);
        }
        case F::kcdsa: {
            const NUX_KCDSA_PARAMS* kp = pkey_kcdsa_params_body(params);
            const NUX_PKEY_INTEGER* y = pkey_public_value_body(key);
            if (kp == nullptr || y == nullptr) return Status::invalid_input;
            KcdsaSigGuard g;
            NUX_TRY(kcdsa_decode_signature(&g.sig, sig, sig_len, hash_id));
            return kcdsa_verify(&g.sig, hash_id, digest, digest_len, kp, y->value);
        }
        case F::eckcdsa: {
            const NUX_EC_PARAMS* ep = pkey_ec_params_body(params);
            const NUX_EC_PUBLIC_KEY* Q = pkey_ec_public_body(key);
            if (ep == nullptr || Q == nullptr) return Status::invalid_input;
            EckcdsaSigGuard g;
            NUX_TRY(eckcdsa_decode_signature(&g.sig, sig, sig_len));
            return eckcdsa_verify(&g.sig, hash_id, digest, digest_len, ep, Q->point);
        }
        case F::pkcs1_raw:
            break;
    }
    return Status::pkey_sign_id_unknown;
}

// The temporary handle of the one-shot operations.
struct TempCtx {
    NUX_PKEY_CTX ctx{kPkeyCtxEmpty, nullptr};
    ~TempCtx() { sign_state_free(&ctx); }
};

// The checks shared by the given-digest operations.
// The digest lengths are checked here, before any signature is decoded, so
// that no scheme is handed fewer bytes than it reads: KCDSA exactly hLen,
// EC-KCDSA 20, DSA and ECDSA at least 20.
template <typename Key>
Status hash_checks(const uint8_t* digest, uint32_t digest_len, int32_t hash_id, const Key* key,
                   const NUX_PKEY_PARAMETERS* params, const SignScheme* s) noexcept {
    if (digest == nullptr || key == nullptr || key->body == nullptr) return Status::invalid_input;
    if (!params_fit(params, key->alg_id)) return Status::invalid_input;
    if (s == nullptr || s->family == F::pkcs1_raw) return Status::pkey_sign_id_unknown;
    if (key->alg_id != static_cast<uint32_t>(s->key_alg)) return Status::invalid_input;
    switch (s->family) {
        case F::kcdsa:
            if (kcdsa_hash_length(hash_id) == 0 || digest_len != kcdsa_hash_length(hash_id))
                return Status::invalid_input;
            break;
        case F::eckcdsa:
            if (digest_len != kEckcdsaDigestLength) return Status::invalid_input;
            break;
        case F::dsa:
        case F::ecdsa:
            if (digest_len < kEckcdsaDigestLength) return Status::invalid_input;
            break;
        default:
            break;
    }
    return Status::ok;
}

// The hash id the given-digest operations use: the caller's for the
// PKCS#1 v1.5 and KCDSA families, the table's otherwise (unused there).
int32_t given_hash(const SignScheme* s, int32_t hash_id) noexcept {
    if (s == nullptr) return hash_id;
    return (s->family == F::pkcs1_v15 || s->family == F::kcdsa || s->family == F::eckcdsa) ? hash_id : s->hash_id;
}

}  // namespace

void sign_state_free(NUX_PKEY_CTX* ctx) noexcept {
    if (ctx == nullptr) return;
    auto* st = static_cast<NUX_PKEY_SIGN_STATE*>(ctx->state);
    if (st != nullptr) {
        pkey_private_free(st->private_key);
        pkey_public_free(st->public_key);
        pkey_params_free(st->params);
        options_free(st->options, sign_scheme(static_cast<int32_t>(st->sig_id)));
        wipe_free(st);
    }
    ctx->state = nullptr;
    ctx->kind = kPkeyCtxEmpty;
}

Status sign_state_init(NUX_PKEY_CTX* ctx, int32_t sig_id, const NUX_PKEY_PRIVATE_KEY* key,
                       const NUX_PKEY_PARAMETERS* params, const void* options) noexcept {
    return state_init(ctx, sig_id, key, params, options, true);
}

Status verify_state_init(NUX_PKEY_CTX* ctx, int32_t sig_id, const NUX_PKEY_PUBLIC_KEY* key,
                         const NUX_PKEY_PARAMETERS* params, const void* options) noexcept {
    return state_init(ctx, sig_id, key, params, options, false);
}

Status sign_state_update(NUX_PKEY_CTX* ctx, uint32_t kind, const uint8_t* data, uint32_t len) noexcept {
    NUX_PKEY_SIGN_STATE* st = ready_state(ctx, kind);
    if (st == nullptr || (data == nullptr && len > 0)) return Status::invalid_input;
    return hash_update(&st->hash_ctx, data, len);
}

Status sign_final(NUX_PKEY_CTX* ctx, uint8_t* out, uint32_t* out_len) noexcept {
    NUX_PKEY_SIGN_STATE* st = ready_state(ctx, kPkeyCtxSigning);
    if (st == nullptr || out == nullptr || out_len == nullptr) return Status::invalid_input;
    uint8_t digest[64];
    WipeOnExit<uint8_t[64]> wipe_digest(digest);
    uint32_t len = 0;
    NUX_TRY(finish_digest(st, digest, &len));
    return sign_digest(out, out_len, sign_scheme(static_cast<int32_t>(st->sig_id)),
                       static_cast<int32_t>(st->hash_id), digest, len, st->private_key, st->params, st->options);
}

Status verify_final(NUX_PKEY_CTX* ctx, const uint8_t* sig, uint32_t sig_len) noexcept {
    NUX_PKEY_SIGN_STATE* st = ready_state(ctx, kPkeyCtxVerifying);
    if (st == nullptr || sig == nullptr) return Status::invalid_input;
    uint8_t digest[64];
    uint32_t len = 0;
    NUX_TRY(finish_digest(st, digest, &len));
    return verify_digest(sig, sig_len, sign_scheme(static_cast<int32_t>(st->sig_id)),
                         static_cast<int32_t>(st->hash_id), digest, len, st->public_key, st->params,
                         st->options);
}

Status pkey_sign(uint8_t* out, uint32_t* out_len, int32_t msg_kind, const uint8_t* msg, uint32_t msg_len,
                 int32_t sig_id, const NUX_PKEY_PRIVATE_KEY* key, const NUX_PKEY_PARAMETERS* params,
                 const void* options) noexcept {
    if (out == nullptr || out_len == nullptr || msg == nullptr || key == nullptr || key->body == nullptr)
        return Status::invalid_input;
    if (!params_fit(params, key->alg_id)) return Status::invalid_input;
    if (sig_id == kSignRsaRaw) {
        const NUX_RSA_PRIVATE_KEY* rsa = pkey_rsa_private_body(key);
        if (rsa == nullptr) return Status::invalid_input;
        if (msg_kind != kPkeyFormatted) return Status::pkey_msg_id_unknown;
        if (msg_len > kPkeyRawMaxLength) return Status::invalid_input;
        return pkcs1_v15_sign(out, out_len, -1, msg, msg_len, rsa);
    }
    if (msg_kind != kPkeyMessage) return Status::pkey_msg_id_unknown;
    TempCtx t;
    NUX_TRY(sign_state_init(&t.ctx, sig_id, key, params, options));
    NUX_TRY(sign_state_update(&t.ctx, kPkeyCtxSigning, msg, msg_len));
    return sign_final(&t.ctx, out, out_len);
}

Status pkey_verify(const uint8_t* sig, uint32_t sig_len, int32_t msg_kind, const uint8_t* msg, uint32_t msg_len,
                   int32_t sig_id, const NUX_PKEY_PUBLIC_KEY* key, const NUX_PKEY_PARAMETERS* params,
                   const void* options) noexcept {
    if (sig == nullptr || msg == nullptr || key == nullptr || key->body == nullptr) return Status::invalid_input;
    if (!params_fit(params, key->alg_id)) return Status::invalid_input;
    if (sig_id == kSignRsaRaw) {
        const NUX_RSA_PUBLIC_KEY* rsa = pkey_rsa_public_body(key);
        if (rsa == nullptr) return Status::invalid_input;
        if (msg_kind != kPkeyFormatted) return Status::pkey_msg_id_unknown;
        if (msg_len > kPkeyRawMaxLength) return Status::invalid_input;
        return pkcs1_v15_verify(sig, sig_len, -1, msg, msg_len, rsa);
    }
    if (msg_kind != kPkeyMessage) return Status::pkey_msg_id_unknown;
    TempCtx t;
    NUX_TRY(verify_state_init(&t.ctx, sig_id, key, params, options));
    NUX_TRY(sign_state_update(&t.ctx, kPkeyCtxVerifying, msg, msg_len));
    return verify_final(&t.ctx, sig, sig_len);
}

Status pkey_sign_hash(uint8_t* out, uint32_t* out_len, int32_t hash_id, const uint8_t* digest,
                      uint32_t digest_len, int32_t sig_id, const NUX_PKEY_PRIVATE_KEY* key,
                      const NUX_PKEY_PARAMETERS* params, const void* options) noexcept {
    if (out == nullptr || out_len == nullptr) return Status::invalid_input;
    const SignScheme* s = sign_scheme(sig_id);
    NUX_TRY(hash_checks(digest, digest_len, given_hash(s, hash_id), key, params, s));
    return sign_digest(out, out_len, s, given_hash(s, hash_id), digest, digest_len, key, params, options);
}

Status pkey_verify_hash(const uint8_t* sig, uint32_t sig_len, int32_t hash_id, const uint8_t* digest,
                        uint32_t digest_len, int32_t sig_id, const NUX_PKEY_PUBLIC_KEY* key,
                        const NUX_PKEY_PARAMETERS* params, const void* options) noexcept {
    if (sig == nullptr) return Status::invalid_input;
    const SignScheme* s = sign_scheme(sig_id);
    NUX_TRY(hash_checks(digest, digest_len, given_hash(s, hash_id), key, params, s));
    return verify_digest(sig, sig_len, s, given_hash(s, hash_id), digest, digest_len, key, params, options);
}

Status eckcdsa_prefix_block(uint8_t* out, uint32_t* out_len, const NUX_EC_CURVE* curve,
                            const NUX_EC_POINT* Q) noexcept {
    if (out == nullptr || out_len == nullptr || curve == nullptr || Q == nullptr) return Status::invalid_input;
    const int32_t field = ec_field_length(curve);
    if (field <= 0 || 2 * static_cast<uint32_t>(field) > kEckcdsaPrefixMax) return Status::invalid_input;
    const uint32_t xy = 2 * static_cast<uint32_t>(field);
    uint8_t buf[kEckcdsaPrefixMax + 1] = {};
    uint32_t len = 0;
    NUX_TRY(ec_point_to_octets(curve, buf, &len, static_cast<int32_t>(sizeof buf), Q, EC_FORM_UNCOMPRESSED,
                               nullptr));
    if (len != xy + 1) return Status::invalid_input;  // the point at infinity
    const uint32_t width = xy > 64 ? xy : 64;
    std::memset(out, 0, width);
    std::memcpy(out, buf + 1, xy);
    *out_len = width;
    return Status::ok;
}

}  // namespace nux
