// Project Wycheproof's RSA vectors (tests/data/rsa_*_wycheproof.vec, see
// convert_wycheproof.py): OAEP and PKCS #1 v1.5 decryption, v1.5
// verification and deterministic signing, PSS verification. Each test
// prints its tally per source file: cases passed and expected differences.
//
// Expected differences, where the module decides on purpose:
// - v1.5 signatures with SHA-224 carry no DigestInfo: those sig_gen groups
//   are skipped.
// - the v1.5 verifier compares the whole encoded block, so the acceptable
//   MissingNull cases (DigestInfo without the NULL parameters) fail.
// - the PSS verifier accepts any salt length: the invalid cases whose only
//   fault is the salt length ("s_len changed to N") verify.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "pkey/pkey.h"
#include "rsa_test_util.h"
#include "wycheproof_util.h"

namespace {

using namespace nux;
using namespace rsa_test;
using nux_test::Record;

using wycheproof::hash_id_of;
using wycheproof::mgf_of;

struct Tally {
    std::map<std::string, std::pair<int, int>> by_file;  // passed, expected differences
    void pass(const std::string& f) { ++by_file[f].first; }
    void differ(const std::string& f) { ++by_file[f].second; }
    ~Tally() {
        for (const auto& [f, c] : by_file) std::printf("  %-44s passed %4d  expected differences %3d\n", f.c_str(), c.first, c.second);
    }
};

// Walks a file: group records set the key (and group fields), test records
// go to `check` with the current key and group.
template <typename Check>
void walk(const std::string& file, Check check) {
    const auto records = nux_test::read_vector_file(file);
    ASSERT_GT(records.size(), 10u);
    std::unique_ptr<Key> key;
    const Record* group = nullptr;
    for (const auto& r : records) {
        if (r.has("group")) {
            r.get("group");
            key = std::make_unique<Key>();
            const auto opt = [&](const char* f) { return r.has(f) ? r.hex(f) : Bytes{}; };
            set_key(*key, r.hex("n"), r.hex("e"), opt("d"), opt("p"), opt("q"), opt("dp"), opt("dq"), opt("qi"));
            if (r.has("asn")) {
                // the RSAPublicKey DER decodes to the same n and e
                const Bytes der = r.hex("asn");
                NUX_PKEY_PUBLIC_KEY obj{};
                EXPECT_EQ(pkey_public_from_der(&obj, pkey_rsa, der.data(), static_cast<uint32_t>(der.size()), nullptr),
                          Status::ok);
                const NUX_RSA_PUBLIC_KEY* body = pkey_rsa_public_body(&obj);
                EXPECT_TRUE(body != nullptr && bigint_cmp(body->n, key->pub.n) == 0 && bigint_cmp(body->e, key->pub.e) == 0);
                pkey_public_reset(&obj);
            }
            group = &r;
            continue;
        }
        ASSERT_NE(group, nullptr);
        std::string trace = r.section;
        trace.append(" tcId ").append(r.get("tcId")).append(" ").append(r.get("comment"));
        trace.append(" [").append(r.get("flags")).append("]");
        SCOPED_TRACE(trace);
        check(*key, *group, r);
    }
}

// valid: the message comes out; invalid: -711, whatever the fault.
void expect_decryption(const Out& out, const Record& r) {
    const Bytes msg = r.hex("msg");
    if (r.get("result") == "valid") {
        ASSERT_EQ(out.status, Status::ok);
        EXPECT_EQ(out.bytes, msg);
    } else {
        EXPECT_EQ(out.status, Status::pkcs1_decryption_error);
    }
}

TEST(RsaWycheproof, OaepDecrypt) {
    Tally tally;
    walk("rsa_oaep_wycheproof.vec", [&](const Key& key, const Record& g, const Record& r) {
        const Bytes label = r.hex("label");
        const auto p = oaep(static_cast<uint32_t>(hash_id_of(g.get("sha"))), mgf_of(g.get("mgfSha")), label);
        expect_decryption(oaep_decrypt(key, r.hex("ct"), p), r);
        tally.pass(r.section);
    });
}

TEST(RsaWycheproof, Pkcs1Decrypt) {
    Tally tally;
    walk("rsa_pkcs1_wycheproof.vec", [&](const Key& key, const Record&, const Record& r) {
        expect_decryption(v15_decrypt(key, r.hex("ct")), r);
        tally.pass(r.section);
    });
}

TEST(RsaWycheproof, Pkcs1Signatures) {
    Tally tally;
    walk("rsa_sig_wycheproof.vec", [&](const Key& key, const Record& g, const Record& r) {
        const int32_t h = hash_id_of(g.get("sha"));
        const Bytes sig = r.hex("sig"), d = digest(h, r.hex("msg"));
        const std::string result = r.get("result");
        const bool gen = r.section == "rsa_pkcs1_2048_sig_gen";
        if (gen && h == NUX_HASH_SHA224) {
            // no DigestInfo for SHA-224 in this module: the signature differs
            EXPECT_NE(v15_sign(key, h, d).bytes, sig);
            tally.differ(r.section);
            return;
        }
        const Status st = v15_verify(key, h, d, sig);
        if (result == "valid" || (gen && result == "acceptable")) {
            EXPECT_EQ(st, Status::ok);
        } else {
            EXPECT_EQ(st, Status::pkcs1_signature_invalid);
        }
        if (gen) {
            // deterministic: the module's signature is the vector's, byte for byte
            const Out s = v15_sign(key, h, d);
            ASSERT_EQ(s.status, Status::ok);
            EXPECT_EQ(s.bytes, sig);
        }
        if (result == "acceptable" && !gen) {
            EXPECT_NE(r.get("flags").find("MissingNull"), std::string::npos);
            tally.differ(r.section);
        } else {
            tally.pass(r.section);
        }
    });
}

TEST(RsaWycheproof, PssVerify) {
    Tally tally;
    std::string salt_changed;
    walk("rsa_pss_wycheproof.vec", [&](const Key& key, const Record& g, const Record& r) {
        const int32_t h = hash_id_of(g.get("sha"));
        g.get("sLen");
        const Status st = pss_verify(key, digest(h, r.hex("msg")), r.hex("sig"), static_cast<uint32_t>(h),
                                     mgf_of(g.get("mgfSha")));
        const std::string result = r.get("result"), comment = r.get("comment");
        if (result == "valid") {
            EXPECT_EQ(st, Status::ok);
            tally.pass(r.section);
        } else if (comment.rfind("s_len changed to ", 0) == 0) {
            // the salt length is the only fault, and any salt length verifies
            EXPECT_EQ(st, Status::ok);
            salt_changed.append(" ").append(r.section, 9).append(":").append(r.get("tcId"));
            tally.differ(r.section);
        } else {
            EXPECT_EQ(st, Status::pkcs1_signature_invalid);
            tally.pass(r.section);
        }
    });
    std::printf("  verified with another salt length (file:tcId):%s\n", salt_changed.c_str());
}

}  // namespace
