// The public-key commands' shared pieces; see pkey_objects.h.
#include "pkey_objects.h"

#include <cerrno>

#include "host.h"

namespace nuxcli {
namespace {

const PkeyAlgorithm kAlgorithms[] = {
    {"rsa", NUX_PKEY_RSA, "RSA"},       {"dh", NUX_PKEY_DH, "Diffie-Hellman"},
    {"dsa", NUX_PKEY_DSA, "DSA"},       {"kcdsa", NUX_PKEY_KCDSA, "KCDSA"},
    {"ecdsa", NUX_PKEY_ECDSA, "ECDSA"}, {"eckcdsa", NUX_PKEY_ECKCDSA, "EC-KCDSA"},
};

template <typename Object, typename New, typename Decode>
bool read_object(const std::string& command, const std::string& path, const char* pem_label, Object& out,
                 New make, Decode decode) {
    SecretBytes der;
    if (pem_label != nullptr ? !key_der(path, pem_label, der) : !read_input(path, der)) return false;
    out.reset(make());
    if (!out) return fail(command + ": out of memory") == 0;
    const int32_t rc = decode(out.get(), der.bytes.data(), static_cast<uint32_t>(der.bytes.size()));
    if (rc != 0) return fail(command + ": " + path + ": " + error_text(rc)) == 0;
    return true;
}

}  // namespace

const PkeyAlgorithm* find_pkey_algorithm(const std::string& name) {
    for (const auto& a : kAlgorithms)
        if (name == a.name) return &a;
    return nullptr;
}

bool read_params(const std::string& command, const std::string& path, int32_t alg_id, ParamsObject& out) {
    return read_object(command, path, nullptr, out, NUX_PKEY_Parameters_New,
                       [&](NUX_PKEY_PARAMETERS* o, const uint8_t* der, uint32_t n) {
                           return NUX_PKEY_Parameters_Decode(o, alg_id, der, n);
                       });
}

bool read_private(const std::string& command, const std::string& path, int32_t alg_id,
                  const NUX_PKEY_PARAMETERS* params, PrivateObject& out) {
    return read_object(command, path, alg_id == NUX_PKEY_RSA ? "RSA PRIVATE KEY" : nullptr, out,
                       NUX_PKEY_PrivateKey_New, [&](NUX_PKEY_PRIVATE_KEY* o, const uint8_t* der, uint32_t n) {
                           return NUX_PKEY_PrivateKey_FromBinary(o, alg_id, der, n, params);
                       });
}

bool read_public(const std::string& command, const std::string& path, int32_t alg_id,
                 const NUX_PKEY_PARAMETERS* params, PublicObject& out) {
    return read_object(command, path, alg_id == NUX_PKEY_RSA ? "RSA PUBLIC KEY" : nullptr, out,
                       NUX_PKEY_PublicKey_New, [&](NUX_PKEY_PUBLIC_KEY* o, const uint8_t* der, uint32_t n) {
                           return NUX_PKEY_PublicKey_FromBinary(o, alg_id, der, n, params);
                       });
}

bool write_file(const std::string& path, const SecretBytes& bytes, bool secret) {
    host::Output out;
    if (!out.open(path, secret)) return false;
    if (!out.write(bytes.bytes.data(), bytes.bytes.size())) return fail_write(errno) == 0;
    return out.commit();
}

}  // namespace nuxcli
