// libFuzzer harness: the octet-string and hexadecimal readers of BIGINT
// (bigint_from_bytes, bigint_from_hex), against a plain model: the octets'
// value written back at the input's width gives the input; the text's value
// is the one its leading run of hexadecimal digits spells (after an optional
// '-'), as octets.
#include "bigint/bigint_encoding.h"
#include "fuzz_common.h"

namespace {

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > nux_fuzz::kMaxInput) return 0;
    nux::BigintPtr v(nux::bigint_new(0)), w(nux::bigint_new(0));
    nux_fuzz::check(v && w, "memory");
    const uint32_t n = static_cast<uint32_t>(size);
    // octets: an exact copy, so that ASan sees a read past the count
    const nux_fuzz::Bytes octets(data, data + size);
    nux_fuzz::check(nux::bigint_from_bytes(v.get(), octets.empty() ? nullptr : octets.data(), n) == nux::Status::ok,
                    "octets refused");
    nux_fuzz::Bytes back(size + 1, 0xA5);
    if (n > 0) {
        nux_fuzz::check(nux::bigint_to_bytes(back.data(), v.get(), n) == nux::Status::ok, "octets do not fit their width");
        nux_fuzz::check(std::memcmp(back.data(), data, size) == 0 && back[size] == 0xA5, "octet round trip");
    }
    // text: NUL-terminated, no longer than the input
    std::string text(reinterpret_cast<const char*>(data), size);
    if (nux::bigint_from_hex(v.get(), text.c_str()) != nux::Status::ok) return 0;
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const bool negative = i == 1;
    nux_fuzz::Bytes digits;
    for (; i < text.size() && hex_digit(static_cast<uint8_t>(text[i])) >= 0; ++i)
        digits.push_back(static_cast<uint8_t>(hex_digit(static_cast<uint8_t>(text[i]))));
    if (digits.size() % 2 != 0) digits.insert(digits.begin(), 0);
    nux_fuzz::Bytes model;
    for (size_t k = 0; k < digits.size(); k += 2) model.push_back(static_cast<uint8_t>(digits[k] << 4 | digits[k + 1]));
    nux_fuzz::check(nux::bigint_from_bytes(w.get(), model.empty() ? nullptr : model.data(),
                                           static_cast<uint32_t>(model.size())) == nux::Status::ok,
                    "model");
    nux_fuzz::check(v->negative == 0 || negative, "negative without '-'");
    v->negative = 0;
    nux_fuzz::check(nux::bigint_cmp(v.get(), w.get()) == 0, "hex value differs from its digits");
    return 0;
}
