// What the public-key decoder harnesses share: the id the first input byte
// picks, the parameters an EC key is read with (a fixed curve per id), and
// the round trip every accepted input must survive: encode (never past the
// sizing bound), decode again, encode again to the same bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ec/ec_curve.h"
#include "pkey/pkey.h"

namespace pkey_fuzz {

// Longest input the harnesses read (the decoders have no limit of their own).
inline constexpr size_t kMaxInput = 8192;

inline constexpr int32_t kIds[] = {NUX_PKEY_RSA, NUX_PKEY_DH,    NUX_PKEY_DSA,     NUX_PKEY_KCDSA,
                                   NUX_PKEY_ECDSA, NUX_PKEY_ECKCDSA, 0, 2, 14};
inline int32_t pick_id(uint8_t b) { return kIds[b % (sizeof kIds / sizeof kIds[0])]; }

[[noreturn]] inline void fault(const char* what) {
    __builtin_trap();
    (void)what;
}
inline void check(bool ok, const char* what) {
    if (!ok) fault(what);
}

// The parameters of an EC id: prime256v1 for ECDSA, sect163k1 (a binary
// field) for EC-KCDSA; made once.
inline const NUX_PKEY_PARAMETERS* ec_params(int32_t id) {
    static NUX_PKEY_PARAMETERS* made[2] = {};
    static const uint8_t p256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    static const uint8_t k163[] = {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x01};
    if (id != NUX_PKEY_ECDSA && id != NUX_PKEY_ECKCDSA) return nullptr;
    const int i = id == NUX_PKEY_ECDSA ? 0 : 1;
    if (made[i] == nullptr) {
        made[i] = static_cast<NUX_PKEY_PARAMETERS*>(std::calloc(1, sizeof(NUX_PKEY_PARAMETERS)));
        const nux::Status s = i == 0 ? nux::pkey_params_decode(made[i], id, p256, sizeof p256)
                                     : nux::pkey_params_decode(made[i], id, k163, sizeof k163);
        check(s == nux::Status::ok, "fixed curve");
    }
    return made[i];
}

// Two-pass encoding with guard bytes behind the bound; false for a code.
template <typename Encode>
bool encode(Encode e, std::vector<uint8_t>& out) {
    uint32_t bound = 0;
    if (e(nullptr, &bound) != nux::Status::ok) return false;
    out.assign(static_cast<size_t>(bound) + 32, 0xA5);
    uint32_t n = 0;
    if (e(out.data(), &n) != nux::Status::ok) return false;
    check(n <= bound, "length above the sizing bound");
    for (size_t i = bound; i < out.size(); ++i) check(out[i] == 0xA5, "written past the bound");
    out.resize(n);
    return true;
}

// The round trip of an accepted input. `decode` fills an object from bytes,
// `encode_object` writes it; O is the object type.
template <typename O, typename Decode, typename EncodeObject, typename Release>
void round_trip(const O* first, Decode decode, EncodeObject encode_object, Release release) {
    std::vector<uint8_t> a, b;
    if (!encode([&](uint8_t* o, uint32_t* n) { return encode_object(o, n, first); }, a)) return;
    O second{};
    const nux::Status s = decode(&second, static_cast<int32_t>(first->alg_id), a.data(), static_cast<uint32_t>(a.size()));
    check(s == nux::Status::ok, "the module's own encoding does not decode");
    check(encode([&](uint8_t* o, uint32_t* n) { return encode_object(o, n, &second); }, b), "re-encoding failed");
    check(a == b, "re-encoding differs");
    release(&second);
}

}  // namespace pkey_fuzz
