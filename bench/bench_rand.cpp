// Random bytes: the module's random service and bulk generator beside
// OpenSSL's RAND_bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "nux_api.h"
#include "rand/entropy.h"
#include "rand/hash_drbg.h"

#if NUX_HAVE_OPENSSL
#include <openssl/rand.h>
#endif

namespace {

void BM_NUX_GetRandom(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> out(n);
    for (auto _ : state) {
        if (NUX_GetRandom(out.data(), n) != NUX_OK) state.SkipWithError("NUX_GetRandom failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_NUX_GetRandom)->Arg(32)->Arg(4096);

// A fresh prediction-resistant instance per call: two entropy gathers each.
void BM_drbg_random_bytes(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> out(n);
    for (auto _ : state) {
        if (nux::drbg_random_bytes(out.data(), n) != nux::Status::ok) state.SkipWithError("drbg_random_bytes failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_drbg_random_bytes)->Arg(32)->Arg(256)->Arg(1024)->Arg(2048);

// One level-2 pool: the host values and 512 kernel bytes (each seeding of
// an instance gathers one).
void BM_entropy_gather(benchmark::State& state) {
    nux::NUX_ENTROPY_POOL pool;
    for (auto _ : state) {
        nux::entropy_gather(&pool, 2);
        benchmark::DoNotOptimize(&pool);
    }
}
BENCHMARK(BM_entropy_gather);

#if NUX_HAVE_OPENSSL
void BM_OpenSSL_RAND_bytes(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::vector<uint8_t> out(static_cast<size_t>(n));
    for (auto _ : state) {
        if (RAND_bytes(out.data(), n) != 1) state.SkipWithError("RAND_bytes failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_OpenSSL_RAND_bytes)->Arg(32)->Arg(4096);
#endif

}  // namespace

BENCHMARK_MAIN();
