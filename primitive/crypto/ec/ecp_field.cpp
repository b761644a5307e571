// GF(p) field operations with a fixed-width path for the catalogue's primes;
// see ecp_field.h.
#include "ec/ecp_field.h"

#include <cstring>

#include "bigint/bigint_mod.h"
#include "core/test_seams.h"
#include "ec/ec_catalogue.h"

namespace nux {

namespace {

constexpr int32_t kMaxW = 8;

bool g_reference_only = false;

enum class Prime { none, p256, p192, p160 };

template <std::size_t N>
bool equals(const BIGINT* p, const uint32_t (&w)[N]) noexcept {
    return p->length == static_cast<int32_t>(N) && p->negative == 0 &&
           std::memcmp(p->words, w, sizeof w) == 0;
}

Prime which(const BIGINT* p) noexcept {
    if (g_reference_only) return Prime::none;
    using namespace ec_catalogue_data;
    if (equals(p, k_prime256v1_field)) return Prime::p256;
    if (equals(p, k_prime192v1_field)) return Prime::p192;
    if (equals(p, k_secp160r1_field)) return Prime::p160;
    return Prime::none;
}

// w[0 .. W) and a signed top t stand for t 2^(32W) + w; brings the value to
// [0, p) using 2^(32W) = c (mod p), c = 2^(32W) - p.
void finish(uint32_t* w, int64_t t, const uint32_t* p, int32_t W) noexcept {
    uint32_t c[kMaxW];
    // c = 2^(32W) - p = (~p) + 1
    uint64_t carry = 1;
    for (int32_t i = 0; i < W; ++i) {
        const uint64_t v = static_cast<uint64_t>(~p[i]) + carry;
        c[i] = static_cast<uint32_t>(v);
        carry = v >> 32;
    }
    while (t != 0) {
        // w += t c, with t small and signed
        int64_t acc = 0;
        for (int32_t i = 0; i < W; ++i) {
            acc += static_cast<int64_t>(w[i]) + t * static_cast<int64_t>(c[i]);
            w[i] = static_cast<uint32_t>(acc);
            acc >>= 32;  // arithmetic: the signed carry
        }
        t = acc;
    }
    for (;;) {  // at most twice: 2^(32W) < 3p for the three primes
        bool below = false;
        for (int32_t i = W - 1; i >= 0; --i) {
            if (w[i] != p[i]) {
                below = w[i] < p[i];
                break;
            }
        }
        if (below) return;
        int64_t acc = 0;
        for (int32_t i = 0; i < W; ++i) {
            acc += static_cast<int64_t>(w[i]) - static_cast<int64_t>(p[i]);
            w[i] = static_cast<uint32_t>(acc);
            acc >>= 32;
        }
    }
}

// r = c mod p for a product c of 2W words (c has 2W words, zero-extended).
void reduce_p256(uint32_t* r, const uint32_t* c) noexcept {
    // FIPS 186-4 D.2.3: s1 + 2 s2 + 2 s3 + s4 + s5 - s6 - s7 - s8 - s9,
    // gathered per result word.
    auto v = [c](int i) { return static_cast<int64_t>(c[i]); };
    const int64_t w[8] = {
        v(0) + v(8) + v(9) - v(11) - v(12) - v(13) - v(14),
        v(1) + v(9) + v(10) - v(12) - v(13) - v(14) - v(15),
        v(2) + v(10) + v(11) - v(13) - v(14) - v(15),
        v(3) + 2 * v(11) + 2 * v(12) + v(13) - v(15) - v(8) - v(9),
        v(4) + 2 * v(12) + 2 * v(13) + v(14) - v(9) - v(10),
        v(5) + 2 * v(13) + 2 * v(14) + v(15) - v(10) - v(11),
        v(6) + 3 * v(14) + 2 * v(15) + v(13) - v(8) - v(9),
        v(7) + 3 * v(15) + v(8) - v(10) - v(11) - v(12) - v(13),
    };
    int64_t acc = 0;
    for (int i = 0; i < 8; ++i) {
        acc += w[i];
        r[i] = static_cast<uint32_t>(acc);
        acc >>= 32;
    }
    finish(r, acc, ec_catalogue_data::k_prime256v1_field, 8);
}

void reduce_p192(uint32_t* r, const uint32_t* c) noexcept {
    // FIPS 186-4 D.2.1: T + S1 + S2 + S3 in 64-bit words, here in 32-bit ones.
    static constexpr int8_t kTerms[4][6] = {
        {0, 1, 2, 3, 4, 5}, {6, 7, 6, 7, -1, -1}, {-1, -1, 8, 9, 8, 9}, {10, 11, 10, 11, 10, 11}};
    int64_t acc = 0;
    for (int i = 0; i < 6; ++i) {
        for (const auto& t : kTerms)
            if (t[i] >= 0) acc += static_cast<int64_t>(c[t[i]]);
        r[i] = static_cast<uint32_t>(acc);
        acc >>= 32;
    }
    finish(r, acc, ec_catalogue_data::k_prime192v1_field, 6);
}

void reduce_p160(uint32_t* r, const uint32_t* c) noexcept {
    // c = hi 2^160 + lo = lo + hi + hi 2^31 (mod p), folded until the value
    // has five words (each fold takes about 128 bits off the top).
    uint32_t w[12] = {};
    std::memcpy(w, c, 10 * sizeof(uint32_t));
    for (;;) {
        bool high = false;
        for (int i = 5; i < 12; ++i) high = high || w[i] != 0;
        if (!high) break;
        uint64_t acc[12] = {};
        for (int i = 0; i < 5; ++i) acc[i] = w[i];
        for (int i = 0; i + 5 < 12; ++i) {
            const uint32_t h = w[5 + i];
            acc[i] += h;
            acc[i] += static_cast<uint32_t>(h << 31);
            if (i + 1 < 12) acc[i + 1] += h >> 1;
        }
        uint64_t carry = 0;
        for (int i = 0; i < 12; ++i) {
            const uint64_t v = acc[i] + carry;
            w[i] = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
    }
    std::memcpy(r, w, 5 * sizeof(uint32_t));
    finish(r, 0, ec_catalogue_data::k_secp160r1_field, 5);
}

// r = the W words of out, normalised.
Status set_result(BIGINT* r, const uint32_t* out, int32_t W) noexcept {
    NUX_TRY(bigint_grow(r, W));
    std::memcpy(r->words, out, static_cast<std::size_t>(W) * sizeof(uint32_t));
    r->length = W;
    r->negative = 0;
    bigint_detail::normalise(r);
    return Status::ok;
}

int32_t words_of(Prime k) noexcept { return k == Prime::p256 ? 8 : k == Prime::p192 ? 6 : 5; }

// r = c mod p for c of up to 2W words.
Status reduce_into(BIGINT* r, const uint32_t* c, Prime k) noexcept {
    uint32_t out[kMaxW];
    switch (k) {
        case Prime::p256: reduce_p256(out, c); break;
        case Prime::p192: reduce_p192(out, c); break;
        default: reduce_p160(out, c); break;
    }
    const int32_t W = words_of(k);
    return set_result(r, out, W);
}

bool fits(const BIGINT* a, int32_t W) noexcept { return a->negative == 0 && a->length <= W; }

}  // namespace

void ecp_field_force_reference_for_testing(bool reference) noexcept { g_reference_only = reference; }

bool ecp_field_fixed_enabled() noexcept { return !g_reference_only; }

Status ecp_field_reduce(BIGINT* r, const BIGINT* a, const BIGINT* p, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || p == nullptr || pool == nullptr) return Status::invalid_input;
    const Prime k = which(p);
    if (k == Prime::none || a->negative != 0 || a->length > 2 * words_of(k) ||
        bigint_ucmp(a, p) < 0)
        return bigint_mod(r, a, p, pool);
    uint32_t c[2 * kMaxW] = {};
    std::memcpy(c, a->words, static_cast<std::size_t>(a->length) * sizeof(uint32_t));
    return reduce_into(r, c, k);
}

Status ecp_field_mul(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* p, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || p == nullptr || pool == nullptr)
        return Status::invalid_input;
    const Prime k = which(p);
    if (k == Prime::none || !fits(a, words_of(k)) || !fits(b, words_of(k))) return bigint_mod_mul(r, a, b, p, pool);
    uint32_t c[2 * kMaxW] = {};
    bigint_detail::mul_words(c, a->words, a->length, b->words, b->length);
    return reduce_into(r, c, k);
}

Status ecp_field_sqr(BIGINT* r, const BIGINT* a, const BIGINT* p, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || p == nullptr || pool == nullptr) return Status::invalid_input;
    const Prime k = which(p);
    if (k == Prime::none || !fits(a, words_of(k))) return bigint_mod_sqr(r, a, p, pool);
    uint32_t c[2 * kMaxW] = {};
    bigint_detail::sqr_words(c, a->words, a->length);
    return reduce_into(r, c, k);
}

namespace {

// r = a + b or a - b (mod p) for a, b in [0, p), in W words: the sum less p
// when that does not borrow (or the sum carried), the difference plus p when
// it borrowed.
Status add_sub(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* p, bool subtract) noexcept {
    const int32_t W = p->length;
    uint32_t x[kMaxW] = {}, y[kMaxW] = {}, s[kMaxW], d[kMaxW];
    std::memcpy(x, a->words, static_cast<std::size_t>(a->length) * sizeof(uint32_t));
    std::memcpy(y, b->words, static_cast<std::size_t>(b->length) * sizeof(uint32_t));
    const uint32_t* out = s;
    if (!subtract) {
        uint64_t carry = 0, borrow = 0;
        for (int32_t i = 0; i < W; ++i) {
            const uint64_t v = static_cast<uint64_t>(x[i]) + y[i] + carry;
            s[i] = static_cast<uint32_t>(v);
            carry = v >> 32;
            const uint64_t t = static_cast<uint64_t>(s[i]) - p->words[i] - borrow;
            d[i] = static_cast<uint32_t>(t);
            borrow = (t >> 63) & 1u;
        }
        if (carry != 0 || borrow == 0) out = d;
    } else {
        uint64_t borrow = 0, carry = 0;
        for (int32_t i = 0; i < W; ++i) {
            const uint64_t t = static_cast<uint64_t>(x[i]) - y[i] - borrow;
            s[i] = static_cast<uint32_t>(t);
            borrow = (t >> 63) & 1u;
            const uint64_t v = static_cast<uint64_t>(s[i]) + p->words[i] + carry;
            d[i] = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (borrow != 0) out = d;
    }
    return set_result(r, out, W);
}

bool reduced(const BIGINT* a, const BIGINT* p) noexcept {
    return a->negative == 0 && a->length <= p->length && bigint_ucmp(a, p) < 0;
}

}  // namespace

Status ecp_field_add(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* p, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || p == nullptr || pool == nullptr)
        return Status::invalid_input;
    if (which(p) == Prime::none || !reduced(a, p) || !reduced(b, p)) return bigint_mod_add(r, a, b, p, pool);
    return add_sub(r, a, b, p, false);
}

Status ecp_field_sub(BIGINT* r, const BIGINT* a, const BIGINT* b, const BIGINT* p, BIGINT_POOL* pool) noexcept {
    if (r == nullptr || a == nullptr || b == nullptr || p == nullptr || pool == nullptr)
        return Status::invalid_input;
    if (which(p) == Prime::none || !reduced(a, p) || !reduced(b, p)) return bigint_mod_sub(r, a, b, p, pool);
    return add_sub(r, a, b, p, true);
}

}  // namespace nux
