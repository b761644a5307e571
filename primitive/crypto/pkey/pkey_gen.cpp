// Parameter and key-pair generation, the pairwise test, the key-pair proof;
// see pkey_gen.h.
#include "pkey/pkey_gen.h"

#include <atomic>
#include <cstring>

#include "bigint/bigint_pool.h"
#include "core/secure.h"
#include "core/test_seams.h"
#include "ec/ec_curve.h"
#include "ec/ec_point.h"
#include "pkey/dh.h"
#include "pkey/dsa.h"
#include "pkey/ecdsa.h"
#include "pkey/eckcdsa.h"
#include "pkey/kcdsa.h"
#include "pkey/pkey.h"
#include "pkey/pkey_object.h"
#include "pkey/pkey_penc.h"
#include "pkey/pkey_sign.h"
#include "pkey/pkey_table.h"
#include "pkey/rsa.h"

namespace nux {
namespace {

// A field of the request that any value satisfies (or that is not read).
constexpr uint32_t kAny = UINT32_MAX;

struct AcceptedRequest {
    int32_t alg_id;
    PkeyRequest kind;
    uint32_t first;   // modulus_length (RSA key pairs), p_length, or the curve
    uint32_t second;  // q_length (DH)
    bool approved;    // accepted in approved mode too
};

using R = PkeyRequest;
// Every request generation accepts, by module state. DSA, ECDSA and
// EC-KCDSA never reach this table in approved mode (pkey_gate refuses them).
constexpr AcceptedRequest kAccepted[] = {
    {pkey_rsa, R::key_pair, 128, kAny, false},
    {pkey_rsa, R::key_pair, 256, kAny, true},
    {pkey_dh, R::parameters, 64, 20, false},
    {pkey_dh, R::parameters, 64, 28, false},
    {pkey_dh, R::parameters, 64, 32, false},
    {pkey_dh, R::parameters, 128, 20, false},
    {pkey_dh, R::parameters, 128, 28, false},
    {pkey_dh, R::parameters, 128, 32, false},
    {pkey_dh, R::parameters, 256, 20, false},
    {pkey_dh, R::parameters, 256, 28, true},
    {pkey_dh, R::parameters, 256, 32, true},
    {pkey_dsa, R::parameters, 64, kAny, false},
    {pkey_dsa, R::parameters, 128, kAny, false},
    {pkey_dsa, R::parameters, 256, kAny, false},
    {pkey_kcdsa, R::parameters, 128, kAny, false},
    {pkey_kcdsa, R::parameters, 256, kAny, true},
    {pkey_ecdsa, R::parameters, kAny, kAny, false},
    {pkey_eckcdsa, R::parameters, kAny, kAny, false},
    // Key pairs on parameters: their sizes are the parameters'.
    {pkey_dh, R::key_pair, kAny, kAny, true},
    {pkey_dsa, R::key_pair, kAny, kAny, false},
    {pkey_kcdsa, R::key_pair, kAny, kAny, true},
    {pkey_ecdsa, R::key_pair, kAny, kAny, false},
    {pkey_eckcdsa, R::key_pair, kAny, kAny, false},
};

bool matches(uint32_t field, uint32_t value) noexcept { return field == kAny || field == value; }

bool is_discrete_log_id(int32_t id) noexcept {
    return id == pkey_dh || id == pkey_dsa || id == pkey_kcdsa || id == pkey_ecdsa || id == pkey_eckcdsa;
}

// The parameters object holds a body made for `id`.
bool params_hold(const NUX_PKEY_PARAMETERS* params, int32_t id) noexcept {
    if (params == nullptr || params->body == nullptr || static_cast<int32_t>(params->alg_id) != id) return false;
    switch (id) {
        case pkey_dh: return pkey_dh_params_body(params) != nullptr;
        case pkey_dsa: return pkey_dsa_params_body(params) != nullptr;
        case pkey_kcdsa: return pkey_kcdsa_params_body(params) != nullptr;
        case pkey_ecdsa:
        case pkey_eckcdsa: return pkey_ec_params_body(params) != nullptr;
        default: return false;
    }
}

// Signature ids of the test: 32 RSASSA-PSS (the digest in the options),
// 18 KCDSA with SHA-256; encryption scheme 3 RSAES-OAEP.
constexpr int32_t kPairwiseRsaSignature = 32;
constexpr int32_t kPairwiseKcdsaSignature = 18;
constexpr int32_t kPencOaep = NUX_PENC_RSAES_OAEP;

std::atomic<bool> g_pairwise_corrupt{false};

// The signature round trip of the pairwise test.
Status sign_round_trip(int32_t sig_id, uint32_t sig_room, const NUX_PKEY_PRIVATE_KEY* priv,
                       const NUX_PKEY_PUBLIC_KEY* pub, const NUX_PKEY_PARAMETERS* params,
                       const void* options) noexcept {
    const auto* msg = reinterpret_cast<const uint8_t*>(kPairwiseMessage);
    SecureBuffer<uint8_t, 512> sig(sig_room, kZeroed);
    if (!sig) return Status::malloc_failed;
    uint32_t sig_len = 0;
    NUX_TRY(pkey_sign(sig.data(), &sig_len, kPkeyMessage, msg, kPairwiseMessageLength, sig_id, priv, params,
                      options));
    if (sig_len == 0 || sig_len > sig_room) return Status::failed;
    if (g_pairwise_corrupt.load(std::memory_order_relaxed)) sig[sig_len - 1] ^= 0x01;
    return pkey_verify(sig.data(), sig_len, kPkeyMessage, msg, kPairwiseMessageLength, sig_id, pub, params,
                       options);
}

Status rsa_pairwise(const NUX_PKEY_PRIVATE_KEY* priv, const NUX_PKEY_PUBLIC_KEY* pub) noexcept {
    const NUX_RSA_PUBLIC_KEY* rsa = pkey_rsa_public_body(pub);
    if (rsa == nullptr || pkey_rsa_private_body(priv) == nullptr) return Status::invalid_input;
    const int32_t k = rsa_modulus_bytes(rsa->n);
    if (k <= 0) return Status::invalid_input;
    const auto room = static_cast<uint32_t>(k);
    // The parameters object is not read for RSA: none is passed, so that a
    // stray object of the caller cannot fail the test.
    const NUX_PKEY_PSS_PARAMS pss{NUX_HASH_SHA256, NUX_MGF1_SHA256};
    NUX_TRY(sign_round_trip(kPairwiseRsaSignature, room, priv, pub, nullptr, &pss));

    const NUX_PKEY_OAEP_PARAMS oaep{NUX_HASH_SHA256, NUX_MGF1_SHA256, NUX_MGF_MGF1, nullptr, 0};
    const auto* msg = reinterpret_cast<const uint8_t*>(kPairwiseMessage);
    SecureBuffer<uint8_t, 512> ct(room, kZeroed), pt(room, kZeroed);
    if (!ct || !pt) return Status::malloc_failed;
    uint32_t ct_len = 0, pt_len = 0;
    NUX_TRY(pkey_encrypt(ct.data(), &ct_len, msg, kPairwiseMessageLength, kPencOaep, pub, nullptr, &oaep));
    if (ct_len < kPairwiseMessageLength || ct_len > room) return Status::failed;
    if (g_pairwise_corrupt.load(std::memory_order_relaxed)) ct[ct_len - 1] ^= 0x01;
    NUX_TRY(pkey_decrypt(pt.data(), &pt_len, ct.data(), ct_len, kPencOaep, priv, nullptr, &oaep));
    if (pt_len != kPairwiseMessageLength || std::memcmp(pt.data(), msg, pt_len) != 0) return Status::failed;
    if (std::memcmp(ct.data(), pt.data(), pt_len) == 0) return Status::failed;
    return Status::ok;
}

// The largest KCDSA signature: SEQUENCE { BIT STRING r (64 bytes), INTEGER
// s } with s below a q of at most a few kilobits; the room is generous.
constexpr uint32_t kKcdsaSigRoom = 2048;

Status new_value(BIGINT** slot) noexcept {
    *slot = bigint_new(0);
    return *slot == nullptr ? Status::malloc_failed : Status::ok;
}

Status rsa_key_pair(NUX_PKEY_PRIVATE_KEY* priv, NUX_PKEY_PUBLIC_KEY* pub, const NUX_PKEY_KEYGEN_INFO* info) noexcept {
    NUX_TRY(pkey_private_new_body(priv, pkey_rsa));
    NUX_TRY(pkey_public_new_body(pub, pkey_rsa));
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const bool own_exponent = info->public_exponent > kRsaDefaultExponent;
    BigintPtr e(own_exponent ? bigint_new(1) : nullptr);
    if (own_exponent) {
        if (!e) return Status::malloc_failed;
        NUX_TRY(bigint_set_word(e.get(), info->public_exponent));
    }
    return rsa_generate_key(pkey_rsa_private_body(priv), pkey_rsa_public_body(pub), info->modulus_length, e.get(),
                            pool);
}

Status discrete_log_key_pair(NUX_PKEY_PRIVATE_KEY* priv, NUX_PKEY_PUBLIC_KEY* pub, int32_t id,
                             const NUX_PKEY_PARAMETERS* params) noexcept {
    NUX_TRY(pkey_private_new_body(priv, id));
    NUX_TRY(pkey_public_new_body(pub, id));
    NUX_PKEY_INTEGER* x = pkey_private_value_body(priv);
    NUX_TRY(new_value(&x->value));
    if (id == pkey_ecdsa || id == pkey_eckcdsa) {
        const NUX_EC_PARAMS* ep = pkey_ec_params_body(params);
        NUX_EC_PUBLIC_KEY* Q = pkey_ec_public_body(pub);
        if (ep->curve == nullptr) return Status::invalid_input;
        Q->point = ec_point_new(ep->curve);
        if (Q->point == nullptr) return Status::malloc_failed;
        return id == pkey_ecdsa ? ecdsa_generate_key(x->value, Q->point, ep->curve)
                                : eckcdsa_generate_key(x->value, Q->point, ep);
    }
    NUX_PKEY_INTEGER* y = pkey_public_value_body(pub);
    NUX_TRY(new_value(&y->value));
    switch (id) {
        case pkey_dh: return dh_generate_key(x->value, y->value, dh_domain(pkey_dh_params_body(params)));
        case pkey_dsa: return dsa_generate_key(x->value, y->value, dsa_domain(pkey_dsa_params_body(params)));
        default: return kcdsa_generate_key(x->value, y->value, pkey_kcdsa_params_body(params));
    }
}

}  // namespace

void pairwise_corrupt_for_testing(bool corrupt) noexcept { g_pairwise_corrupt.store(corrupt); }

Status pkey_gen_request_ok(int32_t state, PkeyRequest kind, int32_t alg_id, uint32_t first,
                           uint32_t second) noexcept {
    const bool approved = state == state_approved;
    bool known = false;
    for (const AcceptedRequest& r : kAccepted) {
        if (r.alg_id != alg_id || r.kind != kind) continue;
        known = true;
        if (matches(r.first, first) && matches(r.second, second) && (r.approved || !approved)) return Status::ok;
    }
    return known ? Status::invalid_input : Status::ok;
}

Status pkey_generate_params(NUX_PKEY_PARAMETERS* params, int32_t alg_id, const NUX_PKEY_PARAMGEN_INFO* info) noexcept {
    if (params == nullptr || info == nullptr) return Status::invalid_input;
    if (!is_discrete_log_id(alg_id)) return Status::pkey_id_unknown;
    NUX_TRY(pkey_params_new_body(params, alg_id));
    switch (alg_id) {
        case pkey_dh: return dh_generate_params(pkey_dh_params_body(params), info->p_length, info->q_length);
        case pkey_dsa: {
            NUX_DSA_PARAMS* d = pkey_dsa_params_body(params);
            NUX_TRY(new_value(&d->p));
            NUX_TRY(new_value(&d->q));
            NUX_TRY(new_value(&d->g));
            return dsa_generate_params(d->p, d->q, d->g, info->p_length);
        }
        case pkey_kcdsa: return kcdsa_generate_params(pkey_kcdsa_params_body(params), info->p_length);
        default: {
            NUX_EC_PARAMS* ep = pkey_ec_params_body(params);
            ep->curve = ec_curve_new(nullptr);
            if (ep->curve == nullptr) return Status::malloc_failed;
            PoolPtr pool;
            if (!pool) return Status::malloc_failed;
            return ec_curve_set_by_id(ep->curve, info->p_length, pool);
        }
    }
}

Status pkey_generate_key_pair(NUX_PKEY_PRIVATE_KEY* priv, NUX_PKEY_PUBLIC_KEY* pub, int32_t alg_id,
                              const NUX_PKEY_PARAMETERS* params, const NUX_PKEY_KEYGEN_INFO* info) noexcept {
    if (priv == nullptr || pub == nullptr || info == nullptr) return Status::invalid_input;
    if (alg_id == pkey_rsa) return rsa_key_pair(priv, pub, info);
    if (!is_discrete_log_id(alg_id)) return Status::pkey_id_unknown;
    if (!params_hold(params, alg_id)) return Status::invalid_input;
    return discrete_log_key_pair(priv, pub, alg_id, params);
}

Status pkey_pairwise_test(const NUX_PKEY_PRIVATE_KEY* priv, const NUX_PKEY_PUBLIC_KEY* pub,
                          const NUX_PKEY_PARAMETERS* params) noexcept {
    if (priv == nullptr || pub == nullptr) return Status::invalid_input;
    switch (static_cast<int32_t>(priv->alg_id)) {
        case pkey_rsa: return rsa_pairwise(priv, pub);
        case pkey_kcdsa: {
            const NUX_PKEY_KCDSA_SIGN_PARAMS options{pub};
            return sign_round_trip(kPairwiseKcdsaSignature, kKcdsaSigRoom, priv, pub, params, &options);
        }
        case pkey_dh: return pkey_check_key_pair(priv, pub, params);
        default: return Status::unsupported;
    }
}

Status pkey_check_key_pair(const NUX_PKEY_PRIVATE_KEY* priv, const NUX_PKEY_PUBLIC_KEY* pub,
                           const NUX_PKEY_PARAMETERS* params) noexcept {
    if (priv == nullptr || priv->body == nullptr || pub == nullptr || pub->body == nullptr ||
        priv->alg_id != pub->alg_id)
        return Status::invalid_input;
    const auto id = static_cast<int32_t>(priv->alg_id);
    if (id == pkey_rsa) {
        const NUX_RSA_PRIVATE_KEY* d = pkey_rsa_private_body(priv);
        const NUX_RSA_PUBLIC_KEY* e = pkey_rsa_public_body(pub);
        if (d == nullptr || e == nullptr) return Status::invalid_input;
        PoolPtr pool;
        if (!pool) return Status::malloc_failed;
        return rsa_check_key_pair(d, e, pool);
    }
    if (!is_discrete_log_id(id)) return Status::pkey_id_unknown;
    if (!params_hold(params, id)) return Status::invalid_input;
    const NUX_PKEY_INTEGER* x = pkey_private_value_body(priv);
    if (x == nullptr || x->value == nullptr) return Status::invalid_input;
    if (id == pkey_ecdsa || id == pkey_eckcdsa) {
        const NUX_EC_PUBLIC_KEY* Q = pkey_ec_public_body(pub);
        const NUX_EC_PARAMS* ep = pkey_ec_params_body(params);
        if (Q == nullptr || Q->point == nullptr) return Status::invalid_input;
        return id == pkey_ecdsa ? ecdsa_check_key_pair(x->value, Q->point, ep->curve)
                                : eckcdsa_check_key_pair(x->value, Q->point, ep);
    }
    const NUX_PKEY_INTEGER* y = pkey_public_value_body(pub);
    if (y == nullptr || y->value == nullptr) return Status::invalid_input;
    switch (id) {
        case pkey_dh: return dh_check_key_pair(x->value, y->value, dh_domain(pkey_dh_params_body(params)));
        case pkey_dsa: return dsa_check_key_pair(x->value, y->value, dsa_domain(pkey_dsa_params_body(params)));
        default: return kcdsa_check_key_pair(x->value, y->value, pkey_kcdsa_params_body(params));
    }
}

namespace {

// The mode a generation call works in, read once. Were the state read
// afresh at each step, a call could pass the gate in non-approved mode and
// then meet approved mode's size rules (-10 for a DSA or EC request instead
// of 0 or -755), or generate an EC or DSA key and then run approved mode's
// pairwise test, which knows neither (-2) and would put the module into its
// error state.
[[nodiscard]] Status generation_mode(int32_t alg_id, int32_t* state) noexcept {
    *state = module_get_state();
    return *state == state_approved ? pkey_gate(alg_id) : Status::ok;
}

}  // namespace

Status pkey_generate_params_request(NUX_PKEY_PARAMETERS* params, int32_t alg_id,
                                    const NUX_PKEY_PARAMGEN_INFO* info) noexcept {
    int32_t state = 0;
    NUX_TRY(generation_mode(alg_id, &state));
    NUX_TRY(pkey_gen_request_ok(state, PkeyRequest::parameters, alg_id, info->p_length, info->q_length));
    return pkey_generate_params(params, alg_id, info);
}

Status pkey_generate_key_pair_request(NUX_PKEY_PRIVATE_KEY* priv, NUX_PKEY_PUBLIC_KEY* pub, int32_t alg_id,
                                      const NUX_PKEY_PARAMETERS* params, const NUX_PKEY_KEYGEN_INFO* info) noexcept {
    int32_t state = 0;
    NUX_TRY(generation_mode(alg_id, &state));
    NUX_TRY(pkey_gen_request_ok(state, PkeyRequest::key_pair, alg_id, info->modulus_length, info->public_exponent));
    NUX_TRY(pkey_generate_key_pair(priv, pub, alg_id, params, info));
    if (state != state_approved) return Status::ok;
    if (const Status s = pkey_pairwise_test(priv, pub, params); s != Status::ok) return module_enter_error_state(s);
    return Status::ok;
}

}  // namespace nux
