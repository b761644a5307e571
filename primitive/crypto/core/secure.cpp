#include "core/secure.h"

#include <cstring>

#if NUX_HAVE_MEMCHECK_H
#include <valgrind/memcheck.h>
#endif

namespace nux {

void secure_zero(void* p, size_t n) noexcept {
#if defined(__GNUC__)
    // A plain memset the compiler must keep: the empty asm takes the pointer
    // and clobbers memory, so the zeros count as read afterwards. Runs at
    // memset speed (contexts of several KiB are cleared on every Final).
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
#else
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--) *v++ = 0;
#endif
}

bool ct_equal(const void* a, const void* b, size_t n) noexcept {
    return ct::equal_mask(a, b, n) != 0;
}

namespace ct {

namespace {

// Eight bytes at p as one word (any alignment) and back.
inline uint64_t load64(const uint8_t* p) noexcept {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(uint8_t* p, uint64_t v) noexcept { std::memcpy(p, &v, 8); }

inline uint64_t wide(uint32_t mask) noexcept {
    const uint64_t m = value_barrier(mask);
    return m | (m << 32);
}

}  // namespace

// The array helpers work on 64-bit words, the tail bytewise; the byte
// results are the same as a bytewise loop's.

void cond_copy(uint32_t mask, void* dst, const void* src, size_t n) noexcept {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    const uint64_t m = wide(mask);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t x = load64(d + i);
        store64(d + i, x ^ (m & (x ^ load64(s + i))));
    }
    for (; i < n; ++i) d[i] = static_cast<uint8_t>(d[i] ^ (static_cast<uint8_t>(m) & (d[i] ^ s[i])));
}

void cond_swap(uint32_t mask, void* a, void* b, size_t n) noexcept {
    auto* x = static_cast<uint8_t*>(a);
    auto* y = static_cast<uint8_t*>(b);
    const uint64_t m = wide(mask);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t u = load64(x + i), v = load64(y + i);
        const uint64_t t = m & (u ^ v);
        store64(x + i, u ^ t);
        store64(y + i, v ^ t);
    }
    for (; i < n; ++i) {
        const auto t = static_cast<uint8_t>(static_cast<uint8_t>(m) & (x[i] ^ y[i]));
        x[i] = static_cast<uint8_t>(x[i] ^ t);
        y[i] = static_cast<uint8_t>(y[i] ^ t);
    }
}

void lookup(void* out, const void* table, size_t count, size_t entry_size, size_t index) noexcept {
    auto* o = static_cast<uint8_t*>(out);
    const auto* t = static_cast<const uint8_t*>(table);
    std::memset(o, 0, entry_size);
    for (size_t e = 0; e < count; ++e) {
        // Table sizes stay far below 2^32 entries.
        const uint64_t m = wide(is_equal(static_cast<uint32_t>(e), static_cast<uint32_t>(index)) &
                                is_zero(static_cast<uint32_t>((static_cast<uint64_t>(index) >> 32))));
        const uint8_t* row = t + e * entry_size;
        size_t i = 0;
        for (; i + 8 <= entry_size; i += 8) store64(o + i, load64(o + i) | (m & load64(row + i)));
        for (; i < entry_size; ++i) o[i] = static_cast<uint8_t>(o[i] | (static_cast<uint8_t>(m) & row[i]));
    }
}

uint32_t equal_mask(const void* a, const void* b, size_t n) noexcept {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    uint64_t diff = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) diff |= load64(x + i) ^ load64(y + i);
    for (; i < n; ++i) diff |= static_cast<uint64_t>(x[i] ^ y[i]);
    // Fold to 32 bits without a branch: any set bit stays set.
    return is_zero(value_barrier(static_cast<uint32_t>(diff | (diff >> 32))));
}

void declassify(const void* p, size_t n) noexcept {
#if NUX_HAVE_MEMCHECK_H
    // A client request: a few instructions that do nothing outside valgrind.
    (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace ct

}  // namespace nux
