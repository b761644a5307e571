// Scalar multiplication: nux beside OpenSSL's EC_POINT_mul in one run.
//   <curve>/kP/secret, <curve>/kP/window, <curve>/kP/openssl   random point P
//   <curve>/kG/secret, <curve>/kG/window, <curve>/kG/openssl   the generator
//   <binary curve>/kG/secret_portable   without PCLMULQDQ (the comb products)
// Scalars are random below n; the same scalar and point go to both libraries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bigint/bigint.h"
#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_pool.h"
#include "ec/ec_arith.h"
#include "ec/ec_curve.h"
#include "ec/ec_point.h"
#include "core/test_seams.h"

#if NUX_HAVE_OPENSSL
#include <openssl/ec.h>
#include <openssl/objects.h>
#endif

namespace {

using namespace nux;

std::vector<uint8_t> pseudo_random(size_t n, uint64_t seed) {
    std::vector<uint8_t> b(n);
    for (auto& x : b) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        x = static_cast<uint8_t>(seed >> 56);
    }
    return b;
}

struct Setup {
    NUX_EC_CURVE* curve = nullptr;
    NUX_EC_POINT* P = nullptr;
    NUX_EC_POINT* R = nullptr;
    BIGINT* k = nullptr;
    BIGINT_POOL* pool = nullptr;
    std::vector<uint8_t> k_bytes;
    explicit Setup(uint32_t id) {
        curve = ec_curve_new(nullptr);
        (void)ec_curve_set_by_id(curve, id, nullptr);
        pool = bigint_pool_new();
        P = ec_point_new(curve);
        R = ec_point_new(curve);
        k = bigint_new(0);
        const uint32_t nbytes = static_cast<uint32_t>(bigint_byte_length(curve->order));
        // a random point: a multiple of G by a fixed pseudo-random scalar
        const auto a = pseudo_random(nbytes, id);
        (void)bigint_from_bytes(k, a.data(), nbytes);
        (void)ec_point_mul_window(curve, P, curve->generator, k, pool);
        k_bytes = pseudo_random(nbytes, id + 99);
        (void)bigint_from_bytes(k, k_bytes.data(), nbytes);
        (void)bigint_mod(k, k, curve->order, pool);
        k_bytes.assign(nbytes, 0);
        (void)bigint_to_bytes(k_bytes.data(), k, nbytes);
    }
    ~Setup() {
        ec_point_free(P);
        ec_point_free(R);
        bigint_free(k);
        bigint_pool_free(pool);
        ec_curve_free(curve);
    }
};

void nux_mul(benchmark::State& state, uint32_t id, bool generator, bool secret, bool portable) {
    cpu_force_portable_for_testing(portable);
    Setup s(id);
    const NUX_EC_POINT* base = generator ? s.curve->generator : s.P;
    for (auto _ : state) {
        const Status st = secret ? ec_point_mul_secret(s.curve, s.R, base, s.k, s.pool)
                                 : ec_point_mul_window(s.curve, s.R, base, s.k, s.pool);
        if (st != Status::ok) state.SkipWithError("nux failed");
        benchmark::DoNotOptimize(s.R);
    }
    cpu_force_portable_for_testing(false);
}

#if NUX_HAVE_OPENSSL
void openssl_mul(benchmark::State& state, uint32_t id, bool generator) {
    Setup s(id);
    EC_GROUP* g = EC_GROUP_new_by_curve_name(OBJ_sn2nid(ec_catalogue_find(id)->name));
    EC_POINT* P = EC_POINT_new(g);
    EC_POINT* R = EC_POINT_new(g);
    BN_CTX* ctx = BN_CTX_new();
    uint8_t buf[80];
    uint32_t n = 0;
    (void)ec_point_to_octets(s.curve, buf, &n, sizeof buf, s.P, 4, s.pool);
    EC_POINT_oct2point(g, P, buf, n, ctx);
    BIGNUM* k = BN_bin2bn(s.k_bytes.data(), static_cast<int>(s.k_bytes.size()), nullptr);
    for (auto _ : state) {
        const int ok = generator ? EC_POINT_mul(g, R, k, nullptr, nullptr, ctx)
                                 : EC_POINT_mul(g, R, nullptr, P, k, ctx);
        if (ok != 1) state.SkipWithError("OpenSSL failed");
        benchmark::DoNotOptimize(R);
    }
    BN_free(k);
    BN_CTX_free(ctx);
    EC_POINT_free(P);
    EC_POINT_free(R);
    EC_GROUP_free(g);
}
#endif

const int kRegistered = [] {
    const uint32_t ids[] = {EC_CURVE_PRIME256V1, EC_CURVE_SECT283K1, EC_CURVE_SECP160R1, EC_CURVE_PRIME192V1,
                            EC_CURVE_SECT163K1};
    for (uint32_t id : ids) {
        const std::string name = ec_catalogue_find(id)->name;
        for (bool gen : {false, true}) {
            const std::string base = name + (gen ? "/kG/" : "/kP/");
            benchmark::RegisterBenchmark((base + "secret").c_str(), nux_mul, id, gen, true, false)
                ->Unit(benchmark::kMicrosecond);
            if (gen && (id & kEcIdBinary) != 0)
                benchmark::RegisterBenchmark((base + "secret_portable").c_str(), nux_mul, id, gen, true, true)
                    ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((base + "window").c_str(), nux_mul, id, gen, false, false)
                ->Unit(benchmark::kMicrosecond);
#if NUX_HAVE_OPENSSL
            benchmark::RegisterBenchmark((base + "openssl").c_str(), openssl_mul, id, gen)->Unit(benchmark::kMicrosecond);
#endif
        }
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
