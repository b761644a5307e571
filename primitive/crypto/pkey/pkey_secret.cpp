// The helpers the discrete-logarithm schemes share.
#include "pkey/pkey_secret.h"

#include <cstdlib>
#include <cstring>

#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_mont.h"
#include "bigint/bigint_secret.h"
#include "core/secure.h"
#include "rand/hash_drbg.h"

namespace nux {
namespace {

// A heap buffer for drawn bytes, wiped before it is released.
class WipedBytes {
public:
    explicit WipedBytes(uint32_t n) noexcept : n_(n), p_(static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n))) {}
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() {
        if (p_ != nullptr) {
            secure_zero(p_, n_);
            std::free(p_);
        }
    }
    uint8_t* data() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    uint32_t n_;
    uint8_t* p_;
};

}  // namespace

Status pkey_digest_integer(BIGINT* e, const uint8_t* digest, uint32_t digest_length) noexcept {
    if (e == nullptr || digest == nullptr || digest_length < kPkeyDigestBytes) return Status::invalid_input;
    return bigint_from_bytes(e, digest, kPkeyDigestBytes);
}

Status pkey_draw_nonce(BIGINT* k, const BIGINT* n) noexcept {
    if (k == nullptr || n == nullptr || n->negative != 0) return Status::invalid_input;
    const int32_t bits = bigint_bit_length(n);
    if (bits < 2) return Status::invalid_input;
    const uint32_t bytes = static_cast<uint32_t>(bits + 7) / 8;
    const int32_t words = n->length;
    const uint32_t top_mask = (bits % 32) == 0 ? 0xFFFFFFFFu : ((1u << (bits % 32)) - 1u);
    WipedBytes buf(bytes);
    if (!buf) return Status::malloc_failed;
    NUX_TRY(bigint_grow(k, words));
    for (int32_t round = 0; round < kPkeyRedrawLimit; ++round) {
        NUX_TRY(drbg_random_bytes(buf.data(), bytes));
        // The bytes big-endian into `words` words, every word written.
        for (int32_t i = 0; i < words; ++i) k->words[i] = 0;
        for (uint32_t i = 0; i < bytes; ++i) {
            const uint32_t sig = bytes - 1 - i;  // significance of byte i
            k->words[sig / 4] |= static_cast<uint32_t>(buf.data()[i]) << (8 * (sig % 4));
        }
        k->words[words - 1] &= top_mask;
        // 0 < k < n by masks: the borrow of k - n over all words, and the
        // or of k's words.
        uint32_t borrow = 0;
        uint32_t any = 0;
        for (int32_t i = 0; i < words; ++i) {
            const uint64_t d = static_cast<uint64_t>(k->words[i]) - n->words[i] - borrow;
            borrow = static_cast<uint32_t>(d >> 63);
            any |= k->words[i];
        }
        const uint32_t accept = ct::value_barrier((0u - borrow) & ~ct::is_zero(any));
        if (accept != 0) {
            k->length = words;
            k->negative = 0;
            bigint_detail::normalise(k);
            return Status::ok;
        }
    }
    return Status::failed;
}

Status pkey_exp_secret(BIGINT* r, const BIGINT* a, const BIGINT* e, const BIGINT* n, int32_t exponent_bits,
                       BIGINT_POOL* pool) noexcept {
    if (n == nullptr || n->negative != 0 || !bigint_is_odd(n) || bigint_bit_length(n) < 2)
        return Status::invalid_input;
    return bigint_mod_exp_consttime_bits(r, a, e, n, exponent_bits, pool);
}

Status pkey_inverse_secret(BIGINT* r, const BIGINT* a, const BIGINT* n, BIGINT_POOL* pool) noexcept {
    return bigint_mod_inverse_blinded(r, a, n, pool);
}

Status pkey_secret_bigint(BIGINT* b, const uint64_t* a, size_t nl) noexcept {
    if (b == nullptr || a == nullptr || nl == 0) return Status::invalid_input;
    const int32_t words = static_cast<int32_t>(2 * nl);
    NUX_TRY(bigint_grow(b, words));
    // The normalised length: the highest non-zero word, found by masks.
    uint32_t length = 1;
    for (int32_t i = 0; i < words; ++i) {
        const uint32_t w = static_cast<uint32_t>(a[i / 2] >> (32 * (i % 2)));
        b->words[i] = w;
        length = ct::select(ct::is_zero(w), length, static_cast<uint32_t>(i + 1));
    }
    // The record's length is public by its definition (see pkey_secret.h).
    ct::declassify(&length, sizeof length);
    b->length = static_cast<int32_t>(length);
    b->negative = 0;
    return Status::ok;
}

bool pkey_secret_in_range(const BIGINT* x, const BIGINT* n) noexcept {
    if (x == nullptr || n == nullptr || x->negative != 0 || n->negative != 0 || x->length > n->length) return false;
    uint32_t borrow = 0, any = 0;
    for (int32_t i = 0; i < n->length; ++i) {
        const uint32_t w = i < x->length ? x->words[i] : 0;
        const uint64_t d = static_cast<uint64_t>(w) - n->words[i] - borrow;
        borrow = static_cast<uint32_t>(d >> 63);
        any |= w;
    }
    uint32_t inside = (0u - borrow) & ~ct::is_zero(any);
    ct::declassify(&inside, sizeof inside);
    return inside != 0;
}

void pkey_mod_any(uint64_t* r, const uint64_t* x, size_t xl, const uint64_t* m, size_t nl, uint64_t* t) noexcept {
    // acc < m throughout: acc = 2 acc + bit is below 2m (with the carry out
    // of the top limb), so one masked subtraction keeps it there.
    uint64_t* acc = r;
    uint64_t* d = t;
    for (size_t i = 0; i < nl; ++i) acc[i] = 0;
    for (size_t bit = 64 * xl; bit-- > 0;) {
        uint64_t carry = (x[bit / 64] >> (bit % 64)) & 1;
        for (size_t i = 0; i < nl; ++i) {
            const uint64_t top = acc[i] >> 63;
            acc[i] = (acc[i] << 1) | carry;
            carry = top;
        }
        uint64_t borrow = 0;
        for (size_t i = 0; i < nl; ++i) {
            const bigint_detail::u128 v = bigint_detail::u128(acc[i]) - m[i] - borrow;
            d[i] = static_cast<uint64_t>(v);
            borrow = static_cast<uint64_t>(v >> 64) & 1;
        }
        const uint64_t take = 0 - ((carry | (borrow ^ 1)) & 1);
        for (size_t i = 0; i < nl; ++i) acc[i] = (d[i] & take) | (acc[i] & ~take);
    }
    secure_zero(d, nl * sizeof(uint64_t));
}

Status pkey_ensure_value(BIGINT** v) noexcept {
    if (v == nullptr) return Status::invalid_input;
    if (*v == nullptr) *v = bigint_new(0);
    return *v == nullptr ? Status::malloc_failed : Status::ok;
}

}  // namespace nux
