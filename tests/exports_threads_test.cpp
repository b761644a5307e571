// Sixteen threads drive every family through the exports at once (also run
// under ThreadSanitizer by the tsan preset, and under LeakSanitizer by the
// asan preset): hashes, MACs, every cipher in every mode, the random service,
// secret-key generation, the public-key objects, signing and verification,
// RSA encryption, parameter and key-pair generation with the key-pair proof,
// and the mode switch with the state queries and the self-test beside them.
//
// Each job is one operation on inputs fixed by its variant number. The
// single-threaded reference run (on the portable code paths, in non-approved
// mode) records every job's outcome first: the bytes of the deterministic
// operations (digests, tags, ciphertexts, encodings, PKCS #1 v1.5
// signatures, decryptions, curve parameters) and the status codes of the
// randomised ones (a signature's verdict, a tampered one's code, a generated
// key pair's proof). The threads then run the same jobs on the detected
// paths while other threads switch between the approved and the
// non-approved mode, and each outcome must equal the reference. A job with
// an algorithm outside the approved set may instead be refused, by a call
// that runs the gate, with exactly the code approved mode gives it (the
// family's unsupported-id code; -10 for an RSA key size only non-approved
// mode accepts); approved algorithms, the digest-signing exports (which have
// no prologue) and everything after a successful Init are never refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/test_seams.h"
#include "pkey/dh.h"
#include "pkey_sign_test_util.h"

namespace {

using nux_test::Bytes;
using sign_test::KeySet;

// What a job gives back: its status, the bytes that depend only on its
// inputs, and the code approved mode answers its algorithm with (0 for an
// approved one).
struct Outcome {
    int32_t code = 0;
    Bytes bytes;
    int32_t refusal = 0;
    bool at_gate = false;  // a gated call failed with the refusal of approved mode
};

// A job's own consistency check failed (a round trip that did not give the
// input back): never a status of the module, which are 0 or negative.
constexpr int32_t kInconsistent = 1;

// ---- inputs ----------------------------------------------------------------

// Bytes fixed by (salt, variant), of a length in [min, max].
Bytes input(uint32_t salt, uint32_t v, size_t min, size_t max) {
    uint64_t seed = (uint64_t{salt} << 32) ^ (v * 0x9E3779B97F4A7C15ull) ^ 0x5DEECE66Dull;
    const size_t n = min + nux_test::random_u32(seed) % (max - min + 1);
    return nux_test::random_bytes(n, seed);
}

// Cut points for a streamed job: pieces of 0 to 70 bytes.
std::vector<size_t> pieces(uint32_t v, size_t total) {
    std::vector<size_t> cuts;
    uint64_t seed = 0xC0FFEEull + v;
    for (size_t at = 0; at < total;) {
        const size_t n = std::min(total - at, size_t{nux_test::random_u32(seed) % 71});
        cuts.push_back(n);
        at += n;
    }
    return cuts;
}

// Feeds `in` to update(ctx, data, length) in the variant's pieces, starting
// on context a; half-way the context is written out and read back into b
// (to_binary and from_binary, the context exports), which carries on.
// *in_use: the context that holds the stream at the end.
template <typename Ctx, typename Update, typename ToBinary, typename FromBinary>
int32_t stream_through_image(const Bytes& in, uint32_t v, Ctx* a, Ctx* b, Ctx** in_use, Update update,
                             ToBinary to_binary, FromBinary from_binary) {
    Ctx* ctx = a;
    size_t at = 0;
    const std::vector<size_t> cuts = pieces(v, in.size());
    for (size_t k = 0; k < cuts.size(); ++k) {
        if (const int32_t rc = update(ctx, in.data() + at, static_cast<uint32_t>(cuts[k])); rc != 0) return rc;
        at += cuts[k];
        if (k == cuts.size() / 2) {
            std::vector<uint8_t> image(sizeof(Ctx));
            uint32_t len = 0;
            if (const int32_t rc = to_binary(image.data(), &len, ctx); rc != 0) return rc;
            if (const int32_t rc = from_binary(b, image.data(), len); rc != 0) return rc;
            ctx = b;
        }
    }
    *in_use = ctx;
    return 0;
}

void append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }
void append_code(Bytes& to, int32_t code) {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(static_cast<uint32_t>(code) >> (8 * i)));
}

// End the job with the first failing status: NUX_JOB_GATED for a call that
// runs its family's gate on the job's algorithm (its refusal in approved
// mode, the job's `refusal` at that step, is an accepted outcome),
// NUX_JOB_TRY for every other call.
#define NUX_JOB_FAIL_(o, expr, gated)                          \
    do {                                                       \
        const int32_t rc_ = (expr);                            \
        if (rc_ != 0) {                                        \
            (o).code = rc_;                                    \
            (o).at_gate = (gated) && rc_ == (o).refusal;       \
            (o).bytes.clear();                                 \
            return o;                                          \
        }                                                      \
    } while (0)
#define NUX_JOB_GATED(o, expr) NUX_JOB_FAIL_(o, expr, true)
#define NUX_JOB_TRY(o, expr) NUX_JOB_FAIL_(o, expr, false)

Outcome inconsistent(Outcome o) {
    o.code = kInconsistent;
    o.bytes.clear();
    return o;
}

// The approved-mode verdicts of the gates for the ids the jobs use.
int32_t hash_refusal(int32_t id) { return id >= 7 && id <= 10 ? 0 : NUX_ERR_HASH_ID_UNSUPPORTED; }
int32_t cipher_refusal(int32_t id) {
    return id == NUX_CIPHER_SEED || id == NUX_CIPHER_ARIA ? 0 : NUX_ERR_CIPHER_ID_UNSUPPORTED;
}
int32_t mac_refusal(int32_t id) {
    if (id >= 263 && id <= 265) return 0;
    // HMAC-SHA-224 works, but the gate does not know it.
    return id == NUX_MAC_HMAC_SHA224 ? NUX_ERR_MAC_ID_UNKNOWN : NUX_ERR_MAC_ID_UNSUPPORTED;
}
int32_t skey_refusal(int32_t id) { return id < 256 ? cipher_refusal(id) : mac_refusal(id); }
int32_t pkey_refusal(int32_t alg) {
    return alg == NUX_PKEY_RSA || alg == NUX_PKEY_DH || alg == NUX_PKEY_KCDSA ? 0 : NUX_ERR_PKEY_ID_UNSUPPORTED;
}
int32_t sign_refusal(int32_t id) {
    return id == 11 || id == 18 || id == 31 || id == 32 ? 0 : NUX_ERR_PKEY_SIGN_ID_UNSUPPORTED;
}
int32_t penc_refusal(int32_t id) { return id == NUX_PENC_RSAES_OAEP ? 0 : NUX_ERR_PKEY_PENC_ID_UNSUPPORTED; }

// ---- the keys all threads share (read only) ------------------------------------

// An encoder's two calls (sizing, then writing) as a byte vector; empty with
// *code set on failure.
template <typename Encode>
Bytes encoded(Encode encode, int32_t* code) {
    uint32_t n = 0;
    *code = encode(nullptr, &n);
    if (*code != 0) return {};
    Bytes out(n);
    *code = encode(out.data(), &n);
    if (*code != 0) return {};
    out.resize(n);
    return out;
}

struct Images {
    Bytes params, priv, pub;
};

KeySet dh_keys() {
    KeySet s{NUX_PKEY_DH, pkey_test::decode_params(NUX_PKEY_DH, pkey_test::fixture("dh_rfc5114_2048_256.der")),
             pkey_test::new_private(), pkey_test::new_public()};
    sign_test::new_value_bodies(s);
    nux::pkey_public_value_body(s.pub.get())->value = nux::bigint_new(0);
    EXPECT_EQ(nux::dh_generate_key(nux::pkey_private_value_body(s.priv.get())->value,
                                   nux::pkey_public_value_body(s.pub.get())->value,
                                   nux::dh_domain(nux::pkey_dh_params_body(s.params.get()))),
              nux::Status::ok);
    return s;
}

struct World {
    KeySet rsa{NUX_PKEY_RSA, pkey_test::new_params(),
               pkey_test::decode_private(NUX_PKEY_RSA, pkey_test::fixture("rsa2048_private.der")),
               pkey_test::decode_public(NUX_PKEY_RSA, pkey_test::fixture("rsa2048_public.der"))};
    KeySet dh = dh_keys();
    KeySet dsa = sign_test::dsa_keys();
    KeySet kcdsa = sign_test::kcdsa_keys();
    KeySet ecdsa = sign_test::ec_keys(NUX_PKEY_ECDSA, nux::EC_CURVE_PRIME256V1);
    KeySet eckcdsa = sign_test::ec_keys(NUX_PKEY_ECKCDSA, nux::EC_CURVE_SECT163K1);
    // The DER images of each set, for the object jobs: RSA, DH, DSA, KCDSA,
    // ECDSA, EC-KCDSA.
    Images images[6];

    const KeySet& set(size_t i) const {
        const KeySet* sets[] = {&rsa, &dh, &dsa, &kcdsa, &ecdsa, &eckcdsa};
        return *sets[i];
    }
    // The key set a signature id needs.
    const KeySet& for_sig(int32_t id) const {
        if (id == 15) return dsa;
        if (id >= 16 && id <= 20) return kcdsa;
        if (id == 21) return ecdsa;
        if (id == 22 || id == 23) return eckcdsa;
        return rsa;
    }

    World() {
        for (size_t i = 0; i < 6; ++i) {
            const KeySet& s = set(i);
            int32_t code = 0;
            Images& im = images[i];
            if (s.alg != NUX_PKEY_RSA) {
                im.params = encoded([&](uint8_t* o, uint32_t* n) { return NUX_PKEY_Parameters_Encode(o, n, s.params.get()); },
                                    &code);
                EXPECT_EQ(code, 0) << "parameters of " << s.alg;
            }
            im.priv = encoded(
                [&](uint8_t* o, uint32_t* n) { return NUX_PKEY_PrivateKey_ToBinary(o, n, s.priv.get(), nullptr); }, &code);
            EXPECT_EQ(code, 0) << "private key of " << s.alg;
            im.pub = encoded(
                [&](uint8_t* o, uint32_t* n) { return NUX_PKEY_PublicKey_ToBinary(o, n, s.pub.get(), s.params.get()); },
                &code);
            EXPECT_EQ(code, 0) << "public key of " << s.alg;
        }
    }
};

// What one thread gathers beside the outcomes: the random service's blocks.
using Block = std::array<uint8_t, 20>;
struct Local {
    std::vector<Block> random_blocks;
};

// ---- the jobs ----------------------------------------------------------------

using JobFn = Outcome (*)(const World&, uint32_t, Local&);

// Every hash, one-shot and streamed through a context that is written out
// and read back into a new one half-way.
Outcome hash_job(const World&, uint32_t v, Local&) {
    static constexpr int32_t ids[] = {7, 8, 9, 10, 1, 2, 4, 5, 6};
    const int32_t id = ids[v % std::size(ids)];
    Outcome o{0, {}, hash_refusal(id)};
    const Bytes msg = input(1, v, 0, 400);
    Bytes digest(64);
    uint32_t n = 0;
    NUX_JOB_GATED(o, NUX_Hash(digest.data(), &n, msg.data(), static_cast<uint32_t>(msg.size()), id));
    digest.resize(n);

    std::unique_ptr<NUX_HASH_CTX, void (*)(NUX_HASH_CTX*)> a(NUX_HASH_CTX_New(), NUX_HASH_CTX_Free),
        b(NUX_HASH_CTX_New(), NUX_HASH_CTX_Free);
    NUX_JOB_GATED(o, NUX_Hash_Init(a.get(), id));
    NUX_HASH_CTX* ctx = nullptr;
    NUX_JOB_TRY(o, stream_through_image(msg, v, a.get(), b.get(), &ctx, NUX_Hash_Update, NUX_HASH_CTX_ToBinary,
                                        NUX_HASH_CTX_FromBinary));
    Bytes streamed(64);
    NUX_JOB_TRY(o, NUX_Hash_Final(ctx, streamed.data(), &n));
    streamed.resize(n);
    if (streamed != digest) return inconsistent(o);
    o.bytes = digest;
    return o;
}

// HMAC with every hash, CBC-MAC with four ciphers (DES twice), MD5-MAC: one-shot and
// streamed through an image.
Outcome mac_job(const World&, uint32_t v, Local&) {
    struct Case {
        int32_t id;
        uint32_t key_length;
    };
    static constexpr Case cases[] = {{263, 32}, {264, 48}, {265, 64}, {266, 20}, {257, 16}, {258, 16},
                                     {260, 20}, {261, 20}, {262, 20}, {513, 16}, {514, 16}, {516, 8},
                                     {523, 24}, {575, 8},  {1024, 16}};
    const Case& c = cases[v % std::size(cases)];
    Outcome o{0, {}, mac_refusal(c.id)};
    const NUX_SECRET_KEY key = nux_test::key_record(c.id, input(2, v, c.key_length, c.key_length));
    const Bytes msg = input(3, v, 0, 300);
    Bytes tag(64);
    uint32_t n = 0;
    NUX_JOB_GATED(o, NUX_MAC(tag.data(), &n, msg.data(), static_cast<uint32_t>(msg.size()), &key, c.id, nullptr));
    tag.resize(n);

    std::unique_ptr<NUX_MAC_CTX, void (*)(NUX_MAC_CTX*)> a(NUX_MAC_CTX_New(), NUX_MAC_CTX_Free),
        b(NUX_MAC_CTX_New(), NUX_MAC_CTX_Free);
    NUX_JOB_GATED(o, NUX_MAC_Init(a.get(), &key, c.id, nullptr));
    NUX_MAC_CTX* ctx = nullptr;
    NUX_JOB_TRY(o, stream_through_image(msg, v, a.get(), b.get(), &ctx, NUX_MAC_Update, NUX_MAC_CTX_ToBinary,
                                        NUX_MAC_CTX_FromBinary));
    Bytes streamed(64);
    NUX_JOB_TRY(o, NUX_MAC_Final(ctx, streamed.data(), &n));
    streamed.resize(n);
    if (streamed != tag) return inconsistent(o);
    o.bytes = tag;
    return o;
}

struct CipherCase {
    int32_t id;
    uint32_t key_length, block, extra;
};
constexpr CipherCase kCiphers[] = {
    {NUX_CIPHER_SEED, 16, 16, 0},     {NUX_CIPHER_ARIA, 16, 16, 0},  {NUX_CIPHER_ARIA, 32, 16, 0},
    {NUX_CIPHER_AES, 16, 16, 0},      {NUX_CIPHER_AES, 32, 16, 0},   {NUX_CIPHER_DES, 8, 8, 0},
    {NUX_CIPHER_TDES, 24, 8, 0},      {NUX_CIPHER_BLOWFISH, 16, 8, 0}, {NUX_CIPHER_CAST128, 16, 8, 0},
    {NUX_CIPHER_RC2, 16, 8, 64},      {NUX_CIPHER_RC5, 16, 8, 16},   {NUX_CIPHER_SKIPJACK, 10, 8, 0},
    {NUX_CIPHER_RC4, 16, 1, 0},
};
constexpr uint32_t kCipherVariants = std::size(kCiphers) * 5 * 2;  // every cipher in every mode, both ways
static_assert(std::size(kCiphers) == 13);

// The cipher, mode and parameters of variant v: ECB and CBC padded (PKCS #7
// or ISO/IEC 9797-1 method 2), CFB and OFB with one-byte segments or with
// whole-block ones and PKCS #7, CTR; any message length.
struct CipherSetup {
    const CipherCase& c;
    NUX_CIPHER_PARAMS params{};
    NUX_SECRET_KEY key{};
    Bytes msg;
};
CipherSetup cipher_setup(uint32_t v) {
    // 13, 5 and 2 are coprime: any 65 variants in a row give every cipher in
    // every mode.
    CipherSetup s{kCiphers[v % std::size(kCiphers)], {}, {}, {}};
    const uint32_t mode = 1 + v % 5;
    const bool odd = v % 2 == 1;
    s.params.extra = s.c.extra;
    s.params.mode = mode;
    const Bytes iv = input(4, v, 32, 32);
    std::memcpy(s.params.iv, iv.data(), iv.size());
    s.params.iv_length = s.c.block;
    s.params.segment_size = odd ? 1 : s.c.block;
    if (mode <= 2)
        s.params.padding = odd ? NUX_PAD_ISO : NUX_PAD_PKCS7;
    else  // CFB and OFB: one-byte segments, or whole blocks padded
        s.params.padding = mode == NUX_MODE_CTR || odd ? NUX_PAD_NONE : NUX_PAD_PKCS7;
    s.msg = input(5, v, 0, 200);
    return s;
}

// One-shot encryption and decryption; the key record made by EncodeKey.
Outcome cipher_job(const World&, uint32_t v, Local&) {
    CipherSetup s = cipher_setup(v);
    Outcome o{0, {}, cipher_refusal(s.c.id)};
    const Bytes key = input(6, v, s.c.key_length, s.c.key_length);
    NUX_JOB_GATED(o, NUX_SKEY_SecretKey_EncodeKey(&s.key, s.c.id, key.data(), s.c.key_length));
    Bytes ct(s.msg.size() + 32);
    uint32_t n = 0;
    NUX_JOB_GATED(o, NUX_Cipher_Encrypt(ct.data(), &n, s.msg.data(), static_cast<uint32_t>(s.msg.size()), &s.key,
                                      s.c.id, &s.params));
    ct.resize(n);
    Bytes pt(ct.size() + 32);
    NUX_JOB_GATED(o, NUX_Cipher_Decrypt(pt.data(), &n, ct.data(), static_cast<uint32_t>(ct.size()), &s.key, s.c.id,
                                      &s.params));
    pt.resize(n);
    if (pt != s.msg) return inconsistent(o);
    o.bytes = ct;
    return o;
}

// The same in steps, each context written out and read back into a second
// one half-way; the ciphertext must be the one-shot's.
Outcome cipher_streamed_job(const World& w, uint32_t v, Local& local) {
    CipherSetup s = cipher_setup(v);
    Outcome o{0, {}, cipher_refusal(s.c.id)};
    const Bytes key = input(6, v, s.c.key_length, s.c.key_length);
    NUX_JOB_GATED(o, NUX_SKEY_SecretKey_EncodeKey(&s.key, s.c.id, key.data(), s.c.key_length));
    using Ctx = std::unique_ptr<NUX_CIPHER_CTX, void (*)(NUX_CIPHER_CTX*)>;
    // Update in pieces through an image, the output gathered in `out`.
    auto stream = [&](const Bytes& in, Ctx& a, Ctx& b, Bytes& out, NUX_CIPHER_CTX** in_use, auto update) {
        auto gather = [&](NUX_CIPHER_CTX* ctx, const uint8_t* data, uint32_t len) -> int32_t {
            Bytes chunk(len + 32);
            uint32_t n = 0;
            const int32_t rc = update(ctx, chunk.data(), &n, data, len);
            out.insert(out.end(), chunk.begin(), chunk.begin() + (rc == 0 ? n : 0));
            return rc;
        };
        return stream_through_image(in, v, a.get(), b.get(), in_use, gather, NUX_CIPHER_CTX_ToBinary,
                                    NUX_CIPHER_CTX_FromBinary);
    };

    Ctx a(NUX_CIPHER_CTX_New(), NUX_CIPHER_CTX_Free), b(NUX_CIPHER_CTX_New(), NUX_CIPHER_CTX_Free);
    NUX_JOB_GATED(o, NUX_Cipher_Encrypt_Init(a.get(), &s.key, s.c.id, &s.params));
    Bytes ct;
    NUX_CIPHER_CTX* ctx = nullptr;
    NUX_JOB_TRY(o, stream(s.msg, a, b, ct, &ctx, NUX_Cipher_Encrypt_Update));
    Bytes last(64);
    uint32_t n = 0;
    NUX_JOB_TRY(o, NUX_Cipher_Encrypt_Final(ctx, last.data(), &n));
    ct.insert(ct.end(), last.begin(), last.begin() + n);

    const Outcome one_shot = cipher_job(w, v, local);
    if (one_shot.code != 0) return one_shot;  // the gate refused the one-shot calls meanwhile
    if (ct != one_shot.bytes) return inconsistent(o);

    Ctx c(NUX_CIPHER_CTX_New(), NUX_CIPHER_CTX_Free), d(NUX_CIPHER_CTX_New(), NUX_CIPHER_CTX_Free);
    NUX_JOB_GATED(o, NUX_Cipher_Decrypt_Init(c.get(), &s.key, s.c.id, &s.params));
    Bytes pt;
    NUX_JOB_TRY(o, stream(ct, c, d, pt, &ctx, NUX_Cipher_Decrypt_Update));
    uint32_t pad = 0;
    NUX_JOB_TRY(o, NUX_Cipher_Decrypt_Final(ctx, &pad));
    if (pad > pt.size()) return inconsistent(o);
    pt.resize(pt.size() - pad);
    if (pt != s.msg) return inconsistent(o);
    o.bytes = ct;
    return o;
}

// The shared random service: 40 bytes (two blocks), now and then a reseed
// or a new instantiation.
Outcome random_job(const World&, uint32_t v, Local& local) {
    Outcome o;
    if (v % 16 == 0) NUX_JOB_TRY(o, NUX_UpdateRandom());
    if (v % 16 == 1) {
        const Bytes pers = input(7, v, 0, 32);
        NUX_JOB_TRY(o, NUX_InitRandom(pers.data(), static_cast<uint32_t>(pers.size())));
    }
    uint8_t out[40];
    NUX_JOB_TRY(o, NUX_GetRandom(out, sizeof out));
    for (size_t at = 0; at < sizeof out; at += 20) {
        Block b;
        std::memcpy(b.data(), out + at, b.size());
        local.random_blocks.push_back(b);
    }
    return o;
}

// A generated secret key: its record copied, written out and read back,
// decoded, and used (a cipher round trip, or the same tag twice).
Outcome skey_job(const World&, uint32_t v, Local&) {
    struct Case {
        int32_t id;
        uint32_t length;
    };
    static constexpr Case cases[] = {{NUX_CIPHER_SEED, 16}, {NUX_CIPHER_ARIA, 32}, {NUX_MAC_HMAC_SHA256, 32},
                                     {NUX_CIPHER_AES, 24},  {NUX_CIPHER_TDES, 24}, {NUX_MAC_HMAC_SHA1, 20},
                                     {NUX_MAC_MD5MAC, 16}};
    const Case& c = cases[v % std::size(cases)];
    Outcome o{0, {}, skey_refusal(c.id)};
    std::unique_ptr<NUX_SECRET_KEY, void (*)(NUX_SECRET_KEY*)> key(NUX_SKEY_SecretKey_New(), NUX_SKEY_SecretKey_Free),
        copy(NUX_SKEY_SecretKey_New(), NUX_SKEY_SecretKey_Free);
    NUX_JOB_GATED(o, NUX_SKEY_GenerateKey(key.get(), c.id, c.length));
    NUX_JOB_TRY(o, NUX_SKEY_SecretKey_Copy(copy.get(), key.get()));
    uint8_t image[sizeof(NUX_SECRET_KEY)];
    uint32_t image_len = 0;
    NUX_JOB_TRY(o, NUX_SKEY_SecretKey_ToBinary(image, &image_len, copy.get()));
    NUX_SECRET_KEY back{};
    NUX_JOB_TRY(o, NUX_SKEY_SecretKey_FromBinary(&back, image, image_len));
    int32_t alg = 0;
    uint8_t bytes[256];
    uint32_t len = 0;
    NUX_JOB_GATED(o, NUX_SKEY_SecretKey_DecodeKey(&alg, bytes, &len, &back));
    if (alg != c.id || len != c.length || std::memcmp(bytes, key->key, len) != 0) return inconsistent(o);

    const Bytes msg = input(8, v, 1, 100);
    if (c.id < 256) {
        NUX_CIPHER_PARAMS p{};
        p.mode = NUX_MODE_CBC;
        p.iv_length = 16;
        p.padding = NUX_PAD_PKCS7;
        uint8_t ct[160], pt[160];
        uint32_t n = 0, m = 0;
        NUX_JOB_GATED(o, NUX_Cipher_Encrypt(ct, &n, msg.data(), static_cast<uint32_t>(msg.size()), &back, c.id, &p));
        NUX_JOB_GATED(o, NUX_Cipher_Decrypt(pt, &m, ct, n, key.get(), c.id, &p));
        if (Bytes(pt, pt + m) != msg) return inconsistent(o);
    } else {
        uint8_t t1[64], t2[64];
        uint32_t n1 = 0, n2 = 0;
        NUX_JOB_GATED(o, NUX_MAC(t1, &n1, msg.data(), static_cast<uint32_t>(msg.size()), key.get(), c.id, nullptr));
        NUX_JOB_GATED(o, NUX_MAC(t2, &n2, msg.data(), static_cast<uint32_t>(msg.size()), &back, c.id, nullptr));
        if (n1 != n2 || std::memcmp(t1, t2, n1) != 0) return inconsistent(o);
    }
    append_code(o.bytes, alg);
    append_code(o.bytes, static_cast<int32_t>(len));
    return o;
}

// The public-key objects of one key set: decoded from their images, encoded
// again, copied (plain and through the gated EncodeKey and DecodeKey), and
// the copies encoded; every encoding must give the image back.
Outcome objects_job(const World& w, uint32_t v, Local&) {
    const size_t which = v % 6;
    const KeySet& s = w.set(which);
    const Images& im = w.images[which];
    Outcome o{0, {}, pkey_refusal(s.alg)};
    int32_t code = 0;
    pkey_test::Params params = pkey_test::new_params();
    if (s.alg != NUX_PKEY_RSA) {
        NUX_JOB_GATED(o, NUX_PKEY_Parameters_Decode(params.get(), s.alg, im.params.data(),
                                                   static_cast<uint32_t>(im.params.size())));
        const Bytes again = encoded(
            [&](uint8_t* out, uint32_t* n) { return NUX_PKEY_Parameters_Encode(out, n, params.get()); }, &code);
        NUX_JOB_GATED(o, code);
        if (again != im.params) return inconsistent(o);
        pkey_test::Params copy = pkey_test::new_params();
        NUX_JOB_TRY(o, NUX_PKEY_Parameters_Copy(copy.get(), params.get()));
        int32_t alg = 0;
        NUX_JOB_TRY(o, NUX_PKEY_Parameters_GetInfo(&alg, copy.get()));
        if (alg != s.alg) return inconsistent(o);
    }
    const NUX_PKEY_PARAMETERS* p = s.alg != NUX_PKEY_RSA ? params.get() : nullptr;

    auto private_image = [&](const NUX_PKEY_PRIVATE_KEY* k) {
        return encoded([&](uint8_t* out, uint32_t* n) { return NUX_PKEY_PrivateKey_ToBinary(out, n, k, p); }, &code);
    };
    auto public_image = [&](const NUX_PKEY_PUBLIC_KEY* k) {
        return encoded([&](uint8_t* out, uint32_t* n) { return NUX_PKEY_PublicKey_ToBinary(out, n, k, p); }, &code);
    };
    pkey_test::Private priv = pkey_test::new_private(), priv_copy = pkey_test::new_private(),
                       priv_encoded = pkey_test::new_private(), priv_decoded = pkey_test::new_private();
    pkey_test::Public pub = pkey_test::new_public(), pub_copy = pkey_test::new_public(),
                      pub_encoded = pkey_test::new_public(), pub_decoded = pkey_test::new_public();
    NUX_JOB_TRY(o, NUX_PKEY_PrivateKey_FromBinary(priv.get(), s.alg, im.priv.data(),
                                                   static_cast<uint32_t>(im.priv.size()), p));
    NUX_JOB_TRY(o, NUX_PKEY_PublicKey_FromBinary(pub.get(), s.alg, im.pub.data(), static_cast<uint32_t>(im.pub.size()),
                                                  p));
    NUX_JOB_TRY(o, NUX_PKEY_PrivateKey_Copy(priv_copy.get(), priv.get()));
    NUX_JOB_TRY(o, NUX_PKEY_PublicKey_Copy(pub_copy.get(), pub.get(), p));
    NUX_JOB_GATED(o, NUX_PKEY_PrivateKey_EncodeKey(priv_encoded.get(), priv_copy.get(), p));
    NUX_JOB_GATED(o, NUX_PKEY_PrivateKey_DecodeKey(priv_decoded.get(), priv_encoded.get(), p));
    NUX_JOB_GATED(o, NUX_PKEY_PublicKey_EncodeKey(pub_encoded.get(), pub_copy.get(), p));
    NUX_JOB_GATED(o, NUX_PKEY_PublicKey_DecodeKey(pub_decoded.get(), pub_encoded.get(), p));
    for (const NUX_PKEY_PRIVATE_KEY* k : {priv.get(), priv_copy.get(), priv_decoded.get()}) {
        const Bytes image = private_image(k);
        NUX_JOB_TRY(o, code);
        if (image != im.priv) return inconsistent(o);
        int32_t alg = 0;
        NUX_JOB_TRY(o, NUX_PKEY_PrivateKey_GetInfo(&alg, k));
        if (alg != s.alg) return inconsistent(o);
    }
    for (const NUX_PKEY_PUBLIC_KEY* k : {pub.get(), pub_copy.get(), pub_decoded.get()}) {
        const Bytes image = public_image(k);
        NUX_JOB_TRY(o, code);
        if (image != im.pub) return inconsistent(o);
        int32_t alg = 0;
        NUX_JOB_TRY(o, NUX_PKEY_PublicKey_GetInfo(&alg, k));
        if (alg != s.alg) return inconsistent(o);
    }
    append(o.bytes, im.params);
    append(o.bytes, im.priv);
    append(o.bytes, im.pub);
    return o;
}

const NUX_PKEY_PSS_PARAMS kPss{NUX_HASH_SHA256, NUX_MGF1_SHA256};

bool is_pss(int32_t id) { return id == 11 || (id >= 31 && id <= 34); }

// The options record of a signature id: PSS parameters, or the signer's
// public key for KCDSA and EC-KCDSA.
struct SignOptions {
    NUX_PKEY_KCDSA_SIGN_PARAMS kcdsa{};
    const void* for_id(int32_t id, const KeySet& s) {
        if (is_pss(id)) return &kPss;
        if ((id >= 16 && id <= 20) || id == 22 || id == 23) {
            kcdsa.public_key = s.pub.get();
            return &kcdsa;
        }
        return nullptr;
    }
};

// RSASSA-PKCS1-v1_5 over every digest and over a given value (id 9):
// deterministic, so the signature itself is the outcome.
Outcome rsa_pkcs1_sign_job(const World& w, uint32_t v, Local&) {
    static constexpr int32_t ids[] = {4, 5, 6, 3, 2, 1, 9};
    const int32_t id = ids[v % std::size(ids)];
    const int32_t kind = id == 9 ? 1 : 0;
    Outcome o{0, {}, sign_refusal(id)};
    const Bytes msg = input(9, v, 1, id == 9 ? 64 : 300);
    const sign_test::Result r = sign_test::sign_once(w.rsa, id, msg, nullptr, kind);
    NUX_JOB_GATED(o, r.code);
    NUX_JOB_GATED(o, sign_test::verify_once(w.rsa, id, msg, r.sig, nullptr, kind));
    o.bytes = r.sig;
    return o;
}

// The digest-signing exports, which have no prologue: never refused, in
// either mode, whatever the id. PKCS #1 v1.5 signatures are compared; the
// randomised ones verified, and a changed digest refused with the scheme's
// code.
Outcome sign_hash_job(const World& w, uint32_t v, Local&) {
    static constexpr int32_t ids[] = {4, 11, 15, 21, 33};
    const int32_t id = ids[v % std::size(ids)];
    const KeySet& s = w.for_sig(id);
    Outcome o;
    Bytes digest = input(10, v, 32, 32);  // SHA-256's length; DSA and ECDSA read the first 20 bytes
    const void* options = is_pss(id) ? &kPss : nullptr;
    Bytes sig(sign_test::kSigRoom);
    uint32_t n = 0;
    NUX_JOB_TRY(o, NUX_PKEY_Sign_Hash(sig.data(), &n, NUX_HASH_SHA256, digest.data(), 32, id, s.priv.get(),
                                      s.params.get(), options));
    sig.resize(n);
    NUX_JOB_TRY(o, NUX_PKEY_Verify_Hash(sig.data(), n, NUX_HASH_SHA256, digest.data(), 32, id, s.pub.get(),
                                        s.params.get(), options));
    digest[3] ^= 0x40;
    append_code(o.bytes, NUX_PKEY_Verify_Hash(sig.data(), n, NUX_HASH_SHA256, digest.data(), 32, id, s.pub.get(),
                                              s.params.get(), options));
    if (id == 4) append(o.bytes, sig);
    return o;
}

constexpr int32_t kRandomisedSigIds[] = {11, 18, 31, 32, 15, 16, 17, 19, 20, 21, 22, 23, 33, 34};

// A randomised signature, one-shot or streamed (by variant), verified both
// ways; a changed message gets the scheme's code.
Outcome sign_job(const World& w, uint32_t v, Local&) {
    const int32_t id = kRandomisedSigIds[v % std::size(kRandomisedSigIds)];
    const bool streamed = (v / std::size(kRandomisedSigIds)) % 2 == 1;
    const KeySet& s = w.for_sig(id);
    Outcome o{0, {}, sign_refusal(id)};
    SignOptions opts;
    const void* options = opts.for_id(id, s);
    Bytes msg = input(11, v, 0, 300);
    std::mt19937 cut(v);
    const sign_test::Result r = streamed ? sign_test::sign_streamed(s, id, msg, options, cut)
                                         : sign_test::sign_once(s, id, msg, options);
    NUX_JOB_GATED(o, r.code);
    NUX_JOB_GATED(o, sign_test::verify_once(s, id, msg, r.sig, options));
    NUX_JOB_GATED(o, sign_test::verify_streamed(s, id, msg, r.sig, options, cut));
    msg.push_back(0x01);
    const int32_t changed = streamed ? sign_test::verify_streamed(s, id, msg, r.sig, options, cut)
                                     : sign_test::verify_once(s, id, msg, r.sig, options);
    if (changed == o.refusal) NUX_JOB_GATED(o, changed);
    append_code(o.bytes, changed);
    return o;
}

// RSAES-OAEP (approved) and RSAES-PKCS1-v1_5: a round trip, and a changed
// ciphertext refused with the one decryption-failure code.
Outcome penc_job(const World& w, uint32_t v, Local&) {
    const int32_t scheme = v % 2 == 0 ? NUX_PENC_RSAES_OAEP : NUX_PENC_RSAES_PKCS1_V15;
    Outcome o{0, {}, penc_refusal(scheme)};
    const Bytes label = input(12, v, 0, 20);
    const NUX_PKEY_OAEP_PARAMS oaep{NUX_HASH_SHA256, NUX_MGF1_SHA256, NUX_MGF_MGF1, label.data(),
                                    static_cast<uint32_t>(label.size())};
    const Bytes msg = input(13, v, 0, 150);
    uint8_t ct[512], pt[512];
    uint32_t n = 0, m = 0;
    NUX_JOB_GATED(o, NUX_PKEY_Encrypt(ct, &n, msg.data(), static_cast<uint32_t>(msg.size()), scheme, w.rsa.pub.get(),
                                    nullptr, &oaep));
    NUX_JOB_GATED(o, NUX_PKEY_Decrypt(pt, &m, ct, n, scheme, w.rsa.priv.get(), nullptr, &oaep));
    if (Bytes(pt, pt + m) != msg) return inconsistent(o);
    ct[n / 2] ^= 0x20;
    const int32_t changed = NUX_PKEY_Decrypt(pt, &m, ct, n, scheme, w.rsa.priv.get(), nullptr, &oaep);
    if (changed == o.refusal) NUX_JOB_GATED(o, changed);
    append_code(o.bytes, changed);
    append(o.bytes, msg);
    return o;
}

// A key pair on the shared parameters of each discrete-log and EC
// algorithm: proven, refused against the shared public key with the
// algorithm's key-pair code, and (for the signing algorithms) signing a
// message its public key verifies. In approved mode the generation runs the
// pairwise test as well.
Outcome key_pair_job(const World& w, uint32_t v, Local&) {
    static constexpr size_t sets[] = {1, 2, 3, 4, 5};  // DH, DSA, KCDSA, ECDSA, EC-KCDSA
    const KeySet& shared = w.set(sets[v % std::size(sets)]);
    Outcome o{0, {}, pkey_refusal(shared.alg)};
    KeySet s{shared.alg, pkey_test::new_params(), pkey_test::new_private(), pkey_test::new_public()};
    NUX_JOB_TRY(o, NUX_PKEY_Parameters_Copy(s.params.get(), shared.params.get()));
    const NUX_PKEY_KEYGEN_INFO info{0, 0};
    NUX_JOB_GATED(o, NUX_PKEY_GenerateKeyPair(s.priv.get(), s.pub.get(), s.alg, s.params.get(), &info));
    NUX_JOB_GATED(o, NUX_PKEY_ProveKeyPair(s.priv.get(), s.pub.get(), s.params.get()));
    const int32_t other = NUX_PKEY_ProveKeyPair(s.priv.get(), shared.pub.get(), s.params.get());
    if (other == o.refusal) NUX_JOB_GATED(o, other);
    append_code(o.bytes, other);
    static constexpr int32_t sig_of[] = {0, 15, 18, 21, 22};
    const int32_t id = sig_of[v % std::size(sets)];
    if (id == 0) return o;
    o.refusal = sign_refusal(id);
    SignOptions opts;
    const void* options = opts.for_id(id, s);
    const Bytes msg = input(14, v, 0, 100);
    const sign_test::Result r = sign_test::sign_once(s, id, msg, options);
    NUX_JOB_GATED(o, r.code);
    NUX_JOB_GATED(o, sign_test::verify_once(s, id, msg, r.sig, options));
    return o;
}

// An RSA key pair of 1024 bits, which only non-approved mode accepts
// (approved mode answers -10 at the size check): proven, used for a PSS
// signature, and refused against the shared public key.
Outcome rsa_key_pair_job(const World& w, uint32_t v, Local&) {
    Outcome o{0, {}, NUX_ERR_INVALID_INPUT};
    KeySet s{NUX_PKEY_RSA, pkey_test::new_params(), pkey_test::new_private(), pkey_test::new_public()};
    const NUX_PKEY_KEYGEN_INFO info{128, 65537};
    NUX_JOB_GATED(o, NUX_PKEY_GenerateKeyPair(s.priv.get(), s.pub.get(), NUX_PKEY_RSA, nullptr, &info));
    o.refusal = 0;
    NUX_JOB_TRY(o, NUX_PKEY_ProveKeyPair(s.priv.get(), s.pub.get(), nullptr));
    append_code(o.bytes, NUX_PKEY_ProveKeyPair(s.priv.get(), w.rsa.pub.get(), nullptr));
    const Bytes msg = input(15, v, 0, 100);
    const sign_test::Result r = sign_test::sign_once(s, 11, msg, &kPss);
    NUX_JOB_TRY(o, r.code);
    NUX_JOB_TRY(o, sign_test::verify_once(s, 11, msg, r.sig, &kPss));
    append_code(o.bytes, static_cast<int32_t>(r.sig.size()));
    return o;
}

// Parameters: each of the eight named curves for ECDSA and EC-KCDSA, whose
// encoding (the curve's OBJECT IDENTIFIER) is the outcome, and DSA with a
// 512-bit p; then a key pair on them, proven.
Outcome params_job(const World&, uint32_t v, Local&) {
    static constexpr uint32_t curves[] = {nux::EC_CURVE_C2PNB163V1, nux::EC_CURVE_PRIME192V1, nux::EC_CURVE_PRIME256V1,
                                          nux::EC_CURVE_SECP160R1,  nux::EC_CURVE_SECT163K1,  nux::EC_CURVE_SECT163R2,
                                          nux::EC_CURVE_SECT283K1,  nux::EC_CURVE_SECT283R1};
    const uint32_t which = v % (std::size(curves) + 1);
    const bool dsa = which == std::size(curves);
    const int32_t alg = dsa ? NUX_PKEY_DSA : (v / (std::size(curves) + 1)) % 2 == 0 ? NUX_PKEY_ECDSA : NUX_PKEY_ECKCDSA;
    Outcome o{0, {}, pkey_refusal(alg)};
    pkey_test::Params params = pkey_test::new_params();
    const NUX_PKEY_PARAMGEN_INFO request{dsa ? 64u : curves[which], 0};
    NUX_JOB_GATED(o, NUX_PKEY_GenerateParameters(params.get(), alg, &request));
    int32_t code = 0;
    const Bytes der =
        encoded([&](uint8_t* out, uint32_t* n) { return NUX_PKEY_Parameters_Encode(out, n, params.get()); }, &code);
    NUX_JOB_GATED(o, code);
    pkey_test::Private priv = pkey_test::new_private();
    pkey_test::Public pub = pkey_test::new_public();
    const NUX_PKEY_KEYGEN_INFO info{0, 0};
    NUX_JOB_GATED(o, NUX_PKEY_GenerateKeyPair(priv.get(), pub.get(), alg, params.get(), &info));
    NUX_JOB_GATED(o, NUX_PKEY_ProveKeyPair(priv.get(), pub.get(), params.get()));
    if (!dsa) o.bytes = der;
    return o;
}

// The mode switch and the state queries: every call answers as in a
// single-threaded program, whatever the other threads do.
Outcome mode_job(const World&, uint32_t v, Local&) {
    Outcome o;
    NUX_JOB_TRY(o, NUX_ChangeState(v % 2 == 0 ? NUX_STATE_APPROVED : NUX_STATE_NON_APPROVED));
    NUX_JOB_TRY(o, NUX_Initialize());
    const int32_t state = NUX_GetState();
    if (state != NUX_STATE_APPROVED && state != NUX_STATE_NON_APPROVED) return inconsistent(o);
    if (std::strcmp(NUX_GetVersion(), "2.0.1.1") != 0) return inconsistent(o);
    if (std::strcmp(NUX_GetErrorString(NUX_ERR_PKEY_SIGN_ID_UNSUPPORTED), "pkey sign id is unsupported") != 0)
        return inconsistent(o);
    return o;
}

// The self-test suite, run again while the other threads work.
Outcome selftest_job(const World&, uint32_t, Local&) {
    Outcome o;
    NUX_JOB_TRY(o, NUX_SelfTest());
    const int32_t state = NUX_GetState();
    if (state != NUX_STATE_APPROVED && state != NUX_STATE_NON_APPROVED) return inconsistent(o);
    return o;
}

struct Job {
    const char* name;
    JobFn run;
    uint32_t variants;  // distinct inputs
    uint32_t weight;    // share of the schedule
};

const Job kJobs[] = {
    {"hash", hash_job, 36, 4},
    {"mac", mac_job, 30, 4},
    {"cipher", cipher_job, kCipherVariants, 4},
    {"cipher streamed", cipher_streamed_job, kCipherVariants, 4},
    {"random", random_job, 32, 4},
    {"secret key", skey_job, 14, 3},
    {"public-key objects", objects_job, 12, 3},
    {"RSA PKCS #1 v1.5 signature", rsa_pkcs1_sign_job, 7, 1},
    {"digest signature", sign_hash_job, 10, 2},
    {"signature", sign_job, 2 * std::size(kRandomisedSigIds), 3},
    {"RSA encryption", penc_job, 4, 1},
    {"key pair", key_pair_job, 10, 2},
    {"RSA key pair", rsa_key_pair_job, 2, 1},
    {"parameters", params_job, 18, 2},
    {"mode switch", mode_job, 2, 4},
    {"self-test", selftest_job, 1, 1},
};

constexpr int kThreads = 16;
constexpr int kOpsPerThread = 48;

// The schedule: a deck holding each job as often as its weight, in a fixed
// shuffled order; thread t's i-th operation is the deck's card t * 11 + i.
// A job's variants are dealt in turn, so that the first uses cover them all.
struct Step {
    uint32_t job, variant;
};
std::vector<std::vector<Step>> schedule() {
    std::vector<uint32_t> deck;
    for (uint32_t j = 0; j < std::size(kJobs); ++j)
        for (uint32_t k = 0; k < kJobs[j].weight; ++k) deck.push_back(j);
    std::mt19937 shuffle(24);
    std::shuffle(deck.begin(), deck.end(), shuffle);
    std::vector<std::vector<Step>> plan(kThreads);
    std::vector<uint32_t> uses(std::size(kJobs), 0);
    for (uint32_t t = 0; t < kThreads; ++t)
        for (uint32_t i = 0; i < kOpsPerThread; ++i) {
            const uint32_t j = deck[(t * 11 + i) % deck.size()];
            plan[t].push_back({j, uses[j]++ % kJobs[j].variants});
        }
    return plan;
}

std::string describe(const Outcome& o) {
    return "code " + std::to_string(o.code) + ", " + std::to_string(o.bytes.size()) + " bytes " +
           nux_test::to_hex(Bytes(o.bytes.begin(), o.bytes.begin() + std::min<size_t>(o.bytes.size(), 16)));
}

TEST(ExportsThreads, SixteenThreadsMatchTheSingleThreadedRun) {
    ASSERT_EQ(NUX_ChangeState(NUX_STATE_NON_APPROVED), 0);
    const World world;
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the key sets could not be made";
    const std::vector<std::vector<Step>> plan = schedule();

    // The reference: every (job, variant) the plan uses, one after another,
    // on the portable paths, each in non-approved mode.
    std::vector<std::vector<std::unique_ptr<Outcome>>> reference(std::size(kJobs));
    for (size_t j = 0; j < std::size(kJobs); ++j) reference[j].resize(kJobs[j].variants);
    nux::cpu_force_portable_for_testing(true);
    nux::seed_force_portable_for_testing(true);
    Local unused;
    int inputs = 0;
    for (const auto& steps : plan)
        for (const Step& s : steps) {
            std::unique_ptr<Outcome>& ref = reference[s.job][s.variant];
            if (ref != nullptr) continue;
            ++inputs;
            ref = std::make_unique<Outcome>(kJobs[s.job].run(world, s.variant, unused));
            EXPECT_EQ(ref->code, 0) << kJobs[s.job].name << " " << s.variant << " fails on its own";
            ASSERT_EQ(NUX_ChangeState(NUX_STATE_NON_APPROVED), 0);
        }
    nux::cpu_force_portable_for_testing(false);
    nux::seed_force_portable_for_testing(false);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // The threads, started together.
    std::atomic<int> ready{0};
    std::vector<std::vector<std::string>> faults(kThreads);
    std::vector<Local> locals(kThreads);
    std::vector<std::vector<int>> refused(kThreads, std::vector<int>(std::size(kJobs), 0));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (const Step& s : plan[t]) {
                const Outcome got = kJobs[s.job].run(world, s.variant, locals[t]);
                const Outcome& want = *reference[s.job][s.variant];
                if (got.code == want.code && got.bytes == want.bytes) continue;
                if (got.at_gate) {
                    ++refused[t][s.job];
                    continue;
                }
                faults[t].push_back(std::string(kJobs[s.job].name) + " " + std::to_string(s.variant) + ": got " +
                                    describe(got) + ", single-threaded " + describe(want));
            }
        });
    }
    for (auto& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t)
        for (const std::string& f : faults[t]) ADD_FAILURE() << "thread " << t << ", " << f;
    const int32_t state = NUX_GetState();
    EXPECT_TRUE(state == NUX_STATE_APPROVED || state == NUX_STATE_NON_APPROVED) << state;

    // No block of the random service was handed out twice.
    std::set<Block> blocks;
    size_t drawn = 0;
    for (const Local& l : locals) {
        blocks.insert(l.random_blocks.begin(), l.random_blocks.end());
        drawn += l.random_blocks.size();
    }
    EXPECT_EQ(blocks.size(), drawn);

    int refusals = 0;
    for (const auto& per_thread : refused)
        for (int n : per_thread) refusals += n;
    std::printf("%d operations on %d threads (%d distinct inputs), %d refused in approved mode\n",
                kThreads * kOpsPerThread, kThreads, inputs, refusals);
    ASSERT_EQ(NUX_ChangeState(NUX_STATE_APPROVED), 0);
}

}  // namespace

// Generation reads the mode once: a request that passed the gate in
// non-approved mode is not then held to approved mode's size rules, and a
// key generated under non-approved rules never meets the pairwise test of
// approved mode (which knows no EC key, fails, and would put the module
// into its error state). EC parameters and key pairs while another thread
// flips the mode: each call answers as in one mode or the other.
TEST(ExportsThreads, GenerationFollowsOneModeWhileTheModeFlips) {
    ASSERT_EQ(NUX_ChangeState(NUX_STATE_NON_APPROVED), 0);
    pkey_test::Params curve = pkey_test::new_params();
    const NUX_PKEY_PARAMGEN_INFO request{nux::EC_CURVE_SECP160R1, 0};
    ASSERT_EQ(NUX_PKEY_GenerateParameters(curve.get(), NUX_PKEY_ECDSA, &request), 0);

    constexpr int kWorkers = 2, kCalls = 150;
    std::atomic<bool> done{false};
    std::vector<std::set<int32_t>> codes(kWorkers);
    std::thread flipper([&] {
        for (int i = 0; !done.load(); ++i)
            (void)NUX_ChangeState(i % 2 == 0 ? NUX_STATE_APPROVED : NUX_STATE_NON_APPROVED);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t)
        workers.emplace_back([&, t] {
            const NUX_PKEY_KEYGEN_INFO info{0, 0};
            for (int i = 0; i < kCalls; ++i) {
                pkey_test::Params params = pkey_test::new_params();
                codes[t].insert(NUX_PKEY_GenerateParameters(params.get(), NUX_PKEY_ECKCDSA, &request));
                pkey_test::Private priv = pkey_test::new_private();
                pkey_test::Public pub = pkey_test::new_public();
                codes[t].insert(NUX_PKEY_GenerateKeyPair(priv.get(), pub.get(), NUX_PKEY_ECDSA, curve.get(), &info));
            }
        });
    for (auto& w : workers) w.join();
    done.store(true);
    flipper.join();

    for (int t = 0; t < kWorkers; ++t)
        for (int32_t code : codes[t])
            EXPECT_TRUE(code == 0 || code == NUX_ERR_PKEY_ID_UNSUPPORTED) << "thread " << t << ": " << code;
    const int32_t state = NUX_GetState();
    EXPECT_TRUE(state == NUX_STATE_APPROVED || state == NUX_STATE_NON_APPROVED) << state;
    nux::module_force_state_for_testing(NUX_STATE_APPROVED);  // out of a wrongly entered error state too
}
