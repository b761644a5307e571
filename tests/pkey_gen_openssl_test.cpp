// What the generation exports make, checked by OpenSSL: RSA keys pass its
// key check, it encrypts to them and verifies their signatures; DSA
// parameters and keys sign and verify both ways; d G = Q for the EC keys of
// every catalogue curve; DH parameters pass its X9.42 parameter check.
// KCDSA parameters have the properties of the standard (no OpenSSL there).
#include <gtest/gtest.h>

#include "bigint/bigint_encoding.h"
#include "ec/ec_point.h"
#include "kcdsa_test_util.h"
#include "pkey_test_util.h"
#include "rsa_test_util.h"
#include "support/openssl.h"

#if NUX_HAVE_OPENSSL
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#endif

namespace {

using nux_test::Bytes;
using pkey_test::Params;
using pkey_test::Private;
using pkey_test::Public;

::testing::Environment* const kMode = ::testing::AddGlobalTestEnvironment(new pkey_test::NonApprovedMode);

struct Pair {
    Params params = pkey_test::new_params();
    Private d = pkey_test::new_private();
    Public q = pkey_test::new_public();
};

// Parameters (not for RSA) and a key pair through the exports.
Pair generate(int32_t id, uint32_t first, uint32_t second = 0) {
    Pair k;
    if (id != 1) {
        const NUX_PKEY_PARAMGEN_INFO info{first, second};
        EXPECT_EQ(NUX_PKEY_GenerateParameters(k.params.get(), id, &info), 0);
    }
    const NUX_PKEY_KEYGEN_INFO info{first, 65537};
    EXPECT_EQ(NUX_PKEY_GenerateKeyPair(k.d.get(), k.q.get(), id, id == 1 ? nullptr : k.params.get(), &info), 0);
    return k;
}

// KCDSA parameters of p_length 128: 1024-bit p, 160-bit q, reproducible
// from their seed and counter; and the counter is the first of its seed
// whose q and p are both prime, checked with the plain probable-prime test
// (the search sieves before it, which must not change the outcome).
TEST(GenProperties, KcdsaParameters) {
    const Pair k = generate(5, 128);
    const nux::NUX_KCDSA_PARAMS& rec = *nux::pkey_kcdsa_params_body(k.params.get());
    kcdsa_test::check_generated(rec, 128, 20);
    kcdsa_test::PoolOwner pool;
    kcdsa_test::Big j = kcdsa_test::make(), q = kcdsa_test::make(), p = kcdsa_test::make();
    const uint32_t found = rec.counter->words[0];
    for (uint32_t count = 1; count < found; ++count) {
        ASSERT_EQ(nux::kcdsa_candidates(j.get(), count > 1, q.get(), p.get(), rec.seed, rec.seed_length, count, 128,
                                        20, pool.p),
                  nux::Status::ok);
        if (nux::bigint_bit_length(p.get()) > 1024) continue;
        if (nux::bigint_is_probable_prime(q.get(), pool.p) == 1) {
            ASSERT_EQ(nux::bigint_is_probable_prime(p.get(), pool.p), 0) << "count " << count << " of " << found;
        }
    }
}

#if NUX_HAVE_OPENSSL

using nux_test::ossl::Pkey;

using rsa_test::bytes_of;

Bytes sign(const Pair& k, int32_t id, const Bytes& msg, const void* options) {
    Bytes sig(1024);
    uint32_t n = 0;
    EXPECT_EQ(NUX_PKEY_Sign(sig.data(), &n, 0, msg.data(), static_cast<uint32_t>(msg.size()), id, k.d.get(),
                            k.params.get(), options),
              0);
    sig.resize(n);
    return sig;
}

using nux_test::ossl::digest_verify;

Bytes ossl_sign(EVP_PKEY* key, const char* md, const Bytes& msg) {
    EVP_MD_CTX* m = EVP_MD_CTX_new();
    Bytes sig(EVP_PKEY_get_size(key));
    size_t n = sig.size();
    const bool ok = EVP_DigestSignInit_ex(m, nullptr, md, nullptr, nullptr, key, nullptr) == 1 &&
                    EVP_DigestSign(m, sig.data(), &n, msg.data(), msg.size()) == 1;
    EVP_MD_CTX_free(m);
    sig.resize(ok ? n : 0);
    return sig;
}

// RSA keys of both sizes (2048 bits in approved mode, with the pairwise
// test): OpenSSL's key check, its OAEP encryption to the key, its
// verification of PSS and PKCS #1 v1.5 signatures.
TEST(GenOpenssl, RsaKeys) {
    NUX_REQUIRE_OPENSSL();
    ASSERT_TRUE(nux_test::ossl::load_providers());
    for (const uint32_t k : {128u, 256u}) {
        SCOPED_TRACE(k);
        if (k == 256) {
            ASSERT_EQ(NUX_ChangeState(NUX_STATE_APPROVED), 0);
        }
        const Pair key = generate(1, k);
        ASSERT_EQ(NUX_ChangeState(NUX_STATE_NON_APPROVED), 0);
        const Bytes der = pkey_test::private_der(key.d.get());
        const unsigned char* p = der.data();
        const Pkey ok(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
        ASSERT_TRUE(ok);
        EXPECT_EQ(EVP_PKEY_get_bits(ok.get()), static_cast<int>(8 * k));
        {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // RSA_check_key
            const RSA* rsa = EVP_PKEY_get0_RSA(ok.get());
            EXPECT_EQ(RSA_check_key(rsa), 1);
#pragma GCC diagnostic pop
        }
        EVP_PKEY_CTX* check = EVP_PKEY_CTX_new(ok.get(), nullptr);
        EXPECT_EQ(EVP_PKEY_check(check), 1);
        EVP_PKEY_CTX_free(check);

        // OpenSSL encrypts (OAEP, SHA-256) to the public key; nux decrypts.
        const Bytes msg = nux_test::bytes_of("to a freshly generated key");
        EVP_PKEY_CTX* enc = EVP_PKEY_CTX_new(ok.get(), nullptr);
        ASSERT_EQ(EVP_PKEY_encrypt_init(enc), 1);
        ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(enc, RSA_PKCS1_OAEP_PADDING), 1);
        ASSERT_EQ(EVP_PKEY_CTX_set_rsa_oaep_md(enc, EVP_sha256()), 1);
        ASSERT_EQ(EVP_PKEY_CTX_set_rsa_mgf1_md(enc, EVP_sha256()), 1);
        Bytes ct(k);
        size_t ct_len = ct.size();
        ASSERT_EQ(EVP_PKEY_encrypt(enc, ct.data(), &ct_len, msg.data(), msg.size()), 1);
        EVP_PKEY_CTX_free(enc);
        const NUX_PKEY_OAEP_PARAMS oaep{NUX_HASH_SHA256, NUX_MGF1_SHA256, NUX_MGF_MGF1, nullptr, 0};
        Bytes back(k);
        uint32_t back_len = 0;
        ASSERT_EQ(NUX_PKEY_Decrypt(back.data(), &back_len, ct.data(), static_cast<uint32_t>(ct_len), 3, key.d.get(),
                                   nullptr, &oaep),
                  0);
        back.resize(back_len);
        EXPECT_EQ(back, msg);

        // OpenSSL verifies RSASSA-PSS (id 32, SHA-256) and v1.5 (id 4) signatures.
        const NUX_PKEY_PSS_PARAMS pss{NUX_HASH_SHA256, NUX_MGF1_SHA256};
        EXPECT_TRUE(digest_verify(ok.get(), "SHA256", msg, sign(key, 32, msg, &pss), true));
        EXPECT_TRUE(digest_verify(ok.get(), "SHA256", msg, sign(key, 4, msg, nullptr), false));
    }
}

// DSA with a 1024-bit p and with a 512-bit p: OpenSSL's parameter check
// (1024 bits), and SHA-1 signatures both ways.
TEST(GenOpenssl, DsaParametersAndKeys) {
    NUX_REQUIRE_OPENSSL();
    ASSERT_TRUE(nux_test::ossl::load_providers());
    for (const uint32_t p_length : {128u, 64u}) {
        SCOPED_TRACE(p_length);
        const Pair k = generate(4, p_length);
        const nux::NUX_DSA_PARAMS* d = nux::pkey_dsa_params_body(k.params.get());
        EXPECT_EQ(nux::bigint_bit_length(d->p), static_cast<int32_t>(p_length == 128 ? 1024 : 512));
        const Pkey key = nux_test::ossl::from_data(
            "DSA",
            {{OSSL_PKEY_PARAM_FFC_P, bytes_of(d->p)},
             {OSSL_PKEY_PARAM_FFC_Q, bytes_of(d->q)},
             {OSSL_PKEY_PARAM_FFC_G, bytes_of(d->g)},
             {OSSL_PKEY_PARAM_PUB_KEY, bytes_of(nux::pkey_public_value_body(k.q.get())->value)},
             {OSSL_PKEY_PARAM_PRIV_KEY, bytes_of(nux::pkey_private_value_body(k.d.get())->value)}},
            EVP_PKEY_KEYPAIR);
        ASSERT_TRUE(key);
        EVP_PKEY_CTX* check = EVP_PKEY_CTX_new(key.get(), nullptr);
        // OpenSSL's parameter check takes the sizes of FIPS 186-4 only (not 512 bits).
        if (p_length == 128) {
            EXPECT_EQ(EVP_PKEY_param_check(check), 1);
        }
        EXPECT_EQ(EVP_PKEY_public_check(check), 1);
        EVP_PKEY_CTX_free(check);
        const Bytes msg = nux_test::bytes_of("DSA on generated parameters");
        EXPECT_TRUE(digest_verify(key.get(), "SHA1", msg, sign(k, 15, msg, nullptr), false));
        const Bytes theirs = ossl_sign(key.get(), "SHA1", msg);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(NUX_PKEY_Verify(theirs.data(), static_cast<uint32_t>(theirs.size()), 0, msg.data(),
                                  static_cast<uint32_t>(msg.size()), 15, k.q.get(), k.params.get(), nullptr),
                  0);
    }
}

// d G = Q (ECDSA) and (d^-1 mod n) G = Q (EC-KCDSA), computed by OpenSSL
// on every catalogue curve.
TEST(GenOpenssl, EcPublicPoints) {
    NUX_REQUIRE_OPENSSL();
    const std::pair<uint32_t, int> curves[] = {
        {0x10101, NID_X9_62_c2pnb163v1}, {0x10201, NID_X9_62_prime192v1}, {0x10207, NID_X9_62_prime256v1},
        {0x20206, NID_secp160r1},        {0x20105, NID_sect163k1},         {0x20107, NID_sect163r2},
        {0x2010d, NID_sect283k1},        {0x2010e, NID_sect283r1},
    };
    for (const auto& [curve_id, nid] : curves) {
        for (const int32_t alg : {12, 13}) {
            SCOPED_TRACE(testing::Message() << std::hex << curve_id << " alg " << std::dec << alg);
            const Pair k = generate(alg, curve_id);
            const nux::NUX_EC_CURVE* curve = nux::pkey_ec_params_body(k.params.get())->curve;
            uint8_t octets[1 + 2 * 72];
            uint32_t n = 0;
            ASSERT_EQ(nux::ec_point_to_octets(curve, octets, &n, sizeof octets,
                                              nux::pkey_ec_public_body(k.q.get())->point, nux::EC_FORM_UNCOMPRESSED,
                                              nullptr),
                      nux::Status::ok);
            EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
            ASSERT_NE(group, nullptr);
            const Bytes d = bytes_of(nux::pkey_private_value_body(k.d.get())->value);
            BIGNUM* scalar = BN_bin2bn(d.data(), static_cast<int>(d.size()), nullptr);
            BN_CTX* ctx = BN_CTX_new();
            if (alg == 13) {
                ASSERT_NE(BN_mod_inverse(scalar, scalar, EC_GROUP_get0_order(group), ctx), nullptr);
            }
            EC_POINT* Q = EC_POINT_new(group);
            ASSERT_EQ(EC_POINT_mul(group, Q, scalar, nullptr, nullptr, ctx), 1);
            Bytes theirs(n);
            EXPECT_EQ(EC_POINT_point2oct(group, Q, POINT_CONVERSION_UNCOMPRESSED, theirs.data(), theirs.size(), ctx),
                      n);
            EXPECT_EQ(theirs, Bytes(octets, octets + n));
            EC_POINT_free(Q);
            BN_CTX_free(ctx);
            BN_free(scalar);
            EC_GROUP_free(group);
        }
    }
}

// DH parameters with their q (1024/160 and 1024/224) pass OpenSSL's X9.42
// parameter check on a DHX key built from p, q and g; its public-value
// check accepts the generated key.
TEST(GenOpenssl, DhParametersPassTheX942Check) {
    NUX_REQUIRE_OPENSSL();
    ASSERT_TRUE(nux_test::ossl::load_providers());
    for (const auto& [p_length, q_length, q_bits] : {std::tuple{64u, 20u, 160}, std::tuple{128u, 28u, 224}}) {
        SCOPED_TRACE(q_length);
        const Pair k = generate(3, p_length, q_length);
        const nux::NUX_DH_PARAMS* d = nux::pkey_dh_params_body(k.params.get());
        EXPECT_EQ(nux::bigint_bit_length(d->p), 1024);
        EXPECT_EQ(nux::bigint_bit_length(d->q), q_bits);
        const Pkey key = nux_test::ossl::from_data(
            "DHX",
            {{OSSL_PKEY_PARAM_FFC_P, bytes_of(d->p)},
             {OSSL_PKEY_PARAM_FFC_Q, bytes_of(d->q)},
             {OSSL_PKEY_PARAM_FFC_G, bytes_of(d->g)},
             {OSSL_PKEY_PARAM_PUB_KEY, bytes_of(nux::pkey_public_value_body(k.q.get())->value)}},
            EVP_PKEY_PUBLIC_KEY);
        ASSERT_TRUE(key);
        EVP_PKEY_CTX* check = EVP_PKEY_CTX_new(key.get(), nullptr);
        EXPECT_EQ(EVP_PKEY_param_check(check), 1);
        EXPECT_EQ(EVP_PKEY_public_check(check), 1);
        EVP_PKEY_CTX_free(check);
    }
}

#else

TEST(GenOpenssl, RequiresOpenssl) { NUX_REQUIRE_OPENSSL(); }

#endif

}  // namespace
