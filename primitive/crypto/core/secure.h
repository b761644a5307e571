// Wiping of secrets and constant-time helpers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace nux {

// Overwrites n bytes with zeros through a volatile pointer, so the compiler
// cannot drop the stores even when the buffer is dead afterwards.
void secure_zero(void* p, size_t n) noexcept;

// Wipes a trivially copyable object in place.
template <typename T>
void wipe(T& obj) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    secure_zero(&obj, sizeof obj);
}

// Compares n bytes in time that depends only on n; true when equal.
// CT: leaks only n.
[[nodiscard]] bool ct_equal(const void* a, const void* b, size_t n) noexcept;

// Constant-time masks: all ones when the condition holds, else zero.
namespace ct {
[[nodiscard]] inline uint32_t value_barrier(uint32_t v) noexcept {
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
    return v;
}
[[nodiscard]] inline uint64_t value_barrier(uint64_t v) noexcept {
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
    return v;
}
[[nodiscard]] inline uint32_t is_zero(uint32_t v) noexcept {
    return value_barrier(0u - (1u & ((~v & (v - 1)) >> 31)));
}
[[nodiscard]] inline uint32_t is_equal(uint32_t a, uint32_t b) noexcept { return is_zero(a ^ b); }
// a < b, unsigned
[[nodiscard]] inline uint32_t is_less(uint32_t a, uint32_t b) noexcept {
    return value_barrier(0u - ((a ^ ((a ^ b) | ((a - b) ^ a))) >> 31));
}
[[nodiscard]] inline uint32_t select(uint32_t mask, uint32_t a, uint32_t b) noexcept {
    return (a & mask) | (b & ~mask);
}

// Array helpers. `mask` is all ones or zero (from the helpers above).
// CT: each leaks only the lengths and counts it is given, never the mask,
// the index or the bytes.

// dst = mask ? src : dst, over n bytes.
void cond_copy(uint32_t mask, void* dst, const void* src, size_t n) noexcept;
// Exchanges a and b over n bytes when mask is all ones.
void cond_swap(uint32_t mask, void* a, void* b, size_t n) noexcept;
// Copies entry `index` of a table of `count` entries of `entry_size` bytes
// to out, reading every entry; out is zero when index >= count.
void lookup(void* out, const void* table, size_t count, size_t entry_size, size_t index) noexcept;
// All ones when the n bytes of a and b are equal, else zero.
[[nodiscard]] uint32_t equal_mask(const void* a, const void* b, size_t n) noexcept;
// Says that the n bytes at p are public from here on (a blinded value, a
// result that is published): the constant-time check (tests/ct) stops
// tracking them as secret. Every call names why. Does nothing else.
void declassify(const void* p, size_t n) noexcept;
}  // namespace ct

// The one owner of secret scratch memory: `count` elements of a trivially
// copyable T, held inline when count <= Inline (no allocation), else on the
// heap. Every element is cleared with secure_zero when the buffer goes out
// of scope, on every path. A heap allocation that fails leaves an empty
// buffer (data() null, size() 0, operator bool false); callers check it.
//   SecureBuffer<uint64_t, 384> t(n);            // contents uninitialised
//   SecureBuffer<uint8_t, 64> z(n, kZeroed);      // contents zero
//   SecureArray<16> k;                            // 16 bytes, zero, inline
enum class BufferInit : uint8_t { uninitialised, zeroed };
inline constexpr BufferInit kZeroed = BufferInit::zeroed;

template <typename T, size_t Inline>
class SecureBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Inline elements, zero.
    SecureBuffer() noexcept : data_(inline_), count_(Inline), inline_{} {}
    explicit SecureBuffer(size_t count, BufferInit init = BufferInit::uninitialised) noexcept {
        (void)reset(count, init);
    }
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;
    ~SecureBuffer() { release(); }
    // Wipes and drops the contents, then holds `count` elements; false (and
    // an empty buffer) when the heap has no room for them.
    [[nodiscard]] bool reset(size_t count, BufferInit init = BufferInit::uninitialised) noexcept {
        release();
        data_ = inline_;
        count_ = count;
        if (count > Inline) {
            data_ = count <= SIZE_MAX / sizeof(T) ? static_cast<T*>(std::malloc(count * sizeof(T))) : nullptr;
            if (data_ == nullptr) count_ = 0;
        }
        if (init == BufferInit::zeroed && data_ != nullptr) std::memset(data_, 0, count_ * sizeof(T));
        return data_ != nullptr;
    }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    size_t size() const noexcept { return count_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }
    T& operator[](size_t i) noexcept { return data_[i]; }
    const T& operator[](size_t i) const noexcept { return data_[i]; }

private:
    void release() noexcept {
        if (data_ == nullptr) return;
        secure_zero(data_, count_ * sizeof(T));
        if (data_ != inline_) std::free(data_);
        data_ = nullptr;
        count_ = 0;
    }
    T* data_ = nullptr;
    size_t count_ = 0;
    T inline_[Inline > 0 ? Inline : 1];
};

// N bytes inline, zero at the start: the usual stack buffer for key bytes
// and blocks.
template <size_t N>
using SecureArray = SecureBuffer<uint8_t, N>;

// Wipes a trivially copyable object when it goes out of scope.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& obj) noexcept : obj_(obj) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { wipe(obj_); }

private:
    T& obj_;
};

}  // namespace nux
