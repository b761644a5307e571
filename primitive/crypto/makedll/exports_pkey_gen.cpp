// Generation exports: parameters, key pairs (with the pairwise test in
// approved mode) and the key-pair proof.
#include "makedll/prologue.h"
#include "pkey/pkey_gen.h"

using namespace nux;

namespace {

// The mode a generation call works in, read once after the prologue: the
// size rules, the pairwise test and the gate (again, for this reading) all
// follow it. Another thread may switch modes while the call runs; were the
// state read afresh at each step, a call could pass the gate in non-approved
// mode and then meet approved mode's size rules (-10 for a DSA or EC
// request instead of 0 or -755), or generate an EC or DSA key and then run
// the pairwise test of approved mode, which knows none of them (-2) and
// would put the module into its error state.
[[nodiscard]] Status generation_mode(int32_t alg_id, int32_t* state) noexcept {
    *state = module_get_state();
    return *state == state_approved ? pkey_gate(alg_id) : Status::ok;
}

}  // namespace

extern "C" {

int32_t NUX_PKEY_GenerateParameters(NUX_PKEY_PARAMETERS* params, int32_t alg_id, const NUX_PKEY_PARAMGEN_INFO* info) {
    NUX_PROLOGUE(gated(pkey_gate, alg_id), params, info);
    int32_t state = 0;
    if (const Status s = generation_mode(alg_id, &state); s != Status::ok) return to_int(s);
    if (const Status s = pkey_gen_request_ok(state, PkeyRequest::parameters, alg_id, info->p_length, info->q_length);
        s != Status::ok)
        return to_int(s);
    return to_int(pkey_generate_params(params, alg_id, info));
}

int32_t NUX_PKEY_GenerateKeyPair(NUX_PKEY_PRIVATE_KEY* priv, NUX_PKEY_PUBLIC_KEY* pub, int32_t alg_id,
                                 const NUX_PKEY_PARAMETERS* params, const NUX_PKEY_KEYGEN_INFO* info) {
    NUX_PROLOGUE(gated(pkey_gate, alg_id), priv, pub, info);
    int32_t state = 0;
    if (const Status s = generation_mode(alg_id, &state); s != Status::ok) return to_int(s);
    if (const Status s =
            pkey_gen_request_ok(state, PkeyRequest::key_pair, alg_id, info->modulus_length, info->public_exponent);
        s != Status::ok)
        return to_int(s);
    if (const Status s = pkey_generate_key_pair(priv, pub, alg_id, params, info); s != Status::ok) return to_int(s);
    if (state != state_approved) return 0;
    if (const Status s = pkey_pairwise_test(priv, pub, params); s != Status::ok)
        return to_int(module_enter_error_state(s));
    return 0;
}

int32_t NUX_PKEY_ProveKeyPair(const NUX_PKEY_PRIVATE_KEY* priv, const NUX_PKEY_PUBLIC_KEY* pub,
                              const NUX_PKEY_PARAMETERS* params) {
    NUX_PROLOGUE(gated(pkey_gate, priv != nullptr ? static_cast<int32_t>(priv->alg_id) : 0), priv, pub);
    return to_int(pkey_check_key_pair(priv, pub, params));
}

}  // extern "C"
