// Constant-time check of the prime-curve multiplication for secret scalars
// under valgrind's memcheck (as ct_check.cpp does for the other operations):
// the prime256v1 regular method on limbs, k G through the generator's table
// and k P through the table of P's odd multiples, with the scalar marked
// undefined (VALGRIND_MAKE_MEM_UNDEFINED). A branch or a memory index that
// depends on it fails the run; the results, marked defined again, must
// equal those of the BIGINT path. Scalars: 1, 2, n - 1, n - 2 (the final
// corrections meet O and equal points) and two others.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "bigint/bigint.h"
#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "core/test_seams.h"
#include "ec/ec_arith.h"
#include "ec/ec_curve.h"
#include "ec/ec_point.h"
#include "ec/ecp_fixed.h"

namespace {

using namespace nux;

int g_failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "ct_ec_check: wrong result: %s\n", what);
        ++g_failures;
    }
}

void to_limbs(uint64_t out[4], const BIGINT* b) {
    std::memset(out, 0, 4 * sizeof(uint64_t));
    for (int32_t i = 0; i < b->length && i < 8; ++i) out[i / 2] |= static_cast<uint64_t>(b->words[i]) << (32 * (i % 2));
}

// The BIGINT path's k G (the reference operations), in limbs; true for O.
bool reference(const NUX_EC_CURVE* c, const BIGINT* k, uint64_t x[4], uint64_t y[4], BIGINT_POOL* pool) {
    ecp_field_force_reference_for_testing(true);
    NUX_EC_POINT* R = ec_point_new(c);
    BIGINT* bx = bigint_new(0);
    BIGINT* by = bigint_new(0);
    bool inf = false;
    if (R == nullptr || bx == nullptr || by == nullptr || failed(ec_point_mul_window(c, R, c->generator, k, pool))) {
        check(false, "reference");
    } else if (R->flags & kEcPointInfinity) {
        inf = true;
        std::memset(x, 0, 32);
        std::memset(y, 0, 32);
    } else {
        check(!failed(ec_point_get_affine(c, bx, by, R, pool)), "affine");
        to_limbs(x, bx);
        to_limbs(y, by);
    }
    ecp_field_force_reference_for_testing(false);
    bigint_free(bx);
    bigint_free(by);
    ec_point_free(R);
    return inf;
}

void p256() {
    NUX_EC_CURVE* c = ec_curve_new(nullptr);
    BIGINT_POOL* pool = bigint_pool_new();
    BIGINT* k = bigint_new(0);
    if (c == nullptr || pool == nullptr || k == nullptr || failed(ec_curve_set_by_id(c, EC_CURVE_PRIME256V1, pool))) {
        check(false, "set-up");
        return;
    }
    uint64_t gx[4], gy[4];
    to_limbs(gx, c->generator->X);
    to_limbs(gy, c->generator->Y);
    const char* scalars[] = {"1", "2", "", "", "5deece66d1234567890abcdef0123456789abcdef0fedcba9876543210fedcba",
                             "8000000000000000000000000000000000000000000000000000000000000001"};
    for (int i = 0; i < 6; ++i) {
        if (i == 2 || i == 3) {
            check(!failed(bigint_sub_word(k, c->order, static_cast<uint32_t>(i - 1))), "n - j");
        } else {
            check(!failed(bigint_from_hex(k, scalars[i])), "scalar");
        }
        uint64_t want_x[4], want_y[4];
        const bool want_inf = reference(c, k, want_x, want_y, pool);
        for (bool generator : {true, false}) {
            uint64_t kl[4], x[4], y[4];
            to_limbs(kl, k);
            (void)VALGRIND_MAKE_MEM_UNDEFINED(kl, sizeof kl);
            uint64_t inf = ecp_fixed::p256_mul_limbs(x, y, gx, gy, kl, generator);
            (void)VALGRIND_MAKE_MEM_DEFINED(&inf, sizeof inf);
            (void)VALGRIND_MAKE_MEM_DEFINED(x, sizeof x);
            (void)VALGRIND_MAKE_MEM_DEFINED(y, sizeof y);
            check((inf != 0) == want_inf && std::memcmp(x, want_x, sizeof x) == 0 &&
                      std::memcmp(y, want_y, sizeof y) == 0,
                  generator ? "prime256v1 k G" : "prime256v1 k P");
        }
    }
    bigint_free(k);
    bigint_pool_free(pool);
    ec_curve_free(c);
}

}  // namespace

int main() {
    p256();
    if (g_failures != 0) return 1;
    std::printf("ct_ec_check: %s\n",
                RUNNING_ON_VALGRIND ? "no secret-dependent branch or index reported" : "results right (not under valgrind)");
    return 0;
}
