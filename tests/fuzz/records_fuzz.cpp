// libFuzzer harness: the FromBinary of the four records (hash, MAC and cipher
// contexts, secret keys), each followed by its Update and Final; a secret key
// goes into a cipher and a MAC. Input: the kind (first byte mod 4), then the
// image. The seeds hold every kind's images under every kind's byte, so that
// an image is also read as a record of another kind.
#include "fuzz_common.h"

namespace {

enum Kind : uint8_t { kHash, kMac, kCipher, kSecretKey, kKinds };

// Input fed to the restored contexts: longer than every block, not a whole
// number of blocks.
constexpr uint8_t kData[] = "Update data that runs over more than one block of every cipher and hash: 0123456789abcdef0123456789";
constexpr uint32_t kDataLength = sizeof kData - 1;
// Room for Update output (kDataLength + the largest block) and for Final.
constexpr size_t kOut = kDataLength + 64;

template <typename Ctx>
bool restore(Ctx& ctx, int32_t (*from)(Ctx*, const uint8_t*, uint32_t), const uint8_t* image, size_t n) {
    std::memset(&ctx, 0, sizeof ctx);
    return from(&ctx, image, static_cast<uint32_t>(n)) == NUX_OK;
}

void hash(const uint8_t* image, size_t n) {
    NUX_HASH_CTX ctx;
    if (!restore(ctx, NUX_HASH_CTX_FromBinary, image, n)) return;
    uint8_t out[64 + 16];
    std::memset(out, 0xA5, sizeof out);
    uint32_t len = 0;
    if (NUX_Hash_Update(&ctx, kData, kDataLength) == NUX_OK && NUX_Hash_Final(&ctx, out, &len) == NUX_OK)
        nux_fuzz::check(len <= 64 && out[64] == 0xA5, "digest longer than 64 bytes");
}

void mac(const uint8_t* image, size_t n) {
    NUX_MAC_CTX ctx;
    if (!restore(ctx, NUX_MAC_CTX_FromBinary, image, n)) return;
    uint8_t out[64 + 16];
    std::memset(out, 0xA5, sizeof out);
    uint32_t len = 0;
    if (NUX_MAC_Update(&ctx, kData, kDataLength) == NUX_OK && NUX_MAC_Final(&ctx, out, &len) == NUX_OK)
        nux_fuzz::check(len <= 64 && out[64] == 0xA5, "MAC longer than 64 bytes");
}

// Update (in two pieces) and Final in the context's own direction; the other
// direction's calls must refuse or work as well, never overrun.
void cipher(const uint8_t* image, size_t n) {
    for (int direction = 0; direction < 2; ++direction) {
        NUX_CIPHER_CTX ctx;
        if (!restore(ctx, NUX_CIPHER_CTX_FromBinary, image, n)) return;
        uint8_t out[kOut + 16];
        std::memset(out, 0xA5, sizeof out);
        uint32_t a = 0, b = 0, pad = 0;
        if (direction == 0) {
            if (NUX_Cipher_Encrypt_Update(&ctx, out, &a, kData, 7) != NUX_OK) continue;
            nux_fuzz::check(a <= 7 + 32, "Update wrote more than in_len + B");
            if (NUX_Cipher_Encrypt_Update(&ctx, out + a, &b, kData + 7, kDataLength - 7) != NUX_OK) continue;
            nux_fuzz::check(a + b <= kDataLength + 32, "Update wrote more than in_len + B");
            uint32_t f = 0;
            if (NUX_Cipher_Encrypt_Final(&ctx, out + a + b, &f) == NUX_OK)
                nux_fuzz::check(f <= 32, "Final wrote more than a block");
        } else {
            if (NUX_Cipher_Decrypt_Update(&ctx, out, &a, kData, 7) != NUX_OK) continue;
            nux_fuzz::check(a <= 7 + 32, "Update wrote more than in_len + B");
            if (NUX_Cipher_Decrypt_Update(&ctx, out + a, &b, kData + 7, kDataLength - 7) != NUX_OK) continue;
            nux_fuzz::check(a + b <= kDataLength + 32, "Update wrote more than in_len + B");
            if (NUX_Cipher_Decrypt_Final(&ctx, &pad) == NUX_OK)
                nux_fuzz::check(pad <= a + b && pad <= 32, "padding longer than the output");
        }
        for (size_t i = kOut; i < sizeof out; ++i) nux_fuzz::check(out[i] == 0xA5, "written past the output");
    }
}

void secret_key(const uint8_t* image, size_t n) {
    NUX_SECRET_KEY key;
    if (!restore(key, NUX_SKEY_SecretKey_FromBinary, image, n)) return;
    int32_t id = 0;
    uint8_t bytes[256 + 16];
    std::memset(bytes, 0xA5, sizeof bytes);
    uint32_t len = 0;
    if (NUX_SKEY_SecretKey_DecodeKey(&id, bytes, &len, &key) == NUX_OK)
        nux_fuzz::check(len <= 256 && bytes[256] == 0xA5, "key longer than 256 bytes");
    const uint32_t extra = 12;
    NUX_MAC_CTX m{};
    if (NUX_MAC_Init(&m, &key, key.alg_id, &extra) == NUX_OK) {
        uint8_t out[64];
        uint32_t olen = 0;
        if (NUX_MAC_Update(&m, kData, kDataLength) == NUX_OK) (void)NUX_MAC_Final(&m, out, &olen);
    }
    NUX_CIPHER_PARAMS p{};
    p.extra = extra;
    p.mode = NUX_MODE_ECB;
    p.padding = NUX_PAD_PKCS7;
    NUX_CIPHER_CTX c{};
    if (NUX_Cipher_Encrypt_Init(&c, &key, key.alg_id, &p) == NUX_OK) {
        uint8_t out[kOut];
        uint32_t a = 0, f = 0;
        if (NUX_Cipher_Encrypt_Update(&c, out, &a, kData, kDataLength) == NUX_OK)
            (void)NUX_Cipher_Encrypt_Final(&c, out + a, &f);
    }
}

// Seeds: images of live contexts (after Init and some Update) and keys.
void write_seeds() {
    std::vector<std::pair<std::string, nux_fuzz::Bytes>> images;
    for (const int32_t h : {NUX_HASH_SHA1, NUX_HASH_SHA512, NUX_HASH_HAS160}) {
        NUX_HASH_CTX ctx{};
        nux_fuzz::check(NUX_Hash_Init(&ctx, h) == NUX_OK && NUX_Hash_Update(&ctx, kData, 11) == NUX_OK, "hash seed");
        nux_fuzz::Bytes img(sizeof ctx);
        uint32_t n = 0;
        nux_fuzz::check(NUX_HASH_CTX_ToBinary(img.data(), &n, &ctx) == NUX_OK, "hash image");
        images.emplace_back("hash" + std::to_string(h), nux_fuzz::Bytes(img.begin(), img.begin() + n));
    }
    const nux_fuzz::Bytes key16(kData, kData + 16);
    for (const int32_t mac_id : {NUX_MAC_HMAC_SHA256, NUX_MAC_CBCMAC_AES}) {
        NUX_SECRET_KEY key = {};
        nux_fuzz::check(NUX_SKEY_SecretKey_EncodeKey(&key, mac_id, key16.data(), 16) == NUX_OK, "MAC key");
        NUX_MAC_CTX ctx{};
        nux_fuzz::check(NUX_MAC_Init(&ctx, &key, mac_id, nullptr) == NUX_OK && NUX_MAC_Update(&ctx, kData, 5) == NUX_OK,
                        "MAC seed");
        nux_fuzz::Bytes img(sizeof ctx);
        uint32_t n = 0;
        nux_fuzz::check(NUX_MAC_CTX_ToBinary(img.data(), &n, &ctx) == NUX_OK, "MAC image");
        images.emplace_back("mac" + std::to_string(mac_id), nux_fuzz::Bytes(img.begin(), img.begin() + n));
        nux_fuzz::Bytes kimg(sizeof key);
        nux_fuzz::check(NUX_SKEY_SecretKey_ToBinary(kimg.data(), &n, &key) == NUX_OK, "key image");
        images.emplace_back("key" + std::to_string(mac_id), nux_fuzz::Bytes(kimg.begin(), kimg.begin() + n));
    }
    struct CipherSeed {
        int32_t id;
        uint32_t mode, padding, iv_length;
        bool decrypt;
    };
    for (const CipherSeed& s : {CipherSeed{NUX_CIPHER_ARIA, NUX_MODE_CBC, NUX_PAD_PKCS7, 16, false},
                                CipherSeed{NUX_CIPHER_SEED, NUX_MODE_CBC, NUX_PAD_PKCS7, 16, true},
                                CipherSeed{NUX_CIPHER_DES, NUX_MODE_CFB, NUX_PAD_NONE, 8, false}}) {
        NUX_SECRET_KEY key = {};
        const uint32_t klen = s.id == NUX_CIPHER_DES ? 8 : 16;
        nux_fuzz::check(NUX_SKEY_SecretKey_EncodeKey(&key, s.id, key16.data(), klen) == NUX_OK, "cipher key");
        NUX_CIPHER_PARAMS p{};
        p.mode = s.mode;
        p.padding = s.padding;
        p.iv_length = s.iv_length;
        p.segment_size = s.mode == NUX_MODE_CFB ? 8 : 0;
        std::memcpy(p.iv, kData + 20, sizeof p.iv);
        NUX_CIPHER_CTX ctx{};
        uint8_t out[kOut];
        uint32_t n = 0;
        const int32_t rc = s.decrypt ? NUX_Cipher_Decrypt_Init(&ctx, &key, s.id, &p)
                                     : NUX_Cipher_Encrypt_Init(&ctx, &key, s.id, &p);
        nux_fuzz::check(rc == NUX_OK, "cipher seed");
        nux_fuzz::check((s.decrypt ? NUX_Cipher_Decrypt_Update(&ctx, out, &n, kData, 21)
                                   : NUX_Cipher_Encrypt_Update(&ctx, out, &n, kData, 21)) == NUX_OK,
                        "cipher update");
        nux_fuzz::Bytes img(sizeof ctx);
        nux_fuzz::check(NUX_CIPHER_CTX_ToBinary(img.data(), &n, &ctx) == NUX_OK, "cipher image");
        images.emplace_back("cipher" + std::to_string(s.id), nux_fuzz::Bytes(img.begin(), img.begin() + n));
        nux_fuzz::Bytes kimg(sizeof key);
        nux_fuzz::check(NUX_SKEY_SecretKey_ToBinary(kimg.data(), &n, &key) == NUX_OK, "key image");
        images.emplace_back("key" + std::to_string(s.id), nux_fuzz::Bytes(kimg.begin(), kimg.begin() + n));
    }
    for (const auto& [name, img] : images)
        for (uint8_t k = 0; k < kKinds; ++k)
            nux_fuzz::write_seed(std::to_string(k) + "_" + name, {k}, img.data(), img.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    nux_fuzz::start(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nux_fuzz::kMaxInput) return 0;
    const uint8_t* image = data + 1;
    const size_t n = size - 1;
    switch (data[0] % kKinds) {
        case kHash: hash(image, n); break;
        case kMac: mac(image, n); break;
        case kCipher: cipher(image, n); break;
        default: secret_key(image, n); break;
    }
    return 0;
}
