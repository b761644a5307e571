// What the public-key commands (pkey, genparam, keygen for public-key
// algorithms) share: the algorithm names, the owned objects, and reading
// and writing the module's DER through the exports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "commands.h"

namespace nuxcli {

struct PkeyAlgorithm {
    const char* name;
    int32_t id;
    const char* title;
};
// rsa, dh, dsa, kcdsa, ecdsa, eckcdsa; null for another name.
const PkeyAlgorithm* find_pkey_algorithm(const std::string& name);
inline constexpr const char* kPkeyAlgorithmNames = "rsa, dh, dsa, kcdsa, ecdsa, eckcdsa";
inline bool is_ec_algorithm(int32_t id) { return id == NUX_PKEY_ECDSA || id == NUX_PKEY_ECKCDSA; }

struct ParamsFree {
    void operator()(NUX_PKEY_PARAMETERS* p) const { NUX_PKEY_Parameters_Free(p); }
};
struct PrivateFree {
    void operator()(NUX_PKEY_PRIVATE_KEY* k) const { NUX_PKEY_PrivateKey_Free(k); }
};
struct PublicFree {
    void operator()(NUX_PKEY_PUBLIC_KEY* k) const { NUX_PKEY_PublicKey_Free(k); }
};
using ParamsObject = std::unique_ptr<NUX_PKEY_PARAMETERS, ParamsFree>;
using PrivateObject = std::unique_ptr<NUX_PKEY_PRIVATE_KEY, PrivateFree>;
using PublicObject = std::unique_ptr<NUX_PKEY_PUBLIC_KEY, PublicFree>;

// An encoder's two calls into `out`; the module's code.
template <typename Encode>
int32_t encode_into(SecretBytes& out, Encode encode) {
    uint32_t n = 0;
    int32_t rc = encode(nullptr, &n);
    if (rc != 0) return rc;
    out.bytes.assign(n, 0);
    rc = encode(out.bytes.data(), &n);
    if (rc == 0) out.bytes.resize(n);
    return rc;
}

// The objects read from files of the module's DER (RSA keys also PEM with
// the PKCS #1 labels); false after a message that starts with `command`.
bool read_params(const std::string& command, const std::string& path, int32_t alg_id, ParamsObject& out);
bool read_private(const std::string& command, const std::string& path, int32_t alg_id,
                  const NUX_PKEY_PARAMETERS* params, PrivateObject& out);
bool read_public(const std::string& command, const std::string& path, int32_t alg_id,
                 const NUX_PKEY_PARAMETERS* params, PublicObject& out);

// Writes the bytes to path (a private key's new file with mode 0600);
// false after a message.
bool write_file(const std::string& path, const SecretBytes& bytes, bool secret);

}  // namespace nuxcli
