// What the libFuzzer harnesses share: the input bound, the trap a broken
// promise ends in, the module's set-up (non-approved mode, so that every
// algorithm is reachable), the seed writer, and for the public-key decoders
// the id the first input byte picks, the parameters an EC key is read with
// and the round trip every accepted input must survive: encode (never past
// the sizing bound), decode again, encode again to the same bytes.
//
// Seeds. A harness whose seeds are made by the module itself (images,
// signatures, ciphertexts of the fixed keys) writes them into the directory
// NUX_FUZZ_WRITE_SEEDS names and exits, before any fuzzing:
//   NUX_FUZZ_WRITE_SEEDS=tests/fuzz/corpus/NAME build/fuzz/tests/fuzz/NAME_fuzz
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ec/ec_curve.h"
#include "pkey/pkey.h"

namespace nux_fuzz {

using Bytes = std::vector<uint8_t>;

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

// Non-approved mode, once: the harnesses reach every algorithm.
inline void non_approved() {
    static const bool done = NUX_ChangeState(NUX_STATE_NON_APPROVED) == NUX_OK;
    check(done, "non-approved mode");
}

// Bytes from hex text (the fixed keys).
inline Bytes from_hex(const char* hex) {
    Bytes out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
        out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

// The seed directory, or null when the harness is to fuzz.
inline const char* seed_dir() { return std::getenv("NUX_FUZZ_WRITE_SEEDS"); }
// A harness's LLVMFuzzerInitialize: non-approved mode, then, when a seed
// directory is named, the harness's seeds and the end of the process.
inline void start(void (*write_seeds)()) {
    non_approved();
    if (seed_dir() != nullptr) {
        write_seeds();
        std::exit(0);
    }
}

// One seed file: the selector byte(s), then the body.
inline void write_seed(const std::string& name, const Bytes& prefix, const uint8_t* body, size_t n) {
    const std::string path = std::string(seed_dir()) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "seed file");
    check(prefix.empty() || std::fwrite(prefix.data(), 1, prefix.size(), f) == prefix.size(), "seed write");
    check(n == 0 || std::fwrite(body, 1, n, f) == n, "seed write");
    std::fclose(f);
}

// The parameters of an EC id on one of the catalogue's eight curves:
// `curve` 0 is the id's own (prime256v1 for ECDSA, sect163k1, a binary
// field, for EC-KCDSA), 1 to 8 the catalogue in its order; made once each.
inline constexpr uint8_t kCurveChoices = 1 + nux::kEcCatalogueSize;
inline const NUX_PKEY_PARAMETERS* ec_params(int32_t id, uint8_t curve = 0) {
    static NUX_PKEY_PARAMETERS* made[2][kCurveChoices] = {};
    if (id != NUX_PKEY_ECDSA && id != NUX_PKEY_ECKCDSA) return nullptr;
    const int i = id == NUX_PKEY_ECDSA ? 0 : 1;
    curve %= kCurveChoices;
    if (made[i][curve] == nullptr) {
        const uint32_t curve_id = curve != 0 ? nux::ec_catalogue[curve - 1].curve_id
                                  : i == 0   ? nux::EC_CURVE_PRIME256V1
                                             : nux::EC_CURVE_SECT163K1;
        const nux::EcCatalogueEntry* e = nux::ec_catalogue_find(curve_id);
        check(e != nullptr, "catalogue");
        uint8_t oid[2 + sizeof e->oid] = {0x06, static_cast<uint8_t>(e->oid_length)};
        std::memcpy(oid + 2, e->oid, e->oid_length);
        made[i][curve] = static_cast<NUX_PKEY_PARAMETERS*>(std::calloc(1, sizeof(NUX_PKEY_PARAMETERS)));
        check(made[i][curve] != nullptr &&
                  nux::pkey_params_decode(made[i][curve], id, oid, 2 + e->oid_length) == nux::Status::ok,
              "fixed curve");
    }
    return made[i][curve];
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

}  // namespace nux_fuzz
