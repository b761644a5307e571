// Parameter and key-pair generation through the exports: the requests each
// module state accepts, bad input, the key-pair proof's codes, and the
// pairwise test of approved mode (its failure through a test seam).
#include <gtest/gtest.h>

#include <chrono>

#include "core/test_seams.h"
#include "ec/ec_curve.h"
#include "pkey/pkey_gen.h"
#include "pkey/rsa.h"
#include "pkey_test_util.h"

namespace {

using nux_test::Bytes;
using pkey_test::Params;
using pkey_test::Private;
using pkey_test::Public;

// Every test starts in non-approved mode and leaves the module there.
class Gen : public ::testing::Test {
protected:
    void SetUp() override { nux::module_force_state_for_testing(NUX_STATE_NON_APPROVED); }
    void TearDown() override {
        nux::pairwise_corrupt_for_testing(false);
        nux::module_force_state_for_testing(NUX_STATE_NON_APPROVED);
    }
};

int32_t gen_params(NUX_PKEY_PARAMETERS* p, int32_t id, uint32_t first, uint32_t second = 0) {
    const NUX_PKEY_PARAMGEN_INFO info{first, second};
    return NUX_PKEY_GenerateParameters(p, id, &info);
}

int32_t gen_keys(NUX_PKEY_PRIVATE_KEY* d, NUX_PKEY_PUBLIC_KEY* q, int32_t id, const NUX_PKEY_PARAMETERS* p,
                 uint32_t modulus_length = 0, uint32_t e = 0) {
    const NUX_PKEY_KEYGEN_INFO info{modulus_length, e};
    return NUX_PKEY_GenerateKeyPair(d, q, id, p, &info);
}

// Bits of p and q of generated DH, DSA or KCDSA parameters.
std::pair<int32_t, int32_t> pq_bits(const NUX_PKEY_PARAMETERS* p) {
    switch (p->alg_id) {
        case 3: {
            const auto* b = nux::pkey_dh_params_body(p);
            return {nux::bigint_bit_length(b->p), nux::bigint_bit_length(b->q)};
        }
        case 4: {
            const auto* b = nux::pkey_dsa_params_body(p);
            return {nux::bigint_bit_length(b->p), nux::bigint_bit_length(b->q)};
        }
        case 5: {
            const auto* b = nux::pkey_kcdsa_params_body(p);
            return {nux::bigint_bit_length(b->p), nux::bigint_bit_length(b->q)};
        }
        default: return {0, 0};
    }
}

// The requests in both modes: parameters (ids 3, 4, 5, 12, 13 and the ids
// that have none) and RSA key pairs. Generations of a 2048-bit p are in
// pkey_gen_slow_test.
TEST_F(Gen, RequestTableInBothModes) {
    struct Case {
        int32_t state;
        bool key_pair;
        int32_t id;
        uint32_t first, second;
        int32_t code;
        int32_t p_bits, q_bits;  // of the result (RSA: the modulus in p_bits)
    };
    constexpr int32_t A = NUX_STATE_APPROVED, N = NUX_STATE_NON_APPROVED;
    const Case cases[] = {
        {N, false, 3, 64, 32, 0, 1024, 160},
        {N, false, 3, 128, 28, 0, 1024, 224},
        {N, false, 3, 512, 32, -10, 0, 0},
        {N, false, 3, 128, 24, -10, 0, 0},
        {N, false, 3, 256, 36, -10, 0, 0},
        {N, false, 3, 100, 20, -10, 0, 0},
        {A, false, 3, 256, 20, -10, 0, 0},
        {A, false, 3, 128, 28, -10, 0, 0},
        {A, false, 3, 64, 32, -10, 0, 0},
        {N, false, 4, 256, 0, 0, 1024, 160},
        {N, false, 4, 64, 7, 0, 512, 160},
        {N, false, 4, 100, 0, -10, 0, 0},
        {A, false, 4, 128, 0, -755, 0, 0},
        {A, false, 4, 999, 0, -755, 0, 0},
        {N, false, 5, 128, 0, 0, 1024, 160},
        {N, false, 5, 64, 0, -10, 0, 0},
        {A, false, 5, 128, 0, -10, 0, 0},
        {N, false, 12, nux::EC_CURVE_PRIME256V1, 0, 0, 0, 0},
        {N, false, 13, nux::EC_CURVE_SECT163K1, 0, 0, 0, 0},
        {N, false, 12, 0x10299, 0, -574, 0, 0},
        {A, false, 12, nux::EC_CURVE_PRIME256V1, 0, -755, 0, 0},
        {A, false, 13, nux::EC_CURVE_PRIME256V1, 0, -755, 0, 0},
        {N, false, 1, 128, 0, -750, 0, 0},
        {A, false, 1, 256, 0, -750, 0, 0},
        {N, false, 2, 128, 0, -750, 0, 0},
        {N, false, 7, 128, 0, -750, 0, 0},
        {A, false, 7, 128, 0, -750, 0, 0},
        {N, true, 1, 128, 0, 0, 1024, 0},
        {N, true, 1, 192, 0, -10, 0, 0},
        {N, true, 1, 64, 0, -10, 0, 0},
        {N, true, 1, 512, 0, -10, 0, 0},
        {A, true, 1, 128, 0, -10, 0, 0},
        {A, true, 1, 192, 0, -10, 0, 0},
        {N, true, 2, 128, 0, -750, 0, 0},
        {N, true, 14, 128, 0, -750, 0, 0},
        {A, true, 6, 128, 0, -750, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.key_pair ? " key pair" : " parameters")
                                        << " id " << c.id << " {" << c.first << ", " << c.second << "}");
        nux::module_force_state_for_testing(c.state);
        Params p = pkey_test::new_params();
        Private d = pkey_test::new_private();
        Public q = pkey_test::new_public();
        const int32_t code = c.key_pair ? gen_keys(d.get(), q.get(), c.id, nullptr, c.first, 65537)
                                        : gen_params(p.get(), c.id, c.first, c.second);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(NUX_GetState(), c.state);
        if (code != 0) {
            if (code == -10 || code == -750 || code == -755) {
                EXPECT_EQ(c.key_pair ? d->body : p->body, nullptr);
            }
            continue;
        }
        if (c.key_pair) {
            EXPECT_EQ(nux::bigint_bit_length(nux::pkey_rsa_public_body(q.get())->n), c.p_bits);
            EXPECT_EQ(NUX_PKEY_ProveKeyPair(d.get(), q.get(), nullptr), 0);
        } else if (c.id == 12 || c.id == 13) {
            EXPECT_EQ(pkey_test::params_der(p.get()), pkey_test::curve_oid_der(c.first));
        } else {
            EXPECT_EQ(pq_bits(p.get()), std::make_pair(c.p_bits, c.q_bits));
        }
    }
}

// Null arguments (-10 before the prologue, also in the error state), and
// key pairs whose parameters are absent, empty or of another algorithm.
TEST_F(Gen, BadInput) {
    Params p = pkey_test::new_params();
    Private d = pkey_test::new_private();
    Public q = pkey_test::new_public();
    const NUX_PKEY_PARAMGEN_INFO pinfo{64, 20};
    const NUX_PKEY_KEYGEN_INFO kinfo{128, 65537};
    nux::module_force_state_for_testing(NUX_STATE_ERROR);
    EXPECT_EQ(NUX_PKEY_GenerateParameters(nullptr, 3, &pinfo), -10);
    EXPECT_EQ(NUX_PKEY_GenerateParameters(p.get(), 3, nullptr), -10);
    EXPECT_EQ(NUX_PKEY_GenerateKeyPair(nullptr, q.get(), 1, nullptr, &kinfo), -10);
    EXPECT_EQ(NUX_PKEY_GenerateKeyPair(d.get(), nullptr, 1, nullptr, &kinfo), -10);
    EXPECT_EQ(NUX_PKEY_GenerateKeyPair(d.get(), q.get(), 1, nullptr, nullptr), -10);
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(nullptr, q.get(), nullptr), -10);
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(d.get(), nullptr, nullptr), -10);
    EXPECT_EQ(NUX_PKEY_GenerateParameters(p.get(), 3, &pinfo), -32);
    nux::module_force_state_for_testing(NUX_STATE_NON_APPROVED);

    Params ec = pkey_test::decode_params(12, pkey_test::curve_oid_der(nux::EC_CURVE_PRIME256V1));
    for (int32_t id : {3, 4, 5, 12, 13}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(gen_keys(d.get(), q.get(), id, nullptr), -10);
        EXPECT_EQ(gen_keys(d.get(), q.get(), id, p.get()), -10);  // empty
        if (id != 12) {
            EXPECT_EQ(gen_keys(d.get(), q.get(), id, ec.get()), -10);
        }
    }
    // Empty keys and a key without its partner.
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(d.get(), q.get(), nullptr), -10);
}

// DER of SEQUENCE { a, b, c } with small INTEGERs.
Bytes seq3(uint8_t a, uint8_t b, uint8_t c) {
    using pkey_test::tlv;
    return tlv(0x30, pkey_test::cat({tlv(0x02, {a}), tlv(0x02, {b}), tlv(0x02, {c})}));
}

// Degenerate decoded parameters and an even RSA exponent end at once with
// -10 (no generation loop starts on them); the objects stay releasable.
TEST_F(Gen, DegenerateRequestsEndPromptly) {
    struct Case {
        int32_t id;
        Bytes der;  // DH: p, g, q; DSA and KCDSA: p, q, g
        const char* what;
    };
    const Case cases[] = {
        {3, seq3(23, 2, 1), "DH q = 1"},      {3, seq3(23, 0, 11), "DH g = 0"},
        {3, seq3(23, 1, 11), "DH g = 1"},     {3, seq3(23, 23, 11), "DH g = p"},
        {4, seq3(23, 1, 2), "DSA q = 1"},     {4, seq3(23, 11, 0), "DSA g = 0"},
        {5, seq3(23, 1, 2), "KCDSA q = 1"},   {5, seq3(23, 11, 0), "KCDSA g = 0"},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Params p = pkey_test::decode_params(c.id, c.der);
        Private d = pkey_test::new_private();
        Public q = pkey_test::new_public();
        EXPECT_EQ(gen_keys(d.get(), q.get(), c.id, p.get()), -10);
        EXPECT_EQ(static_cast<int32_t>(d->alg_id), c.id);
    }
    for (uint32_t e : {65538u, 65540u, 0x80000000u}) {
        Private d = pkey_test::new_private();
        Public q = pkey_test::new_public();
        EXPECT_EQ(gen_keys(d.get(), q.get(), 1, nullptr, 128, e), -10) << e;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The exponent rule: 65537 for any request of 65537 or less, else the
// caller's odd value.
TEST_F(Gen, RsaPublicExponent) {
    for (const auto& [asked, used] : {std::pair<uint32_t, uint32_t>{0, 65537}, {3, 65537}, {65539, 65539}}) {
        Private d = pkey_test::new_private();
        Public q = pkey_test::new_public();
        ASSERT_EQ(gen_keys(d.get(), q.get(), 1, nullptr, 128, asked), 0);
        const nux::BIGINT* e = nux::pkey_rsa_public_body(q.get())->e;
        EXPECT_EQ(e->length, 1);
        EXPECT_EQ(e->words[0], used);
    }
}

// Key pairs of every algorithm, generated through the exports, two of each
// on one set of parameters (RSA: none), for the proof tests.
struct Pair {
    Private d;
    Public q;
};
struct Generated {
    int32_t id;
    Params params;
    Pair a, b;
};

Generated generate(int32_t id, uint32_t first, uint32_t second = 0) {
    Generated g{id, pkey_test::new_params(), {pkey_test::new_private(), pkey_test::new_public()},
                {pkey_test::new_private(), pkey_test::new_public()}};
    if (id != 1) {
        EXPECT_EQ(gen_params(g.params.get(), id, first, second), 0) << id;
    }
    for (Pair* k : {&g.a, &g.b})
        EXPECT_EQ(gen_keys(k->d.get(), k->q.get(), id, id == 1 ? nullptr : g.params.get(), first, 65537), 0) << id;
    return g;
}

class Prove : public Gen {
protected:
    static void SetUpTestSuite() {
        nux::module_force_state_for_testing(NUX_STATE_NON_APPROVED);
        sets_ = new std::vector<Generated>();
        sets_->push_back(generate(1, 128));
        sets_->push_back(generate(3, 64, 20));
        sets_->push_back(generate(4, 64));
        sets_->push_back(generate(5, 128));
        sets_->push_back(generate(12, nux::EC_CURVE_PRIME256V1));
        sets_->push_back(generate(13, nux::EC_CURVE_SECT163K1));
    }
    static void TearDownTestSuite() {
        delete sets_;
        sets_ = nullptr;
    }
    static const Generated& set(int32_t id) {
        for (const Generated& g : *sets_)
            if (g.id == id) return g;
        return sets_->front();
    }
    static std::vector<Generated>* sets_;
};
std::vector<Generated>* Prove::sets_ = nullptr;

// Each algorithm: its own pairs prove (0), a private key with the other
// pair's public key gives its key-pair code.
TEST_F(Prove, KeyPairCodesOfEveryAlgorithm) {
    const std::pair<int32_t, int32_t> codes[] = {{1, -603}, {3, -613}, {4, -623}, {5, -633}, {12, -653}, {13, -663}};
    for (const auto& [id, code] : codes) {
        SCOPED_TRACE(id);
        const Generated& g = set(id);
        const NUX_PKEY_PARAMETERS* p = id == 1 ? nullptr : g.params.get();
        EXPECT_EQ(NUX_PKEY_ProveKeyPair(g.a.d.get(), g.a.q.get(), p), 0);
        EXPECT_EQ(NUX_PKEY_ProveKeyPair(g.b.d.get(), g.b.q.get(), p), 0);
        EXPECT_EQ(NUX_PKEY_ProveKeyPair(g.a.d.get(), g.b.q.get(), p), code);
        EXPECT_EQ(NUX_PKEY_ProveKeyPair(g.b.d.get(), g.a.q.get(), p), code);
    }
}

TEST_F(Prove, MismatchedObjects) {
    const Generated& rsa = set(1);
    const Generated& dsa = set(4);
    const Generated& dh = set(3);
    // An RSA private key with a DSA public key.
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(rsa.a.d.get(), dsa.a.q.get(), dsa.params.get()), -10);
    // Parameters missing or of another algorithm.
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(dsa.a.d.get(), dsa.a.q.get(), nullptr), -10);
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(dsa.a.d.get(), dsa.a.q.get(), dh.params.get()), -10);
    // The gate runs on the private key's id: DSA is refused in approved mode.
    nux::module_force_state_for_testing(NUX_STATE_APPROVED);
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(dsa.a.d.get(), dsa.a.q.get(), dsa.params.get()), -755);
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(dh.a.d.get(), dh.a.q.get(), dh.params.get()), 0);
}

// Approved mode: RSA-2048, DH and KCDSA key pairs pass the pairwise test
// and the module stays in state 5. DH and KCDSA use parameters made in
// non-approved mode (key pairs take any parameters).
TEST_F(Prove, ApprovedGenerationsKeepTheState) {
    nux::module_force_state_for_testing(NUX_STATE_APPROVED);
    Private d = pkey_test::new_private();
    Public q = pkey_test::new_public();
    ASSERT_EQ(gen_keys(d.get(), q.get(), 1, nullptr, 256, 65537), 0);
    EXPECT_EQ(nux::bigint_bit_length(nux::pkey_rsa_public_body(q.get())->n), 2048);
    EXPECT_EQ(NUX_GetState(), NUX_STATE_APPROVED);
    for (int32_t id : {3, 5}) {
        SCOPED_TRACE(id);
        const Generated& g = set(id);
        Private dk = pkey_test::new_private();
        Public qk = pkey_test::new_public();
        EXPECT_EQ(gen_keys(dk.get(), qk.get(), id, g.params.get()), 0);
        EXPECT_EQ(NUX_GetState(), NUX_STATE_APPROVED);
        EXPECT_EQ(NUX_PKEY_ProveKeyPair(dk.get(), qk.get(), g.params.get()), 0);
    }
}

// A pairwise test made to fail: the export returns the test's code, the
// keys stay in the objects, the module is in state 9 and the next working
// export is refused with -32.
TEST_F(Prove, FailedPairwiseTestEntersTheErrorState) {
    const Generated& kc = set(5);
    nux::module_force_state_for_testing(NUX_STATE_APPROVED);
    nux::pairwise_corrupt_for_testing(true);
    Private d = pkey_test::new_private();
    Public q = pkey_test::new_public();
    EXPECT_EQ(gen_keys(d.get(), q.get(), 5, kc.params.get()), -635);
    EXPECT_EQ(NUX_GetState(), NUX_STATE_ERROR);
    nux::pairwise_corrupt_for_testing(false);
    EXPECT_EQ(nux::pkey_check_key_pair(d.get(), q.get(), kc.params.get()), nux::Status::ok);
    EXPECT_EQ(NUX_PKEY_ProveKeyPair(d.get(), q.get(), kc.params.get()), -32);
    EXPECT_EQ(gen_params(pkey_test::new_params().get(), 3, 64, 20), -32);

    // In non-approved mode no test runs.
    nux::module_force_state_for_testing(NUX_STATE_NON_APPROVED);
    nux::pairwise_corrupt_for_testing(true);
    EXPECT_EQ(gen_keys(d.get(), q.get(), 5, kc.params.get()), 0);
    EXPECT_EQ(NUX_GetState(), NUX_STATE_NON_APPROVED);
}

// The pairwise test itself: RSA fails with the verification's code when
// its signature is altered; DSA and EC ids are not tested (-2).
TEST_F(Prove, PairwiseTestCodes) {
    const Generated& rsa = set(1);
    EXPECT_EQ(nux::pkey_pairwise_test(rsa.a.d.get(), rsa.a.q.get(), nullptr), nux::Status::ok);
    EXPECT_EQ(nux::pkey_pairwise_test(rsa.a.d.get(), rsa.b.q.get(), nullptr), nux::Status::pkcs1_signature_invalid);
    // A stray parameters object is not read for RSA.
    EXPECT_EQ(nux::pkey_pairwise_test(rsa.a.d.get(), rsa.a.q.get(), set(4).params.get()), nux::Status::ok);
    nux::pairwise_corrupt_for_testing(true);
    EXPECT_EQ(nux::pkey_pairwise_test(rsa.a.d.get(), rsa.a.q.get(), nullptr), nux::Status::pkcs1_signature_invalid);
    nux::pairwise_corrupt_for_testing(false);
    const Generated& dh = set(3);
    EXPECT_EQ(nux::pkey_pairwise_test(dh.a.d.get(), dh.b.q.get(), dh.params.get()), nux::Status::dh_keypair_invalid);
    for (int32_t id : {4, 12, 13}) {
        const Generated& g = set(id);
        EXPECT_EQ(nux::pkey_pairwise_test(g.a.d.get(), g.a.q.get(), g.params.get()), nux::Status::unsupported) << id;
    }
}

// Generated objects encode and decode as the stored forms do, and a failed
// generation leaves objects that Free releases (the sanitizer build checks
// for leaks).
TEST_F(Prove, GeneratedObjectsRoundTrip) {
    for (const Generated& g : *sets_) {
        SCOPED_TRACE(g.id);
        const NUX_PKEY_PARAMETERS* p = g.id == 1 ? nullptr : g.params.get();
        Params p2 = g.id == 1 ? pkey_test::new_params() : pkey_test::decode_params(g.id, pkey_test::params_der(p));
        Private d2 = pkey_test::decode_private(g.id, pkey_test::private_der(g.a.d.get()));
        Public q2 = pkey_test::decode_public(g.id, pkey_test::public_der(g.a.q.get(), p), p2.get());
        EXPECT_EQ(NUX_PKEY_ProveKeyPair(d2.get(), q2.get(), g.id == 1 ? nullptr : p2.get()), 0);
    }
    Params p = pkey_test::new_params();
    EXPECT_EQ(gen_params(p.get(), 12, 0x10299), -574);
    EXPECT_EQ(static_cast<int32_t>(p->alg_id), 12);
    EXPECT_EQ(gen_params(p.get(), 3, 64, 20), 0);  // replaces the partial body
    EXPECT_EQ(pq_bits(p.get()), std::make_pair(1024, 160));
}

}  // namespace
