// The generator tables of the fixed-width prime curves are built on first
// use: threads that all make their first k G at once must all get the right
// point (also run under ThreadSanitizer by the tsan preset). Each test runs
// in a process of its own, so the first use is the one here.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/test_seams.h"
#include "ec/ecp_field.h"
#include "ec_test_util.h"

namespace {

using namespace nux;
using namespace ec_test;

TEST(EcpFixedThreads, FirstUseOfTheGeneratorTableFromManyThreads) {
    constexpr int kThreads = 4;
    const uint32_t ids[] = {EC_CURVE_PRIME256V1, EC_CURVE_PRIME192V1, EC_CURVE_SECP160R1};
    // The expected points, by the BIGINT path (which has no table).
    std::vector<std::string> want;
    ecp_field_force_reference_for_testing(true);
    for (uint32_t id : ids) {
        Curve c = curve_of(id);
        PoolOwner pool;
        for (int t = 0; t < kThreads; ++t) {
            Big k = bigint_test::from_int(1000003 * (t + 1));
            Point R = point_of(c.get());
            ASSERT_EQ(ec_point_mul_secret(c.get(), R.get(), c->generator, k.get(), pool.p), Status::ok);
            want.push_back(affine(c.get(), R.get()));
        }
    }
    ecp_field_force_reference_for_testing(false);
    std::vector<std::string> got(want.size());
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (std::size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
                Curve c = curve_of(ids[i]);
                PoolOwner pool;
                Big k = bigint_test::from_int(1000003 * (t + 1));
                Point R = point_of(c.get());
                if (ec_point_mul_secret(c.get(), R.get(), c->generator, k.get(), pool.p) == Status::ok)
                    got[i * kThreads + static_cast<std::size_t>(t)] = affine(c.get(), R.get());
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(got, want);
}

}  // namespace
