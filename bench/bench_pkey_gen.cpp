// Generation through the exports, nux beside OpenSSL in one run:
//   rsa2048/keygen/{nux,openssl}        NUX_PKEY_GenerateKeyPair in approved
//                                       mode (the pairwise test included) and
//                                       EVP_PKEY_Q_keygen, e = 65537
//   dsa1024/paramgen/{nux,openssl}      p_length 128 (1024/160), non-approved;
//                                       OpenSSL's FIPS 186-4 generation
//   dh2048_256/paramgen/{nux,openssl}   {256, 32} in approved mode; OpenSSL's
//                                       X9.42 (DHX) generation with a 256-bit q
//   kcdsa2048_256/paramgen/nux          p_length 256 in approved mode, alone
// One generation per repetition (each is a fresh random search, so the times
// spread widely): mean, median and standard deviation over the repetitions.
// Run pinned to one core, repetitions interleaved:
//   taskset -c 9 build/release/bench/bench_pkey_gen --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include "core/test_seams.h"
#include "nux_api.h"

#if NUX_HAVE_OPENSSL
#include <openssl/evp.h>

#include "pkey_openssl_util.h"
#endif

namespace {

// A key pair or parameters through the exports in the given mode; the
// objects are freed after each generation.
void nux_keygen(benchmark::State& state) {
    nux::module_force_state_for_testing(NUX_STATE_APPROVED);
    const NUX_PKEY_KEYGEN_INFO info{256, 65537};
    for (auto _ : state) {
        NUX_PKEY_PRIVATE_KEY* d = NUX_PKEY_PrivateKey_New();
        NUX_PKEY_PUBLIC_KEY* q = NUX_PKEY_PublicKey_New();
        if (NUX_PKEY_GenerateKeyPair(d, q, NUX_PKEY_RSA, nullptr, &info) != 0) state.SkipWithError("nux failed");
        NUX_PKEY_PrivateKey_Free(d);
        NUX_PKEY_PublicKey_Free(q);
    }
}

void nux_paramgen(benchmark::State& state, int32_t state_id, int32_t alg_id, NUX_PKEY_PARAMGEN_INFO info) {
    nux::module_force_state_for_testing(state_id);
    for (auto _ : state) {
        NUX_PKEY_PARAMETERS* p = NUX_PKEY_Parameters_New();
        if (NUX_PKEY_GenerateParameters(p, alg_id, &info) != 0) state.SkipWithError("nux failed");
        NUX_PKEY_Parameters_Free(p);
    }
}

#if NUX_HAVE_OPENSSL
void ossl_keygen(benchmark::State& state) {
    for (auto _ : state) {
        EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
        if (k == nullptr) state.SkipWithError("OpenSSL failed");
        EVP_PKEY_free(k);
    }
}

void ossl_paramgen(benchmark::State& state, const char* type, size_t pbits, size_t qbits) {
    for (auto _ : state) {
        EVP_PKEY* p = bench_pkey::ffc_paramgen(type, pbits, qbits);
        if (p == nullptr) state.SkipWithError("OpenSSL failed");
        EVP_PKEY_free(p);
    }
}
#endif

void shape(benchmark::internal::Benchmark* b, int repetitions) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

const int kRegistered = [] {
    constexpr int A = NUX_STATE_APPROVED, N = NUX_STATE_NON_APPROVED;
    shape(benchmark::RegisterBenchmark("rsa2048/keygen/nux", nux_keygen), 30);
    shape(benchmark::RegisterBenchmark("dsa1024/paramgen/nux", nux_paramgen, N, NUX_PKEY_DSA,
                                       NUX_PKEY_PARAMGEN_INFO{128, 0}),
          20);
    shape(benchmark::RegisterBenchmark("dh2048_256/paramgen/nux", nux_paramgen, A, NUX_PKEY_DH,
                                       NUX_PKEY_PARAMGEN_INFO{256, 32}),
          12);
    shape(benchmark::RegisterBenchmark("kcdsa2048_256/paramgen/nux", nux_paramgen, A, NUX_PKEY_KCDSA,
                                       NUX_PKEY_PARAMGEN_INFO{256, 0}),
          12);
#if NUX_HAVE_OPENSSL
    shape(benchmark::RegisterBenchmark("rsa2048/keygen/openssl", ossl_keygen), 30);
    shape(benchmark::RegisterBenchmark("dsa1024/paramgen/openssl", ossl_paramgen, "DSA", 1024, 160), 20);
    shape(benchmark::RegisterBenchmark("dh2048_256/paramgen/openssl", ossl_paramgen, "DHX", 2048, 256), 12);
#endif
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
