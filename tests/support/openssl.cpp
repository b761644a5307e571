#include "support/openssl.h"

#if NUX_HAVE_OPENSSL
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

namespace nux_test::ossl {

namespace {
struct Providers {
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ~Providers() {
        if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
        if (base != nullptr) OSSL_PROVIDER_unload(base);
    }
};
}  // namespace

bool load_providers() {
    static const Providers providers;
    return providers.base != nullptr && providers.legacy != nullptr;
}

Cipher::Cipher(const std::string& name) {
    load_providers();
    cipher_ = EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
}

Cipher::~Cipher() { EVP_CIPHER_free(cipher_); }

int Cipher::block_size() const { return EVP_CIPHER_get_block_size(cipher_); }

Bytes Cipher::run(bool encrypt, const Bytes& key, const uint8_t* iv, const Bytes& in, bool padding,
                  int rc2_bits) const {
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    bool ok = EVP_CipherInit_ex2(c, cipher_, nullptr, nullptr, encrypt ? 1 : 0, nullptr) == 1;
    ok = ok && EVP_CIPHER_CTX_set_key_length(c, static_cast<int>(key.size())) == 1;
    if (rc2_bits != 0) ok = ok && EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_SET_RC2_KEY_BITS, rc2_bits, nullptr) == 1;
    ok = ok && EVP_CipherInit_ex2(c, nullptr, key.data(), iv, encrypt ? 1 : 0, nullptr) == 1;
    EVP_CIPHER_CTX_set_padding(c, padding ? 1 : 0);
    Bytes out(in.size() + 64);
    int n = 0, m = 0;
    ok = ok && EVP_CipherUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1;
    ok = ok && EVP_CipherFinal_ex(c, out.data() + n, &m) == 1;
    EVP_CIPHER_CTX_free(c);
    EXPECT_TRUE(ok) << EVP_CIPHER_get0_name(cipher_) << " key " << key.size();
    out.resize(ok ? static_cast<size_t>(n + m) : 0);
    return out;
}

Digest::Digest(const std::string& name) {
    load_providers();
    md_ = EVP_MD_fetch(nullptr, name.c_str(), nullptr);
}

Digest::~Digest() { EVP_MD_free(md_); }

Bytes Digest::digest(const Bytes& msg, const std::vector<uint32_t>& pieces) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = EVP_DigestInit_ex(ctx, md_, nullptr) == 1;
    if (pieces.empty()) {
        ok = ok && EVP_DigestUpdate(ctx, msg.data(), msg.size()) == 1;
    } else {
        size_t pos = 0;
        for (uint32_t n : pieces) {
            ok = ok && EVP_DigestUpdate(ctx, msg.data() + pos, n) == 1;
            pos += n;
        }
    }
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &len) == 1;
    EVP_MD_CTX_free(ctx);
    EXPECT_TRUE(ok);
    out.resize(len);
    return out;
}

bool digest_verify(EVP_PKEY* key, const char* md, const Bytes& msg, const Bytes& sig, bool pss) {
    EVP_MD_CTX* m = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    bool ok = EVP_DigestVerifyInit_ex(m, &pctx, md, nullptr, nullptr, key, nullptr) == 1;
    if (ok && pss)
        ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_AUTO) == 1 &&
             EVP_PKEY_CTX_set_rsa_mgf1_md_name(pctx, md, nullptr) == 1;
    ok = ok && EVP_DigestVerify(m, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
    EVP_MD_CTX_free(m);
    return ok;
}

Pkey from_data(const char* type, const std::vector<std::pair<const char*, Bytes>>& bns, int selection,
               const char* group, const Bytes& pub_octets) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    std::vector<BIGNUM*> owned;
    for (const auto& [name, b] : bns) {
        owned.push_back(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr));
        OSSL_PARAM_BLD_push_BN(bld, name, owned.back());
    }
    if (group != nullptr) OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
    if (!pub_octets.empty())
        OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub_octets.data(), pub_octets.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* k = nullptr;
    if (ctx == nullptr || EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &k, selection, params) != 1)
        k = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* b : owned) BN_free(b);
    return Pkey(k);
}

}  // namespace nux_test::ossl

#endif
