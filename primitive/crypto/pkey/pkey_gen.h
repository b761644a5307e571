// Parameter and key-pair generation over the public-key objects, the
// pairwise consistency test that follows a key pair generated in approved
// mode, and the key-pair proof.
//
// Requests (NUX_PKEY_PARAMGEN_INFO, NUX_PKEY_KEYGEN_INFO) are checked
// against one table of what each module state accepts
// (pkey_gen_request_ok); the generators themselves take any size and clamp
// it (pkey/dh.h, pkey/dsa.h, pkey/kcdsa.h, pkey/rsa.h).
//
// Objects are filled as the decoders fill them: each gets the id and a new
// body (the body it held is released). A generation that fails leaves the
// id and the partly filled body, which Reset or Free releases.
//
// The state check and the gate are the exports' prologue; only the two
// *_request functions below read the state (once).
//
// CT: as the generators and the schemes of the pairwise test; the code here
// branches on ids, lengths and the results of the checks only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/module.h"
#include "makedll/nux_api.h"

namespace nux {

static_assert(sizeof(NUX_PKEY_PARAMGEN_INFO) == 8 && std::is_trivially_copyable_v<NUX_PKEY_PARAMGEN_INFO>);
static_assert(sizeof(NUX_PKEY_KEYGEN_INFO) == 8 && std::is_trivially_copyable_v<NUX_PKEY_KEYGEN_INFO>);

// What a request asks for: parameters of an algorithm, or an RSA key pair.
enum class PkeyRequest : uint8_t { parameters, key_pair };

// 0 when the module state `state` (3 or 5) accepts the request: RSA key
// pairs of 128 or 256 bytes (256 in approved mode); DH p 64, 128 or 256
// bytes with q 20, 28 or 32 (p 256 with q 28 or 32 in approved mode); DSA p
// 64, 128 or 256; KCDSA p 128 or 256 (256 in approved mode); ECDSA and
// EC-KCDSA any curve identifier (the curve code refuses unknown ones).
// Key pairs of the other algorithms take their sizes from the parameters:
// always 0. -10 for any other request of these; 0 for an id the table
// lacks for this kind (RSA parameters, unknown ids), which the generation
// then refuses with -750.
[[nodiscard]] Status pkey_gen_request_ok(int32_t state, PkeyRequest kind, int32_t alg_id, uint32_t first,
                                         uint32_t second) noexcept;

// The parameters of id 3 (dh_generate_params with p_length, q_length), 4
// (dsa_generate_params with p_length), 5 (kcdsa_generate_params with
// p_length), 12 and 13 (the curve p_length from the catalogue, -574 for an
// unknown one); -750 for any other id, 1 included, with the object
// untouched. -10 null arguments, -12 out of memory.
[[nodiscard]] Status pkey_generate_params(NUX_PKEY_PARAMETERS* params, int32_t alg_id,
                                          const NUX_PKEY_PARAMGEN_INFO* info) noexcept;

// A key pair into both objects. Id 1: rsa_generate_key with modulus_length
// bytes and e = public_exponent above 65537, else 65537 (an even exponent
// gives -10 before any prime is drawn). Ids 3, 4, 5, 12, 13: the parameters
// object must hold a body of the same id (-10), then the algorithm's key
// generation. -750 for the other ids (objects untouched); -10 null
// arguments; -12 out of memory; the generators' codes pass through.
[[nodiscard]] Status pkey_generate_key_pair(NUX_PKEY_PRIVATE_KEY* priv, NUX_PKEY_PUBLIC_KEY* pub, int32_t alg_id,
                                            const NUX_PKEY_PARAMETERS* params,
                                            const NUX_PKEY_KEYGEN_INFO* info) noexcept;

// The pairwise consistency test of a generated pair, over the fixed message
// kPairwiseMessage. RSA: an RSASSA-PSS round trip (id 32, SHA-256, MGF1
// with SHA-256), then an RSAES-OAEP round trip (SHA-256, MGF1 with SHA-256,
// no label) whose recovered message must equal the test message while the
// ciphertext's first bytes differ from it (-1 otherwise). KCDSA: a round
// trip with signature id 18, the options naming the generated public key.
// DH: pkey_check_key_pair. Other ids: -2. The schemes' codes pass through.
[[nodiscard]] Status pkey_pairwise_test(const NUX_PKEY_PRIVATE_KEY* priv, const NUX_PKEY_PUBLIC_KEY* pub,
                                        const NUX_PKEY_PARAMETERS* params) noexcept;

// Whether the two keys belong together: -10 for a key without body, a
// public object missing, different alg_ids, or (ids 3, 4, 5, 12, 13)
// parameters absent, empty or of another id; -750 for an unknown id; then
// the algorithm's check: -603 RSA, -613 DH, -623 DSA, -633 KCDSA, -653
// ECDSA, -663 EC-KCDSA on a mismatch.
[[nodiscard]] Status pkey_check_key_pair(const NUX_PKEY_PRIVATE_KEY* priv, const NUX_PKEY_PUBLIC_KEY* pub,
                                         const NUX_PKEY_PARAMETERS* params) noexcept;

// What the generation exports run after their prologue (which gated alg_id
// for the state it found). The module state is read once: in approved mode
// the gate runs again for that reading, and the request table, the
// generation and (key pairs only) the pairwise test follow the same
// reading, so a mode switch by another thread cannot give a call two
// modes. A failed pairwise test enters the error state and its code comes
// back; the keys stay in the objects.
[[nodiscard]] Status pkey_generate_params_request(NUX_PKEY_PARAMETERS* params, int32_t alg_id,
                                                  const NUX_PKEY_PARAMGEN_INFO* info) noexcept;
[[nodiscard]] Status pkey_generate_key_pair_request(NUX_PKEY_PRIVATE_KEY* priv, NUX_PKEY_PUBLIC_KEY* pub,
                                                    int32_t alg_id, const NUX_PKEY_PARAMETERS* params,
                                                    const NUX_PKEY_KEYGEN_INFO* info) noexcept;

// The pairwise test's message: 20 bytes of ASCII.
inline constexpr char kPairwiseMessage[] = "pairwise consistency";
inline constexpr uint32_t kPairwiseMessageLength = sizeof(kPairwiseMessage) - 1;
static_assert(kPairwiseMessageLength == 20);

}  // namespace nux
