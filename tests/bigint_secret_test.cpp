// SecretModulus (the fixed-limb arithmetic of the private-key operations)
// and the limb helpers of pkey/pkey_secret.h, against the general BIGINT
// arithmetic: moduli of one limb, of an odd word count, of full limbs and
// of a secret-prime set-up, with edge values (0, 1, n - 1, inputs longer
// than n and all ones).
#include <gtest/gtest.h>

#include <vector>

#include "bigint/bigint_mod.h"
#include "bigint/bigint_secret.h"
#include "bigint_test_util.h"
#include "pkey/pkey_secret.h"
#include "pkey_random_util.h"

namespace {

using namespace bigint_test;
using nux::Status;
using u64 = uint64_t;

std::vector<u64> limbs_of(const nux::BIGINT* b, size_t nl) {
    std::vector<u64> v(nl);
    nux::bigint_detail::to_limbs(v.data(), nl, b);
    return v;
}

std::string hex_of(const std::vector<u64>& v) {
    Big b = make();
    EXPECT_EQ(nux::bigint_detail::from_limbs(b.get(), v.data(), v.size()), Status::ok);
    return to_hex(b.get());
}

struct ModulusCase {
    const char* name;
    const char* n;   // odd
    bool prime;      // inverses exist for every non-zero value
};
const ModulusCase kModuli[] = {
    {"one limb", "fffffffb", true},
    {"three words", "ffffffffffffffffffffffef", false},  // 2^96 - 17 is composite
    {"q of 224 bits", "c99ff21add65bce1b1f49374cc305fac86af44d104d720e4a9fefe13", true},
    {"p-256 order", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551", true},
    {"p-521", "1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", true},
};

class SecretModulusTest : public ::testing::TestWithParam<ModulusCase> {};

TEST_P(SecretModulusTest, MatchesTheGeneralArithmetic) {
    const ModulusCase& c = GetParam();
    PoolOwner pool;
    Big n = from_hex(c.n), r = make(), want = make();
    for (bool secret_setup : {false, true}) {
        nux::SecretModulus S;
        ASSERT_EQ(secret_setup ? S.set_up_secret(n.get()) : S.set_up(n.get(), pool.p), Status::ok);
        const size_t nl = S.limbs();
        Big n1 = make();
        ASSERT_EQ(nux::bigint_sub_word(n1.get(), n.get(), 1), Status::ok);
        uint64_t seed = 0x5EC12E7ull + nl;
        std::vector<Big> values;
        values.push_back(from_int(0));
        values.push_back(from_int(1));
        values.push_back(Big(nux::bigint_dup(n1.get())));
        values.push_back(Big(nux::bigint_dup(n.get())));                         // n itself: 0
        values.push_back(random_big(64 * static_cast<int32_t>(3 * nl), seed));    // longer than n
        values.push_back(from_hex(std::string(16 * 3 * nl, 'f')));               // all ones, 3 nl limbs
        for (int i = 0; i < 4; ++i) values.push_back(random_big(nux::bigint_bit_length(n.get()), seed, false, i % 2));
        std::vector<std::vector<u64>> reduced;
        for (const Big& v : values) {
            std::vector<u64> x(nl);
            ASSERT_EQ(S.load(x.data(), v.get()), Status::ok);
            ASSERT_EQ(nux::bigint_mod(want.get(), v.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(hex_of(x), to_hex(want.get())) << c.name << " load of " << to_hex(v.get());
            reduced.push_back(x);
        }
        for (size_t i = 0; i < reduced.size(); ++i) {
            const auto& a = reduced[i];
            const auto& b = reduced[(i * 7 + 3) % reduced.size()];
            Big A = from_hex(hex_of(a)), B = from_hex(hex_of(b));
            std::vector<u64> x(nl);
            S.add(x.data(), a.data(), b.data());
            ASSERT_EQ(nux::bigint_mod_add(want.get(), A.get(), B.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(hex_of(x), to_hex(want.get())) << c.name << " add";
            S.sub(x.data(), a.data(), b.data());
            ASSERT_EQ(nux::bigint_mod_sub(want.get(), A.get(), B.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(hex_of(x), to_hex(want.get())) << c.name << " sub";
            S.mul(x.data(), a.data(), b.data());
            ASSERT_EQ(nux::bigint_mod_mul(want.get(), A.get(), B.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(hex_of(x), to_hex(want.get())) << c.name << " mul";
            Big e = from_hex(i % 2 ? "10001" : "0");
            ASSERT_EQ(S.exp_public(x.data(), a.data(), e.get()), Status::ok);
            ASSERT_EQ(nux::bigint_mod_exp(want.get(), A.get(), e.get(), n.get(), pool.p), Status::ok);
            EXPECT_EQ(hex_of(x), to_hex(want.get())) << c.name << " exp_public";
            const Status inv = S.inverse(x.data(), a.data());
            const Status ref = nux::bigint_mod_inverse(want.get(), A.get(), n.get(), pool.p);
            EXPECT_EQ(inv, ref) << c.name << " inverse of " << to_hex(A.get());
            if (ref == Status::ok) {
                EXPECT_EQ(hex_of(x), to_hex(want.get())) << c.name << " inverse";
            }
            if (c.prime) {
                EXPECT_EQ(inv == Status::ok, to_hex(A.get()) != "0");
            }
        }
        // draw, one value and several at once: each in [1, n - 1]
        for (size_t count : {1, 1, 1, 1, 2, 3, 5}) {
            std::vector<u64> k(count * nl);
            ASSERT_EQ(count == 1 ? S.draw(k.data()) : S.draw(k.data(), count), Status::ok);
            for (size_t j = 0; j < count; ++j) {
                Big K = from_hex(hex_of(std::vector<u64>(k.begin() + j * nl, k.begin() + (j + 1) * nl)));
                EXPECT_TRUE(!nux::bigint_is_zero(K.get()) && nux::bigint_cmp(K.get(), n.get()) < 0) << c.name;
            }
        }
        // inverse with the caller's mask: the mask 1, n - 1 and a random one
        // give the same inverse as inverse's own masks
        std::vector<std::vector<u64>> masks(3, std::vector<u64>(nl));
        masks[0][0] = 1;
        masks[1] = limbs_of(n1.get(), nl);
        ASSERT_EQ(S.draw(masks[2].data()), Status::ok);
        for (const auto& a : reduced) {
            std::vector<u64> x(nl), y(nl);
            const Status want_st = S.inverse(x.data(), a.data());
            for (const auto& b : masks) {
                const Status st = S.inverse(y.data(), a.data(), b.data());
                if (st == Status::internal) {
                    EXPECT_FALSE(c.prime) << c.name << ": a mask of a prime modulus is a unit";
                    continue;
                }
                EXPECT_EQ(st, want_st) << c.name;
                if (st == Status::ok) {
                    EXPECT_EQ(y, x) << c.name;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moduli, SecretModulusTest, ::testing::ValuesIn(kModuli),
                         [](const auto& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (ch == ' ' || ch == '-') ch = '_';
                             return s;
                         });

// draw(k, count) on fixed candidates: the accepted ones fill the values in
// order, over as many calls as it takes; rejected ones (0, n, above n) are
// skipped; 64 calls without enough values give -1.
TEST(SecretModulus, DrawOfSeveralValuesTakesTheAcceptedCandidatesInOrder) {
    PoolOwner pool;
    const std::string hex_n = "c99ff21add65bce1b1f49374cc305fac86af44d104d720e4a9fefe13";  // 224 bits
    Big n = from_hex(hex_n);
    nux::SecretModulus S;
    ASSERT_EQ(S.set_up(n.get(), pool.p), Status::ok);
    const size_t nl = S.limbs();
    const std::string zero(56, '0'), ones(56, 'f'), n_minus_1 = hex_n.substr(0, 55) + "2";
    const std::string one = zero.substr(0, 55) + "1", two = zero.substr(0, 55) + "2";
    const std::string v2 = "3b9aca00deadbeef0123456789abcdef0123456789abcdef01234567";
    auto call = [](const std::vector<std::string>& candidates) {
        std::string all;
        for (const auto& h : candidates) all += h;
        return nux_test::from_hex(all);
    };
    ASSERT_EQ(nux::SecretModulus::draw_candidates(3), 8u);
    {
        pkey_test::FixedRandom rnd;
        // first call: two accepted among rejections; second: the third value
        // (then more accepted ones, not taken)
        rnd.push(call({zero, v2, ones, hex_n, zero, n_minus_1, ones, hex_n}));
        rnd.push(call({ones, ones, ones, ones, ones, two, v2, v2}));
        std::vector<u64> k(3 * nl);
        ASSERT_EQ(S.draw(k.data(), 3), Status::ok);
        EXPECT_EQ(rnd.pending(), 0u);
        EXPECT_EQ(hex_of(std::vector<u64>(k.begin(), k.begin() + nl)), to_hex(from_hex(v2).get()));
        EXPECT_EQ(hex_of(std::vector<u64>(k.begin() + nl, k.begin() + 2 * nl)), to_hex(from_hex(n_minus_1).get()));
        EXPECT_EQ(hex_of(std::vector<u64>(k.begin() + 2 * nl, k.end())), "2");
    }
    {
        // the value 1 and every candidate accepted: one call
        pkey_test::FixedRandom rnd;
        rnd.push(call({one, v2, two, v2, two, v2}));
        std::vector<u64> k(2 * nl);
        ASSERT_EQ(S.draw(k.data(), 2), Status::ok);
        EXPECT_EQ(hex_of(std::vector<u64>(k.begin(), k.begin() + nl)), "1");
        EXPECT_EQ(hex_of(std::vector<u64>(k.begin() + nl, k.end())), to_hex(from_hex(v2).get()));
    }
    {
        // one accepted candidate in each call: two calls for two values;
        // 64 calls with none: -1
        pkey_test::FixedRandom rnd;
        for (int i = 0; i < 3; ++i) rnd.push(call({zero, zero, zero, zero, zero, v2}));
        std::vector<u64> k(2 * nl);
        EXPECT_EQ(S.draw(k.data(), 2), Status::ok);  // two calls
        EXPECT_EQ(rnd.pending(), 1u);
    }
    {
        pkey_test::FixedRandom rnd;
        std::vector<u64> many(64 * nl);
        for (int i = 0; i < 64; ++i) rnd.push(call(std::vector<std::string>(130, hex_n)));
        EXPECT_EQ(S.draw(many.data(), 64), Status::failed);
        EXPECT_EQ(rnd.pending(), 0u);
    }
    std::vector<u64> k(nl);
    EXPECT_EQ(S.draw(k.data(), 0), Status::invalid_input);
    EXPECT_EQ(S.draw(nullptr, 1), Status::invalid_input);
}

// inverse with a caller's mask modulo 15: a mask that is not a unit gives
// -11 (the caller draws again), a value that is not one gives -500.
TEST(SecretModulus, InverseWithTheCallersMask) {
    PoolOwner pool;
    Big n = from_hex("f");
    nux::SecretModulus S;
    ASSERT_EQ(S.set_up(n.get(), pool.p), Status::ok);
    struct {
        u64 a, b;
        Status st;
        u64 inv;
    } cases[] = {{1, 1, Status::ok, 1},  {2, 7, Status::ok, 8},         {14, 14, Status::ok, 14},
                 {7, 3, Status::internal, 0}, {5, 4, Status::bigint_gcd_not_one, 0},
                 {0, 1, Status::bigint_gcd_not_one, 0}, {6, 10, Status::internal, 0}};
    for (const auto& c : cases) {
        u64 r = 99;
        EXPECT_EQ(S.inverse(&r, &c.a, &c.b), c.st) << c.a << " " << c.b;
        if (c.st == Status::ok) {
            EXPECT_EQ(r, c.inv) << c.a;
        }
    }
    u64 a = 2, r = 0;
    EXPECT_EQ(S.inverse(&r, &a, nullptr), Status::invalid_input);
}

TEST(SecretModulus, RefusesUnusableModuli) {
    PoolOwner pool;
    for (const char* bad : {"0", "1", "2", "10000000000000000"}) {
        Big n = from_hex(bad);
        nux::SecretModulus S;
        EXPECT_EQ(S.set_up_secret(n.get()), Status::invalid_input) << bad;
        EXPECT_EQ(S.set_up(n.get(), pool.p), Status::invalid_input) << bad;
    }
}

// pkey_mod_any against bigint_mod, even moduli included (EC-KCDSA reduces
// modulo n - 1).
TEST(PkeySecret, ModAnyMatchesDivision) {
    PoolOwner pool;
    uint64_t seed = 77;
    for (const char* m : {"2", "fffffffe", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550",
                          "10000000000000000", "3"}) {
        Big M = from_hex(m), want = make();
        const size_t nl = static_cast<size_t>(M->length + 1) / 2;
        for (int32_t bits : {1, 64, 200, 320, 383}) {
            Big x = random_big(bits, seed, false, bits % 2 == 0);
            const size_t xl = static_cast<size_t>(x->length + 1) / 2;
            std::vector<u64> r(nl), t(2 * nl);
            const auto xv = limbs_of(x.get(), xl), mv = limbs_of(M.get(), nl);
            nux::pkey_mod_any(r.data(), xv.data(), xl, mv.data(), nl, t.data());
            ASSERT_EQ(nux::bigint_mod(want.get(), x.get(), M.get(), pool.p), Status::ok);
            EXPECT_EQ(hex_of(r), to_hex(want.get())) << m << " " << bits;
        }
    }
}

TEST(PkeySecret, SecretBigintIsNormalisedAndRangeIsChecked) {
    Big b = make();
    const u64 limbs[3] = {5, 0, 0};
    ASSERT_EQ(nux::pkey_secret_bigint(b.get(), limbs, 3), Status::ok);
    EXPECT_TRUE(normalised(b.get()));
    EXPECT_EQ(to_hex(b.get()), "5");
    const u64 zero[2] = {0, 0};
    ASSERT_EQ(nux::pkey_secret_bigint(b.get(), zero, 2), Status::ok);
    EXPECT_TRUE(normalised(b.get()));
    const u64 top[2] = {1, u64{1} << 40};
    ASSERT_EQ(nux::pkey_secret_bigint(b.get(), top, 2), Status::ok);
    EXPECT_TRUE(normalised(b.get()));
    EXPECT_EQ(b->length, 4);
    Big n = from_hex("1000000000000000d");
    struct {
        const char* x;
        bool inside;
    } cases[] = {{"0", false}, {"1", true}, {"1000000000000000c", true}, {"1000000000000000d", false},
                 {"1000000000000000e", false}, {"100000000000000000000000000", false}};
    for (const auto& c : cases) EXPECT_EQ(nux::pkey_secret_in_range(from_hex(c.x).get(), n.get()), c.inside) << c.x;
    Big neg = from_int(-1);
    EXPECT_FALSE(nux::pkey_secret_in_range(neg.get(), n.get()));
}

}  // namespace
