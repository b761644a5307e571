// Generations with a 2048-bit p through the exports in approved mode (a
// random time, seconds): the label "slow" keeps them out of the default
// test run; CI runs them once in the release build.
//   ctest --test-dir build/release -L slow
#include <gtest/gtest.h>

#include "core/test_seams.h"
#include "kcdsa_test_util.h"
#include "pkey_test_util.h"

namespace {

// Approved mode takes DH p 256 with q 28 (2048/224) and KCDSA p 256
// (2048/256); a key pair on each passes the pairwise test.
TEST(GenSlow, ApprovedDhAndKcdsaParameters) {
    ASSERT_EQ(NUX_ChangeState(NUX_STATE_APPROVED), 0);
    for (const auto& [id, q_length, q_bits] : {std::tuple{3, 28u, 224}, std::tuple{5, 0u, 256}}) {
        SCOPED_TRACE(id);
        pkey_test::Params p = pkey_test::new_params();
        const NUX_PKEY_PARAMGEN_INFO info{256, q_length};
        ASSERT_EQ(NUX_PKEY_GenerateParameters(p.get(), id, &info), 0);
        if (id == 3) {
            const nux::NUX_DH_PARAMS* d = nux::pkey_dh_params_body(p.get());
            EXPECT_EQ(nux::bigint_bit_length(d->p), 2048);
            EXPECT_EQ(nux::bigint_bit_length(d->q), q_bits);
        } else {
            kcdsa_test::check_generated(*nux::pkey_kcdsa_params_body(p.get()), 256, 32);
        }
        pkey_test::Private d = pkey_test::new_private();
        pkey_test::Public q = pkey_test::new_public();
        const NUX_PKEY_KEYGEN_INFO kinfo{0, 0};
        EXPECT_EQ(NUX_PKEY_GenerateKeyPair(d.get(), q.get(), id, p.get(), &kinfo), 0);
        EXPECT_EQ(NUX_GetState(), NUX_STATE_APPROVED);
    }
}

}  // namespace
