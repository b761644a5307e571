// The 64-bit Montgomery interface (both kernels against each other and
// against division-based arithmetic) and the constant-time exponentiation
// against the sliding window and OpenSSL's BN_mod_exp_mont_consttime (its
// edge cases share the sliding window's table in bigint_mod_test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bigint/bigint_mod.h"
#include "bigint/bigint_mont.h"
#include "bigint_test_util.h"
#include "core/cpu.h"
#include "core/test_seams.h"

#if NUX_HAVE_OPENSSL
#include <openssl/err.h>
#endif

namespace {

using namespace nux;
using namespace bigint_test;

Big odd_modulus(uint64_t& seed, int32_t bits, bool shaped) {
    Big n = random_big(bits < 2 ? 2 : bits, seed, false, shaped);
    n->words[0] |= 1;
    if (n->length == 1 && n->words[0] == 1) n->words[0] = 3;
    return n;
}

// A random value below n.
Big below(const BIGINT* n, uint64_t& seed, BIGINT_POOL* pool, bool shaped) {
    Big a = random_big(bigint_bit_length(n) + 7, seed, false, shaped), r = make();
    EXPECT_EQ(bigint_mod(r.get(), a.get(), n, pool), Status::ok);
    return r;
}

// Moduli of every limb count from 1 to 70, some with extreme limbs (all
// ones, single bits) that reach the final subtraction and the carries.
TEST(MontModulus, KernelsAgreeWithDivision) {
    PoolOwner pool;
    uint64_t seed = 0x5eed0201;
    for (int32_t limbs = 1; limbs <= 70; ++limbs) {
        for (int rep = 0; rep < 3; ++rep) {
            const bool shaped = rep > 0;
            Big n = odd_modulus(seed, 64 * limbs - (rep == 2 ? 0 : static_cast<int32_t>(seed % 63)), shaped);
            MontModulus M;
            ASSERT_EQ(M.set_up(n.get(), pool.p), Status::ok);
            const size_t nl = M.limbs();
            ASSERT_EQ(nl, static_cast<size_t>(n->length + 1) / 2);
            EXPECT_EQ(M.accelerated(), NUX_HAVE_X86_ADX && cpu_has_bmi2_adx());
            Big a = below(n.get(), seed, pool.p, shaped), b = below(n.get(), seed, pool.p, shaped);
            if (rep == 2) {  // the largest operands: n - 1
                ASSERT_EQ(bigint_sub_word(a.get(), n.get(), 1), Status::ok);
                ASSERT_EQ(bigint_copy(b.get(), a.get()), Status::ok);
            }
            std::vector<uint64_t> x(nl), y(nl), p(nl), s(nl), p2(nl), s2(nl);
            ASSERT_EQ(M.load(x.data(), a.get()), Status::ok);
            ASSERT_EQ(M.load(y.data(), b.get()), Status::ok);
            M.to_mont(x.data(), x.data());
            M.to_mont(y.data(), y.data());
            M.mul(p.data(), x.data(), y.data());
            M.sqr(s.data(), x.data());
            // The portable kernels give the same limbs.
            MontModulus P;
            ASSERT_EQ(P.set_up(n.get(), pool.p), Status::ok);
            P.use_portable_kernels();
            EXPECT_FALSE(P.accelerated());
            P.mul(p2.data(), x.data(), y.data());
            P.sqr(s2.data(), x.data());
            EXPECT_EQ(p, p2) << limbs;
            EXPECT_EQ(s, s2) << limbs;
            // Out of the form, the product and square equal a b and a^2 mod n.
            M.from_mont(p.data(), p.data());
            M.from_mont(s.data(), s.data());
            Big got = make(), want = make();
            ASSERT_EQ(M.store(got.get(), p.data()), Status::ok);
            ASSERT_EQ(bigint_mod_mul(want.get(), a.get(), b.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(to_hex(got.get()), to_hex(want.get())) << "mul n=" << to_hex(n.get());
            ASSERT_EQ(M.store(got.get(), s.data()), Status::ok);
            ASSERT_EQ(bigint_mod_sqr(want.get(), a.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(to_hex(got.get()), to_hex(want.get())) << "sqr n=" << to_hex(n.get());
            EXPECT_TRUE(normalised(got.get()));
            // In place: r = a.
            std::vector<uint64_t> z = x;
            M.mul(z.data(), z.data(), y.data());
            M.mul(x.data(), x.data(), y.data());
            EXPECT_EQ(z, x);
        }
    }
}

// The BMI2/ADX row kernels (limb counts that are multiples of 4 up to 64:
// the product rows, the dedicated square, the batched reductions of four
// and eight rows) against the portable kernels limb for limb, on moduli
// that are random, all ones and of single top and bottom bits, with
// operands that are random, 0, 1, m - 1, m - 2 and of all-ones limbs; and
// the lazy kernels on operands up to R - 1.
TEST(MontModulus, RowKernelsAgreeWithPortable) {
    using namespace bigint_detail;
    if (mont_mul_bmi2_adx == nullptr || !cpu_has_bmi2_adx()) GTEST_SKIP() << "no BMI2/ADX";
    uint64_t seed = 0x5eed0207;
    auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return (seed >> 32) | (seed << 32);
    };
    std::vector<size_t> sizes;
    for (size_t n = 4; n <= 64; n += 4) sizes.push_back(n);
    for (size_t n : {68, 96, 128}) sizes.push_back(n);  // the rows have no upper limit
    for (size_t n : sizes) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<uint64_t> m(n);
            for (size_t j = 0; j < n; ++j) m[j] = shape == 1 ? ~uint64_t{0} : next();
            if (shape == 2) {  // 2^(64 n - 1) + 1
                for (size_t j = 0; j < n; ++j) m[j] = 0;
                m[n - 1] = uint64_t{1} << 63;
            }
            if (shape == 3) m[n - 1] |= uint64_t{1} << 63;
            m[0] |= 1;
            const uint64_t minv = mont_neg_inverse64(m[0]);
            // Operands below m.
            std::vector<std::vector<uint64_t>> ops;
            for (uint64_t k : {1, 2}) {  // m - 1, m - 2
                std::vector<uint64_t> v = m;
                v[0] -= k;
                ops.push_back(v);
            }
            ops.push_back(std::vector<uint64_t>(n, 0));
            ops.push_back(std::vector<uint64_t>(n, 0));
            ops.back()[0] = 1;
            {
                std::vector<uint64_t> v(n, ~uint64_t{0});  // all ones below the top limb
                v[n - 1] = m[n - 1] - 1;
                ops.push_back(v);
            }
            for (int k = 0; k < 6; ++k) {
                std::vector<uint64_t> v(n);
                for (size_t j = 0; j < n; ++j) v[j] = next();
                v[n - 1] = m[n - 1] == 0 ? 0 : next() % m[n - 1];
                ops.push_back(v);
            }
            std::vector<uint64_t> q(mont_scratch_limbs(n)), r1(n), r2(n);
            for (size_t i = 0; i < ops.size(); ++i) {
                const std::vector<uint64_t>& a = ops[i];
                const std::vector<uint64_t>& b = ops[(i * 7 + 3) % ops.size()];
                mont_sqr_bmi2_adx(r1.data(), a.data(), m.data(), n, minv, q.data());
                mont_sqr_portable(r2.data(), a.data(), m.data(), n, minv, q.data());
                EXPECT_EQ(r1, r2) << "sqr n=" << n << " shape " << shape << " operand " << i;
                mont_mul_bmi2_adx(r1.data(), a.data(), b.data(), m.data(), n, minv, q.data());
                mont_mul_portable(r2.data(), a.data(), b.data(), m.data(), n, minv, q.data());
                EXPECT_EQ(r1, r2) << "mul n=" << n << " shape " << shape << " operand " << i;
                // In place.
                r1 = a;
                mont_sqr_bmi2_adx(r1.data(), r1.data(), m.data(), n, minv, q.data());
                mont_sqr_portable(r2.data(), a.data(), m.data(), n, minv, q.data());
                EXPECT_EQ(r1, r2) << "sqr in place n=" << n;
            }
            // The lazy kernels: congruent results below R, for operands
            // below R. With m > R / 2 (shapes 1 to 3) a value below R is
            // reduced by one subtraction, so operands of m and above (a + m,
            // all ones) are checked against the portable kernels on their
            // reduced values; on random moduli the results of reduced
            // operands are the exact ones or m more.
            auto minus_m = [&](std::vector<uint64_t> x) {  // x - m if x >= m
                std::vector<uint64_t> d(n);
                uint64_t borrow = 0;
                for (size_t j = 0; j < n; ++j) {
                    const uint64_t t = x[j] - m[j];
                    d[j] = t - borrow;
                    borrow = static_cast<uint64_t>(x[j] < m[j]) | static_cast<uint64_t>(t < borrow);
                }
                return borrow ? x : d;
            };
            auto plus_m = [&](const std::vector<uint64_t>& x, bool* carry) {
                std::vector<uint64_t> d(n);
                uint64_t c = 0;
                for (size_t j = 0; j < n; ++j) {
                    const uint64_t t = x[j] + m[j];
                    d[j] = t + c;
                    c = static_cast<uint64_t>(t < x[j]) | static_cast<uint64_t>(d[j] < t);
                }
                *carry = c != 0;
                return d;
            };
            std::vector<std::vector<uint64_t>> wide = ops;  // operands below R
            if (shape != 0) {
                wide.push_back(std::vector<uint64_t>(n, ~uint64_t{0}));
                for (size_t i = 0; i < ops.size(); ++i) {
                    bool carry = false;
                    std::vector<uint64_t> v = plus_m(ops[i], &carry);
                    if (!carry) wide.push_back(v);
                }
            }
            for (size_t i = 0; i < wide.size(); ++i) {
                const std::vector<uint64_t>& a = wide[i];
                const std::vector<uint64_t>& b = wide[(i * 5 + 1) % wide.size()];
                const std::vector<uint64_t> ar = minus_m(a), br = minus_m(b);
                for (bool square : {true, false}) {
                    if (square) {
                        mont_sqr_bmi2_adx_lazy(r1.data(), a.data(), m.data(), n, minv, q.data());
                        mont_sqr_portable(r2.data(), ar.data(), m.data(), n, minv, q.data());
                    } else {
                        mont_mul_bmi2_adx_lazy(r1.data(), a.data(), b.data(), m.data(), n, minv, q.data());
                        mont_mul_portable(r2.data(), ar.data(), br.data(), m.data(), n, minv, q.data());
                    }
                    bool carry = false;
                    const bool exact = r1 == r2, one_more = plus_m(r2, &carry) == r1 && !carry;
                    EXPECT_TRUE(exact || one_more) << (square ? "lazy sqr" : "lazy mul") << " n=" << n
                                                   << " shape " << shape << " operand " << i;
                    if (shape != 0) {
                        EXPECT_EQ(minus_m(r1), r2) << "lazy n=" << n << " operand " << i;
                    }
                }
            }
        }
    }
}

TEST(MontModulus, SetUpAndLoadDomains) {
    PoolOwner pool;
    MontModulus M;
    for (const char* bad : {"0", "1", "2", "10", "-7"}) {
        Big n = from_hex(bad);
        EXPECT_EQ(M.set_up(n.get(), pool.p), Status::invalid_input) << bad;
        EXPECT_EQ(M.limbs(), 0u);
    }
    Big n = from_hex("ffffffffffffffffffffffffffffff61");  // 2^128 - 159
    EXPECT_EQ(M.set_up(nullptr, pool.p), Status::invalid_input);
    EXPECT_EQ(M.set_up(n.get(), static_cast<BIGINT_POOL*>(nullptr)), Status::invalid_input);
    ASSERT_EQ(M.set_up(n.get(), pool.p), Status::ok);
    std::vector<uint64_t> d(M.limbs());
    EXPECT_EQ(M.load(d.data(), n.get()), Status::invalid_input);  // not below n
    Big big = from_hex("1ffffffffffffffffffffffffffffff61"), neg = from_hex("-5"), ok = from_hex("5");
    EXPECT_EQ(M.load(d.data(), big.get()), Status::invalid_input);
    EXPECT_EQ(M.load(d.data(), neg.get()), Status::invalid_input);
    ASSERT_EQ(M.load(d.data(), ok.get()), Status::ok);
    EXPECT_EQ(d, (std::vector<uint64_t>{5, 0}));
    // R mod n and R^2 mod n for R = 2^128: 159 and 159^2.
    EXPECT_EQ(std::vector<uint64_t>(M.one(), M.one() + 2), (std::vector<uint64_t>{159, 0}));
    EXPECT_EQ(std::vector<uint64_t>(M.r2(), M.r2() + 2), (std::vector<uint64_t>{159 * 159, 0}));
    // A second set-up replaces the first; a given R^2 must be below n.
    // n = 2^32 - 5 (one limb, R = 2^64): R mod n = 5^2, R^2 mod n = 5^4.
    Big n2 = from_hex("fffffffb"), r2 = from_hex("271"), r2_bad = from_hex("fffffffb");
    EXPECT_EQ(M.set_up(n2.get(), r2_bad.get()), Status::invalid_input);
    ASSERT_EQ(M.set_up(n2.get(), r2.get()), Status::ok);
    EXPECT_EQ(M.limbs(), 1u);
    EXPECT_EQ(M.one()[0], 25u);
}

// The per-thread R^2 of public moduli: a repeated, an alternating and a
// refused modulus give what the division gives.
TEST(MontModulus, PublicSetUpReusesItsSquare) {
    PoolOwner pool;
    uint64_t seed = 0x5eed0205;
    Big n1 = odd_modulus(seed, 2048, false), n2 = odd_modulus(seed, 1024, true), bad = from_hex("10");
    for (const BIGINT* n : {n1.get(), n1.get(), n2.get(), n1.get(), n2.get(), n2.get()}) {
        MontModulus P, M;
        ASSERT_EQ(P.set_up_public(n, pool.p), Status::ok);
        ASSERT_EQ(M.set_up(n, pool.p), Status::ok);
        ASSERT_EQ(P.limbs(), M.limbs());
        EXPECT_EQ(std::vector<uint64_t>(P.r2(), P.r2() + P.limbs()), std::vector<uint64_t>(M.r2(), M.r2() + M.limbs()));
        EXPECT_EQ(std::vector<uint64_t>(P.one(), P.one() + P.limbs()),
                  std::vector<uint64_t>(M.one(), M.one() + M.limbs()));
        EXPECT_EQ(P.ifma(), M.ifma());
    }
    MontModulus P;
    EXPECT_EQ(P.set_up_public(bad.get(), pool.p), Status::invalid_input);
    EXPECT_EQ(P.set_up_public(nullptr, pool.p), Status::invalid_input);
    EXPECT_EQ(P.limbs(), 0u);
}

// Every window width and every path (IFMA on 52-bit limbs, the BMI2/ADX
// kernels, the portable ones) of both exponentiations against the sliding
// window of the 64-bit kernels, for every limb count up to 64 (4096 bits;
// the portable kernels every seventh), with the result over each operand;
// the joint window of bigint_mod_exp2 and the pair form against single
// calls.
TEST(ModExpConstTime, AgreesWithSlidingWindow) {
    PoolOwner pool;
    uint64_t seed = 0x5eed0202;
    const CpuPaths paths[] = {CpuPaths::detected, CpuPaths::no_wide_vectors, CpuPaths::portable};
    for (int32_t limbs = 1; limbs <= 64; ++limbs) {
        const int32_t bits = 64 * limbs - static_cast<int32_t>(nux_test::random_u32(seed) % 64);
        Big n = odd_modulus(seed, bits, limbs % 3 == 0);
        Big a = random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % (bits + 40)), seed,
                           limbs % 5 == 0, limbs % 4 == 0);
        Big e = random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % bits), seed, false,
                           limbs % 2 == 0);
        Big want = make();
        cpu_limit_for_testing(CpuPaths::no_wide_vectors);
        ASSERT_EQ(bigint_mod_exp(want.get(), a.get(), e.get(), n.get(), pool.p), Status::ok);
        for (const CpuPaths path : paths) {
            if (path == CpuPaths::portable && limbs % 7 != 1) continue;
            cpu_limit_for_testing(path);
            Big got = make(), slide = make();
            ASSERT_EQ(bigint_mod_exp(slide.get(), a.get(), e.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(to_hex(slide.get()), to_hex(want.get())) << "n=" << to_hex(n.get()) << " e=" << to_hex(e.get());
            ASSERT_EQ(bigint_mod_exp_consttime(got.get(), a.get(), e.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(to_hex(got.get()), to_hex(want.get())) << "n=" << to_hex(n.get()) << " e=" << to_hex(e.get());
            EXPECT_TRUE(normalised(got.get()));
            // The joint window: a^e (a^e)^(e >> 3) against the two powers.
            {
                Big e3 = make(), both = make(), second = make();
                ASSERT_EQ(bigint_rshift(e3.get(), e.get(), 3), Status::ok);
                ASSERT_EQ(bigint_mod_exp2(both.get(), a.get(), e.get(), want.get(), e3.get(), n.get(), pool.p),
                          Status::ok);
                ASSERT_EQ(bigint_mod_exp(second.get(), want.get(), e3.get(), n.get(), pool.p), Status::ok);
                ASSERT_EQ(bigint_mod_mul(second.get(), second.get(), want.get(), n.get(), pool.p), Status::ok);
                EXPECT_EQ(to_hex(both.get()), to_hex(second.get())) << "n=" << to_hex(n.get());
            }
            if (limbs % 8 == 1 && path == CpuPaths::detected) {
                Big a2(bigint_dup(a.get())), e2(bigint_dup(e.get())), n2(bigint_dup(n.get()));
                ASSERT_EQ(bigint_mod_exp_consttime(a2.get(), a2.get(), e.get(), n.get(), pool.p), Status::ok);
                EXPECT_EQ(to_hex(a2.get()), to_hex(want.get()));
                ASSERT_EQ(bigint_mod_exp_consttime(e2.get(), a.get(), e2.get(), n.get(), pool.p), Status::ok);
                EXPECT_EQ(to_hex(e2.get()), to_hex(want.get()));
                ASSERT_EQ(bigint_mod_exp_consttime(n2.get(), a.get(), e.get(), n2.get(), pool.p), Status::ok);
                EXPECT_EQ(to_hex(n2.get()), to_hex(want.get()));
            }
            // The pair: with a second modulus of the same length (interleaved
            // with IFMA) and of another length (one after the other).
            for (const int32_t bits2 : {bits, bits / 2 + 2}) {
                if (path != CpuPaths::detected ? limbs % 7 != 1 : limbs % 4 != 0) break;
                Big n2 = odd_modulus(seed, bits2, false), r1 = make(), r2 = make(), want2 = make();
                Big e2 = random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % bits2), seed);
                ASSERT_EQ(bigint_mod_exp_consttime(want2.get(), e.get(), e2.get(), n2.get(), pool.p), Status::ok);
                ASSERT_EQ(bigint_mod_exp_consttime_pair(r1.get(), a.get(), e.get(), n.get(), r2.get(), e.get(), e2.get(),
                                                        n2.get(), pool.p),
                          Status::ok);
                EXPECT_EQ(to_hex(r1.get()), to_hex(want.get()));
                EXPECT_EQ(to_hex(r2.get()), to_hex(want2.get()));
            }
        }
    }
    cpu_limit_for_testing(CpuPaths::detected);
    EXPECT_EQ(bigint_pool_held(pool.p) <= kBigintPoolSlots, true);
}

#if NUX_HAVE_DIVSTEPS_INVERSE
// The division-step inversion against the extended gcd, for moduli of 1 to
// 70 limbs (shaped ones among them), operands 0, 1, m - 1 and random ones,
// and common factors (no inverse).
TEST(InverseOdd, AgreesWithExtendedGcd) {
    PoolOwner pool;
    uint64_t seed = 0x5eed0204;
    for (int32_t limbs = 1; limbs <= 70; ++limbs) {
        for (int rep = 0; rep < 6; ++rep) {
            const int32_t bits = 64 * limbs - static_cast<int32_t>(nux_test::random_u32(seed) % 64);
            Big n = odd_modulus(seed, bits, rep % 2 == 1);
            Big a = below(n.get(), seed, pool.p, rep == 3);
            if (rep == 4) {
                ASSERT_EQ(bigint_set_int(a.get(), limbs % 2), Status::ok);  // 0 and 1
            }
            if (rep == 5) {
                ASSERT_EQ(bigint_sub_word(a.get(), n.get(), 1), Status::ok);
            }
            if (rep == 2 && bigint_bit_length(n.get()) > 40) {
                // n = 3 f: a multiple of 3 has no inverse
                Big f = below(n.get(), seed, pool.p, false), three = from_hex("3");
                ASSERT_EQ(bigint_rshift(f.get(), f.get(), 2), Status::ok);
                f->words[0] |= 1;
                ASSERT_EQ(bigint_mul(n.get(), f.get(), three.get()), Status::ok);
                ASSERT_EQ(bigint_mul(a.get(), three.get(), three.get()), Status::ok);
            }
            const size_t nl = static_cast<size_t>(n->length + 1) / 2;
            std::vector<uint64_t> x(nl), m(nl), r(nl), scratch(bigint_detail::inverse_odd_scratch(nl));
            bigint_detail::to_limbs(x.data(), nl, a.get());
            bigint_detail::to_limbs(m.data(), nl, n.get());
            Big want = make();
            const Status st = bigint_mod_inverse(want.get(), a.get(), n.get(), pool.p);
            const bool ok = bigint_detail::inverse_odd_divsteps(r.data(), x.data(), m.data(), nl, scratch.data());
            ASSERT_EQ(ok, st == Status::ok) << "a=" << to_hex(a.get()) << " n=" << to_hex(n.get());
            if (!ok) continue;
            Big got = make();
            ASSERT_EQ(bigint_detail::from_limbs(got.get(), r.data(), nl), Status::ok);
            EXPECT_EQ(to_hex(got.get()), to_hex(want.get())) << "a=" << to_hex(a.get()) << " n=" << to_hex(n.get());
        }
    }
}
#endif

#if NUX_HAVE_DIVSTEPS_INVERSE
// The division-step inversion against OpenSSL's BN_mod_inverse, for the
// sizes of the blinded RSA inversions (a random a and the edge values 1, 2,
// m - 1, m - 2; a common factor gives false) and random odd sizes.
TEST(InverseOdd, AgreesWithOpenSSL) {
    NUX_REQUIRE_OPENSSL();
#if NUX_HAVE_OPENSSL
    PoolOwner pool;
    BnCtx ctx(BN_CTX_new());
    uint64_t seed = 0x5eed0205;
    for (int iter = 0; iter < 48; ++iter) {
        const int32_t bits = iter < 24 ? 1024 * (1 + iter % 4) - static_cast<int32_t>(iter % 3)
                                       : 2 + static_cast<int32_t>(nux_test::random_u32(seed) % 4200);
        Big n = odd_modulus(seed, bits, iter % 2 == 0);
        Big a = below(n.get(), seed, pool.p, false);
        switch (iter % 8) {
            case 1: ASSERT_EQ(bigint_set_int(a.get(), 1), Status::ok); break;
            case 2: ASSERT_EQ(bigint_set_int(a.get(), 2), Status::ok); break;
            case 3: ASSERT_EQ(bigint_sub_word(a.get(), n.get(), 1), Status::ok); break;
            case 4: ASSERT_EQ(bigint_sub_word(a.get(), n.get(), 2), Status::ok); break;
            case 5: {  // a and n share the factor g
                Big g = random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % 300), seed), t = make();
                g->words[0] |= 1;
                if (bigint_bit_length(g.get()) < 2) g->words[0] = 3;
                ASSERT_EQ(bigint_mul(t.get(), n.get(), g.get()), Status::ok);
                ASSERT_EQ(bigint_copy(n.get(), t.get()), Status::ok);
                ASSERT_EQ(bigint_mul(t.get(), a.get(), g.get()), Status::ok);
                ASSERT_EQ(bigint_mod(a.get(), t.get(), n.get(), pool.p), Status::ok);
                break;
            }
            default: break;
        }
        const size_t nl = static_cast<size_t>(n->length + 1) / 2;
        std::vector<uint64_t> x(nl), m(nl), r(nl), scratch(bigint_detail::inverse_odd_scratch(nl));
        bigint_detail::to_limbs(x.data(), nl, a.get());
        bigint_detail::to_limbs(m.data(), nl, n.get());
        Bn A = to_bn(a.get()), N = to_bn(n.get()), want(BN_new());
        const bool exists = BN_mod_inverse(want.get(), A.get(), N.get(), ctx.get()) != nullptr;
        ERR_clear_error();
        const bool ok = bigint_detail::inverse_odd_divsteps(r.data(), x.data(), m.data(), nl, scratch.data());
        ASSERT_EQ(ok, exists) << "a=" << to_hex(a.get()) << " n=" << to_hex(n.get());
        if (iter % 8 == 5) {
            EXPECT_FALSE(ok);
        }
        if (!ok) continue;
        Big got = make();
        ASSERT_EQ(bigint_detail::from_limbs(got.get(), r.data(), nl), Status::ok);
        EXPECT_EQ(to_hex(got.get()), bn_hex(want.get())) << "a=" << to_hex(a.get()) << " n=" << to_hex(n.get());
    }
#endif
}
#endif

TEST(ModExpConstTime, AgreesWithOpenSSL) {
    NUX_REQUIRE_OPENSSL();
#if NUX_HAVE_OPENSSL
    PoolOwner pool;
    BnCtx ctx(BN_CTX_new());
    uint64_t seed = 0x5eed0203;
    for (int iter = 0; iter < 40; ++iter) {
        const int32_t bits = iter < 6 ? 1024 * (1 + iter % 4) : 2 + static_cast<int32_t>(nux_test::random_u32(seed) % 3000);
        Big n = odd_modulus(seed, bits, iter % 3 == 0);
        Big a = random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % bits), seed, false, iter % 5 == 0);
        Big e = random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % bits), seed, false, iter % 7 == 0);
        Bn N = to_bn(n.get()), A = to_bn(a.get()), E = to_bn(e.get()), base(BN_new()), want(BN_new());
        BN_nnmod(base.get(), A.get(), N.get(), ctx.get());
        BN_set_flags(E.get(), BN_FLG_CONSTTIME);
        ASSERT_EQ(BN_mod_exp_mont_consttime(want.get(), base.get(), E.get(), N.get(), ctx.get(), nullptr), 1);
        Big r = make();
        ASSERT_EQ(bigint_mod_exp_consttime(r.get(), a.get(), e.get(), n.get(), pool.p), Status::ok);
        EXPECT_EQ(to_hex(r.get()), bn_hex(want.get())) << "bits=" << bits << " n=" << to_hex(n.get());
    }
#endif
}

}  // namespace
