// Processor features chosen at run time (x86 only; other targets use the
// portable code paths).
#pragma once

#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define NUX_HAVE_X86_SHA 1
#define NUX_HAVE_X86_AES 1
#else
#define NUX_HAVE_X86_SHA 0
#define NUX_HAVE_X86_AES 0
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define NUX_HAVE_X86_AVX2 1
#define NUX_HAVE_X86_ADX 1
#define NUX_HAVE_X86_VAES 1
#define NUX_HAVE_X86_IFMA 1
#else
#define NUX_HAVE_X86_AVX2 0
#define NUX_HAVE_X86_ADX 0
#define NUX_HAVE_X86_VAES 0
#define NUX_HAVE_X86_IFMA 0
#endif

namespace nux {

// SHA extensions (SHA-256 rounds), with SSE4.1.
[[nodiscard]] bool cpu_has_sha() noexcept;
// AES-NI with SSSE3.
[[nodiscard]] bool cpu_has_aesni() noexcept;
// AVX2 with the operating system saving the YMM registers, and BMI1/BMI2.
[[nodiscard]] bool cpu_has_avx2_bmi2() noexcept;
// BMI2 (MULX) and ADX (ADCX, ADOX): the 64-bit Montgomery kernels (x86-64 only).
[[nodiscard]] bool cpu_has_bmi2_adx() noexcept;
// PCLMULQDQ (carry-less multiplication).
[[nodiscard]] bool cpu_has_pclmul() noexcept;

// VAES on 512-bit registers: AVX-512 F, BW and VL with the operating system
// saving the ZMM state, VAES and AES-NI (64-bit builds only).
[[nodiscard]] bool cpu_has_vaes512() noexcept;
// GFNI on 512-bit registers: AVX-512 F, BW and VL with the ZMM state saved,
// and GFNI (64-bit builds only).
[[nodiscard]] bool cpu_has_gfni512() noexcept;

// AVX-512 F and IFMA (52-bit multiply-add) with the ZMM state saved: the
// 52-bit Montgomery exponentiation (64-bit builds only).
[[nodiscard]] bool cpu_has_avx512_ifma() noexcept;

// SSSE3 (byte shuffles).
[[nodiscard]] bool cpu_has_ssse3() noexcept;

// The test seams that limit these paths (cpu_limit_for_testing,
// cpu_force_portable_for_testing) are in core/test_seams.h.

#if NUX_HAVE_X86_SHA
void sha256_blocks_shani(uint32_t h[8], const uint8_t* data, size_t n) noexcept;
#endif
#if NUX_HAVE_X86_AVX2
void sha512_blocks_avx2(uint64_t h[8], const uint8_t* data, size_t n) noexcept;
#endif

}  // namespace nux
