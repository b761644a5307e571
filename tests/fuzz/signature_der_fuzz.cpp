// libFuzzer harness: the DER signature readers: DSA and ECDSA
// (dsa_decode_signature), KCDSA with each digest (kcdsa_decode_signature) and
// EC-KCDSA (eckcdsa_decode_signature). Input: the reader (first byte mod 7),
// then the DER. An accepted signature must encode (never past the sizing
// bound) to an encoding that reads back to the same values.
#include "fuzz_common.h"
#include "pkey/dsa.h"
#include "pkey/eckcdsa.h"
#include "pkey/kcdsa.h"

namespace {

using nux::Status;
using nux::NUX_DSA_SIG;
using nux::NUX_ECKCDSA_SIG;
using nux::NUX_KCDSA_SIG;

// The reader's own encoding, read again, must equal `first`.
template <typename Sig, typename Encode, typename Decode, typename Same, typename Clear>
void round_trip(const Sig& first, Encode encode, Decode decode, Same same, Clear clear) {
    nux_fuzz::Bytes out;
    if (!nux_fuzz::encode([&](uint8_t* o, uint32_t* n) { return encode(o, n, &first); }, out)) return;
    Sig second{};
    nux_fuzz::check(decode(&second, out.data(), static_cast<uint32_t>(out.size())) == Status::ok,
                    "own encoding refused");
    nux_fuzz::check(same(first, second), "round trip changed the signature");
    clear(&second);
}

constexpr int32_t kKcdsaHashes[] = {NUX_HASH_SHA1, NUX_HASH_HAS160, NUX_HASH_SHA256, NUX_HASH_SHA384, NUX_HASH_SHA512};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nux_fuzz::kMaxInput) return 0;
    const nux_fuzz::Bytes in(data + 1, data + size);  // exact size: ASan sees any overrun
    const uint8_t* der = in.empty() ? nullptr : in.data();
    const auto n = static_cast<uint32_t>(in.size());
    const uint8_t which = data[0] % 7;
    if (which == 0) {
        NUX_DSA_SIG sig{};
        if (nux::dsa_decode_signature(&sig, der, n) == Status::ok)
            round_trip(
                sig, nux::dsa_encode_signature, nux::dsa_decode_signature,
                [](const NUX_DSA_SIG& a, const NUX_DSA_SIG& b) {
                    return nux::bigint_cmp(a.r, b.r) == 0 && nux::bigint_cmp(a.s, b.s) == 0;
                },
                nux::dsa_sig_clear);
        nux::dsa_sig_clear(&sig);
    } else if (which == 1) {
        NUX_ECKCDSA_SIG sig{};
        if (nux::eckcdsa_decode_signature(&sig, der, n) == Status::ok)
            round_trip(
                sig, nux::eckcdsa_encode_signature, nux::eckcdsa_decode_signature,
                [](const NUX_ECKCDSA_SIG& a, const NUX_ECKCDSA_SIG& b) {
                    return std::memcmp(a.r, b.r, sizeof a.r) == 0 && nux::bigint_cmp(a.s, b.s) == 0;
                },
                nux::eckcdsa_sig_clear);
        nux::eckcdsa_sig_clear(&sig);
    } else {
        const int32_t h = kKcdsaHashes[which - 2];
        NUX_KCDSA_SIG sig{};
        if (nux::kcdsa_decode_signature(&sig, der, n, h) == Status::ok)
            round_trip(
                sig,
                [h](uint8_t* o, uint32_t* len, const NUX_KCDSA_SIG* s) { return nux::kcdsa_encode_signature(o, len, s, h); },
                [h](NUX_KCDSA_SIG* s, const uint8_t* d, uint32_t len) { return nux::kcdsa_decode_signature(s, d, len, h); },
                [h](const NUX_KCDSA_SIG& a, const NUX_KCDSA_SIG& b) {
                    return std::memcmp(a.r, b.r, nux::kcdsa_hash_length(h)) == 0 && nux::bigint_cmp(a.s, b.s) == 0;
                },
                nux::kcdsa_sig_clear);
        nux::kcdsa_sig_clear(&sig);
    }
    return 0;
}
