// RSA: nux beside OpenSSL's EVP in one run, on the same OpenSSL-made keys.
//   rsa<bits>/pss_sign/{nux,nux_no_ifma,nux_portable,openssl}  private operation
//     (nux_no_ifma: the BMI2/ADX kernels, nux_portable: neither)
//   rsa2048/oaep_decrypt/{nux,nux_no_ifma,openssl}
//   rsa2048/pss_verify/{nux,openssl}, rsa2048/oaep_encrypt/{nux,openssl}
//   rsa2048/keygen/{nux,openssl}                        20 repetitions each
//   modexp1024/{window,consttime}[_no_ifma]            x^dp mod p, one CRT half
// SHA-256 with MGF1-SHA-256 throughout; PSS salt of the digest's length.
// OpenSSL's AVX-512 IFMA code is masked with OPENSSL_ia32cap=":~0x200000".
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bigint/bigint.h"
#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_pool.h"
#include "core/test_seams.h"
#include "hash/hash.h"
#include "pkey/pkcs1.h"
#include "pkey/rsa.h"

#if NUX_HAVE_OPENSSL
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "pkey_openssl_util.h"
#include <openssl/rsa.h>

namespace {

using namespace nux;

struct Keys {
    EVP_PKEY* ossl = nullptr;
    NUX_RSA_PRIVATE_KEY priv{};
    NUX_RSA_PUBLIC_KEY pub{};
    uint32_t k = 0;
};

using bench_pkey::param;

// One key per size for the whole program (never freed: benchmarks share it).
Keys& keys(int bits) {
    static std::map<int, Keys> all;
    Keys& k = all[bits];
    if (k.ossl == nullptr) {
        k.ossl = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
        k.priv.n = param(k.ossl, OSSL_PKEY_PARAM_RSA_N);
        k.priv.e = param(k.ossl, OSSL_PKEY_PARAM_RSA_E);
        k.priv.d = param(k.ossl, OSSL_PKEY_PARAM_RSA_D);
        k.priv.p = param(k.ossl, OSSL_PKEY_PARAM_RSA_FACTOR1);
        k.priv.q = param(k.ossl, OSSL_PKEY_PARAM_RSA_FACTOR2);
        k.priv.dp = param(k.ossl, OSSL_PKEY_PARAM_RSA_EXPONENT1);
        k.priv.dq = param(k.ossl, OSSL_PKEY_PARAM_RSA_EXPONENT2);
        k.priv.qinv = param(k.ossl, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
        k.pub.n = k.priv.n;
        k.pub.e = k.priv.e;
        k.k = static_cast<uint32_t>(bits / 8);
    }
    return k;
}

const NUX_PKEY_PSS_PARAMS kPss{NUX_HASH_SHA256, NUX_MGF1_SHA256};
const NUX_PKEY_OAEP_PARAMS kOaep{NUX_HASH_SHA256, NUX_MGF1_SHA256, NUX_MGF_MGF1, nullptr, 0};
const std::vector<uint8_t> kDigest(32, 0x5A);
const std::vector<uint8_t> kMessage(32, 0x3C);

struct Ctx {
    EVP_PKEY_CTX* c;
    ~Ctx() { EVP_PKEY_CTX_free(c); }
};

void ossl_setup(EVP_PKEY_CTX* c, bool pss) {
    if (pss) {
        (void)EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PSS_PADDING);
        (void)EVP_PKEY_CTX_set_signature_md(c, EVP_sha256());
        (void)EVP_PKEY_CTX_set_rsa_pss_saltlen(c, RSA_PSS_SALTLEN_DIGEST);
    } else {
        (void)EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_OAEP_PADDING);
        (void)EVP_PKEY_CTX_set_rsa_oaep_md(c, EVP_sha256());
    }
    (void)EVP_PKEY_CTX_set_rsa_mgf1_md(c, EVP_sha256());
}

void nux_pss_sign(benchmark::State& state, int bits, CpuPaths paths) {
    Keys& k = keys(bits);
    cpu_limit_for_testing(paths);
    std::vector<uint8_t> sig(k.k);
    uint32_t len = 0;
    for (auto _ : state)
        if (pkcs1_pss_sign(sig.data(), &len, kDigest.data(), 32, &k.priv, &kPss) != Status::ok)
            state.SkipWithError("nux failed");
    cpu_limit_for_testing(CpuPaths::detected);
}

void ossl_pss_sign(benchmark::State& state, int bits) {
    Keys& k = keys(bits);
    std::vector<uint8_t> sig(k.k);
    for (auto _ : state) {
        Ctx c{EVP_PKEY_CTX_new_from_pkey(nullptr, k.ossl, nullptr)};
        (void)EVP_PKEY_sign_init(c.c);
        ossl_setup(c.c, true);
        size_t len = sig.size();
        if (EVP_PKEY_sign(c.c, sig.data(), &len, kDigest.data(), 32) != 1) state.SkipWithError("openssl failed");
    }
}

std::vector<uint8_t> nux_signature(Keys& k) {
    std::vector<uint8_t> sig(k.k);
    uint32_t len = 0;
    (void)pkcs1_pss_sign(sig.data(), &len, kDigest.data(), 32, &k.priv, &kPss);
    return sig;
}

std::vector<uint8_t> nux_ciphertext(Keys& k) {
    std::vector<uint8_t> c(k.k);
    uint32_t len = 0;
    (void)pkcs1_oaep_encrypt(c.data(), &len, kMessage.data(), 32, &k.pub, &kOaep);
    return c;
}

void nux_pss_verify(benchmark::State& state) {
    Keys& k = keys(2048);
    const auto sig = nux_signature(k);
    for (auto _ : state)
        if (pkcs1_pss_verify(sig.data(), k.k, kDigest.data(), 32, &k.pub, &kPss) != Status::ok)
            state.SkipWithError("nux failed");
}

void ossl_pss_verify(benchmark::State& state) {
    Keys& k = keys(2048);
    const auto sig = nux_signature(k);
    for (auto _ : state) {
        Ctx c{EVP_PKEY_CTX_new_from_pkey(nullptr, k.ossl, nullptr)};
        (void)EVP_PKEY_verify_init(c.c);
        ossl_setup(c.c, true);
        if (EVP_PKEY_verify(c.c, sig.data(), sig.size(), kDigest.data(), 32) != 1)
            state.SkipWithError("openssl failed");
    }
}

void nux_oaep(benchmark::State& state, bool decrypt, CpuPaths paths) {
    Keys& k = keys(2048);
    const auto ct = nux_ciphertext(k);
    std::vector<uint8_t> out(k.k);
    uint32_t len = 0;
    cpu_limit_for_testing(paths);
    for (auto _ : state) {
        const Status st = decrypt ? pkcs1_oaep_decrypt(out.data(), &len, ct.data(), k.k, &k.priv, &kOaep)
                                  : pkcs1_oaep_encrypt(out.data(), &len, kMessage.data(), 32, &k.pub, &kOaep);
        if (st != Status::ok) state.SkipWithError("nux failed");
    }
    cpu_limit_for_testing(CpuPaths::detected);
}

void ossl_oaep(benchmark::State& state, bool decrypt) {
    Keys& k = keys(2048);
    const auto ct = nux_ciphertext(k);
    std::vector<uint8_t> out(k.k);
    for (auto _ : state) {
        Ctx c{EVP_PKEY_CTX_new_from_pkey(nullptr, k.ossl, nullptr)};
        (void)(decrypt ? EVP_PKEY_decrypt_init(c.c) : EVP_PKEY_encrypt_init(c.c));
        ossl_setup(c.c, false);
        size_t len = out.size();
        const int ok = decrypt ? EVP_PKEY_decrypt(c.c, out.data(), &len, ct.data(), ct.size())
                               : EVP_PKEY_encrypt(c.c, out.data(), &len, kMessage.data(), 32);
        if (ok != 1) state.SkipWithError("openssl failed");
    }
}

void nux_keygen(benchmark::State& state) {
    BIGINT_POOL* pool = bigint_pool_new();
    for (auto _ : state) {
        NUX_RSA_PRIVATE_KEY priv{};
        NUX_RSA_PUBLIC_KEY pub{};
        if (rsa_generate_key(&priv, &pub, 256, nullptr, pool) != Status::ok) state.SkipWithError("nux failed");
        for (BIGINT* b : {priv.n, priv.e, priv.d, priv.p, priv.q, priv.dp, priv.dq, priv.qinv, pub.n, pub.e})
            bigint_free(b);
    }
    bigint_pool_free(pool);
}

void ossl_keygen(benchmark::State& state) {
    for (auto _ : state) EVP_PKEY_free(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
}

// One CRT half of a 2048-bit key: c^dp mod p by both exponentiations.
void modexp(benchmark::State& state, bool consttime, CpuPaths paths) {
    Keys& k = keys(2048);
    cpu_limit_for_testing(paths);
    BIGINT_POOL* pool = bigint_pool_new();
    BIGINT* c = bigint_new(0);
    BIGINT* r = bigint_new(0);
    (void)bigint_sub_word(c, k.priv.p, 12345);
    for (auto _ : state) {
        const Status st = consttime ? bigint_mod_exp_consttime(r, c, k.priv.dp, k.priv.p, pool)
                                    : bigint_mod_exp(r, c, k.priv.dp, k.priv.p, pool);
        if (st != Status::ok) state.SkipWithError("nux failed");
    }
    bigint_free(c);
    bigint_free(r);
    bigint_pool_free(pool);
    cpu_limit_for_testing(CpuPaths::detected);
}

void register_all() {
    for (const int bits : {2048, 3072, 4096}) {
        const std::string p = "rsa" + std::to_string(bits) + "/pss_sign/";
        benchmark::RegisterBenchmark((p + "nux").c_str(), nux_pss_sign, bits, CpuPaths::detected)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((p + "nux_no_ifma").c_str(), nux_pss_sign, bits, CpuPaths::no_wide_vectors)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((p + "nux_portable").c_str(), nux_pss_sign, bits, CpuPaths::portable)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((p + "openssl").c_str(), ossl_pss_sign, bits)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("rsa2048/oaep_decrypt/nux", nux_oaep, true, CpuPaths::detected)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rsa2048/oaep_decrypt/nux_no_ifma", nux_oaep, true, CpuPaths::no_wide_vectors)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rsa2048/oaep_decrypt/openssl", ossl_oaep, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rsa2048/pss_verify/nux", nux_pss_verify)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rsa2048/pss_verify/openssl", ossl_pss_verify)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rsa2048/oaep_encrypt/nux", nux_oaep, false, CpuPaths::detected)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rsa2048/oaep_encrypt/openssl", ossl_oaep, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("modexp1024/window", modexp, false, CpuPaths::detected)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("modexp1024/consttime", modexp, true, CpuPaths::detected)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("modexp1024/window_no_ifma", modexp, false, CpuPaths::no_wide_vectors)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("modexp1024/consttime_no_ifma", modexp, true, CpuPaths::no_wide_vectors)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rsa2048/keygen/nux", nux_keygen)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("rsa2048/keygen/openssl", ossl_keygen)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#else
int main() { return 0; }
#endif
