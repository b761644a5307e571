// The signature exports against OpenSSL (EVP_DigestSign, EVP_DigestVerify):
// RSASSA-PKCS1-v1_5 with every digest both have, RSASSA-PSS with OpenSSL's
// signatures of several salt lengths, DSA and ECDSA with SHA-1, both ways.
#include <gtest/gtest.h>

#include "bigint/bigint_encoding.h"
#include "pkey/pkey_sign.h"
#include "pkey_sign_test_util.h"
#include "support/openssl.h"

#if NUX_HAVE_OPENSSL
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#endif

namespace {

using nux_test::Bytes;
using sign_test::KeySet;

::testing::Environment* const kMode = ::testing::AddGlobalTestEnvironment(new pkey_test::NonApprovedMode);

#if NUX_HAVE_OPENSSL

using nux_test::ossl::Pkey;

Bytes value_bytes(const nux::BIGINT* v) {
    Bytes out(static_cast<size_t>(nux::bigint_byte_length(v)));
    EXPECT_EQ(nux::bigint_to_bytes(out.data(), v, static_cast<uint32_t>(out.size())), nux::Status::ok);
    return out;
}

Pkey from_data(const char* type, const std::vector<std::pair<const char*, Bytes>>& bns, const char* group = nullptr,
               const Bytes& pub_octets = {}) {
    Pkey k = nux_test::ossl::from_data(type, bns, EVP_PKEY_KEYPAIR, group, pub_octets);
    EXPECT_TRUE(k) << type;
    return k;
}

Pkey dsa_to_ossl(const KeySet& s) {
    const nux::NUX_DSA_PARAMS* d = nux::pkey_dsa_params_body(s.params.get());
    return from_data("DSA", {{OSSL_PKEY_PARAM_FFC_P, value_bytes(d->p)},
                             {OSSL_PKEY_PARAM_FFC_Q, value_bytes(d->q)},
                             {OSSL_PKEY_PARAM_FFC_G, value_bytes(d->g)},
                             {OSSL_PKEY_PARAM_PUB_KEY, value_bytes(nux::pkey_public_value_body(s.pub.get())->value)},
                             {OSSL_PKEY_PARAM_PRIV_KEY, value_bytes(nux::pkey_private_value_body(s.priv.get())->value)}});
}

Pkey ec_to_ossl(const KeySet& s) {
    const nux::NUX_EC_CURVE* curve = nux::pkey_ec_params_body(s.params.get())->curve;
    uint8_t octets[nux::kEckcdsaPrefixMax + 1];
    uint32_t n = 0;
    EXPECT_EQ(nux::ec_point_to_octets(curve, octets, &n, sizeof octets, nux::pkey_ec_public_body(s.pub.get())->point,
                                      nux::EC_FORM_UNCOMPRESSED, nullptr),
              nux::Status::ok);
    return from_data("EC", {{OSSL_PKEY_PARAM_PRIV_KEY, value_bytes(nux::pkey_private_value_body(s.priv.get())->value)}},
                     "prime256v1", Bytes(octets, octets + n));
}

Pkey rsa_to_ossl() {
    const Bytes der = pkey_test::fixture("rsa2048_private.der");
    const unsigned char* p = der.data();
    return Pkey(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
}

// -1: no PSS; otherwise the salt length (RSA_PSS_SALTLEN_* included).
Bytes ossl_sign(EVP_PKEY* k, const char* md, const Bytes& msg, int pss_salt = -100) {
    EVP_MD_CTX* m = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    Bytes sig;
    if (EVP_DigestSignInit_ex(m, &pctx, md, nullptr, nullptr, k, nullptr) == 1) {
        bool ok = true;
        if (pss_salt != -100)
            ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
                 EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, pss_salt) == 1 &&
                 EVP_PKEY_CTX_set_rsa_mgf1_md_name(pctx, md, nullptr) == 1;
        size_t n = 0;
        if (ok && EVP_DigestSign(m, nullptr, &n, msg.data(), msg.size()) == 1) {
            sig.resize(n);
            if (EVP_DigestSign(m, sig.data(), &n, msg.data(), msg.size()) == 1)
                sig.resize(n);
            else
                sig.clear();
        }
    }
    EVP_MD_CTX_free(m);
    return sig;
}

using nux_test::ossl::digest_verify;

TEST(SignOpenssl, RsaPkcs1V15EveryDigest) {
    ASSERT_TRUE(nux_test::ossl::load_providers());
    const KeySet s{1, pkey_test::new_params(), pkey_test::decode_private(1, pkey_test::fixture("rsa2048_private.der")),
                   pkey_test::decode_public(1, pkey_test::fixture("rsa2048_public.der"))};
    const Pkey k = rsa_to_ossl();
    ASSERT_TRUE(k);
    const Bytes msg = nux_test::bytes_of("RSASSA-PKCS1-v1_5 against OpenSSL");
    int compared = 0;
    for (const auto& [id, md] : std::vector<std::pair<int32_t, const char*>>{
             {1, "MD2"}, {2, "MD5"}, {3, "SHA1"}, {4, "SHA256"}, {5, "SHA384"}, {6, "SHA512"}}) {
        SCOPED_TRACE(md);
        if (!nux_test::ossl::Digest(md)) continue;  // MD2 is not in every OpenSSL
        ++compared;
        const auto mine = sign_test::sign_once(s, id, msg, nullptr);
        ASSERT_EQ(mine.code, 0);
        EXPECT_TRUE(digest_verify(k.get(), md, msg, mine.sig));
        const Bytes theirs = ossl_sign(k.get(), md, msg);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(theirs, mine.sig);  // deterministic: the same bytes
        EXPECT_EQ(sign_test::verify_once(s, id, msg, theirs, nullptr), 0);
    }
    EXPECT_GE(compared, 5);
}

TEST(SignOpenssl, RsaPss) {
    ASSERT_TRUE(nux_test::ossl::load_providers());
    const KeySet s{1, pkey_test::new_params(), pkey_test::decode_private(1, pkey_test::fixture("rsa2048_private.der")),
                   pkey_test::decode_public(1, pkey_test::fixture("rsa2048_public.der"))};
    const Pkey k = rsa_to_ossl();
    ASSERT_TRUE(k);
    const Bytes msg = nux_test::bytes_of("RSASSA-PSS against OpenSSL");
    struct Md {
        const char* name;
        uint32_t hash_id, mgf;
    };
    for (const Md md : {Md{"SHA1", NUX_HASH_SHA1, NUX_MGF1_SHA1}, Md{"SHA256", NUX_HASH_SHA256, NUX_MGF1_SHA256},
                        Md{"SHA384", NUX_HASH_SHA384, NUX_MGF1_SHA384}, Md{"SHA512", NUX_HASH_SHA512, NUX_MGF1_SHA512}}) {
        SCOPED_TRACE(md.name);
        const NUX_PKEY_PSS_PARAMS pss{md.hash_id, md.mgf};
        for (int32_t id : {11, 31, 32, 33, 34}) {
            const auto mine = sign_test::sign_once(s, id, msg, &pss);
            ASSERT_EQ(mine.code, 0);
            EXPECT_TRUE(digest_verify(k.get(), md.name, msg, mine.sig, true)) << id;
        }
        for (int salt : {0, 20, 32, RSA_PSS_SALTLEN_DIGEST, RSA_PSS_SALTLEN_MAX}) {
            const Bytes theirs = ossl_sign(k.get(), md.name, msg, salt);
            ASSERT_FALSE(theirs.empty()) << salt;
            EXPECT_EQ(sign_test::verify_once(s, 11, msg, theirs, &pss), 0) << salt;
        }
    }
}

TEST(SignOpenssl, DsaAndEcdsaWithSha1) {
    ASSERT_TRUE(nux_test::ossl::load_providers());
    const Bytes msg = nux_test::bytes_of("DSA and ECDSA against OpenSSL");
    const KeySet dsa = sign_test::dsa_keys();
    const KeySet ec = sign_test::ec_keys(12, nux::EC_CURVE_PRIME256V1);
    struct Case {
        int32_t id;
        const KeySet& s;
        Pkey k;
    };
    Case cases[] = {{15, dsa, dsa_to_ossl(dsa)}, {21, ec, ec_to_ossl(ec)}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(c.k);
        for (int round = 0; round < 8; ++round) {
            const auto mine = sign_test::sign_once(c.s, c.id, msg, nullptr);
            ASSERT_EQ(mine.code, 0);
            EXPECT_TRUE(digest_verify(c.k.get(), "SHA1", msg, mine.sig));
            const Bytes theirs = ossl_sign(c.k.get(), "SHA1", msg);
            ASSERT_FALSE(theirs.empty());
            EXPECT_EQ(sign_test::verify_once(c.s, c.id, msg, theirs, nullptr), 0);
        }
    }
}

#else

TEST(SignOpenssl, NeedsOpenssl) { NUX_REQUIRE_OPENSSL(); }

#endif

}  // namespace
