// DSA and ECDSA: Wycheproof verification vectors, OpenSSL as the
// differential oracle (both directions, keys, DER), the signature DER's
// bad input, and the table of edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bigint_test_util.h"
#include "ec_test_util.h"
#include "hash/hash.h"
#include "bigint/bigint_mod.h"
#include "core/test_seams.h"
#include "pkey/dh.h"
#include "pkey/dsa.h"
#include "pkey/ecdsa.h"
#include "support/test_support.h"
#include "wycheproof_util.h"

#if NUX_HAVE_OPENSSL
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // DSA_do_verify, ECDSA_do_verify
#include <openssl/dsa.h>
#include <openssl/ecdsa.h>
#include <openssl/sha.h>
#endif

namespace {

using bigint_test::Big;
using bigint_test::from_hex;
using bigint_test::make;
using bigint_test::PoolOwner;
using ec_test::Curve;
using ec_test::Point;
using nux::Status;
using nux_test::Bytes;

// A signature record that releases its values.
struct Sig {
    nux::NUX_DSA_SIG s{nullptr, nullptr};
    Sig() = default;
    Sig(const Sig&) = delete;
    Sig& operator=(const Sig&) = delete;
    ~Sig() { nux::dsa_sig_clear(&s); }
    nux::NUX_DSA_SIG* operator&() { return &s; }
};

Bytes digest_of(int32_t hash_id, const Bytes& msg) {
    Bytes out(64);
    uint32_t len = 0;
    EXPECT_EQ(nux::hash_digest(out.data(), &len, msg.data(), static_cast<uint32_t>(msg.size()), hash_id),
              Status::ok);
    out.resize(len);
    return out;
}

Bytes encode(nux::NUX_DSA_SIG* sig) {
    uint32_t bound = 0, len = 0;
    EXPECT_EQ(nux::dsa_encode_signature(nullptr, &bound, sig), Status::ok);
    Bytes out(bound);
    EXPECT_EQ(nux::dsa_encode_signature(out.data(), &len, sig), Status::ok);
    EXPECT_LE(len, bound);
    out.resize(len);
    return out;
}

struct Domain {
    Big p, q, g;
    nux::DsaDomain view() const { return {p.get(), q.get(), g.get()}; }
};

// ---- Wycheproof DSA -----------------------------------------------------------------

using wycheproof::kDsaLenient;  // the invalid vectors the lenient reader accepts

bool overflow_case(const std::string& comment) {
    return comment.find("uint32 overflow") != std::string::npos ||
           comment.find("uint64 overflow") != std::string::npos ||
           comment.find("2**32 - 1") != std::string::npos || comment.find("2**64 - 1") != std::string::npos;
}

TEST(DsaWycheproof, Verify1024Sha1) {
    std::set<int> lenient;
    for (const auto& l : kDsaLenient) lenient.insert(l.tc);
    Domain dom;
    Big y;
    int passed = 0, expected_differences = 0;
    std::set<int> lenient_seen;
    for (const auto& rec : nux_test::read_vector_file("pkey_wycheproof_dsa.vec")) {
        if (rec.has("group")) {
            SCOPED_TRACE("group " + rec.get("group"));
            dom.p = from_hex(rec.get("p"));
            dom.q = from_hex(rec.get("q"));
            dom.g = from_hex(rec.get("g"));
            y = from_hex(rec.get("y"));
            continue;
        }
        const int tc = std::stoi(rec.get("tcId"));
        SCOPED_TRACE("tcId " + rec.get("tcId") + ": " + rec.get("comment") + " [" + rec.get("flags") + "]");
        Bytes der = rec.hex("sig");
        der.reserve(1);  // a valid pointer also for an empty signature
        const Bytes dg = digest_of(nux::hash_sha1, rec.hex("msg"));
        Sig sig;
        const Status dec = nux::dsa_decode_signature(&sig, der.data(), static_cast<uint32_t>(der.size()));
        if (overflow_case(rec.get("comment"))) {
            EXPECT_EQ(dec, Status::asn1_length_bad);
        }
        Status v = dec;
        if (dec == Status::ok) {
            v = nux::dsa_verify(&sig, dg.data(), static_cast<uint32_t>(dg.size()), dom.view(), y.get());
            EXPECT_TRUE(v == Status::ok || v == Status::dsa_signature_invalid) << static_cast<int>(v);
        } else {
            EXPECT_TRUE(dec == Status::asn1_data_bad || dec == Status::asn1_length_bad) << static_cast<int>(dec);
        }
        if (rec.get("result") == "valid") {
            EXPECT_EQ(v, Status::ok);
        } else if (lenient.count(tc) != 0) {
            EXPECT_EQ(v, Status::ok) << "expected to pass the lenient reader";
            lenient_seen.insert(tc);
            ++expected_differences;
            continue;
        } else {
            EXPECT_NE(v, Status::ok);
        }
        ++passed;
    }
    EXPECT_EQ(lenient_seen, lenient);
    EXPECT_EQ(passed + expected_differences, 302);
    std::printf("DSA Wycheproof: %d as expected, %d accepted by the lenient reader\n", passed,
                expected_differences);
}

// ---- Wycheproof ECDSA ---------------------------------------------------------------

TEST(EcdsaWycheproof, KeysDecodeAndInvalidSignaturesFail) {
    bigint_test::PoolOwner pool;
    Curve curve;
    Point Q;
    Status curve_status = Status::ok;
    int32_t hash_id = 0;
    int keys = 0, invalid_refused = 0, valid_not_verified = 0, unknown_curve_keys = 0;
    for (const auto& rec : nux_test::read_vector_file("pkey_wycheproof_ecdsa.vec")) {
        if (rec.has("group")) {
            SCOPED_TRACE(rec.section + " group " + rec.get("group"));
            hash_id = rec.get("sha") == "SHA-224" ? nux::hash_sha224 : nux::hash_sha256;
            const Bytes pub = rec.hex("public");
            const Bytes oid = rec.hex("oid");
            curve.reset(nux::ec_curve_new(nullptr));
            curve_status = nux::ec_curve_from_der_oid(curve.get(), oid.data(), static_cast<uint32_t>(oid.size()));
            if (rec.section == "secp224r1") {
                EXPECT_EQ(curve_status, Status::ec_curve_not_implemented);
                ++unknown_curve_keys;
                continue;
            }
            ASSERT_EQ(curve_status, Status::ok);
            Q = ec_test::point_of(curve.get());
            ASSERT_EQ(nux::ec_point_from_octets(curve.get(), Q.get(), pub.data(), static_cast<uint32_t>(pub.size()),
                                                pool.p),
                      Status::ok);
            ++keys;
            continue;
        }
        SCOPED_TRACE(rec.section + " tcId " + rec.get("tcId") + ": " + rec.get("comment") + " [" +
                     rec.get("flags") + "]");
        Bytes der = rec.hex("sig");
        der.reserve(1);
        const Bytes dg = digest_of(hash_id, rec.hex("msg"));
        const std::string result = rec.get("result");
        if (curve_status != Status::ok) continue;
        Sig sig;
        Status v = nux::dsa_decode_signature(&sig, der.data(), static_cast<uint32_t>(der.size()));
        if (v == Status::ok) {
            v = nux::ecdsa_verify(&sig, dg.data(), static_cast<uint32_t>(dg.size()), curve.get(), Q.get());
            EXPECT_TRUE(v == Status::ok || v == Status::ecdsa_signature_invalid) << static_cast<int>(v);
        } else {
            EXPECT_TRUE(v == Status::asn1_data_bad || v == Status::asn1_length_bad) << static_cast<int>(v);
        }
        if (result == "invalid") {
            EXPECT_NE(v, Status::ok);
            ++invalid_refused;
        } else if (v != Status::ok) {
            ++valid_not_verified;  // e is the first 160 bits of the digest
        }
    }
    EXPECT_GT(keys, 0);
    EXPECT_GT(unknown_curve_keys, 0);
    EXPECT_GT(invalid_refused, 0);
    EXPECT_GT(valid_not_verified, 0);
    std::printf("ECDSA Wycheproof: %d keys decoded, %d invalid signatures refused, %d valid ones not verified "
                "(e is the first 160 bits), %d secp224r1 keys refused with -574\n",
                keys, invalid_refused, valid_not_verified, unknown_curve_keys);
}


// ---- OpenSSL differential -------------------------------------------------------------

#if NUX_HAVE_OPENSSL
struct DsaFree {
    void operator()(DSA* d) const { DSA_free(d); }
};
struct DsaSigFree {
    void operator()(DSA_SIG* s) const { DSA_SIG_free(s); }
};
struct EcKeyFree {
    void operator()(EC_KEY* k) const { EC_KEY_free(k); }
};
struct EcSigFree {
    void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
};

BIGNUM* bn(const nux::BIGINT* v) { return bigint_test::to_bn(v).release(); }
Big big(const BIGNUM* b) { return from_hex(bigint_test::bn_hex(b)); }

// OpenSSL's DSA key over nux's domain with y (and x when given).
std::unique_ptr<DSA, DsaFree> ossl_dsa(const Domain& d, const nux::BIGINT* y, const nux::BIGINT* x) {
    std::unique_ptr<DSA, DsaFree> k(DSA_new());
    EXPECT_EQ(DSA_set0_pqg(k.get(), bn(d.p.get()), bn(d.q.get()), bn(d.g.get())), 1);
    EXPECT_EQ(DSA_set0_key(k.get(), bn(y), x != nullptr ? bn(x) : nullptr), 1);
    return k;
}

void dsa_both_ways(const Domain& dom) {
    Big x = make(), y = make();
    ASSERT_EQ(nux::dsa_generate_key(x.get(), y.get(), dom.view()), Status::ok);
    // OpenSSL's g^x = y.
    {
        bigint_test::BnCtx ctx(BN_CTX_new());
        bigint_test::Bn v(BN_new());
        auto g = bigint_test::to_bn(dom.g.get()), xx = bigint_test::to_bn(x.get()), p = bigint_test::to_bn(dom.p.get());
        ASSERT_EQ(BN_mod_exp(v.get(), g.get(), xx.get(), p.get(), ctx.get()), 1);
        EXPECT_EQ(bigint_test::bn_hex(v.get()), bigint_test::to_hex(y.get()));
    }
    EXPECT_EQ(nux::dsa_check_key_pair(x.get(), y.get(), dom.view()), Status::ok);
    auto key = ossl_dsa(dom, y.get(), x.get());
    uint64_t seed = 0x5eed0000u + static_cast<uint64_t>(bigint_bit_length(dom.p.get()));
    for (int i = 0; i < 8; ++i) {
        const Bytes msg = nux_test::random_bytes(1 + i * 17, seed);
        const Bytes d1 = digest_of(nux::hash_sha1, msg), d256 = digest_of(nux::hash_sha256, msg);
        // nux signs a SHA-1 digest and a SHA-256 digest; OpenSSL verifies both
        // over their first 20 bytes, from nux's DER.
        for (const Bytes* dg : {&d1, &d256}) {
            Sig sig;
            ASSERT_EQ(nux::dsa_sign(&sig, dg->data(), static_cast<uint32_t>(dg->size()), dom.view(), x.get()),
                      Status::ok);
            const Bytes der = encode(&sig);
            const uint8_t* p = der.data();
            std::unique_ptr<DSA_SIG, DsaSigFree> os(d2i_DSA_SIG(nullptr, &p, static_cast<long>(der.size())));
            ASSERT_TRUE(os != nullptr);
            EXPECT_EQ(DSA_do_verify(dg->data(), 20, os.get(), key.get()), 1);
            EXPECT_EQ(nux::dsa_verify(&sig, dg->data(), static_cast<uint32_t>(dg->size()), dom.view(), y.get()),
                      Status::ok);
        }
        // OpenSSL signs; nux decodes OpenSSL's DER and verifies.
        std::unique_ptr<DSA_SIG, DsaSigFree> os(DSA_do_sign(d1.data(), 20, key.get()));
        ASSERT_TRUE(os != nullptr);
        uint8_t* out = nullptr;
        const int n = i2d_DSA_SIG(os.get(), &out);
        ASSERT_GT(n, 0);
        Sig sig;
        EXPECT_EQ(nux::dsa_decode_signature(&sig, out, static_cast<uint32_t>(n)), Status::ok);
        OPENSSL_free(out);
        EXPECT_EQ(nux::dsa_verify(&sig, d1.data(), 20, dom.view(), y.get()), Status::ok);
        Bytes other = d1;
        other[19] ^= 1;
        EXPECT_EQ(nux::dsa_verify(&sig, other.data(), 20, dom.view(), y.get()), Status::dsa_signature_invalid);
    }
}

#endif

class DsaOpenssl : public ::testing::TestWithParam<int> {};

// Parameters made by nux (64 and 128 bytes) and by OpenSSL (512 and 1024
// bits), each with a key made by nux.
TEST_P(DsaOpenssl, SignVerifyBothWays) {
    NUX_REQUIRE_OPENSSL();
#if NUX_HAVE_OPENSSL
    const int bits = GetParam();
    {
        SCOPED_TRACE("parameters by nux");
        Domain dom{make(), make(), make()};
        ASSERT_EQ(nux::dsa_generate_params(dom.p.get(), dom.q.get(), dom.g.get(), static_cast<uint32_t>(bits / 8)),
                  Status::ok);
        EXPECT_EQ(nux::bigint_bit_length(dom.p.get()), bits);
        EXPECT_EQ(nux::bigint_bit_length(dom.q.get()), 160);
        dsa_both_ways(dom);
    }
    {
        SCOPED_TRACE("parameters by OpenSSL");
        std::unique_ptr<DSA, DsaFree> k(DSA_new());
        ASSERT_EQ(DSA_generate_parameters_ex(k.get(), bits, nullptr, 0, nullptr, nullptr, nullptr), 1);
        const BIGNUM *p = nullptr, *q = nullptr, *g = nullptr;
        DSA_get0_pqg(k.get(), &p, &q, &g);
        Domain dom{big(p), big(q), big(g)};
        EXPECT_EQ(nux::bigint_bit_length(dom.q.get()), 160);
        dsa_both_ways(dom);
    }
#endif
}
INSTANTIATE_TEST_SUITE_P(Sizes, DsaOpenssl, ::testing::Values(512, 1024));

class EcdsaOpenssl : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EcdsaOpenssl, SignVerifyBothWays) {
    NUX_REQUIRE_OPENSSL();
#if NUX_HAVE_OPENSSL
    bigint_test::PoolOwner pool;
    Curve curve = ec_test::curve_of(GetParam());
    auto group = ec_test::group_of(GetParam());
    ASSERT_TRUE(group != nullptr);
    Big d = make();
    Point Q = ec_test::point_of(curve.get());
    ASSERT_EQ(nux::ecdsa_generate_key(d.get(), Q.get(), curve.get()), Status::ok);
    EXPECT_LT(nux::bigint_ucmp(d.get(), curve->order), 0);
    EXPECT_EQ(nux::ecdsa_check_key_pair(d.get(), Q.get(), curve.get()), Status::ok);
    // OpenSSL's d G = Q.
    std::unique_ptr<EC_KEY, EcKeyFree> key(EC_KEY_new());
    ASSERT_EQ(EC_KEY_set_group(key.get(), group.get()), 1);
    auto od = bigint_test::to_bn(d.get());
    auto oq = ec_test::to_ossl(group.get(), curve.get(), Q.get());
    {
        ec_test::OsslPoint dG(EC_POINT_new(group.get()));
        ASSERT_EQ(EC_POINT_mul(group.get(), dG.get(), od.get(), nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(EC_POINT_cmp(group.get(), dG.get(), oq.get(), nullptr), 0);
    }
    ASSERT_EQ(EC_KEY_set_private_key(key.get(), od.get()), 1);
    ASSERT_EQ(EC_KEY_set_public_key(key.get(), oq.get()), 1);
    uint64_t seed = 0xec000000u + GetParam();
    for (int i = 0; i < 6; ++i) {
        const Bytes msg = nux_test::random_bytes(3 + i * 29, seed);
        const Bytes d1 = digest_of(nux::hash_sha1, msg), d256 = digest_of(nux::hash_sha256, msg);
        for (const Bytes* dg : {&d1, &d256}) {
            Sig sig;
            ASSERT_EQ(nux::ecdsa_sign(&sig, dg->data(), static_cast<uint32_t>(dg->size()), curve.get(), d.get()),
                      Status::ok);
            const Bytes der = encode(&sig);
            const uint8_t* p = der.data();
            std::unique_ptr<ECDSA_SIG, EcSigFree> os(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
            ASSERT_TRUE(os != nullptr);
            EXPECT_EQ(ECDSA_do_verify(dg->data(), 20, os.get(), key.get()), 1);
            EXPECT_EQ(nux::ecdsa_verify(&sig, dg->data(), static_cast<uint32_t>(dg->size()), curve.get(), Q.get()),
                      Status::ok);
        }
        std::unique_ptr<ECDSA_SIG, EcSigFree> os(ECDSA_do_sign(d1.data(), 20, key.get()));
        ASSERT_TRUE(os != nullptr);
        uint8_t* out = nullptr;
        const int n = i2d_ECDSA_SIG(os.get(), &out);
        ASSERT_GT(n, 0);
        Sig sig;
        EXPECT_EQ(nux::dsa_decode_signature(&sig, out, static_cast<uint32_t>(n)), Status::ok);
        OPENSSL_free(out);
        EXPECT_EQ(nux::ecdsa_verify(&sig, d1.data(), 20, curve.get(), Q.get()), Status::ok);
        Bytes other = d1;
        other[0] ^= 0x80;
        EXPECT_EQ(nux::ecdsa_verify(&sig, other.data(), 20, curve.get(), Q.get()), Status::ecdsa_signature_invalid);
    }
#endif
}
INSTANTIATE_TEST_SUITE_P(Curves, EcdsaOpenssl, ::testing::ValuesIn(ec_test::all_curve_ids()), ec_test::curve_name);


// ---- signature DER: bad input ------------------------------------------------------

TEST(DsaSignatureDer, RoundTripAndBadInput) {
    Big r = from_hex("80" + std::string(38, '1')), sv = from_hex("7f");
    Sig sig;
    sig.s.r = r.release();
    sig.s.s = sv.release();
    const Bytes der = encode(&sig);
    EXPECT_EQ(nux_test::to_hex(der), "301a02150080" + std::string(38, '1') + "02017f");
    Sig back;
    ASSERT_EQ(nux::dsa_decode_signature(&back, der.data(), static_cast<uint32_t>(der.size())), Status::ok);
    EXPECT_EQ(nux::bigint_cmp(back.s.r, sig.s.r), 0);
    EXPECT_EQ(nux::bigint_cmp(back.s.s, sig.s.s), 0);
    // Cut at every length.
    for (size_t n = 0; n < der.size(); ++n) {
        Sig cut;
        const Status st = nux::dsa_decode_signature(&cut, der.data(), static_cast<uint32_t>(n));
        EXPECT_TRUE(st == Status::asn1_length_bad || st == Status::asn1_data_bad) << n;
    }
    struct Bad {
        const char* hex;
        Status expected;
    };
    const Bad bad[] = {
        {"311a021500", Status::asn1_data_bad},              // SET instead of SEQUENCE
        {"3006040101020101", Status::asn1_data_bad},        // OCTET STRING for r
        {"3006020101040101", Status::asn1_data_bad},        // OCTET STRING for s
        {"30060201010201", Status::asn1_length_bad},        // s runs past the input
        {"3005020101020101", Status::asn1_length_bad},      // s runs past the SEQUENCE
        {"3006020002010101", Status::asn1_length_bad},      // an empty INTEGER
        {"30800201010201010000", Status::asn1_length_bad},  // indefinite length
        {"3085010000000802010102010101", Status::asn1_length_bad},  // five length bytes
        {"308400000006020101020101", Status::ok},           // long form, four length bytes
        {"30070201010201010000", Status::ok},               // bytes after s
        {"3006020101020101ffff", Status::ok},               // bytes after the SEQUENCE
        {"300802030000010201ff", Status::ok},               // leading zeros; s = 0xff unsigned
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.hex);
        const Bytes in = nux_test::from_hex(b.hex);
        Sig out;
        EXPECT_EQ(nux::dsa_decode_signature(&out, in.data(), static_cast<uint32_t>(in.size())), b.expected);
    }
    Sig none;
    uint32_t len = 0;
    EXPECT_EQ(nux::dsa_encode_signature(nullptr, &len, &none), Status::invalid_input);
}

// ---- the edge cases ------------------------------------------------------------------

struct Fixture {
    Domain dom{make(), make(), make()};
    Big x = make(), y = make();
    Curve p256 = ec_test::curve_of(nux::EC_CURVE_PRIME256V1);
    Big d = make();
    Point Q = ec_test::point_of(p256.get());
    Bytes digest = digest_of(nux::hash_sha1, nux_test::bytes_of("edge cases"));
    Big dh_p, dh_g, dh_q;
    Fixture() {
        const auto recs = nux_test::read_vector_file("pkey_dh_rfc5114.vec", nux_test::VectorFile::partial);
        dh_p = from_hex(recs[0].get("p"));
        dh_g = from_hex(recs[0].get("g"));
        dh_q = from_hex(recs[0].get("q"));
        EXPECT_EQ(nux::dsa_generate_params(dom.p.get(), dom.q.get(), dom.g.get(), 64), Status::ok);
        EXPECT_EQ(nux::dsa_generate_key(x.get(), y.get(), dom.view()), Status::ok);
        EXPECT_EQ(nux::ecdsa_generate_key(d.get(), Q.get(), p256.get()), Status::ok);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

Big plus(const nux::BIGINT* v, int32_t add) {
    Big r = make();
    EXPECT_EQ(add >= 0 ? nux::bigint_add_word(r.get(), v, static_cast<uint32_t>(add))
                       : nux::bigint_sub_word(r.get(), v, static_cast<uint32_t>(-add)),
              Status::ok);
    return r;
}

// A DSA signature (r, s) checked with the fixture's key.
Status dsa_rs(const nux::BIGINT* r, const nux::BIGINT* s, const nux::BIGINT* y = nullptr) {
    auto& f = fixture();
    nux::NUX_DSA_SIG sig{const_cast<nux::BIGINT*>(r), const_cast<nux::BIGINT*>(s)};
    return nux::dsa_verify(&sig, f.digest.data(), 20, f.dom.view(), y != nullptr ? y : f.y.get());
}

Status ecdsa_rs(const nux::BIGINT* r, const nux::BIGINT* s, const nux::NUX_EC_CURVE* c = nullptr,
                const nux::NUX_EC_POINT* Q = nullptr) {
    auto& f = fixture();
    nux::NUX_DSA_SIG sig{const_cast<nux::BIGINT*>(r), const_cast<nux::BIGINT*>(s)};
    return nux::ecdsa_verify(&sig, f.digest.data(), 20, c != nullptr ? c : f.p256.get(), Q != nullptr ? Q : f.Q.get());
}

struct Edge {
    const char* name;
    Status expected;
    Status (*run)();
};

const Edge kEdges[] = {
    {"DSA r = 0", Status::dsa_signature_invalid, [] { return dsa_rs(bigint_test::from_int(0).get(), fixture().dom.q.get()); }},
    {"DSA r = q", Status::dsa_signature_invalid, [] { return dsa_rs(fixture().dom.q.get(), bigint_test::from_int(1).get()); }},
    {"DSA s = 0", Status::dsa_signature_invalid, [] { return dsa_rs(bigint_test::from_int(1).get(), bigint_test::from_int(0).get()); }},
    {"DSA s = q", Status::dsa_signature_invalid, [] { return dsa_rs(bigint_test::from_int(1).get(), fixture().dom.q.get()); }},
    {"DSA r absent", Status::dsa_signature_invalid, [] { return dsa_rs(nullptr, bigint_test::from_int(1).get()); }},
    {"ECDSA r = 0", Status::ecdsa_signature_invalid, [] { return ecdsa_rs(bigint_test::from_int(0).get(), bigint_test::from_int(1).get()); }},
    {"ECDSA r = n", Status::ecdsa_signature_invalid, [] { return ecdsa_rs(fixture().p256->order, bigint_test::from_int(1).get()); }},
    {"ECDSA s = 0", Status::ecdsa_signature_invalid, [] { return ecdsa_rs(bigint_test::from_int(1).get(), bigint_test::from_int(0).get()); }},
    {"ECDSA s = n", Status::ecdsa_signature_invalid, [] { return ecdsa_rs(bigint_test::from_int(1).get(), fixture().p256->order); }},
    // y = 1: v = (g^u1 mod p) mod q, so r = (g^(e s^-1) mod p) mod q would verify.
    {"DSA forged signature under y = 1", Status::dsa_signature_invalid, [] {
         auto& f = fixture();
         PoolOwner pool;
         Big s = bigint_test::from_int(1), e = make(), r = make(), t = make();
         EXPECT_EQ(nux::bigint_from_bytes(e.get(), f.digest.data(), 20), Status::ok);
         EXPECT_EQ(nux::bigint_mod(e.get(), e.get(), f.dom.q.get(), pool.p), Status::ok);
         EXPECT_EQ(nux::bigint_mod_exp(t.get(), f.dom.g.get(), e.get(), f.dom.p.get(), pool.p), Status::ok);
         EXPECT_EQ(nux::bigint_mod(r.get(), t.get(), f.dom.q.get(), pool.p), Status::ok);
         return dsa_rs(r.get(), s.get(), bigint_test::from_int(1).get());
     }},
    {"DSA y = 0", Status::dsa_signature_invalid, [] { return dsa_rs(bigint_test::from_int(1).get(), bigint_test::from_int(1).get(), bigint_test::from_int(0).get()); }},
    {"DSA y = p", Status::dsa_signature_invalid, [] { return dsa_rs(bigint_test::from_int(1).get(), bigint_test::from_int(1).get(), fixture().dom.p.get()); }},
    {"DSA key pair with y = 1", Status::dsa_keypair_invalid, [] {
         auto& f = fixture();
         return nux::dsa_check_key_pair(f.dom.q.get(), bigint_test::from_int(1).get(), f.dom.view());
     }},
    // Q = O, as the one octet 00 decodes: u1 G + u2 Q = u1 G, forgeable.
    {"ECDSA forged signature under Q = O", Status::ecdsa_signature_invalid, [] {
         auto& f = fixture();
         PoolOwner pool;
         Point O = ec_test::point_of(f.p256.get()), R = ec_test::point_of(f.p256.get());
         const uint8_t zero = 0;
         EXPECT_EQ(nux::ec_point_from_octets(f.p256.get(), O.get(), &zero, 1, pool.p), Status::ok);
         Big e = make(), x = make(), yy = make(), r = make();
         EXPECT_EQ(nux::bigint_from_bytes(e.get(), f.digest.data(), 20), Status::ok);
         EXPECT_EQ(nux::ec_point_mul(f.p256.get(), R.get(), f.p256->generator, e.get(), pool.p), Status::ok);
         EXPECT_EQ(nux::ec_point_get_affine(f.p256.get(), x.get(), yy.get(), R.get(), pool.p), Status::ok);
         EXPECT_EQ(nux::bigint_mod(r.get(), x.get(), f.p256->order, pool.p), Status::ok);
         return ecdsa_rs(r.get(), bigint_test::from_int(1).get(), f.p256.get(), O.get());
     }},
    {"ECDSA key pair with Q = O and d = n", Status::ecdsa_keypair_invalid, [] {
         auto& f = fixture();
         Point O = ec_test::point_of(f.p256.get());
         O->flags = nux::kEcPointInfinity;
         return nux::ecdsa_check_key_pair(f.p256->order, O.get(), f.p256.get());
     }},
    // sect163k1 has cofactor 2: (0, sqrt(b)) = (0, 1) has order 2.
    {"ECDSA low-order public point on sect163k1", Status::ecdsa_signature_invalid, [] {
         Curve c = ec_test::curve_of(nux::EC_CURVE_SECT163K1);
         PoolOwner pool;
         Point L = ec_test::point_of(c.get());
         EXPECT_EQ(nux::ec_point_set_affine(c.get(), L.get(), bigint_test::from_int(0).get(), bigint_test::from_int(1).get(), pool.p), Status::ok);
         EXPECT_EQ(nux::ec_point_is_on_curve(c.get(), L.get(), pool.p), 1);
         return ecdsa_rs(bigint_test::from_int(1).get(), bigint_test::from_int(1).get(), c.get(), L.get());
     }},
    {"DSA digest of 19 bytes (sign)", Status::invalid_input, [] {
         auto& f = fixture();
         Sig sig;
         return nux::dsa_sign(&sig, f.digest.data(), 19, f.dom.view(), f.x.get());
     }},
    {"DSA digest of 19 bytes (verify)", Status::invalid_input, [] {
         auto& f = fixture();
         nux::NUX_DSA_SIG sig{f.x.get(), f.x.get()};
         return nux::dsa_verify(&sig, f.digest.data(), 19, f.dom.view(), f.y.get());
     }},
    {"ECDSA digest of 19 bytes (sign)", Status::invalid_input, [] {
         auto& f = fixture();
         Sig sig;
         return nux::ecdsa_sign(&sig, f.digest.data(), 19, f.p256.get(), f.d.get());
     }},
    {"ECDSA digest of 19 bytes (verify)", Status::invalid_input, [] {
         auto& f = fixture();
         nux::NUX_DSA_SIG sig{f.d.get(), f.d.get()};
         return nux::ecdsa_verify(&sig, f.digest.data(), 19, f.p256.get(), f.Q.get());
     }},
    // Degenerate decoded domains would make the redraw loops spin.
    {"DSA signing with g = 0", Status::invalid_input, [] {
         auto& f = fixture();
         Big zero = bigint_test::from_int(0);
         Sig sig;
         return nux::dsa_sign(&sig, f.digest.data(), 20, {f.dom.p.get(), f.dom.q.get(), zero.get()}, f.x.get());
     }},
    {"DSA signing with g = 1", Status::invalid_input, [] {
         auto& f = fixture();
         Big one = bigint_test::from_int(1);
         Sig sig;
         return nux::dsa_sign(&sig, f.digest.data(), 20, {f.dom.p.get(), f.dom.q.get(), one.get()}, f.x.get());
     }},
    {"DSA signing with g = p", Status::invalid_input, [] {
         auto& f = fixture();
         Sig sig;
         return nux::dsa_sign(&sig, f.digest.data(), 20, {f.dom.p.get(), f.dom.q.get(), f.dom.p.get()}, f.x.get());
     }},
    {"DSA key generation with q = 1", Status::invalid_input, [] {
         auto& f = fixture();
         Big one = bigint_test::from_int(1), x = make(), y = make();
         return nux::dsa_generate_key(x.get(), y.get(), {f.dom.p.get(), one.get(), f.dom.g.get()});
     }},
    {"DSA signing with x = 0", Status::invalid_input, [] {
         auto& f = fixture();
         Sig sig;
         return nux::dsa_sign(&sig, f.digest.data(), 20, f.dom.view(), bigint_test::from_int(0).get());
     }},
    {"DSA signing with x = q", Status::invalid_input, [] {
         auto& f = fixture();
         Sig sig;
         return nux::dsa_sign(&sig, f.digest.data(), 20, f.dom.view(), f.dom.q.get());
     }},
    {"DSA record without g", Status::invalid_input, [] {
         auto& f = fixture();
         nux::NUX_DSA_PARAMS rec{};
         rec.p = f.dom.p.get();
         rec.q = f.dom.q.get();
         Sig sig;
         return nux::dsa_sign(&sig, f.digest.data(), 20, nux::dsa_domain(&rec), f.x.get());
     }},
    {"DSA verification without a record", Status::invalid_input, [] {
         auto& f = fixture();
         nux::NUX_DSA_SIG sig{f.x.get(), f.x.get()};
         return nux::dsa_verify(&sig, f.digest.data(), 20, nux::dsa_domain(nullptr), f.y.get());
     }},
    {"EC record without its curve", Status::invalid_input, [] {
         auto& f = fixture();
         nux::NUX_EC_PARAMS rec{};
         nux::NUX_DSA_SIG sig{f.d.get(), f.d.get()};
         return nux::ecdsa_verify(&sig, f.digest.data(), 20, nux::ecdsa_curve(&rec), f.Q.get());
     }},
    {"ECDSA signing with d = n", Status::invalid_input, [] {
         auto& f = fixture();
         Sig sig;
         return nux::ecdsa_sign(&sig, f.digest.data(), 20, f.p256.get(), f.p256->order);
     }},
    {"ECDSA without a curve", Status::invalid_input, [] {
         auto& f = fixture();
         Sig sig;
         return nux::ecdsa_sign(&sig, f.digest.data(), 20, nullptr, f.d.get());
     }},
    {"DH y = p - 1 with an odd q", Status::dh_public_key_invalid, [] {
         auto& f = fixture();
         return nux::dh_check_public_key(plus(f.dh_p.get(), -1).get(), {f.dh_p.get(), f.dh_g.get(), f.dh_q.get(), 0});
     }},
    {"DH y = 1", Status::dh_public_key_invalid, [] {
         auto& f = fixture();
         return nux::dh_check_public_key(bigint_test::from_int(1).get(), {f.dh_p.get(), f.dh_g.get(), nullptr, 0});
     }},
    {"DH y = g + 1, not in the subgroup", Status::dh_public_key_invalid, [] {
         auto& f = fixture();
         return nux::dh_check_public_key(plus(f.dh_g.get(), 1).get(), {f.dh_p.get(), f.dh_g.get(), f.dh_q.get(), 0});
     }},
    {"DH key pair checked on other parameters", Status::dh_keypair_invalid, [] {
         auto& f = fixture();
         Big x = make(), y = make();
         const nux::DhDomain mine{f.dh_p.get(), f.dh_g.get(), f.dh_q.get(), 0};
         EXPECT_EQ(nux::dh_generate_key(x.get(), y.get(), mine), Status::ok);
         EXPECT_EQ(nux::dh_check_key_pair(x.get(), y.get(), mine), Status::ok);
         return nux::dh_check_key_pair(x.get(), y.get(), {f.dom.p.get(), f.dom.g.get(), f.dom.q.get(), 0});
     }},
    {"DH record without g", Status::invalid_input, [] {
         auto& f = fixture();
         nux::NUX_DH_PARAMS rec{};
         rec.p = f.dh_p.get();
         rec.q = f.dh_q.get();
         Big x = make(), y = make();
         return nux::dh_generate_key(x.get(), y.get(), nux::dh_domain(&rec));
     }},
    {"DH record without p", Status::invalid_input, [] {
         auto& f = fixture();
         nux::NUX_DH_PARAMS rec{};
         rec.g = f.dh_g.get();
         return nux::dh_check_public_key(f.dh_g.get(), nux::dh_domain(&rec));
     }},
};

TEST(PkeyEdgeCases, Table) {
    for (const auto& e : kEdges) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.run(), e.expected);
    }
}

TEST(PkeyEdgeCases, Sect163k1PrivateKeysBelowN) {
    Curve c = ec_test::curve_of(nux::EC_CURVE_SECT163K1);
    EXPECT_EQ(nux::bigint_byte_length(c->order), 21);
    for (int i = 0; i < 32; ++i) {
        Big d = make();
        Point Q = ec_test::point_of(c.get());
        ASSERT_EQ(nux::ecdsa_generate_key(d.get(), Q.get(), c.get()), Status::ok);
        EXPECT_LT(nux::bigint_ucmp(d.get(), c->order), 0);
        EXPECT_FALSE(nux::bigint_is_zero(d.get()));
    }
}

// Two signatures of one message differ and verify; a longer digest
// contributes its first 20 bytes.
TEST(PkeyEdgeCases, FreshSignaturesAndLongerDigests) {
    auto& f = fixture();
    const Bytes d32 = digest_of(nux::hash_sha256, nux_test::bytes_of("abc"));
    Sig a, b, c, e;
    ASSERT_EQ(nux::dsa_sign(&a, d32.data(), 32, f.dom.view(), f.x.get()), Status::ok);
    ASSERT_EQ(nux::dsa_sign(&b, d32.data(), 32, f.dom.view(), f.x.get()), Status::ok);
    EXPECT_NE(nux::bigint_cmp(a.s.r, b.s.r), 0);
    EXPECT_EQ(nux::dsa_verify(&a, d32.data(), 20, f.dom.view(), f.y.get()), Status::ok);
    EXPECT_EQ(nux::dsa_verify(&b, d32.data(), 32, f.dom.view(), f.y.get()), Status::ok);
    ASSERT_EQ(nux::ecdsa_sign(&c, d32.data(), 32, f.p256.get(), f.d.get()), Status::ok);
    ASSERT_EQ(nux::ecdsa_sign(&e, d32.data(), 32, f.p256.get(), f.d.get()), Status::ok);
    EXPECT_NE(nux::bigint_cmp(c.s.r, e.s.r), 0);
    EXPECT_EQ(nux::ecdsa_verify(&c, d32.data(), 20, f.p256.get(), f.Q.get()), Status::ok);
    EXPECT_EQ(nux::ecdsa_verify(&e, d32.data(), 32, f.p256.get(), f.Q.get()), Status::ok);
    Bytes tail = d32;
    tail[25] ^= 1;  // past the first 20 bytes: no effect
    EXPECT_EQ(nux::ecdsa_verify(&e, tail.data(), 32, f.p256.get(), f.Q.get()), Status::ok);
    EXPECT_EQ(nux::dsa_verify(&b, tail.data(), 32, f.dom.view(), f.y.get()), Status::ok);
}


// ---- known answers with a fixed nonce ------------------------------------------------

// The random source's first request gets k (big-endian, of the request's
// length); later ones (coordinate randomisation, blinding) a counter's bytes.
struct FixedNonce {
    Bytes k;
    int calls = 0;
    uint8_t counter = 1;
    static nux::Status fill(void* ctx, uint8_t* out, uint32_t len) noexcept {
        auto* f = static_cast<FixedNonce*>(ctx);
        if (f->calls++ == 0) {
            const size_t pad = len > f->k.size() ? len - f->k.size() : 0;
            for (uint32_t i = 0; i < len; ++i) out[i] = i < pad ? 0 : f->k[i - pad];
        } else {
            for (uint32_t i = 0; i < len; ++i) out[i] = f->counter++ | 1;
        }
        return nux::Status::ok;
    }
};

class RandomSourceScope {
public:
    explicit RandomSourceScope(FixedNonce& f) : rs_{&FixedNonce::fill, &f} { nux::random_source_set_for_testing(&rs_); }
    ~RandomSourceScope() { nux::random_source_set_for_testing(nullptr); }
    RandomSourceScope(const RandomSourceScope&) = delete;
    RandomSourceScope& operator=(const RandomSourceScope&) = delete;

private:
    nux::RandomSource rs_;
};

TEST(EcdsaKnownAnswer, Rfc6979Sha1) {
    const Bytes digest = digest_of(nux::hash_sha1, nux_test::bytes_of("sample"));
    int curves = 0;
    for (const auto& rec : nux_test::read_vector_file("pkey_ecdsa_rfc6979.vec")) {
        SCOPED_TRACE(rec.section);
        Curve c = ec_test::curve_of(rec.section == "sect283k1" ? nux::EC_CURVE_SECT283K1 : nux::EC_CURVE_PRIME256V1);
        Big d = from_hex(rec.get("x"));
        PoolOwner pool;
        Point Q = ec_test::point_of(c.get());
        ASSERT_EQ(nux::ec_point_mul_window(c.get(), Q.get(), c->generator, d.get(), pool.p), Status::ok);
        if (rec.has("Ux")) {
            Point U = ec_test::point_of(c.get());
            ASSERT_EQ(nux::ec_point_set_affine(c.get(), U.get(), from_hex(rec.get("Ux")).get(), from_hex(rec.get("Uy")).get(),
                                               pool.p),
                      Status::ok);
            EXPECT_EQ(nux::ecdsa_check_key_pair(d.get(), U.get(), c.get()), Status::ok);
        }
        FixedNonce nonce{nux_test::from_hex((rec.get("k").size() % 2 ? "0" : "") + rec.get("k"))};
        Sig sig;
        {
            RandomSourceScope scope(nonce);
            ASSERT_EQ(nux::ecdsa_sign(&sig, digest.data(), 20, c.get(), d.get()), Status::ok);
        }
        EXPECT_EQ(bigint_test::to_hex(sig.s.r), bigint_test::to_hex(from_hex(rec.get("r")).get()));
        EXPECT_EQ(bigint_test::to_hex(sig.s.s), bigint_test::to_hex(from_hex(rec.get("s")).get()));
        EXPECT_EQ(nux::ecdsa_verify(&sig, digest.data(), 20, c.get(), Q.get()), Status::ok);
        ++curves;
    }
    EXPECT_EQ(curves, 2);
}

// With the nonce fixed, DSA's signature is the standard's: s = k^-1 (e + x r)
// with r = (g^k mod p) mod q, computed here by plain arithmetic.
TEST(DsaKnownAnswer, FixedNonceMatchesTheFormula) {
    auto& f = fixture();
    FixedNonce nonce{nux_test::from_hex("0123456789abcdef0123456789abcdef01234567")};
    Sig sig;
    {
        RandomSourceScope scope(nonce);
        ASSERT_EQ(nux::dsa_sign(&sig, f.digest.data(), 20, f.dom.view(), f.x.get()), Status::ok);
    }
    PoolOwner pool;
    Big k = from_hex("0123456789abcdef0123456789abcdef01234567"), t = make(), r = make(), e = make(), s = make();
    ASSERT_EQ(nux::bigint_mod_exp(t.get(), f.dom.g.get(), k.get(), f.dom.p.get(), pool.p), Status::ok);
    ASSERT_EQ(nux::bigint_mod(r.get(), t.get(), f.dom.q.get(), pool.p), Status::ok);
    ASSERT_EQ(nux::bigint_from_bytes(e.get(), f.digest.data(), 20), Status::ok);
    ASSERT_EQ(nux::bigint_mod_mul(t.get(), f.x.get(), r.get(), f.dom.q.get(), pool.p), Status::ok);
    ASSERT_EQ(nux::bigint_mod_add(t.get(), t.get(), e.get(), f.dom.q.get(), pool.p), Status::ok);
    ASSERT_EQ(nux::bigint_mod_inverse(s.get(), k.get(), f.dom.q.get(), pool.p), Status::ok);
    ASSERT_EQ(nux::bigint_mod_mul(s.get(), s.get(), t.get(), f.dom.q.get(), pool.p), Status::ok);
    EXPECT_EQ(nux::bigint_cmp(sig.s.r, r.get()), 0);
    EXPECT_EQ(nux::bigint_cmp(sig.s.s, s.get()), 0);
}

}  // namespace
