// Start-up cost: dlopen of libnux.so runs the process-attach handler and
// with it the whole power-up self-test suite (and the integrity check of the
// library file); dlclose runs the detach handler. Beside it, each
// known-answer group and each public-key test on its own, run in this
// program's copy of the module.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "core/selftest.h"

namespace {

void load_and_unload(benchmark::State& state) {
    for (auto _ : state) {
        void* h = dlopen(NUX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) {
            state.SkipWithError(dlerror());
            break;
        }
        auto get_state = reinterpret_cast<int (*)()>(dlsym(h, "NUX_GetState"));
        if (get_state == nullptr || get_state() != 5) state.SkipWithError("module not in approved mode");
        dlclose(h);
    }
}

template <nux::Status (*Test)() noexcept>
void run(benchmark::State& state) {
    for (auto _ : state) {
        if (nux::failed(Test())) {
            state.SkipWithError("the test failed");
            break;
        }
    }
}

}  // namespace

BENCHMARK(load_and_unload)->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_ciphers>)->Name("selftest_ciphers")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_hashes>)->Name("selftest_hashes")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_macs>)->Name("selftest_macs")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_random>)->Name("selftest_random")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_pkey>)->Name("selftest_pkey")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_rsa_oaep>)->Name("selftest_pkey/rsa_oaep")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_rsa_pss>)->Name("selftest_pkey/rsa_pss")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_kcdsa>)->Name("selftest_pkey/kcdsa")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_dh>)->Name("selftest_pkey/dh")->Unit(benchmark::kMillisecond);
BENCHMARK(run<nux::selftest_integrity>)->Name("selftest_integrity")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
