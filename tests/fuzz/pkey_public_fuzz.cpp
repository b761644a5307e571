// libFuzzer harness: the public-key decoder of every id (first byte b, the id
// b mod 9); EC keys are read on the curve b / 9 picks (nux_fuzz::ec_params:
// 0, the byte values below 9, is the id's own curve).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nux_fuzz::kMaxInput) return 0;
    const int32_t id = nux_fuzz::pick_id(data[0]);
    const NUX_PKEY_PARAMETERS* params = nux_fuzz::ec_params(id, static_cast<uint8_t>(data[0] / 9));
    auto decode = [params](NUX_PKEY_PUBLIC_KEY* k, int32_t alg, const uint8_t* der, uint32_t n) {
        return nux::pkey_public_from_der(k, alg, der, n, params);
    };
    auto encode = [params](uint8_t* out, uint32_t* n, const NUX_PKEY_PUBLIC_KEY* k) {
        return nux::pkey_public_to_der(out, n, k, params);
    };
    NUX_PKEY_PUBLIC_KEY k{};
    if (decode(&k, id, data + 1, static_cast<uint32_t>(size - 1)) == nux::Status::ok)
        nux_fuzz::round_trip(&k, decode, encode, nux::pkey_public_reset);
    nux::pkey_public_reset(&k);
    return 0;
}
