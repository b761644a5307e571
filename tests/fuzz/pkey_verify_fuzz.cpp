// libFuzzer harness: NUX_PKEY_Verify, its streaming form and NUX_PKEY_Verify_Hash
// with hostile signatures against the fixed keys (fuzz_keys.h). Input: the
// signature id (first byte, an index into kIds), a mode byte (bits 0-1: the
// message of kMessages; bits 2-4 and 5-7: the PSS digest and MGF1 digest),
// then the signature. The three paths must give the same verdict; a
// signature accepted must be over the message (a changed message is refused).
#include "fuzz_keys.h"

namespace {

struct Id {
    int32_t sig_id;
    int32_t alg_id;
    int32_t hash_id;  // the digest of Verify_Hash; 0 where no given digest is compared
};
constexpr Id kIds[] = {
    {1, NUX_PKEY_RSA, NUX_HASH_MD2},     {2, NUX_PKEY_RSA, NUX_HASH_MD5},     {3, NUX_PKEY_RSA, NUX_HASH_SHA1},
    {4, NUX_PKEY_RSA, NUX_HASH_SHA256},  {5, NUX_PKEY_RSA, NUX_HASH_SHA384},  {6, NUX_PKEY_RSA, NUX_HASH_SHA512},
    {11, NUX_PKEY_RSA, 0},               {31, NUX_PKEY_RSA, 0},               {34, NUX_PKEY_RSA, 0},
    {15, NUX_PKEY_DSA, NUX_HASH_SHA1},   {16, NUX_PKEY_KCDSA, 0},             {18, NUX_PKEY_KCDSA, 0},
    {20, NUX_PKEY_KCDSA, 0},             {21, NUX_PKEY_ECDSA, NUX_HASH_SHA1}, {22, NUX_PKEY_ECKCDSA, 0},
    {23, NUX_PKEY_ECKCDSA, 0},
};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];
const char* const kMessages[] = {"", "abc", "a message of the fuzzer's fixed keys", "\x80\x00\xff"};
constexpr uint32_t kPssHashes[] = {NUX_HASH_SHA1, NUX_HASH_SHA224, NUX_HASH_SHA256, NUX_HASH_SHA384,
                                   NUX_HASH_SHA512, NUX_HASH_MD5, 0, 77};
constexpr uint32_t kMgfHashes[] = {1, 2, 3, 4, 5, 0, 6, 255};

struct Call {
    const Id& id;
    const nux_fuzz::KeyPair& key;
    NUX_PKEY_PSS_PARAMS pss;
    NUX_PKEY_KCDSA_SIGN_PARAMS signer;
    const void* options() const {
        if (id.alg_id == NUX_PKEY_RSA) return &pss;
        if (id.alg_id == NUX_PKEY_KCDSA || id.alg_id == NUX_PKEY_ECKCDSA) return &signer;
        return nullptr;
    }
};

Call call_of(uint8_t id_byte, uint8_t mode) {
    const Id& id = kIds[id_byte % kIdCount];
    const nux_fuzz::KeyPair& key = *nux_fuzz::keys().of(id.alg_id);
    return Call{id, key, {kPssHashes[(mode >> 2) & 7], kMgfHashes[mode >> 5]}, {&key.public_key}};
}

int32_t verify(const Call& c, const uint8_t* msg, uint32_t msg_len, const uint8_t* sig, uint32_t sig_len) {
    return NUX_PKEY_Verify(sig, sig_len, 0, msg, msg_len, c.id.sig_id, &c.key.public_key, c.key.params, c.options());
}

int32_t verify_streaming(const Call& c, const uint8_t* msg, uint32_t msg_len, const uint8_t* sig, uint32_t sig_len) {
    NUX_PKEY_CTX* ctx = NUX_PKEY_CTX_New();
    nux_fuzz::check(ctx != nullptr, "memory");
    int32_t rc = NUX_PKEY_Verify_Init(ctx, c.id.sig_id, &c.key.public_key, c.key.params, c.options());
    if (rc == NUX_OK) {
        const uint32_t half = msg_len / 2;  // two pieces: the split must not matter
        rc = NUX_PKEY_Verify_Update(ctx, msg, half);
        if (rc == NUX_OK) rc = NUX_PKEY_Verify_Update(ctx, msg + half, msg_len - half);
        if (rc == NUX_OK) rc = NUX_PKEY_Verify_Final(ctx, sig, sig_len);
    }
    NUX_PKEY_CTX_Free(ctx);
    return rc;
}

void write_seeds() {
    for (uint8_t i = 0; i < kIdCount; ++i) {
        for (uint8_t m = 0; m < 4; m += 2) {
            const uint8_t mode = static_cast<uint8_t>(m | (2 << 2) | (2 << 5));  // PSS: SHA-256, MGF1-SHA-256
            const Call c = call_of(i, mode);
            const char* msg = kMessages[m];
            uint8_t sig[512];
            uint32_t n = 0;
            const int32_t rc = NUX_PKEY_Sign(sig, &n, 0, reinterpret_cast<const uint8_t*>(msg),
                                             static_cast<uint32_t>(std::strlen(msg)), c.id.sig_id,
                                             &c.key.private_key, c.key.params, c.options());
            nux_fuzz::check(rc == NUX_OK, "seed signature");
            nux_fuzz::write_seed("sig" + std::to_string(c.id.sig_id) + "_" + std::to_string(m), {i, mode}, sig, n);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    nux_fuzz::start(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > nux_fuzz::kMaxInput) return 0;
    const Call c = call_of(data[0], data[1]);
    const char* text = kMessages[data[1] & 3];
    const auto* msg = reinterpret_cast<const uint8_t*>(text);
    const auto msg_len = static_cast<uint32_t>(std::strlen(text));
    const uint8_t* sig = data + 2;
    const auto sig_len = static_cast<uint32_t>(size - 2);
    const int32_t one_shot = verify(c, msg, msg_len, sig, sig_len);
    nux_fuzz::check(one_shot <= 0, "a positive status");
    nux_fuzz::check((one_shot == NUX_OK) == (verify_streaming(c, msg, msg_len, sig, sig_len) == NUX_OK),
                    "streaming and one-shot verdicts differ");
    if (c.id.hash_id != 0) {
        uint8_t digest[64];
        uint32_t n = 0;
        nux_fuzz::check(NUX_Hash(digest, &n, msg, msg_len, c.id.hash_id) == NUX_OK, "digest");
        const int32_t given = NUX_PKEY_Verify_Hash(sig, sig_len, c.id.hash_id, digest, n, c.id.sig_id,
                                                   &c.key.public_key, c.key.params, c.options());
        nux_fuzz::check((one_shot == NUX_OK) == (given == NUX_OK), "given-digest and one-shot verdicts differ");
    }
    if (one_shot == NUX_OK) {
        const uint8_t other[] = {'a', 'b', 'd'};
        nux_fuzz::check(verify(c, other, sizeof other, sig, sig_len) != NUX_OK, "verifies another message");
    }
    return 0;
}
