// Constant-time check under valgrind's memcheck: each operation runs with its
// secret inputs marked undefined (VALGRIND_MAKE_MEM_UNDEFINED), so a branch
// or a memory index that depends on them is reported as a use of
// uninitialised memory and fails the run (--error-exitcode=1). Results are
// marked defined again before they are checked. Without valgrind the
// requests do nothing and the program checks the results only.
//   the array helpers: ct::cond_copy, cond_swap, lookup, equal_mask, ct_equal
//   (the comparison of MAC tags)
//   the padding checks of decryption: cipher_unpad_iso, cipher_unpad_pkcs7
//   the Montgomery products and mont_exp_consttime (secret base and exponent,
//   over all of the modulus's bits and over a bound of 256 bits)
//   the decoding checks of RSA decryption: EME-PKCS1-v1_5 and EME-OAEP
//   the public-key operations and HMAC with its tag comparison (ct_pkey.cpp)
// ct_check [CASE...] runs the named cases (tests/ct/CMakeLists.txt lists
// the clean ones and those with known leaks below the scheme code).
#include <cstdio>
#include <cstring>
#include <vector>

#include "bigint/bigint.h"
#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_mont.h"
#include "cipher/padding.h"
#include "core/secure.h"
#include "pkey/pkcs1.h"
#include "core/test_seams.h"
#include "ct_marks.h"

namespace {

using namespace nux;
using ct_check::check;
using ct_check::reveal;
using ct_check::secret;

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 37 * i);
    return v;
}

void array_helpers() {
    for (size_t n : {1u, 13u, 64u}) {
        for (uint32_t m : {0u, ~0u}) {
            auto a = pattern(n, 1), b = pattern(n, 99);
            const auto a0 = a, b0 = b;
            uint32_t mask = m;
            secret(&mask);
            secret(a.data(), n);
            secret(b.data(), n);
            ct::cond_copy(mask, a.data(), b.data(), n);
            reveal(a.data(), n);
            check(a == (m ? b0 : a0), "cond_copy");
            a = a0;
            secret(a.data(), n);
            ct::cond_swap(mask, a.data(), b.data(), n);
            reveal(a.data(), n);
            reveal(b.data(), n);
            check(a == (m ? b0 : a0) && b == (m ? a0 : b0), "cond_swap");
        }
        // Equal and unequal secret buffers; the difference in the last byte.
        auto x = pattern(n, 7), y = x;
        for (bool same : {true, false}) {
            if (!same) y[n - 1] ^= 0x10;
            secret(x.data(), n);
            secret(y.data(), n);
            const uint32_t mask = reveal(ct::equal_mask(x.data(), y.data(), n));
            const bool eq = reveal(ct_equal(x.data(), y.data(), n));
            check(mask == (same ? ~0u : 0u) && eq == same, "equal_mask / ct_equal");
            reveal(x.data(), n);
            reveal(y.data(), n);
        }
    }
    constexpr size_t count = 32, size = 24;
    const auto table = pattern(count * size, 3);
    std::vector<uint8_t> t = table, out(size);
    for (size_t i : {0u, 17u, 31u}) {
        size_t index = i;
        secret(&index);
        secret(t.data(), t.size());
        ct::lookup(out.data(), t.data(), count, size, index);
        reveal(out.data(), size);
        check(std::memcmp(out.data(), table.data() + i * size, size) == 0, "lookup");
    }
}

void paddings() {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        bool pkcs7;
        bool ok;
        uint32_t n;
    };
    std::vector<Case> cases;
    for (uint32_t b : {8u, 16u}) {
        for (uint32_t n = 1; n <= b; ++n) {
            std::vector<uint8_t> blk = pattern(b, 0x41);
            for (uint32_t i = b - n; i < b; ++i) blk[i] = static_cast<uint8_t>(n);
            cases.push_back({"pkcs7 valid", blk, true, true, n});
            blk[b - n] ^= 1;
            if (n > 1) cases.push_back({"pkcs7 one byte wrong", blk, true, false, 0});
            std::vector<uint8_t> iso = pattern(b, 0x21);
            iso[b - n] = 0x80;
            for (uint32_t i = b - n + 1; i < b; ++i) iso[i] = 0;
            cases.push_back({"iso valid", iso, false, true, n});
            if (n > 1) {
                iso[b - 1] = 1;
                cases.push_back({"iso bad tail", iso, false, false, 0});
            }
        }
        std::vector<uint8_t> zero(b, 0);
        cases.push_back({"pkcs7 zero", zero, true, false, 0});
        cases.push_back({"iso no mark", zero, false, false, 0});
        std::vector<uint8_t> big(b, static_cast<uint8_t>(b + 1));
        cases.push_back({"pkcs7 too long", big, true, false, 0});
    }
    for (Case& c : cases) {
        const uint32_t b = static_cast<uint32_t>(c.block.size());
        secret(c.block.data(), b);
        uint32_t bad = 0;
        uint32_t n = c.pkcs7 ? cipher_unpad_pkcs7(c.block.data(), b, &bad) : cipher_unpad_iso(c.block.data(), b, &bad);
        bad = reveal(bad);
        n = reveal(n);
        check((bad == 0) == c.ok && (!c.ok || n == c.n), c.name);
    }
}

BIGINT* from_hex(const char* h) {
    BIGINT* b = bigint_new(0);
    if (b == nullptr || failed(bigint_from_hex(b, h))) return nullptr;
    return b;
}

void exponentiation(bool portable) {
    cpu_force_portable_for_testing(portable);
    // A 1024-bit odd modulus (the RFC 3526 1536-bit MODP prime's top 1024
    // bits with the low bit set would do as well: any odd modulus works).
    PoolPtr pool;
    BigintPtr n(from_hex("d4bcd52406f69b35994b88de5db89682c8157f62d8f33633ee5772f11f05ab22"
                         "d6b5145b9f241e5acc31ff090a4bc71148976f76795094e71e7903529e2ff58a"
                         "d8e0b2f3b1c0c9d2a6e98f4ccb5c8a7e1f2d3c4b5a69788796a5b4c3d2e1f00f"
                         "1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0a7"));
    BigintPtr a(from_hex("123456789abcdef0fedcba9876543210"));
    BigintPtr e(from_hex("f00dfacefeedbeefcafed00d0123456789abcdef0fedcba98765432100112233"
                         "445566778899aabbccddeeff0011223344556677"));
    BigintPtr want(bigint_new(0)), got(bigint_new(0));
    if (!n || !a || !e || !want || !got || !pool) {
        check(false, "set-up");
        return;
    }
    check(!failed(bigint_mod_exp(want, a, e, n, pool)), "sliding window");
    MontModulus M;
    check(!failed(M.set_up(n, pool)), "set_up");
    const size_t nl = M.limbs();
    std::vector<uint64_t> base(nl), ex(nl), r(nl), x(nl), y(nl);
    bigint_detail::to_limbs(base.data(), nl, a);
    bigint_detail::to_limbs(ex.data(), nl, e);
    // The products on secret operands.
    x = base;
    y = ex;
    secret(x.data(), nl);
    secret(y.data(), nl);
    M.mul(r.data(), x.data(), base.data());
    M.sqr(r.data(), r.data());
    M.mul(r.data(), r.data(), y.data());
    // The exponentiation with a secret base and exponent.
    secret(base.data(), nl);
    secret(ex.data(), nl);
    check(!failed(mont_exp_consttime(M, r.data(), base.data(), ex.data())), "mont_exp_consttime");
    reveal(r.data(), nl);
    check(!failed(M.store(got, r.data())), "store");
    check(bigint_cmp(got, want) == 0, portable ? "exponentiation (portable kernels)" : "exponentiation");
    // Over a public bound of 256 exponent bits (a signature nonce below q):
    // the bits above are ignored, as they are read from the secret limbs.
    BigintPtr e256(from_hex("0fedcba98765432100112233445566778899aabbccddeeff0011223344556677"));
    check(e256 && !failed(bigint_mod_exp(want, a, e256, n, pool)), "sliding window, 256 bits");
    check(!failed(mont_exp_consttime(M, r.data(), base.data(), ex.data(), 256)), "mont_exp_consttime, 256 bits");
    reveal(r.data(), nl);
    check(!failed(M.store(got, r.data())), "store");
    check(bigint_cmp(got, want) == 0, "exponentiation over 256 bits");
    cpu_force_portable_for_testing(false);
}

}  // namespace

// A deliberate branch on a secret, for the run that shows the check works
// (ct_check --canary must fail under valgrind).
int canary() {
    volatile uint8_t key[16] = {};
    uint8_t k[16];
    for (size_t i = 0; i < 16; ++i) k[i] = key[i];
    secret(k, 16);
    volatile int sink = 0;
    if (k[3] == 0x5a) sink = 1;  // memcheck: conditional jump on an undefined value
    (void)sink;
    return 0;
}

// The RSA decryption blocks (k = 64): well formed, and broken at each check.
void rsa_paddings() {
    const uint32_t k = 64, h = 20;
    std::vector<uint8_t> v15(k, 0x5A);
    v15[1] = 2;
    v15[0] = v15[30] = 0;
    const std::vector<uint8_t> l_hash = pattern(h, 3);
    std::vector<uint8_t> oaep(k, 0);
    std::memcpy(oaep.data() + 1 + h, l_hash.data(), h);
    oaep[1 + 2 * h + 5] = 1;
    struct Case {
        const char* name;
        bool oaep;
        size_t at;
        uint8_t value;
        bool ok;
        uint32_t msg_at;
    } cases[] = {{"v1.5 well formed", false, 0, 0, true, 31},     {"v1.5 EM[1] != 2", false, 1, 1, false, 0},
                 {"v1.5 no zero byte", false, 30, 7, false, 0},   {"v1.5 7 padding bytes", false, 9, 0, false, 0},
                 {"v1.5 zero byte last", false, 63, 0, true, 31}, {"oaep well formed", true, 0, 0, true, 47},
                 {"oaep EM[0] != 0", true, 0, 1, false, 0},       {"oaep lHash", true, 25, 9, false, 0},
                 {"oaep stray byte", true, 43, 2, false, 0},       {"oaep no 01", true, 46, 0, false, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> em = c.oaep ? oaep : v15;
        em[c.at] = c.value;
        if (c.oaep && c.at == 0 && c.value == 0) em[0] = 0;
        secret(em.data(), em.size());
        uint32_t at = 0;
        uint32_t good = c.oaep ? pkcs1_detail::oaep_unpad_mask(em.data(), k, h, l_hash.data(), &at)
                               : pkcs1_detail::v15_unpad_mask(em.data(), k, &at);
        good = reveal(good);
        at = reveal(at);
        check((good != 0) == c.ok && (!c.ok || at == c.msg_at), c.name);
    }
}

// ct_check [CASE...]: the named cases, or every case; --canary: the
// deliberate leak only.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--canary") == 0) return canary();
    struct Own {
        const char* name;
        void (*run)();
    };
    const Own own[] = {{"array_helpers", array_helpers},
                       {"paddings", paddings},
                       {"rsa_paddings", rsa_paddings},
                       {"exponentiation", [] { exponentiation(false); }},
                       {"exponentiation_portable", [] { exponentiation(true); }}};
    std::vector<const char*> names;
    for (int i = 1; i < argc; ++i) names.push_back(argv[i]);
    if (names.empty()) {
        for (const Own& o : own) names.push_back(o.name);
        for (size_t i = 0; ct_check::pkey_case_name(i) != nullptr; ++i) names.push_back(ct_check::pkey_case_name(i));
    }
    for (const char* name : names) {
        bool found = false;
        for (const Own& o : own) {
            if (std::strcmp(o.name, name) == 0) {
                o.run();
                found = true;
            }
        }
        if (!found && !ct_check::run_pkey_case(name)) {
            std::fprintf(stderr, "ct_check: no case %s\n", name);
            return 2;
        }
    }
    if (ct_check::g_failures != 0) return 1;
    std::printf("ct_check: %s\n", RUNNING_ON_VALGRIND ? "no secret-dependent branch or index reported" : "results right (not under valgrind)");
    return 0;
}
