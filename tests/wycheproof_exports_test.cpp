// Project Wycheproof's vectors through the exports: every applicable file's
// cases go through the NUX_ functions a program calls (key objects from
// their DER images, NUX_PKEY_Decrypt, NUX_PKEY_Verify, NUX_PKEY_Sign_Hash,
// NUX_MAC, NUX_Cipher_Encrypt and NUX_Cipher_Decrypt, in non-approved mode),
// and each verdict is compared with the file's: "valid" must pass, "invalid"
// must fail, "acceptable" may do either. Each test prints per source file the
// cases passed, the expected differences and the cases not applicable.
//
// The vector files are converted by data/convert_wycheproof.py (RSA, HMAC,
// CBC) or by hand (DSA, ECDSA, see their headers); the ECDSA cases with SHA-1
// on the module's eight curves, which no published file has, are made by
// data/make_ecdsa_sha1_openssl.py.
//
// Expected differences (the module decides on purpose):
// - RSASSA-PKCS1-v1_5 with SHA-224: the module has no DigestInfo for it, so
//   signatures over a SHA-224 digest do not verify (rsa_pkcs1_2048_sig_gen).
// - RSASSA-PSS accepts any salt length: the invalid cases whose only fault is
//   the salt length ("s_len changed to N") verify.
// - DSA: the invalid cases of wycheproof::kDsaLenient (encodings the lenient
//   DER reader accepts) verify.
// - ECDSA: e is the first 20 bytes of the digest, never the leftmost bits of
//   the order's length: the valid cases of the SHA-224 and SHA-256 files do
//   not verify (their invalid cases must still fail).
// Not applicable: the secp224r1 cases (no such curve in the catalogue), and
// the DSA groups of 2048 bits, whose SHA-224 and SHA-256 digests no
// DSA signature id takes (left out of pkey_wycheproof_dsa.vec). Files the
// module has no counterpart for are not converted: GCM, CCM, key wrap and
// KWP of ARIA and SEED, ARIA-CMAC (no such modes or MAC), and the ECDH files
// (no key agreement among the exports; ec_wycheproof_test runs them on the
// point operations).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "pkey_test_util.h"
#include "wycheproof_util.h"

namespace {

using namespace pkey_test;
using nux_test::Record;

[[maybe_unused]] ::testing::Environment* const kMode = ::testing::AddGlobalTestEnvironment(new NonApprovedMode);

using wycheproof::hash_id_of;
using wycheproof::mgf_of;
// The RSASSA-PKCS1-v1_5 signature id of a digest; 4 (SHA-256) for SHA-224,
// which has no id of its own and goes through NUX_PKEY_Verify_Hash.
int32_t v15_id_of(int32_t hash_id) {
    switch (hash_id) {
        case NUX_HASH_SHA1: return 3;
        case NUX_HASH_SHA384: return 5;
        case NUX_HASH_SHA512: return 6;
        default: return 4;
    }
}
Bytes digest(int32_t hash_id, const Bytes& msg) {
    uint8_t out[64];
    uint32_t n = 0;
    EXPECT_EQ(NUX_Hash(out, &n, msg.data(), static_cast<uint32_t>(msg.size()), hash_id), 0);
    return Bytes(out, out + n);
}
const uint8_t* ptr(const Bytes& b) {
    static const uint8_t empty = 0;
    return b.empty() ? &empty : b.data();
}
uint32_t len(const Bytes& b) { return static_cast<uint32_t>(b.size()); }

// The DER INTEGER of a big-endian two's-complement value as the files give it.
Bytes der_integer(const Bytes& v) { return tlv(0x02, v.empty() ? Bytes{0} : v); }

enum class Verdict { passed, expected_difference, not_applicable };

struct Tally {
    std::map<std::string, std::array<int, 3>> by_file;
    void add(const std::string& file, Verdict v) { ++by_file[file][static_cast<int>(v)]; }
    ~Tally() {
        for (const auto& [f, c] : by_file)
            std::printf("  %-44s passed %4d  expected differences %3d  not applicable %3d\n", f.c_str(), c[0], c[1],
                        c[2]);
    }
};

// The comparison of one case: `ok` is the module's verdict; `excepted` marks
// a case of the exception list, which must then give the opposite of the
// file's verdict.
Verdict judge(const Record& r, bool ok, bool excepted = false) {
    const std::string result = r.get("result");
    if (result == "acceptable") return Verdict::passed;
    const bool want = result == "valid";
    EXPECT_TRUE(result == "valid" || result == "invalid") << result;
    if (excepted) {
        EXPECT_NE(ok, want) << "listed as an expected difference, but gives the file's verdict";
        return Verdict::expected_difference;
    }
    EXPECT_EQ(ok, want);
    return Verdict::passed;
}

// Walks a vector file: a record with `group` is handed to on_group, every
// other to on_test with the last group.
void walk(const std::string& file, const std::function<void(const Record&)>& on_group,
          const std::function<void(const Record& group, const Record& test)>& on_test) {
    const auto records = nux_test::read_vector_file(file);
    ASSERT_GT(records.size(), 10u);
    const Record* group = nullptr;
    for (const auto& r : records) {
        if (r.has("group")) {
            SCOPED_TRACE(r.section + " group " + r.get("group"));
            group = &r;
            on_group(r);
            continue;
        }
        ASSERT_NE(group, nullptr);
        SCOPED_TRACE(r.section + " tcId " + r.get("tcId") + " " + r.get("comment") + " [" + r.get("flags") + "]");
        on_test(*group, r);
    }
}

// ---- RSA ------------------------------------------------------------------

struct RsaKey {
    Private priv;
    Public pub;
};

// Key objects from a group's integers: RSAPrivateKey (RFC 8017 A.1.2) when
// the group has d (the CRT values 0 where the file has none), RSAPublicKey.
RsaKey rsa_key(const Record& g) {
    RsaKey k;
    const Bytes n = der_integer(g.hex("n")), e = der_integer(g.hex("e"));
    k.pub = decode_public(NUX_PKEY_RSA, tlv(0x30, cat({n, e})));
    if (g.has("asn")) {
                EXPECT_EQ(public_der(k.pub.get(), nullptr), g.hex("asn"));
            }
    if (g.has("d")) {
        const auto opt = [&](const char* f) { return der_integer(g.has(f) ? g.hex(f) : Bytes{0}); };
        const Bytes der = tlv(0x30, cat({der_integer({0}), n, e, der_integer(g.hex("d")), opt("p"), opt("q"),
                                         opt("dp"), opt("dq"), opt("qi")}));
        k.priv = new_private();
        EXPECT_EQ(NUX_PKEY_PrivateKey_FromBinary(k.priv.get(), NUX_PKEY_RSA, der.data(), len(der), nullptr), 0);
    }
    return k;
}

void rsa_decryption(const std::string& file, bool oaep) {
    Tally tally;
    RsaKey key;
    walk(
        file, [&](const Record& g) { key = rsa_key(g); },
        [&](const Record& g, const Record& r) {
            const Bytes ct = r.hex("ct"), msg = r.hex("msg");
            NUX_PKEY_OAEP_PARAMS p{};
            Bytes label;
            if (oaep) {
                label = r.hex("label");
                p = {static_cast<uint32_t>(hash_id_of(g.get("sha"))), mgf_of(g.get("mgfSha")), NUX_MGF_MGF1,
                     label.empty() ? nullptr : label.data(), len(label)};
            }
            Bytes out(256);
            uint32_t n = 0;
            const int32_t rc = NUX_PKEY_Decrypt(out.data(), &n, ptr(ct), len(ct),
                                                oaep ? NUX_PENC_RSAES_OAEP : NUX_PENC_RSAES_PKCS1_V15, key.priv.get(),
                                                nullptr, oaep ? &p : nullptr);
            if (rc != 0) {
                EXPECT_EQ(rc, NUX_ERR_PKCS1_DECRYPTION_ERROR);
            }  // one code for every fault
            out.resize(rc == 0 ? n : 0);
            tally.add(r.section, judge(r, rc == 0 && out == msg));
        });
}

TEST(WycheproofExports, RsaOaepDecrypt) { rsa_decryption("rsa_oaep_wycheproof.vec", true); }
TEST(WycheproofExports, RsaPkcs1Decrypt) { rsa_decryption("rsa_pkcs1_wycheproof.vec", false); }

TEST(WycheproofExports, RsaPkcs1Signatures) {
    Tally tally;
    RsaKey key;
    walk(
        "rsa_sig_wycheproof.vec", [&](const Record& g) { key = rsa_key(g); },
        [&](const Record& g, const Record& r) {
            const int32_t h = hash_id_of(g.get("sha"));
            const int32_t id = v15_id_of(h);
            const Bytes msg = r.hex("msg"), sig = r.hex("sig"), d = digest(h, msg);
            const bool gen = r.section == "rsa_pkcs1_2048_sig_gen";
            const int32_t rc =
                h == NUX_HASH_SHA224
                    ? NUX_PKEY_Verify_Hash(ptr(sig), len(sig), h, d.data(), len(d), id, key.pub.get(), nullptr, nullptr)
                    : NUX_PKEY_Verify(ptr(sig), len(sig), 0, ptr(msg), len(msg), id, key.pub.get(), nullptr, nullptr);
            if (rc != 0) {
                EXPECT_EQ(rc, NUX_ERR_PKCS1_SIGNATURE_INVALID);
            }
            if (gen && key.priv && h != NUX_HASH_SHA224) {
                // deterministic: the module's signature is the file's, byte for byte
                uint8_t out[256];
                uint32_t n = 0;
                ASSERT_EQ(NUX_PKEY_Sign_Hash(out, &n, h, d.data(), len(d), id, key.priv.get(), nullptr, nullptr), 0);
                EXPECT_EQ(Bytes(out, out + n), sig);
            }
            // the generation file's acceptable cases are signatures the module must verify
            const bool must = gen && r.get("result") == "acceptable";
            if (must) {
                EXPECT_EQ(rc, 0);
            }
            tally.add(r.section, judge(r, rc == 0, h == NUX_HASH_SHA224));
        });
}

TEST(WycheproofExports, RsaPssVerify) {
    Tally tally;
    RsaKey key;
    walk(
        "rsa_pss_wycheproof.vec", [&](const Record& g) { key = rsa_key(g); },
        [&](const Record& g, const Record& r) {
            g.get("sLen");  // any salt length verifies
            const NUX_PKEY_PSS_PARAMS p{static_cast<uint32_t>(hash_id_of(g.get("sha"))), mgf_of(g.get("mgfSha"))};
            const Bytes msg = r.hex("msg"), sig = r.hex("sig");
            const int32_t rc = NUX_PKEY_Verify(ptr(sig), len(sig), 0, ptr(msg), len(msg), 11, key.pub.get(), nullptr, &p);
            if (rc != 0) {
                EXPECT_EQ(rc, NUX_ERR_PKCS1_SIGNATURE_INVALID);
            }
            const bool salt_only = r.get("comment").rfind("s_len changed to ", 0) == 0;
            tally.add(r.section, judge(r, rc == 0, salt_only));
        });
}

// ---- DSA and ECDSA ----------------------------------------------------------

TEST(WycheproofExports, DsaVerify) {
    std::set<int> lenient;
    for (const auto& l : wycheproof::kDsaLenient) lenient.insert(l.tc);
    Tally tally;
    Params params;
    Public pub;
    walk(
        "pkey_wycheproof_dsa.vec",
        [&](const Record& g) {
            params = decode_params(NUX_PKEY_DSA,
                                   tlv(0x30, cat({der_integer(g.hex("p")), der_integer(g.hex("q")), der_integer(g.hex("g"))})));
            pub = decode_public(NUX_PKEY_DSA, der_integer(g.hex("y")), params.get());
        },
        [&](const Record&, const Record& r) {
            const Bytes msg = r.hex("msg"), sig = r.hex("sig");
            const int32_t rc = NUX_PKEY_Verify(ptr(sig), len(sig), 0, ptr(msg), len(msg), 15, pub.get(), params.get(), nullptr);
            EXPECT_TRUE(rc == 0 || rc == NUX_ERR_DSA_SIGNATURE_INVALID || rc == NUX_ERR_ASN1_DATA_BAD ||
                        rc == NUX_ERR_ASN1_LENGTH_BAD)
                << rc;
            tally.add(r.section, judge(r, rc == 0, lenient.count(std::stoi(r.get("tcId"))) != 0));
        });
}

// ECDSA files: `digest_kind` 0 verifies the message with the id's SHA-1;
// otherwise the file's digest of the message goes through Verify_Hash.
void ecdsa_file(const std::string& file, bool sha1) {
    Tally tally;
    Params params;
    Public pub;
    int32_t hash_id = NUX_HASH_SHA1;
    walk(
        file,
        [&](const Record& g) {
            const Bytes oid = g.hex("oid"), point = g.hex("public");
            if (!sha1) hash_id = hash_id_of(g.get("sha"));
            params = new_params();
            pub.reset();
            const int32_t rc = NUX_PKEY_Parameters_Decode(params.get(), NUX_PKEY_ECDSA, oid.data(), len(oid));
            if (g.section == "secp224r1") {
                EXPECT_EQ(rc, NUX_ERR_EC_CURVE_NOT_IMPLEMENTED);
                return;
            }
            ASSERT_EQ(rc, 0);
            pub = decode_public(NUX_PKEY_ECDSA, tlv(0x04, point), params.get());
        },
        [&](const Record&, const Record& r) {
            const Bytes msg = r.hex("msg"), sig = r.hex("sig");
            const std::string file_name = r.section;
            if (!pub) {
                r.get("result");  // the whole file is left out
                tally.add(file_name, Verdict::not_applicable);
                return;
            }
            int32_t rc;
            if (sha1) {
                rc = NUX_PKEY_Verify(ptr(sig), len(sig), 0, ptr(msg), len(msg), 21, pub.get(), params.get(), nullptr);
            } else {
                const Bytes d = digest(hash_id, msg);
                rc = NUX_PKEY_Verify_Hash(ptr(sig), len(sig), hash_id, d.data(), len(d), 21, pub.get(), params.get(),
                                          nullptr);
            }
            EXPECT_TRUE(rc == 0 || rc == NUX_ERR_ECDSA_SIGNATURE_INVALID || rc == NUX_ERR_ASN1_DATA_BAD ||
                        rc == NUX_ERR_ASN1_LENGTH_BAD)
                << rc;
            // over SHA-224 and SHA-256 a valid signature is over other bits than e
            tally.add(file_name, judge(r, rc == 0, !sha1 && r.get("result") == "valid"));
        });
}

TEST(WycheproofExports, EcdsaVerify) { ecdsa_file("pkey_wycheproof_ecdsa.vec", false); }
TEST(WycheproofExports, EcdsaSha1EightCurves) { ecdsa_file("pkey_ecdsa_sha1_openssl.vec", true); }

// ---- HMAC and CBC -------------------------------------------------------------

TEST(WycheproofExports, Hmac) {
    const std::map<std::string, int32_t> ids = {{"hmac_sha1", NUX_MAC_HMAC_SHA1},     {"hmac_sha224", NUX_MAC_HMAC_SHA224},
                                                {"hmac_sha256", NUX_MAC_HMAC_SHA256}, {"hmac_sha384", NUX_MAC_HMAC_SHA384},
                                                {"hmac_sha512", NUX_MAC_HMAC_SHA512}};
    Tally tally;
    uint32_t tag_bytes = 0;
    walk(
        "mac_hmac_wycheproof.vec", [&](const Record& g) { tag_bytes = static_cast<uint32_t>(std::stoi(g.get("tagSize")) / 8); },
        [&](const Record&, const Record& r) {
            const Bytes key = r.hex("key"), msg = r.hex("msg"), tag = r.hex("tag");
            NUX_SECRET_KEY k{};
            const int32_t id = ids.at(r.section);
            ASSERT_EQ(NUX_SKEY_SecretKey_EncodeKey(&k, id, ptr(key), len(key)), 0);
            uint8_t out[64];
            uint32_t n = 0;
            ASSERT_EQ(NUX_MAC(out, &n, ptr(msg), len(msg), &k, id, nullptr), 0);
            ASSERT_GE(n, tag_bytes);
            tally.add(r.section, judge(r, Bytes(out, out + tag_bytes) == tag));
        });
}

TEST(WycheproofExports, CbcPkcs5) {
    Tally tally;
    walk(
        "cipher_cbc_wycheproof.vec", [](const Record&) {},
        [&](const Record&, const Record& r) {
            const int32_t id = r.section == "aes_cbc_pkcs5" ? NUX_CIPHER_AES : NUX_CIPHER_ARIA;
            const Bytes key = r.hex("key"), iv = r.hex("iv"), msg = r.hex("msg"), ct = r.hex("ct");
            NUX_SECRET_KEY k{};
            ASSERT_EQ(NUX_SKEY_SecretKey_EncodeKey(&k, id, key.data(), len(key)), 0);
            NUX_CIPHER_PARAMS p{};
            p.mode = NUX_MODE_CBC;
            p.padding = NUX_PAD_PKCS7;
            ASSERT_EQ(iv.size(), 16u);
            std::memcpy(p.iv, iv.data(), 16);
            p.iv_length = 16;
            Bytes out(ct.size() + 16);
            uint32_t n = 0;
            const int32_t rc = NUX_Cipher_Decrypt(out.data(), &n, ptr(ct), len(ct), &k, id, &p);
            if (rc != 0) {
                EXPECT_TRUE(rc == NUX_ERR_CIPHER_PADDING_INVALID || rc == NUX_ERR_CIPHER_MODE_SIZE_INVALID) << rc;
            }
            out.resize(rc == 0 ? n : 0);
            const bool ok = rc == 0 && out == msg;
            if (r.get("result") == "valid") {
                Bytes enc(msg.size() + 16);
                ASSERT_EQ(NUX_Cipher_Encrypt(enc.data(), &n, ptr(msg), len(msg), &k, id, &p), 0);
                enc.resize(n);
                EXPECT_EQ(enc, ct);
            }
            tally.add(r.section, judge(r, ok));
        });
}

}  // namespace
