// libFuzzer harness: the EC point decoders, ec_point_from_octets (SEC 1 forms
// 0, 2, 4, 6) and ec_point_from_der (the OCTET STRING of a public key), on
// the catalogue's eight curves. Input: the curve (first byte mod 8; bit 7:
// DER instead of octets), then the encoding. An accepted point must be on the
// curve (or O) and come back equal from each of the three forms it encodes to.
#include "ec/ec_point.h"
#include "fuzz_common.h"

namespace {

using nux::Status;
using nux::NUX_EC_CURVE;

struct Curves {
    nux::BIGINT_POOL* pool = nux::bigint_pool_new();
    NUX_EC_CURVE* curve[nux::kEcCatalogueSize] = {};
    Curves() {
        nux_fuzz::check(pool != nullptr, "pool");
        for (size_t i = 0; i < nux::kEcCatalogueSize; ++i) {
            curve[i] = nux::ec_curve_new(nullptr);
            nux_fuzz::check(curve[i] != nullptr &&
                                nux::ec_curve_set_by_id(curve[i], nux::ec_catalogue[i].curve_id, pool) == Status::ok,
                            "curve");
        }
    }
};

const Curves& curves() {
    static const Curves* c = new Curves;
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nux_fuzz::kMaxInput) return 0;
    const Curves& cs = curves();
    const NUX_EC_CURVE* curve = cs.curve[data[0] % nux::kEcCatalogueSize];
    const bool der = (data[0] & 0x80) != 0;
    const nux_fuzz::Bytes in(data + 1, data + size);  // exact size: ASan sees any overrun
    const auto n = static_cast<uint32_t>(in.size());
    nux::EcPointPtr P(nux::ec_point_new(curve)), Q(nux::ec_point_new(curve));
    nux_fuzz::check(P && Q, "memory");
    const Status s = der ? nux::ec_point_from_der(curve, P.get(), in.empty() ? nullptr : in.data(), n)
                         : nux::ec_point_from_octets(curve, P.get(), in.empty() ? nullptr : in.data(), n, cs.pool);
    if (s != Status::ok) return 0;
    const bool infinity = (P->flags & nux::kEcPointInfinity) != 0;
    nux_fuzz::check(infinity || nux::ec_point_is_on_curve(curve, P.get(), cs.pool) == 1, "accepted a point off the curve");
    for (const int32_t form : {nux::EC_FORM_COMPRESSED, nux::EC_FORM_UNCOMPRESSED, nux::EC_FORM_HYBRID}) {
        uint32_t bound = 0;
        nux_fuzz::check(nux::ec_point_to_octets(curve, nullptr, &bound, 1, P.get(), form, cs.pool) == Status::ok,
                        "size query");
        nux_fuzz::Bytes out(bound + 16, 0xA5);
        uint32_t len = 0;
        nux_fuzz::check(nux::ec_point_to_octets(curve, out.data(), &len, static_cast<int32_t>(bound), P.get(), form,
                                                cs.pool) == Status::ok && len <= bound,
                        "encode");
        for (size_t i = bound; i < out.size(); ++i) nux_fuzz::check(out[i] == 0xA5, "written past the bound");
        nux_fuzz::check(nux::ec_point_from_octets(curve, Q.get(), out.data(), len, cs.pool) == Status::ok,
                        "own encoding refused");
        nux_fuzz::check(nux::ec_point_compare(curve, P.get(), Q.get(), cs.pool) == 0, "round trip changed the point");
    }
    return 0;
}
