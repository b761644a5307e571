// libFuzzer harness: the private-key decoder of every id (first byte).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nux_fuzz::kMaxInput) return 0;
    const int32_t id = nux_fuzz::pick_id(data[0]);
    NUX_PKEY_PRIVATE_KEY k{};
    if (nux::pkey_private_from_der(&k, id, data + 1, static_cast<uint32_t>(size - 1)) == nux::Status::ok)
        nux_fuzz::round_trip(&k, nux::pkey_private_from_der, nux::pkey_private_to_der, nux::pkey_private_reset);
    nux::pkey_private_reset(&k);
    return 0;
}
