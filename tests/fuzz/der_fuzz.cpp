// libFuzzer harness: the DER reader (bigint/der.h) and the INTEGER decoder
// (bigint_der_decode). The input is walked as a tree: every element is read
// with each typed reader its tag admits, SEQUENCEs both ways (read_sequence,
// enter_sequence) down to a bounded depth, and every element read must lie
// inside what was left of the input. INTEGERs accepted by bigint_der_decode
// must have the size bigint_der_element_size reports and survive the round
// trip encode, decode.
#include "bigint/bigint_encoding.h"
#include "bigint/der.h"
#include "fuzz_common.h"

namespace {

using nux::Status;
namespace der = nux::der;

constexpr int kDepth = 8;

void inside(const der::Reader& before, const uint8_t* p, uint32_t n) {
    nux_fuzz::check(p >= before.data && n <= before.left && p + n <= before.data + before.left, "read outside the input");
}

void integer_round_trip(const uint8_t* in, uint32_t avail) {
    nux::BigintPtr v(nux::bigint_new(0)), w(nux::bigint_new(0));
    nux_fuzz::check(v && w, "memory");
    uint32_t size = 0;
    const Status sized = nux::bigint_der_element_size(&size, in, avail);
    if (nux::bigint_der_decode(v.get(), in, avail) != Status::ok) return;
    nux_fuzz::check(sized == Status::ok && size <= avail, "decoded element of no size");
    uint32_t bound = 0;
    nux_fuzz::check(nux::bigint_der_encode(nullptr, &bound, v.get()) == Status::ok, "size query");
    nux_fuzz::Bytes out(bound + 16, 0xA5);
    uint32_t n = 0;
    nux_fuzz::check(nux::bigint_der_encode(out.data(), &n, v.get()) == Status::ok && n <= bound, "encode");
    for (size_t i = bound; i < out.size(); ++i) nux_fuzz::check(out[i] == 0xA5, "written past the bound");
    nux_fuzz::check(nux::bigint_der_decode(w.get(), out.data(), n) == Status::ok && nux::bigint_cmp(v.get(), w.get()) == 0,
                    "INTEGER round trip");
}

void walk(der::Reader r, int depth) {
    while (r.left > 0) {
        const der::Reader before = r;
        const uint8_t tag = r.data[0];
        der::Element e;
        if (der::peek_element(r, tag, &e) != Status::ok) {
            nux_fuzz::check(r.data == before.data && r.left == before.left, "a failed read moved the reader");
            return;
        }
        inside(before, e.content, e.length);
        nux_fuzz::check(e.size <= before.left && e.size > e.length, "element size");
        const uint8_t* c = nullptr;
        uint32_t n = 0;
        uint8_t unused = 0;
        der::Reader t = r;
        switch (tag) {
            case der::kTagInteger:
                if (der::read_integer(t, &c, &n) == Status::ok) inside(before, c, n);
                integer_round_trip(r.data, r.left);
                break;
            case der::kTagBitString:
                if (der::read_bit_string(t, &unused, &c, &n) == Status::ok) {
                    inside(before, c, n);
                    nux_fuzz::check(unused <= 7, "unused bits");
                }
                break;
            case der::kTagOctetString:
                if (der::read_octet_string(t, &c, &n) == Status::ok) {
                    inside(before, c, n);
                    if (depth < kDepth) walk(der::reader(c, n), depth + 1);  // nested encodings
                }
                break;
            case der::kTagNull: (void)der::read_null(t); break;
            case der::kTagOid:
                if (der::read_oid(t, &c, &n) == Status::ok) {
                    inside(before, c, n);
                    nux_fuzz::check(n > 0 && (c[n - 1] & 0x80) == 0, "OID ends inside a subidentifier");
                }
                break;
            case der::kTagSequence: {
                der::Reader inner{}, entered{};
                der::Reader u = r;
                if (der::read_sequence(t, &inner) == Status::ok) {
                    inside(before, inner.data, inner.left);
                    if (depth < kDepth) walk(inner, depth + 1);
                }
                if (der::enter_sequence(u, &entered) == Status::ok) inside(before, entered.data, entered.left);
                break;
            }
            default: break;
        }
        nux_fuzz::check(der::read_element(r, tag, &e) == Status::ok, "peek and read differ");
        nux_fuzz::check(r.data == before.data + e.size && r.left == before.left - e.size, "reader advance");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > nux_fuzz::kMaxInput) return 0;
    // a copy of exactly `size` bytes: ASan sees any read past the input
    const nux_fuzz::Bytes in(data, data + size);
    walk(der::reader(in.data(), static_cast<uint32_t>(in.size())), 0);
    return 0;
}
