// The public-key cases of the constant-time check: each private operation
// runs with the private key's words marked undefined, and with every byte
// of the random generator (nonces, blinding values, the mask of the blinded
// inversion) undefined as it is drawn, so memcheck reports any branch or
// memory index that depends on them. Results are marked defined again and
// checked: a signature by the public verification, a decryption or a shared
// secret against the value computed beforehand with public arithmetic.
// Sizes are small where the code path is the same (RSA-1024, a 1024-bit
// DSA domain with a 224-bit q).
#include <cstring>
#include <vector>

#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_pool.h"
#include "core/secure.h"
#include "core/test_seams.h"
#include "ct_marks.h"
#include "ec/ec_arith.h"
#include "ec/ec_curve.h"
#include "ec/ec_point.h"
#include "hash/hash.h"
#include "mac/hmac.h"
#include "pkey/dh.h"
#include "pkey/dsa.h"
#include "pkey/ecdsa.h"
#include "pkey/eckcdsa.h"
#include "pkey/kcdsa.h"
#include "pkey/pkcs1.h"
#include "pkey/rsa.h"

namespace ct_check {
namespace {

using namespace nux;

// An RSA-1024 key and a 1024-bit domain (p, q of 224 bits, g) with a
// private x and y = g^x mod p, made with OpenSSL (genrsa, dsaparam, gendsa).
const char* const kRsaN =
    "a4cfaeb7538c1e6c7d29a9de71956b3cf27ef7ac781f3e96bdc48e2260ba4d8ae0de5f96f212f3743060c0f805f6f568"
    "e38e99ab03870a23755f3a75da2167591fddd27cb91e2e86cd8d8af267e674b5697f097c856fe13132211d6b510704f1"
    "959e49f3cc86a28166cb981ca6fe2b35df1df3eaacecbbac1cff20943103097b";
const char* const kRsaD =
    "1640d8957659780e2c04412480efacf028ca0e05229f0d636b322c02e64ea183bc032aa306029b0eb82d8840b5057873"
    "762e5dff62558c7fe72c39878a317273b5b2a18e203238fd3d7c11d8fc297ca1c0f2c9c39907d45d548fcd74011d7690"
    "0691c95d2159b47de42cc6405a075b1181f723df2304de1c1ccfc041298aa821";
const char* const kRsaP =
    "d9aa3b7fb588afc3c2c302e33c38ab421e225342e5b8def860732c77792735c0e882056f0f3558e7cc483b99e4d7cfe0"
    "7d036df467dddd81b12a242c739b838b";
const char* const kRsaQ =
    "c1d67516f13b7d37184adac49e41986848c58fd2f53815058ebb64a6016ed19b29bedaed543fca1e32d69bebda32f03d"
    "4138786a31d93a6c6994536dbbf68fd1";
const char* const kRsaDp =
    "d851e287ed7646981b3b8be721b6801d59ad6b6a14bc427c3dfeb8b693e56ffaa418742607cb50ec2d8dac0e29ec815f"
    "ed5e372caafd4862d81bb58fa7e56a39";
const char* const kRsaDq =
    "12407a5805b0ff525fc434a34cef8a454f8ce2c50f780f6aad8cf1a63bfe4e5858eef2b864357977ac7bcec4bf900a55"
    "0a3e220085df198439d0d0a6458baaf1";
const char* const kRsaQinv =
    "bf0815074033ed37e565567c87f84678457acc55b0b0f09eb282e574055d4a3cfdb34af21559c598241b621cea0bcc0e"
    "8797b13c4026575941f3f39137437d43";
const char* const kDomainP =
    "f736ed6c725eae6c0f21dde3429904ef1367792065a4e5a25dc695ed295b20c3534bba5f7e971315cd704c9f4f26df95"
    "1451725cea062d4caee804909621d9d31ccd0611782c00d9e583fbb243488f2ee3114fb0afdd94bd473f60247b97baae"
    "c2603e53914eb3b65806a3547cad833aa1ef9a251d631d1aadcc30b4fb594d23";
const char* const kDomainQ =
    "c99ff21add65bce1b1f49374cc305fac86af44d104d720e4a9fefe13";
const char* const kDomainG =
    "d67a108059069963ee504efb6bd5415d4869e0d7a4f395fbb782193403a8f3a2642ee4e1c2c9b2832413a99dec33515f"
    "70811b32d0a92c6cc441cd4ef653fff2f58e6a747e6c8968a43ef0a0ea7a6dd167be311714f642b82d960f1589404f58"
    "52d0773ec161ff8264f58f740f7503044c65a9b1c1f6557da19e6fa090173b68";
const char* const kDomainX =
    "c7f1461e28f2259a27c606b0605b46d4c86344346c7c885481596cdf";
const char* const kDomainY =
    "e248adef037fae43cd11206f9b9d78395eb7a2f02b0bc7f0d6b17a6375ea04211621d68599af7a7686803d6b5de4e430"
    "1cc91dfa03e59341a7c0ff3411a4eaa1639ebfc7351dc176590bf5cfb103674eb078091940edf86b94299d219d0e5049"
    "efd83347c5312ec4ac29b0a2affb98093c8ad2439148822ed732b0ef029b5298";

// The random source under drbg_random_bytes: a fixed xorshift stream whose
// bytes are marked secret as they are handed out (unless `mark` is off, for
// the public set-up such as an encryption's padding).
struct Source {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    bool mark = true;
};
Status fill(void* context, uint8_t* out, uint32_t len) noexcept {
    auto* s = static_cast<Source*>(context);
    for (uint32_t i = 0; i < len; ++i) {
        s->state ^= s->state << 13;
        s->state ^= s->state >> 7;
        s->state ^= s->state << 17;
        out[i] = static_cast<uint8_t>(s->state >> 24);
    }
    if (s->mark) secret(out, len);
    return Status::ok;
}

Source g_source;
const RandomSource g_random{fill, &g_source};

BIGINT* hex(const char* h) {
    BIGINT* b = bigint_new(0);
    if (b == nullptr || failed(bigint_from_hex(b, h))) return nullptr;
    return b;
}

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 29 * i);
    return v;
}

// The RSA key, its secret fields marked.
struct RsaKey {
    BigintPtr n{hex(kRsaN)}, e{hex("10001")}, d{hex(kRsaD)}, p{hex(kRsaP)}, q{hex(kRsaQ)}, dp{hex(kRsaDp)},
        dq{hex(kRsaDq)}, qinv{hex(kRsaQinv)};
    NUX_RSA_PRIVATE_KEY priv{};
    NUX_RSA_PUBLIC_KEY pub{};
    RsaKey() {
        priv.n = pub.n = n;
        priv.e = pub.e = e;
        priv.d = d;
        priv.p = p;
        priv.q = q;
        priv.dp = dp;
        priv.dq = dq;
        priv.qinv = qinv;
        for (BIGINT* v : {d.get(), p.get(), q.get(), dp.get(), dq.get(), qinv.get()}) secret(v);
    }
    bool ok() const { return n && e && d && p && q && dp && dq && qinv; }
};

// RSADP with and without the CRT values, against in^d mod n.
void rsa_private() {
    RsaKey key;
    PoolPtr pool;
    BigintPtr in(hex("123456789abcdef00fedcba987654321deadbeef")), want(bigint_new(0)), got(bigint_new(0));
    if (!key.ok() || !pool || !in || !want || !got) return check(false, "rsa set-up");
    BigintPtr d(bigint_dup(key.d));
    reveal(d.get());
    check(!failed(bigint_mod_exp(want, in, d, key.n, pool)), "rsa reference");
    for (bool crt : {true, false}) {
        NUX_RSA_PRIVATE_KEY k = key.priv;
        if (!crt) k.p = k.q = k.dp = k.dq = k.qinv = nullptr;
        check(!failed(rsa_private_op(got, in, &k, pool)), "rsa_private_op");
        reveal(got.get());
        check(bigint_cmp(got, want) == 0, crt ? "rsa_private_op (CRT)" : "rsa_private_op (d)");
    }
}

// RSAES-OAEP and RSAES-PKCS1-v1_5 decryption (private operation, decoding
// checks, the copy of the message), of a message encrypted beforehand.
void rsa_decrypt() {
    RsaKey key;
    if (!key.ok()) return check(false, "rsa set-up");
    const auto msg = pattern(40, 5);
    NUX_PKEY_OAEP_PARAMS oaep{NUX_HASH_SHA256, NUX_MGF1_SHA256, NUX_MGF_MGF1, nullptr, 0};
    for (bool use_oaep : {true, false}) {
        uint8_t c[128], m[128];
        uint32_t cl = 0, ml = 0;
        g_source.mark = false;
        const Status se = use_oaep ? pkcs1_oaep_encrypt(c, &cl, msg.data(), 40, &key.pub, &oaep)
                                   : pkcs1_v15_encrypt(c, &cl, msg.data(), 40, &key.pub);
        g_source.mark = true;
        check(!failed(se) && cl == 128, "rsa encryption");
        const Status sd = use_oaep ? pkcs1_oaep_decrypt(m, &ml, c, cl, &key.priv, &oaep)
                                   : pkcs1_v15_decrypt(m, &ml, c, cl, &key.priv);
        reveal(m, sizeof m);
        check(reveal(sd) == Status::ok && reveal(ml) == 40 && std::memcmp(m, msg.data(), 40) == 0,
              use_oaep ? "oaep decryption" : "v1.5 decryption");
    }
}

// RSASSA-PSS (the encoding with a secret salt) and RSASSA-PKCS1-v1_5.
void rsa_sign() {
    RsaKey key;
    if (!key.ok()) return check(false, "rsa set-up");
    const auto digest = pattern(32, 9);
    NUX_PKEY_PSS_PARAMS pss{NUX_HASH_SHA256, NUX_MGF1_SHA256};
    uint8_t sig[128];
    uint32_t sl = 0;
    check(!failed(pkcs1_pss_sign(sig, &sl, digest.data(), 32, &key.priv, &pss)), "pss sign");
    reveal(sig, sizeof sig);
    check(pkcs1_pss_verify(sig, sl, digest.data(), 32, &key.pub, &pss) == Status::ok, "pss verify");
    check(!failed(pkcs1_v15_sign(sig, &sl, NUX_HASH_SHA256, digest.data(), 32, &key.priv)), "v1.5 sign");
    reveal(sig, sizeof sig);
    check(pkcs1_v15_verify(sig, sl, NUX_HASH_SHA256, digest.data(), 32, &key.pub) == Status::ok, "v1.5 verify");
}

struct Domain {
    BigintPtr p{hex(kDomainP)}, q{hex(kDomainQ)}, g{hex(kDomainG)}, x{hex(kDomainX)}, y{hex(kDomainY)};
    bool ok() const { return p && q && g && x && y; }
};

void reveal_sig(NUX_DSA_SIG& s) {
    reveal(s.r);
    reveal(s.s);
}

void dsa_sign_case() {
    Domain D;
    if (!D.ok()) return check(false, "dsa set-up");
    const DsaDomain dom{D.p, D.q, D.g};
    const auto digest = pattern(20, 11);
    NUX_DSA_SIG sig{};
    secret(D.x.get());
    check(!failed(dsa_sign(&sig, digest.data(), 20, dom, D.x)), "dsa sign");
    reveal_sig(sig);
    check(dsa_verify(&sig, digest.data(), 20, dom, D.y) == Status::ok, "dsa verify");
    dsa_sig_clear(&sig);
}

void kcdsa_sign_case() {
    Domain D;
    PoolPtr pool;
    BigintPtr xinv(bigint_new(0)), y(bigint_new(0));
    if (!D.ok() || !pool || !xinv || !y) return check(false, "kcdsa set-up");
    // y = g^(x^-1 mod q) mod p, with public arithmetic before x is marked.
    check(!failed(bigint_mod_inverse(xinv, D.x, D.q, pool)) && !failed(bigint_mod_exp(y, D.g, xinv, D.p, pool)),
          "kcdsa key");
    NUX_KCDSA_PARAMS params{};
    params.p = D.p;
    params.q = D.q;
    params.g = D.g;
    const auto digest = pattern(32, 13);
    NUX_KCDSA_SIG sig{};
    secret(D.x.get());
    check(!failed(kcdsa_sign(&sig, hash_sha256, digest.data(), 32, &params, D.x)), "kcdsa sign");
    reveal(sig.r, sizeof sig.r);
    reveal(sig.s);
    check(kcdsa_verify(&sig, hash_sha256, digest.data(), 32, &params, y) == Status::ok, "kcdsa verify");
    kcdsa_sig_clear(&sig);
}

// Z = y^x mod p with the domain's y as the peer's public value.
void dh_agree() {
    Domain D;
    PoolPtr pool;
    BigintPtr want(bigint_new(0)), z(bigint_new(0));
    if (!D.ok() || !pool || !want || !z) return check(false, "dh set-up");
    check(!failed(bigint_mod_exp(want, D.y, D.x, D.p, pool)), "dh reference");
    const DhDomain dom{D.p, D.g, D.q, 0};
    secret(D.x.get());
    check(!failed(dh_compute_secret(z, dom, D.x, D.y)), "dh_compute_secret");
    reveal(z.get());
    check(bigint_cmp(z, want) == 0, "dh shared secret");
}

// ECDSA and EC-KCDSA on one curve, d below every catalogue order.
void ec_sign(uint32_t curve_id, bool kcdsa) {
    PoolPtr pool;
    NUX_EC_CURVE* curve = ec_curve_new(nullptr);
    BigintPtr d(hex(kDomainX)), dinv(bigint_new(0));
    if (!pool || curve == nullptr || !d || !dinv || failed(ec_curve_set_by_id(curve, curve_id, pool))) {
        ec_curve_free(curve);
        return check(false, "ec set-up");
    }
    {
        EcPointPtr Q(ec_point_new(curve));
        // The public key with public arithmetic: d G, or d^-1 G for EC-KCDSA.
        const bool made = Q && (!kcdsa || !failed(bigint_mod_inverse(dinv, d, curve->order, pool))) &&
                          !failed(ec_point_mul_window(curve, Q, curve->generator, kcdsa ? dinv.get() : d.get(), pool));
        check(made, "ec key");
        const auto digest = pattern(20, 17);
        secret(d.get());
        if (kcdsa) {
            NUX_EC_PARAMS params{};
            params.curve = curve;
            NUX_ECKCDSA_SIG sig{};
            check(!failed(eckcdsa_sign(&sig, hash_sha1, digest.data(), 20, &params, d)), "eckcdsa sign");
            reveal(sig.r, sizeof sig.r);
            reveal(sig.s);
            check(made && eckcdsa_verify(&sig, hash_sha1, digest.data(), 20, &params, Q) == Status::ok,
                  "eckcdsa verify");
            eckcdsa_sig_clear(&sig);
        } else {
            NUX_DSA_SIG sig{};
            check(!failed(ecdsa_sign(&sig, digest.data(), 20, curve, d)), "ecdsa sign");
            reveal_sig(sig);
            check(made && ecdsa_verify(&sig, digest.data(), 20, curve, Q) == Status::ok, "ecdsa verify");
            dsa_sig_clear(&sig);
        }
    }
    ec_curve_free(curve);
}

// HMAC-SHA-256 under a secret key and the comparison of its tag with the
// received one (ct_equal), equal and one bit off.
void mac_verify() {
    const auto key = pattern(32, 21), msg = pattern(100, 23);
    uint8_t want[32];
    for (bool secret_key : {false, true}) {
        HmacArea area{};
        std::vector<uint8_t> k = key;
        if (secret_key) secret(k.data(), k.size());
        uint8_t tag[32];
        uint32_t len = 0;
        check(!failed(hmac_init(area, k.data(), 32, hash_sha256)) && !failed(hmac_update(area, msg.data(), 100)) &&
                  !failed(hmac_final(area, tag, &len)),
              "hmac");
        secure_zero(&area, sizeof area);
        if (!secret_key) {
            std::memcpy(want, tag, 32);
            continue;
        }
        const bool same = reveal(ct_equal(tag, want, 32));
        want[31] ^= 1;
        const bool differ = !reveal(ct_equal(tag, want, 32));
        check(same && differ, "mac tag comparison");
    }
}

struct Case {
    const char* name;
    void (*run)();
};
const Case kCases[] = {
    {"rsa_private", rsa_private},
    {"rsa_decrypt", rsa_decrypt},
    {"rsa_sign", rsa_sign},
    {"dsa_sign", dsa_sign_case},
    {"kcdsa_sign", kcdsa_sign_case},
    {"dh_agree", dh_agree},
    {"ecdsa_sect283k1", [] { ec_sign(EC_CURVE_SECT283K1, false); }},
    {"eckcdsa_sect283k1", [] { ec_sign(EC_CURVE_SECT283K1, true); }},
    // The binary field on a processor without PCLMULQDQ (integer products).
    {"ecdsa_sect283k1_portable",
     [] {
         cpu_force_portable_for_testing(true);
         ec_sign(EC_CURVE_SECT283K1, false);
         cpu_force_portable_for_testing(false);
     }},
    {"ecdsa_prime256v1", [] { ec_sign(EC_CURVE_PRIME256V1, false); }},
    {"eckcdsa_prime256v1", [] { ec_sign(EC_CURVE_PRIME256V1, true); }},
    {"mac_verify", mac_verify},
};

}  // namespace

const char* pkey_case_name(size_t i) { return i < sizeof kCases / sizeof kCases[0] ? kCases[i].name : nullptr; }

bool run_pkey_case(const char* name) {
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, name) != 0) continue;
        random_source_set_for_testing(&g_random);
        c.run();
        random_source_set_for_testing(nullptr);
        return true;
    }
    return false;
}

}  // namespace ct_check
