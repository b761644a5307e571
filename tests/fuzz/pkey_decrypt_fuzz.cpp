// libFuzzer harness: NUX_PKEY_Decrypt with hostile ciphertexts under the fixed
// RSA key (fuzz_keys.h). Input: a scheme byte (bits 0-1: the scheme id of
// kSchemes; bits 2-4: the OAEP digest; bits 5-6: the MGF1 digest; bit 7: a
// label), then the ciphertext. A decryption that succeeds must give a
// message that fits the scheme's bound and encrypts back to a ciphertext
// that decrypts to it again.
#include "fuzz_keys.h"

namespace {

constexpr int32_t kSchemes[] = {NUX_PENC_RSAES_PKCS1_V15, NUX_PENC_RSAES_OAEP, NUX_PENC_RSAES_OAEP, 11};
constexpr uint32_t kOaepHashes[] = {NUX_HASH_SHA1, NUX_HASH_SHA224, NUX_HASH_SHA256, NUX_HASH_SHA384,
                                    NUX_HASH_SHA512, NUX_HASH_MD5, 0, 99};
constexpr uint32_t kMgfHashes[] = {NUX_MGF1_SHA1, NUX_MGF1_SHA256, NUX_MGF1_SHA512, 9};
constexpr uint8_t kLabel[] = {'l', 'a', 'b', 'e', 'l'};
constexpr uint32_t kModulusLength = 128;  // the fixed key's k

struct Scheme {
    int32_t id;
    NUX_PKEY_OAEP_PARAMS oaep;
};

Scheme scheme_of(uint8_t b) {
    const bool label = (b & 0x80) != 0;
    return Scheme{kSchemes[b & 3],
                  {kOaepHashes[(b >> 2) & 7], kMgfHashes[(b >> 5) & 3], NUX_MGF_MGF1, label ? kLabel : nullptr,
                   label ? static_cast<uint32_t>(sizeof kLabel) : 0}};
}

int32_t decrypt(const Scheme& s, const uint8_t* in, uint32_t n, uint8_t* out, uint32_t* out_len) {
    const auto& k = nux_fuzz::keys().rsa;
    return NUX_PKEY_Decrypt(out, out_len, in, n, s.id, &k.private_key, nullptr, &s.oaep);
}

int32_t encrypt(const Scheme& s, const uint8_t* in, uint32_t n, uint8_t* out, uint32_t* out_len) {
    const auto& k = nux_fuzz::keys().rsa;
    return NUX_PKEY_Encrypt(out, out_len, in, n, s.id, &k.public_key, nullptr, &s.oaep);
}

void write_seeds() {
    const uint8_t msg[] = "a seed message";
    for (const uint8_t b : {0x00, 0x01, 0x09, 0x29, 0x8d, 0x49}) {
        const Scheme s = scheme_of(b);
        uint8_t ct[kModulusLength];
        uint32_t n = 0;
        nux_fuzz::check(encrypt(s, msg, sizeof msg - 1, ct, &n) == NUX_OK, "seed ciphertext");
        nux_fuzz::write_seed("scheme" + std::to_string(b), {b}, ct, n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    nux_fuzz::start(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nux_fuzz::kMaxInput) return 0;
    const Scheme s = scheme_of(data[0]);
    uint8_t out[kModulusLength + 32];
    std::memset(out, 0xA5, sizeof out);
    uint32_t n = 0;
    if (decrypt(s, data + 1, static_cast<uint32_t>(size - 1), out, &n) != NUX_OK) return 0;
    nux_fuzz::check(size - 1 == kModulusLength, "a ciphertext of another length decrypted");
    nux_fuzz::check(n <= kModulusLength - 11, "message longer than the scheme allows");
    for (size_t i = kModulusLength; i < sizeof out; ++i) nux_fuzz::check(out[i] == 0xA5, "written past k");
    uint8_t ct[kModulusLength], back[kModulusLength];
    uint32_t m = 0, b = 0;
    nux_fuzz::check(encrypt(s, out, n, ct, &m) == NUX_OK, "a decrypted message does not encrypt");
    nux_fuzz::check(decrypt(s, ct, m, back, &b) == NUX_OK && b == n && std::memcmp(back, out, n) == 0,
                    "round trip");
    return 0;
}
