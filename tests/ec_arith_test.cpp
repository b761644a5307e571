// Point arithmetic and scalar multiplication on the eight curves: addition,
// doubling, negation and k P against OpenSSL's EC_POINT_add, _dbl, _invert
// and _mul; the edge scalars; the regular method for secret scalars against
// the window method, with its sequence of steps independent of the scalar.
#include <gtest/gtest.h>

#include "core/cpu.h"
#include "bigint/bigint_mod.h"
#include "ec/ecp_field.h"
#include "ec/ecp_fixed.h"
#include "ec/gf2m.h"
#include "ec_test_util.h"
#include "core/test_seams.h"

namespace {

using namespace nux;
using namespace ec_test;
using bigint_test::from_hex;
using bigint_test::make;
using bigint_test::to_hex;

// Runs point and field code down independent routes and compares the results, mostly as affine
// text, because one point can have many coordinate triples that differ in Z. The parameterised
// tests take a curve id and build their curve and pool from it. The plain tests name their curves
// and switch implementations through the testing seams, which hold until they are set back, so a
// test turns them off before it moves on. Random inputs come from fixed or id-derived seeds, which
// makes a failure repeatable.
class EcArith : public ::testing::TestWithParam<uint32_t> {};

// A random scalar below 2^bits.
Big random_scalar(int32_t bits, uint64_t& seed) {
    // The bit length is drawn first, from 1 to bits, so short scalars turn up about as often as
    // long ones. With bits equal to the bit length of n the result can still exceed n. bits must
    // be positive, as it is the divisor.
    return bigint_test::random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % bits), seed);
}

// The edge scalars: 0, 1, 2, 3, 5, 15, 16, n - 1, n, n + 1, -1 and 2^bitlen(n).
std::vector<Big> edge_scalars(const BIGINT* n) {
    // The order of this list matters: EcpFixed.PointsEqualTheBigintPath takes the first twelve
    // scalars of a list that starts with this one. They are eight small values, three around n,
    // and the power of two.
    std::vector<Big> ks;
    for (int v : {0, 1, 2, 3, 5, 15, 16, -1}) ks.push_back(bigint_test::from_int(v));
    for (int d : {-1, 0, 1}) {
        Big k = make();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't
        // be used in a function that returns a vector.
        EXPECT_EQ(bigint_add(k.get(), n, bigint_test::from_int(d).get()), Status::ok);
        ks.push_back(std::move(k));
    }
    Big top = make();
    // Bits count from zero, so setting the bit numbered bitlen(n) gives the smallest power of two
    // above n. With n = 13, of 4 bits, that would be 16. The scalar is one bit longer than the
    // order.
    EXPECT_EQ(bigint_set_bit(top.get(), bigint_bit_length(n)), Status::ok);
    ks.push_back(std::move(top));
    return ks;
}

// Builds 0 G to 16 G with ec_point_add alone, then requires both multiplication routines to
// reproduce entries of that table. Past the table it uses n G = O to check n and a negative
// scalar.
TEST_P(EcArith, EdgeScalarsAgreeWithRepeatedAddition) {
    Curve c = curve_of(GetParam());
    PoolOwner pool;
    const NUX_EC_POINT* G = ec_curve_generator(c.get());
    // multiples by repeated addition
    std::vector<std::string> by_add;
    Point acc = point_of(c.get()), t = point_of(c.get());
    // The accumulator starts at O, so entry 0 is the text for O and the first addition is O + G.
    // The second is G + G, which makes the addition routine handle equal operands.
    acc->flags = kEcPointInfinity;
    for (int i = 0; i <= 16; ++i) {
        // Stored before the addition, so by_add[k] is k G. Seventeen entries are needed because
        // the largest scalar looked up below is 16.
        by_add.push_back(affine(c.get(), acc.get()));
        // The sum goes to t and is swapped in afterwards, so this table doesn't depend on the
        // result being allowed to overlap an operand. AdditionEdgeCases checks that separately.
        ASSERT_EQ(ec_point_add(c.get(), t.get(), acc.get(), G, pool.p), Status::ok);
        std::swap(acc, t);
    }
    Point R = point_of(c.get()), S = point_of(c.get());
    // The secret method does four doublings for each digit after the first, so 15 and 16 lie on
    // either side of a digit boundary.
    for (int k : {0, 1, 2, 3, 5, 15, 16}) {
        Big kb = bigint_test::from_int(k);
        ASSERT_EQ(ec_point_mul(c.get(), R.get(), G, kb.get(), pool.p), Status::ok);
        EXPECT_EQ(affine(c.get(), R.get()), by_add[k]) << k;
        ASSERT_EQ(ec_point_mul_secret(c.get(), S.get(), G, kb.get(), pool.p), Status::ok);
        EXPECT_EQ(affine(c.get(), S.get()), by_add[k]) << k;
    }
    // k = n and a negative k
    Big n = make();
    ASSERT_EQ(bigint_copy(n.get(), ec_curve_order(c.get())), Status::ok);
    ASSERT_EQ(ec_point_mul(c.get(), R.get(), G, n.get(), pool.p), Status::ok);
    EXPECT_EQ(affine(c.get(), R.get()), "O");
    // Since n G = O, -2 G and (n - 2) G are the same point. One scalar is tiny and negative, the
    // other about as long as n, so sign handling is checked against an ordinary positive
    // multiplication.
    Big minus2 = bigint_test::from_int(-2), nm2 = make();
    ASSERT_EQ(bigint_sub(nm2.get(), n.get(), bigint_test::from_int(2).get()), Status::ok);
    ASSERT_EQ(ec_point_mul(c.get(), R.get(), G, minus2.get(), pool.p), Status::ok);
    ASSERT_EQ(ec_point_mul(c.get(), S.get(), G, nm2.get(), pool.p), Status::ok);
    EXPECT_EQ(affine(c.get(), R.get()), affine(c.get(), S.get()));
    EXPECT_EQ(ec_point_compare(c.get(), R.get(), S.get(), pool.p), 0);
}

// Covers the inputs where the general addition formula breaks down: opposite points, equal points
// with different Z, and O on either side. It also covers a result that overlaps an operand, and
// null arguments.
TEST_P(EcArith, AdditionEdgeCases) {
    Curve c = curve_of(GetParam());
    PoolOwner pool;
    const NUX_EC_POINT* G = ec_curve_generator(c.get());
    Point P = point_of(c.get()), N = point_of(c.get()), R = point_of(c.get()), D = point_of(c.get());
    Big k = from_hex("1234567");
    ASSERT_EQ(ec_point_mul(c.get(), P.get(), G, k.get(), pool.p), Status::ok);
    // Doubling in place gives P a Z other than 1, and the next assertion makes sure of it. With Z
    // = 1 the equal-points case below would compare identical coordinates and prove much less.
    ASSERT_EQ(c->method.dbl(c.get(), P.get(), P.get(), pool.p), Status::ok);  // Jacobian, Z != 1
    ASSERT_NE(to_hex(P->Z), "1");
    // P + (-P) = O
    ASSERT_EQ(c->method.neg(c.get(), N.get(), P.get(), pool.p), Status::ok);
    ASSERT_EQ(ec_point_add(c.get(), R.get(), P.get(), N.get(), pool.p), Status::ok);
    // O is recognised by its flag, not by coordinates, so the flag is what is tested.
    EXPECT_TRUE(R->flags & kEcPointInfinity);
    // P + P with the second P in affine form (another Z) is 2P
    Big x = make(), y = make();
    ASSERT_EQ(ec_point_get_affine(c.get(), x.get(), y.get(), P.get(), pool.p), Status::ok);
    Point Pa = point_of(c.get());
    // Pa is the same point as P but carries different raw coordinates. An addition that compared X
    // and Y directly would miss the equality and use the general formula, whose slope is 0/0 here.
    ASSERT_EQ(ec_point_set_affine(c.get(), Pa.get(), x.get(), y.get(), pool.p), Status::ok);
    ASSERT_EQ(ec_point_add(c.get(), R.get(), P.get(), Pa.get(), pool.p), Status::ok);
    ASSERT_EQ(c->method.dbl(c.get(), D.get(), P.get(), pool.p), Status::ok);
    EXPECT_EQ(affine(c.get(), R.get()), affine(c.get(), D.get()));
    // P + O, O + P, -O, 2 O
    Point O = point_of(c.get());
    // Only the flag is set, so each operation given O has to look at the flag before it uses the
    // coordinates.
    O->flags = kEcPointInfinity;
    ASSERT_EQ(ec_point_add(c.get(), R.get(), P.get(), O.get(), pool.p), Status::ok);
    EXPECT_EQ(ec_point_compare(c.get(), R.get(), P.get(), pool.p), 0);
    ASSERT_EQ(ec_point_add(c.get(), R.get(), O.get(), P.get(), pool.p), Status::ok);
    EXPECT_EQ(ec_point_compare(c.get(), R.get(), P.get(), pool.p), 0);
    ASSERT_EQ(c->method.neg(c.get(), R.get(), O.get(), pool.p), Status::ok);
    EXPECT_TRUE(R->flags & kEcPointInfinity);
    ASSERT_EQ(c->method.dbl(c.get(), R.get(), O.get(), pool.p), Status::ok);
    EXPECT_TRUE(R->flags & kEcPointInfinity);
    // ec_point_compare returns 0 for equal points and 1 for different ones, so this also shows
    // that a finite point isn't taken for O.
    EXPECT_EQ(ec_point_compare(c.get(), P.get(), O.get(), pool.p), 1);
    // the result may be an operand
    ASSERT_EQ(ec_point_copy(R.get(), P.get()), Status::ok);
    // R is both the first operand and the result. D receives the same sum with separate storage,
    // so a coordinate overwritten before its last use would show up as a difference.
    ASSERT_EQ(ec_point_add(c.get(), R.get(), R.get(), G, pool.p), Status::ok);
    ASSERT_EQ(ec_point_add(c.get(), D.get(), P.get(), G, pool.p), Status::ok);
    EXPECT_EQ(ec_point_compare(c.get(), R.get(), D.get(), pool.p), 0);
    // null arguments
    EXPECT_EQ(ec_point_add(nullptr, R.get(), P.get(), G, pool.p), Status::invalid_input);
    EXPECT_EQ(ec_point_mul(nullptr, R.get(), P.get(), k.get(), pool.p), Status::invalid_input);
    EXPECT_EQ(ec_point_mul_window(c.get(), R.get(), P.get(), nullptr, pool.p), Status::invalid_input);
    EXPECT_EQ(ec_point_mul_secret(c.get(), R.get(), nullptr, k.get(), pool.p), Status::invalid_input);
}

// On a binary curve the negative of (x, y) is (x, x + y), so a point with x = 0 is its own
// negative and doubles to O. The usual doubling slope divides by x and can't be used for it.
TEST(EcArithBinary, DoublingAPointWithXZeroGivesO) {
    // On sect163k1 (b = 1) the point (0, sqrt(b)) = (0, 1) is on the curve and has order 2.
    Curve c = curve_of(EC_CURVE_SECT163K1);
    PoolOwner pool;
    Point P = point_of(c.get()), R = point_of(c.get());
    // This is the compressed form: a prefix octet, then the 21 octets that hold a 163-bit x. y
    // isn't in the encoding, so decoding has to derive it from the curve equation.
    const uint8_t enc[] = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ec_point_from_octets(c.get(), P.get(), enc, sizeof enc, pool.p), Status::ok);
    EXPECT_EQ(affine(c.get(), P.get()), "0,1");
    ASSERT_EQ(c->method.dbl(c.get(), R.get(), P.get(), pool.p), Status::ok);
    EXPECT_TRUE(R->flags & kEcPointInfinity);
    // a point of small order goes through the secret path too: (k mod 2) P
    for (int k : {0, 1, 2, 7, 10}) {
        Big kb = bigint_test::from_int(k);
        ASSERT_EQ(ec_point_mul_secret(c.get(), R.get(), P.get(), kb.get(), pool.p), Status::ok);
        EXPECT_EQ(affine(c.get(), R.get()), k % 2 ? "0,1" : "O") << k;
    }
}

TEST(EcArithBinary, FieldPathsGiveTheSamePoints) {
    // The binary fields' word-level path (PCLMULQDQ or the portable comb)
    // and the reference path give the same multiples.
    for (uint32_t id : {EC_CURVE_SECT163R2, EC_CURVE_SECT283K1, EC_CURVE_C2PNB163V1}) {
        Curve c = curve_of(id);
        PoolOwner pool;
        Big k = from_hex("5deece66d1234567890abcdef0123456789abcdef");
        std::string want;
        for (int path = 0; path < 3; ++path) {
            // Both seams are set on each pass: pass 0 forces the reference path, pass 1 the
            // portable one, and pass 2 forces neither. Pass 0 has to come first because it
            // supplies the value the other two are compared with.
            gf2m_force_reference_for_testing(path == 0);
            cpu_force_portable_for_testing(path == 1);
            Point R = point_of(c.get());
            ASSERT_EQ(ec_point_mul_secret(c.get(), R.get(), c->generator, k.get(), pool.p), Status::ok);
            if (path == 0) want = affine(c.get(), R.get());
            else EXPECT_EQ(affine(c.get(), R.get()), want) << path;
        }
        gf2m_force_reference_for_testing(false);
        cpu_force_portable_for_testing(false);
    }
}

// The curve's own method table is called, so the test exercises the routines installed for each
// prime and not a separately chosen reduction.
TEST(EcpField, FixedWidthPathEqualsBigint) {
    // The catalogue primes' fixed-width reductions against bigint_mod_mul,
    // bigint_mod_sqr and bigint_mod: random values, values of all-ones and
    // single-bit words, p - 1, and unreduced inputs (up to the product length).
    PoolOwner pool;
    uint64_t seed = 0xec9;
    for (uint32_t id : {EC_CURVE_PRIME256V1, EC_CURVE_PRIME192V1, EC_CURVE_SECP160R1}) {
        Curve c = curve_of(id);
        const BIGINT* p = c->field;
        const int32_t bits = bigint_bit_length(p);
        Big pm1 = make();
        ASSERT_EQ(bigint_sub(pm1.get(), p, bigint_test::from_int(1).get()), Status::ok);
        for (int i = 0; i < 2000; ++i) {
            // The operands can be up to 31 bits longer than p, so the routines see values that
            // aren't reduced. For a 256-bit p that means as many as 287 bits, which is more than
            // its eight words hold.
            Big a = i == 0 ? make() : bigint_test::random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % (bits + 31)), seed, false, i % 2 == 0);
            Big b = i < 2 ? make() : bigint_test::random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % (bits + 31)), seed, false, i % 3 == 0);
            if (i % 7 == 0) {
                ASSERT_EQ(bigint_copy(a.get(), pm1.get()), Status::ok);
            }
            if (i == 3) {  // the largest operands of the fixed-width path: 2^(32W) - 1
                Big ones = make();
                // Setting bit 32 * length and subtracting 1 fills length words with ones, so five
                // words give 2^160 - 1. Index 3 is divisible by neither 7 nor 11, so the p - 1
                // overrides leave these operands alone.
                ASSERT_EQ(bigint_set_bit(ones.get(), 32 * p->length), Status::ok);
                ASSERT_EQ(bigint_sub(ones.get(), ones.get(), bigint_test::from_int(1).get()), Status::ok);
                ASSERT_EQ(bigint_copy(a.get(), ones.get()), Status::ok);
                ASSERT_EQ(bigint_copy(b.get(), ones.get()), Status::ok);
            }
            // When i is divisible by 77, the first pass included, a and b are both p - 1 and the
            // product must reduce to 1, since (p - 1)^2 = 1 mod p.
            if (i % 11 == 0) {
                ASSERT_EQ(bigint_copy(b.get(), pm1.get()), Status::ok);
            }
            // A product of two reduced values has at most 2 * bits bits, so this covers the range
            // that reduce meets after a multiplication.
            Big wide = bigint_test::random_big(1 + static_cast<int32_t>(nux_test::random_u32(seed) % (2 * bits)), seed, false, i % 5 == 0);
            Big r1 = make(), r2 = make(), r3 = make(), w1 = make(), w2 = make(), w3 = make();
            // sums and differences (of the reduced values, and of a and b as they are)
            for (int reduce = 0; reduce < 2; ++reduce) {
                Big x = make(), y = make();
                // One pass adds and subtracts a and b as they stand, possibly above p, and the
                // other uses their residues. Both must match the BIGINT result, so callers of the
                // field sum need not reduce first.
                if (reduce) {
                    ASSERT_EQ(bigint_mod(x.get(), a.get(), p, pool.p), Status::ok);
                    ASSERT_EQ(bigint_mod(y.get(), b.get(), p, pool.p), Status::ok);
                } else {
                    ASSERT_EQ(bigint_copy(x.get(), a.get()), Status::ok);
                    ASSERT_EQ(bigint_copy(y.get(), b.get()), Status::ok);
                }
                ASSERT_EQ(ecp_field_add(r1.get(), x.get(), y.get(), p, pool.p), Status::ok);
                ASSERT_EQ(bigint_mod_add(w1.get(), x.get(), y.get(), p, pool.p), Status::ok);
                ASSERT_EQ(to_hex(r1.get()), to_hex(w1.get()));
                // r1 still holds the sum here, so the call also shows that the previous contents
                // of the output don't leak into the difference.
                ASSERT_EQ(ecp_field_sub(r1.get(), x.get(), y.get(), p, pool.p), Status::ok);
                ASSERT_EQ(bigint_mod_sub(w1.get(), x.get(), y.get(), p, pool.p), Status::ok);
                ASSERT_EQ(to_hex(r1.get()), to_hex(w1.get()));
                EXPECT_TRUE(bigint_test::normalised(r1.get()));
            }
            ASSERT_EQ(c->method.field_mul(r1.get(), a.get(), b.get(), p, pool.p), Status::ok);
            ASSERT_EQ(c->method.field_sqr(r2.get(), a.get(), p, pool.p), Status::ok);
            ASSERT_EQ(c->method.reduce(r3.get(), wide.get(), p, pool.p), Status::ok);
            ASSERT_EQ(bigint_mod_mul(w1.get(), a.get(), b.get(), p, pool.p), Status::ok);
            ASSERT_EQ(bigint_mod_sqr(w2.get(), a.get(), p, pool.p), Status::ok);
            ASSERT_EQ(bigint_mod(w3.get(), wide.get(), p, pool.p), Status::ok);
            // The inputs are printed on a mismatch, so a failing case can be replayed without
            // stepping the generator up to iteration i.
            ASSERT_EQ(to_hex(r1.get()), to_hex(w1.get())) << to_hex(a.get()) << " * " << to_hex(b.get());
            ASSERT_EQ(to_hex(r2.get()), to_hex(w2.get())) << to_hex(a.get());
            ASSERT_EQ(to_hex(r3.get()), to_hex(w3.get())) << to_hex(wide.get());
            EXPECT_TRUE(bigint_test::normalised(r1.get()) && bigint_test::normalised(r2.get()) &&
                        bigint_test::normalised(r3.get()));
        }
        // negative values go to the BIGINT operation
        Big neg = bigint_test::from_int(-5), r = make(), w = make();
        ASSERT_EQ(c->method.reduce(r.get(), neg.get(), p, pool.p), Status::ok);
        ASSERT_EQ(bigint_mod(w.get(), neg.get(), p, pool.p), Status::ok);
        EXPECT_EQ(to_hex(r.get()), to_hex(w.get()));
        // the same multiples through the reference operations
        Big k = from_hex("5deece66d1234567890abcdef0123456789abcdef");
        Point R = point_of(c.get()), S = point_of(c.get());
        ASSERT_EQ(ec_point_mul_secret(c.get(), R.get(), c->generator, k.get(), pool.p), Status::ok);
        // Only the seam changes between the two multiplications. The comparison is made on affine
        // text because the two paths may reach the same point with different Z.
        ecp_field_force_reference_for_testing(true);
        ASSERT_EQ(ec_point_mul_secret(c.get(), S.get(), c->generator, k.get(), pool.p), Status::ok);
        ecp_field_force_reference_for_testing(false);
        EXPECT_EQ(affine(c.get(), R.get()), affine(c.get(), S.get()));
    }
}

TEST(EcpFixed, PointsEqualTheBigintPath) {
    // The fixed-width point layer of the three primes against the BIGINT
    // path (the reference operations forced by the seam): the regular method
    // and the window method, for G, a random P in affine and in Jacobian
    // form, O and a point off the curve (both left to the BIGINT path);
    // scalars 0, 1, 2, n - 1 .. n - 33 (where the last addition of the
    // regular method meets equal or opposite points), n, n + 1, 2n + 3, a
    // negative one, 2^bitlen(n) and random ones below and above n.
    PoolOwner pool;
    uint64_t seed = 0xf1aed;
    for (uint32_t id : {EC_CURVE_PRIME256V1, EC_CURVE_PRIME192V1, EC_CURVE_SECP160R1}) {
        Curve c = curve_of(id);
        // Without this check a curve that wasn't recognised would take the BIGINT path in both
        // passes, and the comparison would succeed without testing the fixed-width code.
        ASSERT_NE(ecp_fixed::kind_of(c.get()), ecp_fixed::Kind::none);
        const BIGINT* n = ec_curve_order(c.get());
        const int32_t bits = bigint_bit_length(n);
        // The edge scalars must go in first, because the shortened run for two of the bases counts
        // on finding them at the front. The complete list has 50 scalars.
        std::vector<Big> ks = edge_scalars(n);
        for (int j = 2; j <= 33; ++j) {
            Big k = make();
            ASSERT_EQ(bigint_sub(k.get(), n, bigint_test::from_int(j).get()), Status::ok);
            ks.push_back(std::move(k));
        }
        Big big = make();
        // 2n + 3 gives the same point as 3 but is longer than n, so it checks a scalar that spans
        // more than one multiple of the order.
        ASSERT_EQ(bigint_lshift(big.get(), n, 1), Status::ok);
        ASSERT_EQ(bigint_add(big.get(), big.get(), bigint_test::from_int(3).get()), Status::ok);
        ks.push_back(std::move(big));
        ks.push_back(bigint_test::from_int(-7));
        // Rounds 1 and 3 allow up to eight extra bits, which gives scalars well above n. Rounds 0
        // and 2 stay within the bit length of n.
        for (int i = 0; i < 4; ++i) ks.push_back(random_scalar(bits + 8 * (i % 2), seed));
        // the bases
        Point Pa = point_of(c.get()), Pj = point_of(c.get()), O = point_of(c.get()), off = point_of(c.get());
        Big kp = random_scalar(bits, seed);
        ASSERT_EQ(ec_point_mul(c.get(), Pa.get(), c->generator, kp.get(), pool.p), Status::ok);
        // ec_point_mul leaves its result with Z = 1, which makes Pa the affine base. The addition
        // below gives Pj a Z other than 1, so both input forms are covered.
        EXPECT_EQ(to_hex(Pa->Z), "1");
        ASSERT_EQ(ec_point_add(c.get(), Pj.get(), Pa.get(), c->generator, pool.p), Status::ok);
        ASSERT_NE(to_hex(Pj->Z), "1");
        O->flags = kEcPointInfinity;
        ASSERT_EQ(ec_point_copy(off.get(), Pa.get()), Status::ok);
        // Z is 1 here, so adding 1 to Y changes y and keeps x. The result has no meaning as a
        // curve point, and the two passes only have to agree on it.
        ASSERT_EQ(bigint_add(off->Y, off->Y, bigint_test::from_int(1).get()), Status::ok);
        const NUX_EC_POINT* bases[] = {c->generator, Pa.get(), Pj.get(), O.get(), off.get()};
        for (const NUX_EC_POINT* base : bases) {
            // 12 is the number of scalars edge_scalars returns, so it has to change with that
            // list. O and the off-curve point take the BIGINT path in both passes, so the longer
            // list would add little.
            const std::size_t count = base == O.get() || base == off.get() ? 12 : ks.size();
            for (std::size_t ki = 0; ki < count; ++ki) {
                const Big& k = ks[ki];
                std::string want[2], got[2];
                for (int ref = 0; ref < 2; ++ref) {
                    // Pass 0 leaves the seam off and fills got; pass 1 forces the reference
                    // operations and fills want. Both results are computed before anything is
                    // compared.
                    ecp_field_force_reference_for_testing(ref == 1);
                    Point R = point_of(c.get()), S = point_of(c.get());
                    ASSERT_EQ(ec_point_mul_secret(c.get(), R.get(), base, k.get(), pool.p), Status::ok);
                    ASSERT_EQ(ec_point_mul_window(c.get(), S.get(), base, k.get(), pool.p), Status::ok);
                    (ref ? want : got)[0] = affine(c.get(), R.get());
                    (ref ? want : got)[1] = affine(c.get(), S.get());
                }
                // The inner loop ends with the reference path forced. Without this reset the
                // overlap check after the loops would also run on the BIGINT path.
                ecp_field_force_reference_for_testing(false);
                EXPECT_EQ(got[0], want[0]) << id << " secret " << to_hex(k.get());
                EXPECT_EQ(got[1], want[1]) << id << " window " << to_hex(k.get());
            }
        }
        // the result may be the operand
        Point R = point_of(c.get());
        ASSERT_EQ(ec_point_copy(R.get(), Pj.get()), Status::ok);
        // Base and result are the same object, so the base must be read in full before R is
        // written. The expected point comes from the other method and from Pj, which is unchanged.
        ASSERT_EQ(ec_point_mul_secret(c.get(), R.get(), R.get(), kp.get(), pool.p), Status::ok);
        Point S = point_of(c.get());
        ASSERT_EQ(ec_point_mul_window(c.get(), S.get(), Pj.get(), kp.get(), pool.p), Status::ok);
        EXPECT_EQ(affine(c.get(), R.get()), affine(c.get(), S.get()));
    }
}

TEST(EcpFixed, OnlyTheCatalogueCurvesWithTheDefaultTable) {
    Curve c = curve_of(EC_CURVE_PRIME256V1);
    EXPECT_EQ(ecp_fixed::kind_of(c.get()), ecp_fixed::Kind::p256);
    EXPECT_EQ(ecp_fixed::kind_of(curve_of(EC_CURVE_PRIME192V1).get()), ecp_fixed::Kind::p192);
    EXPECT_EQ(ecp_fixed::kind_of(curve_of(EC_CURVE_SECP160R1).get()), ecp_fixed::Kind::p160);
    EXPECT_EQ(ecp_fixed::kind_of(curve_of(EC_CURVE_SECT283K1).get()), ecp_fixed::Kind::none);
    // The same curve object goes from p256 to none when the seam is set, so the choice is made at
    // each call and isn't stored in the curve.
    ecp_field_force_reference_for_testing(true);
    EXPECT_EQ(ecp_fixed::kind_of(c.get()), ecp_fixed::Kind::none);
    ecp_field_force_reference_for_testing(false);
    // another b, or a caller's field product: the BIGINT path
    Curve d = curve_of(EC_CURVE_PRIME256V1);
    // The prime and the methods are unchanged here, so recognising the field alone isn't enough:
    // the curve coefficient has to match too.
    ASSERT_EQ(bigint_add(d->b, d->b, bigint_test::from_int(1).get()), Status::ok);
    EXPECT_EQ(ecp_fixed::kind_of(d.get()), ecp_fixed::Kind::none);
    Curve e = curve_of(EC_CURVE_PRIME256V1);
    // bigint_mod_mul computes the same product, yet the curve no longer qualifies. What counts is
    // which function is installed, so a caller's replacement isn't bypassed.
    e->method.field_mul = bigint_mod_mul;
    EXPECT_EQ(ecp_fixed::kind_of(e.get()), ecp_fixed::Kind::none);
}

// field_inverse reports through done whether it handled the value. A status of ok with done false
// means that the caller still has to compute the inverse.
TEST(EcpFixed, InverseEqualsBigintModInverse) {
    // The fixed-width inversion (ec_point_get_affine's) against
    // bigint_mod_inverse: 1, 2, p - 1 and random values; 0, p and a negative
    // value are left to the BIGINT operation.
    PoolOwner pool;
    uint64_t seed = 0x1a7e;
    for (uint32_t id : {EC_CURVE_PRIME256V1, EC_CURVE_PRIME192V1, EC_CURVE_SECP160R1}) {
        Curve c = curve_of(id);
        const ecp_fixed::Kind kind = ecp_fixed::kind_of(c.get());
        const BIGINT* p = c->field;
        std::vector<Big> as;
        for (int v : {1, 2}) as.push_back(bigint_test::from_int(v));
        Big pm1 = make();
        ASSERT_EQ(bigint_sub_word(pm1.get(), p, 1), Status::ok);
        as.push_back(std::move(pm1));
        for (int i = 0; i < 20; ++i) {
            Big a = make();
            ASSERT_EQ(bigint_mod(a.get(), bigint_test::random_big(bigint_bit_length(p), seed).get(), p, pool.p),
                      Status::ok);
            // A random value that reduces to zero is dropped, because zero has no inverse and the
            // loop below requires done to be true.
            if (!bigint_is_zero(a.get())) as.push_back(std::move(a));
        }
        for (const auto& a : as) {
            Big r = make(), w = make();
            // done starts at the opposite of the expected answer, so a call that never writes it
            // fails. The loop for the declined values starts it at true for the same reason.
            bool done = false;
            ASSERT_EQ(ecp_fixed::field_inverse(kind, r.get(), a.get(), &done), Status::ok);
            ASSERT_TRUE(done);
            ASSERT_EQ(bigint_mod_inverse(w.get(), a.get(), p, pool.p), Status::ok);
            EXPECT_EQ(to_hex(r.get()), to_hex(w.get())) << id << " " << to_hex(a.get());
        }
        Big pv = make();
        ASSERT_EQ(bigint_copy(pv.get(), p), Status::ok);
        // p is congruent to 0 but not reduced, so it shows that the range is checked as well as
        // zero itself. The list takes over pv, which isn't used again.
        for (const Big& a : {bigint_test::from_int(0), std::move(pv), bigint_test::from_int(-3)}) {
            Big r = make();
            bool done = true;
            ASSERT_EQ(ecp_fixed::field_inverse(kind, r.get(), a.get(), &done), Status::ok);
            EXPECT_FALSE(done) << to_hex(a.get());
        }
    }
}

// From the top digit: G, doubled to 2G with nothing added, doubled to 4G, less G gives 3G. 3 has
// only two bits, so a loop that stopped at the bit length would lose the leading digit and end at
// -G.
TEST(EcArithWindow, RecodingOfThreeIsThreeDigits) {
    // 3 = 1 * 4 + 0 * 2 + (-1): the window method handles the three digits
    // -1, 0, 1 (from d0 up) with one doubling more than the bit length.
    Curve c = curve_of(EC_CURVE_PRIME256V1);
    PoolOwner pool;
    const NUX_EC_POINT* G = ec_curve_generator(c.get());
    Point R = point_of(c.get()), S = point_of(c.get()), T = point_of(c.get());
    Big three = bigint_test::from_int(3);
    ASSERT_EQ(ec_point_mul_window(c.get(), R.get(), G, three.get(), pool.p), Status::ok);
    ASSERT_EQ(ec_point_add(c.get(), S.get(), G, G, pool.p), Status::ok);
    ASSERT_EQ(ec_point_add(c.get(), T.get(), S.get(), G, pool.p), Status::ok);
    EXPECT_EQ(affine(c.get(), R.get()), affine(c.get(), T.get()));
}

// Records the steps of the secret method for 20 scalars and requires the same trace for each,
// including 0, -1 and values above n. The window method supplies the expected points.
TEST_P(EcArith, SecretPathIsRegularAndAgreesWithWindow) {
    Curve c = curve_of(GetParam());
    PoolOwner pool;
    const NUX_EC_POINT* G = ec_curve_generator(c.get());
    const BIGINT* n = ec_curve_order(c.get());
    uint64_t seed = GetParam();
    Point R = point_of(c.get()), S = point_of(c.get()), P = point_of(c.get());
    Big kp = random_scalar(bigint_bit_length(n), seed);
    ASSERT_EQ(ec_point_mul(c.get(), P.get(), G, kp.get(), pool.p), Status::ok);  // a random point
    std::vector<Big> ks;
    ks.push_back(bigint_test::from_int(1));
    Big nm1 = make();
    ASSERT_EQ(bigint_sub(nm1.get(), n, bigint_test::from_int(1).get()), Status::ok);
    ks.push_back(std::move(nm1));
    for (int i = 0; i < 6; ++i) ks.push_back(random_scalar(bigint_bit_length(n), seed));
    for (auto& e : edge_scalars(n)) ks.push_back(std::move(e));
    // The digit count follows from the order's bit length, not from the scalar, so k = 1 costs as
    // many steps as k = n - 1.
    const int32_t D = ec_detail::secret_digit_count(bigint_bit_length(n));
    // The cast gives both list elements the same pointer type, without which the type of the
    // braced list can't be deduced.
    for (const NUX_EC_POINT* base : {G, static_cast<const NUX_EC_POINT*>(P.get())}) {
        // G on the fixed-width curves: the generator's table, no doublings
        const bool table = base == G && ecp_fixed::kind_of(c.get()) != ecp_fixed::Kind::none;
        bool first = true;
        // A new reference trace is taken for each base, because G may use its table while P needs
        // doublings. Traces are only comparable between scalars of the same base.
        ec_detail::MulTrace ref{};
        for (const auto& k : ks) {
            ec_detail::MulTrace tr{};
            ASSERT_EQ(ec_detail::ec_point_mul_secret_traced(c.get(), R.get(), base, k.get(), pool.p, &tr),
                      Status::ok);
            ASSERT_EQ(ec_point_mul_window(c.get(), S.get(), base, k.get(), pool.p), Status::ok);
            EXPECT_EQ(affine(c.get(), R.get()), affine(c.get(), S.get())) << to_hex(k.get());
            if (first) {
                ref = tr;
                first = false;
                // The first digit needs no doubling and each later one needs four, so D = 5 would
                // give 16. Every digit costs one addition and one table scan, even a digit of
                // zero.
                EXPECT_EQ(tr.doublings, table ? 0u : 4u * static_cast<uint32_t>(D - 1));
                EXPECT_EQ(tr.additions, static_cast<uint32_t>(D));
                EXPECT_EQ(tr.table_scans, static_cast<uint32_t>(D));
            }
            EXPECT_EQ(tr.doublings, ref.doublings);
            EXPECT_EQ(tr.additions, ref.additions);
            EXPECT_EQ(tr.table_scans, ref.table_scans);
            EXPECT_EQ(tr.conditional_negs, ref.conditional_negs);
            // Equal counts could hide steps taken in another order, so the sequence is compared as
            // well as the totals.
            EXPECT_EQ(tr.sequence_hash, ref.sequence_hash);
        }
    }
}

// The operands are converted to OpenSSL points once, so both libraries start from the same values,
// and the two affine overloads make the results comparable as text. The body is compiled only when
// OpenSSL is available.
TEST_P(EcArith, AgainstOpenSsl) {
    NUX_REQUIRE_OPENSSL();
#if NUX_HAVE_OPENSSL
    const uint32_t id = GetParam();
    Curve c = curve_of(id);
    Group g = group_of(id);
    ASSERT_TRUE(g);
    PoolOwner pool;
    bigint_test::BnCtx ctx(BN_CTX_new());
    const NUX_EC_POINT* G = ec_curve_generator(c.get());
    const BIGINT* n = ec_curve_order(c.get());
    uint64_t seed = 0x1600 + id;
    Point P = point_of(c.get()), Q = point_of(c.get()), R = point_of(c.get()), S = point_of(c.get());
    OsslPoint r(EC_POINT_new(g.get()));
    for (int i = 0; i < 6; ++i) {
        // random points of the subgroup (from random multiples of G)
        Big a = random_scalar(bigint_bit_length(n), seed), b = random_scalar(bigint_bit_length(n), seed);
        ASSERT_EQ(ec_point_mul(c.get(), P.get(), G, a.get(), pool.p), Status::ok);
        ASSERT_EQ(ec_point_mul(c.get(), Q.get(), G, b.get(), pool.p), Status::ok);
        OsslPoint p = to_ossl(g.get(), c.get(), P.get()), q = to_ossl(g.get(), c.get(), Q.get());
        bigint_test::Bn ba = bigint_test::to_bn(a.get());
        // EC_POINT_mul adds a generator multiple and a point multiple, and null leaves a part out.
        // This call gives a G; the one in the scalar loop passes null for the generator part and
        // gives k P.
        ASSERT_EQ(EC_POINT_mul(g.get(), r.get(), ba.get(), nullptr, nullptr, ctx.get()), 1);
        EXPECT_EQ(affine(c.get(), P.get()), affine(g.get(), r.get()));
        // add, dbl, invert in Jacobian form
        ASSERT_EQ(ec_point_add(c.get(), R.get(), P.get(), Q.get(), pool.p), Status::ok);
        ASSERT_EQ(EC_POINT_add(g.get(), r.get(), p.get(), q.get(), ctx.get()), 1);
        EXPECT_EQ(affine(c.get(), R.get()), affine(g.get(), r.get()));
        ASSERT_EQ(c->method.dbl(c.get(), R.get(), P.get(), pool.p), Status::ok);
        ASSERT_EQ(EC_POINT_dbl(g.get(), r.get(), p.get(), ctx.get()), 1);
        EXPECT_EQ(affine(c.get(), R.get()), affine(g.get(), r.get()));
        ASSERT_EQ(c->method.neg(c.get(), R.get(), P.get(), pool.p), Status::ok);
        // EC_POINT_invert works in place, so it is given a copy: p is needed unchanged for the
        // scalar loop below.
        ASSERT_EQ(EC_POINT_copy(r.get(), p.get()), 1);
        ASSERT_EQ(EC_POINT_invert(g.get(), r.get(), ctx.get()), 1);
        EXPECT_EQ(affine(c.get(), R.get()), affine(g.get(), r.get()));
        // k P for random k and for the edge scalars (P in the subgroup)
        std::vector<Big> ks = edge_scalars(n);
        // Up to 20 bits longer than n, so both multiplication routines also meet random scalars
        // that were not reduced modulo the order.
        ks.push_back(random_scalar(bigint_bit_length(n) + 20, seed));
        for (const auto& k : ks) {
            bigint_test::Bn bk = bigint_test::to_bn(k.get());
            ASSERT_EQ(EC_POINT_mul(g.get(), r.get(), nullptr, p.get(), bk.get(), ctx.get()), 1);
            ASSERT_EQ(ec_point_mul(c.get(), R.get(), P.get(), k.get(), pool.p), Status::ok);
            EXPECT_EQ(affine(c.get(), R.get()), affine(g.get(), r.get())) << to_hex(k.get());
            ASSERT_EQ(ec_point_mul_secret(c.get(), S.get(), P.get(), k.get(), pool.p), Status::ok);
            EXPECT_EQ(affine(c.get(), S.get()), affine(g.get(), r.get())) << to_hex(k.get());
        }
    }
#endif
}

// Each id from all_curve_ids() runs through all the TEST_P cases above, with curve_name supplying
// the readable suffix. A curve added to that list is tested without changes here, but with OpenSSL
// enabled it also needs a group from group_of.
INSTANTIATE_TEST_SUITE_P(Catalogue, EcArith, ::testing::ValuesIn(all_curve_ids()), curve_name);

}  // namespace
