// libFuzzer harness: the parameters decoder of every id (first byte).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nux_fuzz::kMaxInput) return 0;
    const int32_t id = nux_fuzz::pick_id(data[0]);
    NUX_PKEY_PARAMETERS p{};
    if (nux::pkey_params_decode(&p, id, data + 1, static_cast<uint32_t>(size - 1)) == nux::Status::ok)
        nux_fuzz::round_trip(&p, nux::pkey_params_decode, nux::pkey_params_encode, nux::pkey_params_reset);
    nux::pkey_params_reset(&p);
    return 0;
}
