#include "core/cpu.h"
#include "core/test_seams.h"

#if NUX_HAVE_X86_SHA
#include <cpuid.h>
#endif

namespace nux {
namespace {

struct Features {
    bool sha = false;
    bool aesni = false;
    bool ssse3 = false;
    bool avx2_bmi2 = false;
    bool bmi2_adx = false;
    bool vaes512 = false;
    bool gfni512 = false;
    bool ifma512 = false;
    bool pclmul = false;
};

#if NUX_HAVE_X86_SHA
// XCR0: which register states the operating system saves on a context switch.
uint64_t read_xcr0() noexcept {
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}
#endif

Features detect() noexcept {
    Features f;
#if NUX_HAVE_X86_SHA
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
    const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1, aes = (c >> 25) & 1;
    f.aesni = aes && ssse3;
    f.ssse3 = ssse3;
    f.pclmul = (c >> 1) & 1;
    // AVX needs XSAVE enabled by the OS (OSXSAVE) with the SSE and AVX states in XCR0.
    const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    const bool ymm_saved = osxsave && avx && (read_xcr0() & 0x6) == 0x6;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
        f.sha = ((b >> 29) & 1) && sse41 && ssse3;
        const bool bmi1 = (b >> 3) & 1, avx2 = (b >> 5) & 1, bmi2 = (b >> 8) & 1;
        f.avx2_bmi2 = ymm_saved && avx2 && bmi1 && bmi2;
        f.bmi2_adx = bmi2 && ((b >> 19) & 1);
        // XCR0 bits 1, 2 and 5 to 7: the SSE, AVX, opmask and ZMM states.
        const bool zmm_saved = ymm_saved && (read_xcr0() & 0xe6) == 0xe6;
        const bool avx512 = ((b >> 16) & 1) && ((b >> 30) & 1) && ((b >> 31) & 1);  // F, BW, VL
        const bool vaes = (c >> 9) & 1;
        f.vaes512 = zmm_saved && avx512 && vaes && f.aesni;
        f.gfni512 = zmm_saved && avx512 && ((c >> 8) & 1);
        f.ifma512 = zmm_saved && ((b >> 16) & 1) && ((b >> 21) & 1);  // F, IFMA
    }
#endif
    return f;
}

// Detected on first use: the power-up self-tests hash from static
// initialisers in other files, whose order against this one is unspecified.
const Features& detected() noexcept {
    static const Features f = detect();
    return f;
}

bool g_force_portable = false;
bool g_no_wide_vectors = false;
bool g_no_aesni = false;

}  // namespace

bool cpu_has_sha() noexcept { return !g_force_portable && detected().sha; }
bool cpu_has_aesni() noexcept { return !g_force_portable && !g_no_aesni && detected().aesni; }
bool cpu_has_ssse3() noexcept { return !g_force_portable && detected().ssse3; }
bool cpu_has_avx2_bmi2() noexcept { return !g_force_portable && detected().avx2_bmi2; }
bool cpu_has_bmi2_adx() noexcept { return !g_force_portable && detected().bmi2_adx; }
bool cpu_has_vaes512() noexcept {
    return !g_force_portable && !g_no_wide_vectors && detected().vaes512;
}
bool cpu_has_gfni512() noexcept {
    return !g_force_portable && !g_no_wide_vectors && detected().gfni512;
}
bool cpu_has_avx512_ifma() noexcept {
    return NUX_HAVE_X86_IFMA && !g_force_portable && !g_no_wide_vectors && detected().ifma512;
}
bool cpu_has_pclmul() noexcept { return !g_force_portable && detected().pclmul; }
void cpu_limit_for_testing(CpuPaths paths) noexcept {
    g_force_portable = paths == CpuPaths::portable;
    g_no_wide_vectors = paths != CpuPaths::detected;
    g_no_aesni = paths == CpuPaths::no_aes_instructions || paths == CpuPaths::portable;
}
void cpu_force_portable_for_testing(bool portable) noexcept {
    cpu_limit_for_testing(portable ? CpuPaths::portable : CpuPaths::detected);
}

}  // namespace nux
