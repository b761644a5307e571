// Diffie-Hellman 2048/256 parameter generation, nux beside OpenSSL's
// X9.42 / FIPS 186-4 generation (a 256-bit q; the parameters that
// EVP_PKEY_CTX_set_dh_paramgen_type and its kin set) in one run:
//   dh2048_256/paramgen/nux, dh2048_256/paramgen/openssl
// Each run is a fresh random search, so the times spread widely; a few
// iterations give the order of magnitude.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bigint/bigint.h"
#include "core/secure.h"
#include "pkey/dh.h"

#if NUX_HAVE_OPENSSL
#include "pkey_openssl_util.h"
#endif

namespace {

using namespace nux;

void dh_nux(benchmark::State& state) {
    for (auto _ : state) {
        NUX_DH_PARAMS rec{};
        if (dh_generate_params(&rec, 256, 32) != Status::ok) state.SkipWithError("nux failed");
        for (BIGINT* v : {rec.p, rec.g, rec.q, rec.j, rec.h, rec.counter}) bigint_free(v);
        std::free(rec.seed);
    }
}

#if NUX_HAVE_OPENSSL
void dh_openssl(benchmark::State& state) {
    for (auto _ : state) {
        EVP_PKEY* params = bench_pkey::ffc_paramgen("DHX", 2048, 256);
        if (params == nullptr) state.SkipWithError("OpenSSL failed");
        EVP_PKEY_free(params);
    }
}
#endif

const int kRegistered = [] {
    benchmark::RegisterBenchmark("dh2048_256/paramgen/nux", dh_nux)->Unit(benchmark::kMillisecond)->Iterations(8);
#if NUX_HAVE_OPENSSL
    benchmark::RegisterBenchmark("dh2048_256/paramgen/openssl", dh_openssl)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
#endif
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
