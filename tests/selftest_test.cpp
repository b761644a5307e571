// The power-up suite with injected faults: each makes the suite fail, puts
// the module in the error state and still lets the later groups run.
#include <gtest/gtest.h>

#include <vector>

#include "core/module.h"
#include "core/selftest.h"
#include "core/test_seams.h"
#include "nux_api.h"
#include "pkey/kcdsa.h"
#include "pkey/pkey.h"

namespace {

class SelfTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { nux::module_force_state_for_testing(NUX_STATE_APPROVED); }
    void TearDown() override {
        nux::selftest_inject_fault_for_testing(nullptr);
        nux::module_force_state_for_testing(NUX_STATE_APPROVED);
    }
};

}  // namespace

TEST_F(SelfTest, PassesAndKeepsTheMode) {
    ASSERT_EQ(NUX_ChangeState(NUX_STATE_NON_APPROVED), 0);
    EXPECT_EQ(NUX_SelfTest(), 0);
    EXPECT_EQ(NUX_GetState(), NUX_STATE_NON_APPROVED);
    const int all_groups = nux::selftest_groups_run_for_testing();
    EXPECT_EQ(all_groups, 5);
    EXPECT_EQ(nux::selftest_pkey_tests_run_for_testing(), 4);
    ASSERT_EQ(NUX_ChangeState(NUX_STATE_APPROVED), 0);
    EXPECT_EQ(NUX_SelfTest(), 0);
    EXPECT_EQ(NUX_GetState(), NUX_STATE_APPROVED);
}

TEST_P(SelfTest, InjectedFaultFailsTheSuite) {
    ASSERT_EQ(NUX_SelfTest(), 0);
    const int all_groups = nux::selftest_groups_run_for_testing();
    nux::selftest_inject_fault_for_testing(GetParam());
    EXPECT_EQ(NUX_SelfTest(), NUX_ERR_SELFTEST_FAILED);
    EXPECT_EQ(NUX_GetState(), NUX_STATE_ERROR);
    EXPECT_EQ(nux::selftest_groups_run_for_testing(), all_groups);  // every group ran
    uint8_t out[64];
    uint32_t len = 0;
    EXPECT_EQ(NUX_Hash(out, &len, nullptr, 0, 7), NUX_ERR_ERROR_STATE);
}

// cipher: one vector decrypts wrongly; hash: a wrong SHA-512 digest;
// mac: HMAC-SHA-512 gives a wrong byte; drbg: a wrong DRBG output; entropy: the same
// pool twice; integrity: a digest that does not match the module's file.
INSTANTIATE_TEST_SUITE_P(Faults, SelfTest,
                         ::testing::Values("cipher", "hash", "mac", "drbg", "entropy", "integrity"));

// One flipped byte in the stored data of a public-key test: the group
// returns that test's code, the later tests still run, and the suite fails.
// oaep: the ciphertext (the decryption's code); pss: the signature (-1);
// kcdsa: the last byte of s (the verification's code); dh: the expected
// shared value (-22).
struct PkeyFault {
    const char* name;
    int32_t group_code;
};

class PkeySelfTest : public ::testing::TestWithParam<PkeyFault> {
protected:
    void SetUp() override { nux::module_force_state_for_testing(NUX_STATE_APPROVED); }
    void TearDown() override {
        nux::selftest_inject_fault_for_testing(nullptr);
        nux::module_force_state_for_testing(NUX_STATE_APPROVED);
    }
};

TEST_P(PkeySelfTest, FlippedByteFailsTheSuite) {
    ASSERT_EQ(NUX_SelfTest(), 0);
    const int all_groups = nux::selftest_groups_run_for_testing();
    nux::selftest_inject_fault_for_testing(GetParam().name);
    EXPECT_EQ(nux::to_int(nux::selftest_pkey()), GetParam().group_code);
    EXPECT_EQ(nux::selftest_pkey_tests_run_for_testing(), 4);
    EXPECT_EQ(NUX_SelfTest(), NUX_ERR_SELFTEST_FAILED);
    EXPECT_EQ(NUX_GetState(), NUX_STATE_ERROR);
    EXPECT_EQ(nux::selftest_groups_run_for_testing(), all_groups);
    EXPECT_EQ(nux::selftest_pkey_tests_run_for_testing(), 4);
}

INSTANTIATE_TEST_SUITE_P(Faults, PkeySelfTest,
                         ::testing::Values(PkeyFault{"oaep", NUX_ERR_PKCS1_DECRYPTION_ERROR},
                                           PkeyFault{"pss", NUX_ERR_FAILED},
                                           PkeyFault{"kcdsa", NUX_ERR_KCDSA_SIGNATURE_INVALID},
                                           PkeyFault{"dh", NUX_ERR_SELFTEST_FAILED}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stored images are the module's own encodings of what they decode to,
// byte for byte, in the sizes the tests were made for.
TEST(SelfTestData, ImagesAreTheModulesOwnEncodings) {
    uint32_t len = 0;
    const uint8_t* image = nux::selftest_pkey_data_for_testing("rsa private", &len);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(len, 1190u);
    NUX_PKEY_PRIVATE_KEY priv{};
    ASSERT_EQ(nux::to_int(nux::pkey_private_from_der(&priv, NUX_PKEY_RSA, image, len)), 0);
    uint32_t out_len = 0;
    ASSERT_EQ(nux::to_int(nux::pkey_private_to_der(nullptr, &out_len, &priv)), 0);
    std::vector<uint8_t> out(out_len);
    ASSERT_EQ(nux::to_int(nux::pkey_private_to_der(out.data(), &out_len, &priv)), 0);
    nux::pkey_private_reset(&priv);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + out_len), std::vector<uint8_t>(image, image + len));

    image = nux::selftest_pkey_data_for_testing("rsa public", &len);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(len, 270u);
    NUX_PKEY_PUBLIC_KEY pub{};
    ASSERT_EQ(nux::to_int(nux::pkey_public_from_der(&pub, NUX_PKEY_RSA, image, len, nullptr)), 0);
    ASSERT_EQ(nux::to_int(nux::pkey_public_to_der(nullptr, &out_len, &pub, nullptr)), 0);
    out.assign(out_len, 0);
    ASSERT_EQ(nux::to_int(nux::pkey_public_to_der(out.data(), &out_len, &pub, nullptr)), 0);
    nux::pkey_public_reset(&pub);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + out_len), std::vector<uint8_t>(image, image + len));

    // SHA-256 (hash id 7): a 33-byte BIT STRING (00 || r), s of 32 bytes.
    image = nux::selftest_pkey_data_for_testing("kcdsa signature", &len);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(len, 71u);
    nux::NUX_KCDSA_SIG sig{};
    ASSERT_EQ(nux::to_int(nux::kcdsa_decode_signature(&sig, image, len, NUX_HASH_SHA256)), 0);
    ASSERT_EQ(nux::to_int(nux::kcdsa_encode_signature(nullptr, &out_len, &sig, NUX_HASH_SHA256)), 0);
    out.assign(out_len, 0);
    ASSERT_EQ(nux::to_int(nux::kcdsa_encode_signature(out.data(), &out_len, &sig, NUX_HASH_SHA256)), 0);
    nux::kcdsa_sig_clear(&sig);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + out_len), std::vector<uint8_t>(image, image + len));
    EXPECT_EQ(nux::selftest_pkey_data_for_testing("dh private", &len), nullptr);
}
