// Big-integer speed: nux beside OpenSSL's BN in one run, on the same operands.
//   modexp/<bits>      full-size exponent, odd modulus of <bits> bits
//   modexp_f4/2048     e = 65537
//   mul/2048, sqr/2048
//   modinv/2048        a^-1 mod n for public operands (16 values of a in turn)
//   genprime/<bytes>   64 and 128 bytes
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bigint/bigint.h"
#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_mont.h"
#include "bigint/bigint_pool.h"
#include "bigint/bigint_prime.h"
#include "bigint_operands.h"

#if NUX_HAVE_OPENSSL
#include <openssl/bn.h>
#endif

namespace {

using namespace nux;

using bench_bigint::big_of;
using bench_bigint::Operands;

const std::vector<uint8_t> kF4 = {0x01, 0x00, 0x01};

void nux_modexp(benchmark::State& state, bool f4) {
    const Operands op(static_cast<int>(state.range(0)));
    BigintPtr n(big_of(op.n)), a(big_of(op.a)), e(big_of(f4 ? kF4 : op.e)), r(bigint_new(0));
    PoolPtr pool;
    for (auto _ : state) {
        if (failed(bigint_mod_exp(r, a, e, n, pool))) state.SkipWithError("mod_exp failed");
        benchmark::DoNotOptimize(r->words[0]);
    }
}

void BM_nux_modexp(benchmark::State& state) { nux_modexp(state, false); }
void BM_nux_modexp_f4(benchmark::State& state) { nux_modexp(state, true); }

void BM_nux_mul(benchmark::State& state) {
    const Operands op(static_cast<int>(state.range(0)));
    BigintPtr a(big_of(op.a)), b(big_of(op.e)), r(bigint_new(0));
    for (auto _ : state) {
        if (failed(bigint_mul(r, a, b))) state.SkipWithError("mul failed");
        benchmark::DoNotOptimize(r->words[0]);
    }
}

void BM_nux_sqr(benchmark::State& state) {
    const Operands op(static_cast<int>(state.range(0)));
    BigintPtr a(big_of(op.e)), r(bigint_new(0));
    for (auto _ : state) {
        if (failed(bigint_sqr(r, a))) state.SkipWithError("sqr failed");
        benchmark::DoNotOptimize(r->words[0]);
    }
}

// Candidates for the values a of modinv: the first 16 of them that are units
// modulo n are used in turn, so that no single run of branches is learnt.
std::vector<std::vector<uint8_t>> inverse_inputs(int bits) {
    std::vector<std::vector<uint8_t>> v;
    for (uint64_t i = 0; i < 64; ++i) v.push_back(Operands(bits, 100 + i).a);
    return v;
}

void BM_nux_modinv(benchmark::State& state) {
#if NUX_HAVE_DIVSTEPS_INVERSE
    const int bits = static_cast<int>(state.range(0));
    const Operands op(bits);
    const size_t nl = static_cast<size_t>(bits) / 64;
    BigintPtr n(big_of(op.n));
    std::vector<uint64_t> m(nl), r(nl), scratch(bigint_detail::inverse_odd_scratch(nl));
    bigint_detail::to_limbs(m.data(), nl, n);
    std::vector<std::vector<uint64_t>> as;
    for (const auto& bytes : inverse_inputs(bits)) {
        BigintPtr a(big_of(bytes));
        as.emplace_back(nl);
        bigint_detail::to_limbs(as.back().data(), nl, a);
        if (!bigint_detail::inverse_odd_divsteps(r.data(), as.back().data(), m.data(), nl, scratch.data()))
            as.pop_back();
        if (as.size() == 16) break;
    }
    size_t i = 0;
    for (auto _ : state) {
        if (!bigint_detail::inverse_odd_divsteps(r.data(), as[i++ % as.size()].data(), m.data(), nl, scratch.data()))
            state.SkipWithError("no inverse");
        benchmark::DoNotOptimize(r[0]);
    }
#else
    state.SkipWithError("no division-step inversion on this target");
#endif
}

void BM_nux_genprime(benchmark::State& state) {
    BigintPtr r(bigint_new(0));
    PoolPtr pool;
    for (auto _ : state) {
        if (failed(bigint_generate_prime(r, static_cast<uint32_t>(state.range(0)), pool)))
            state.SkipWithError("generate_prime failed");
        benchmark::DoNotOptimize(r->words[0]);
    }
}

BENCHMARK(BM_nux_modexp)->Arg(1024)->Arg(2048)->Arg(3072)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nux_modexp_f4)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nux_mul)->Arg(2048)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_nux_sqr)->Arg(2048)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_nux_modinv)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nux_genprime)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#if NUX_HAVE_OPENSSL
struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn bn_of(const std::vector<uint8_t>& b) {
    return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr));
}

void ossl_modexp(benchmark::State& state, bool f4) {
    const Operands op(static_cast<int>(state.range(0)));
    Bn n = bn_of(op.n), a = bn_of(op.a), e = bn_of(f4 ? kF4 : op.e), r(BN_new());
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    for (auto _ : state) {
        if (BN_mod_exp(r.get(), a.get(), e.get(), n.get(), ctx.get()) != 1) state.SkipWithError("BN_mod_exp");
        benchmark::DoNotOptimize(r.get());
    }
}

void BM_openssl_modexp(benchmark::State& state) { ossl_modexp(state, false); }
void BM_openssl_modexp_f4(benchmark::State& state) { ossl_modexp(state, true); }

void BM_openssl_mul(benchmark::State& state) {
    const Operands op(static_cast<int>(state.range(0)));
    Bn a = bn_of(op.a), b = bn_of(op.e), r(BN_new());
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    for (auto _ : state) {
        BN_mul(r.get(), a.get(), b.get(), ctx.get());
        benchmark::DoNotOptimize(r.get());
    }
}

void BM_openssl_sqr(benchmark::State& state) {
    const Operands op(static_cast<int>(state.range(0)));
    Bn a = bn_of(op.e), r(BN_new());
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    for (auto _ : state) {
        BN_sqr(r.get(), a.get(), ctx.get());
        benchmark::DoNotOptimize(r.get());
    }
}

void BM_openssl_modinv(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const Operands op(bits);
    Bn n = bn_of(op.n), r(BN_new());
    std::vector<Bn> as;
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    for (const auto& bytes : inverse_inputs(bits)) {
        as.push_back(bn_of(bytes));
        if (BN_mod_inverse(r.get(), as.back().get(), n.get(), ctx.get()) == nullptr) as.pop_back();
        if (as.size() == 16) break;
    }
    size_t i = 0;
    for (auto _ : state) {
        if (BN_mod_inverse(r.get(), as[i++ % as.size()].get(), n.get(), ctx.get()) == nullptr)
            state.SkipWithError("BN_mod_inverse");
        benchmark::DoNotOptimize(r.get());
    }
}

void BM_openssl_genprime(benchmark::State& state) {
    Bn r(BN_new());
    for (auto _ : state) {
        if (BN_generate_prime_ex(r.get(), static_cast<int>(8 * state.range(0)), 0, nullptr, nullptr,
                                 nullptr) != 1)
            state.SkipWithError("BN_generate_prime_ex");
        benchmark::DoNotOptimize(r.get());
    }
}

BENCHMARK(BM_openssl_modexp)->Arg(1024)->Arg(2048)->Arg(3072)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_openssl_modexp_f4)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_openssl_mul)->Arg(2048)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_openssl_sqr)->Arg(2048)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_openssl_modinv)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_openssl_genprime)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace

BENCHMARK_MAIN();
