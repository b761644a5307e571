// Generation exports: parameters, key pairs (with the pairwise test in
// approved mode) and the key-pair proof.
#include "makedll/prologue.h"
#include "pkey/pkey_gen.h"

using namespace nux;

extern "C" {

int32_t NUX_PKEY_GenerateParameters(NUX_PKEY_PARAMETERS* params, int32_t alg_id, const NUX_PKEY_PARAMGEN_INFO* info) {
    NUX_PROLOGUE(gated(pkey_gate, alg_id), params, info);
    return to_int(pkey_generate_params_request(params, alg_id, info));
}

int32_t NUX_PKEY_GenerateKeyPair(NUX_PKEY_PRIVATE_KEY* priv, NUX_PKEY_PUBLIC_KEY* pub, int32_t alg_id,
                                 const NUX_PKEY_PARAMETERS* params, const NUX_PKEY_KEYGEN_INFO* info) {
    NUX_PROLOGUE(gated(pkey_gate, alg_id), priv, pub, info);
    return to_int(pkey_generate_key_pair_request(priv, pub, alg_id, params, info));
}

int32_t NUX_PKEY_ProveKeyPair(const NUX_PKEY_PRIVATE_KEY* priv, const NUX_PKEY_PUBLIC_KEY* pub,
                              const NUX_PKEY_PARAMETERS* params) {
    NUX_PROLOGUE(gated(pkey_gate, priv != nullptr ? static_cast<int32_t>(priv->alg_id) : 0), priv, pub);
    return to_int(pkey_check_key_pair(priv, pub, params));
}

}  // extern "C"
