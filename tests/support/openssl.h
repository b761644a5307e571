// OpenSSL's libcrypto as the tests' reference: its providers loaded once for
// the program, and small EVP helpers. Only where NUX_HAVE_OPENSSL is set.
#pragma once

#include "support/test_support.h"

#if NUX_HAVE_OPENSSL
#include <openssl/evp.h>

#include <memory>
#include <utility>
#include <vector>

namespace nux_test::ossl {

// Loads the default and the legacy provider (OpenSSL 3 keeps MD4-era digests,
// Blowfish, CAST5, DES, RC2, RC4 and SEED in the latter) once per program;
// they stay loaded until exit. True when both loaded.
bool load_providers();

// A fetched cipher or digest by its OpenSSL name, or null when this OpenSSL
// lacks it; freed with the object.
class Cipher {
public:
    explicit Cipher(const std::string& name);
    ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;
    const EVP_CIPHER* get() const { return cipher_; }
    explicit operator bool() const { return cipher_ != nullptr; }
    int block_size() const;

    // The whole input through the cipher: key of any length the cipher takes
    // (set before the key is), RC2 effective key bits when rc2_bits is not
    // 0, iv (null for none), PKCS #7 padding on or off.
    Bytes run(bool encrypt, const Bytes& key, const uint8_t* iv, const Bytes& in, bool padding,
              int rc2_bits = 0) const;

private:
    EVP_CIPHER* cipher_ = nullptr;
};

class Digest {
public:
    explicit Digest(const std::string& name);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    const EVP_MD* get() const { return md_; }
    explicit operator bool() const { return md_ != nullptr; }

    // The digest of msg, fed in the given pieces (their sum is msg.size();
    // empty: in one piece).
    Bytes digest(const Bytes& msg, const std::vector<uint32_t>& pieces = {}) const;

private:
    EVP_MD* md_ = nullptr;
};

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// An OpenSSL key of `type` ("RSA", "DSA", "DHX", "EC", ...) from named big
// integers (big-endian magnitudes), an optional group name and public
// octet string for EC; selection EVP_PKEY_KEYPAIR or
// EVP_PKEY_KEY_PARAMETERS. Null when OpenSSL refuses them.
// EVP_DigestVerify with digest md; pss: RSASSA-PSS with the salt length
// recovered and MGF1 on md.
bool digest_verify(EVP_PKEY* key, const char* md, const Bytes& msg, const Bytes& sig, bool pss = false);

Pkey from_data(const char* type, const std::vector<std::pair<const char*, Bytes>>& bns, int selection,
               const char* group = nullptr, const Bytes& pub_octets = {});

}  // namespace nux_test::ossl

#endif
