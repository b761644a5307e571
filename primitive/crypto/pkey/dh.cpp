// Diffie-Hellman: keys, checks and the shared secret.
#include "pkey/dh.h"

#include "bigint/bigint_mod.h"
#include "bigint/bigint_pool.h"
#include "bigint/bigint_prime.h"
#include "hash/hash.h"
#include "pkey/kcdsa.h"
#include "pkey/pkey_secret.h"
#include "bigint/bigint_mont.h"
#include "core/secure.h"

#include <cstdlib>
#include <cstring>

#include "core/secure.h"

namespace nux {
namespace {

bool present(const DhDomain& d) noexcept { return d.p != nullptr && d.g != nullptr; }

// An odd p of at least 2 bits: the modulus of a secret exponentiation.
bool usable_modulus(const BIGINT* p) noexcept {
    return p->negative == 0 && bigint_is_odd(p) && bigint_bit_length(p) >= 2;
}

bool is_one(const BIGINT* v) noexcept { return v->negative == 0 && v->length == 1 && v->words[0] == 1; }

// The public bound of a private value's bits: q's (or p's) length, or x's
// own for a decoded x beyond it.
int32_t exponent_bound(const DhDomain& d, const BIGINT* x) noexcept {
    const int32_t bound = bigint_bit_length(d.q != nullptr ? d.q : d.p);
    const int32_t bits = bigint_bit_length(x);
    return bits > bound ? bits : bound;
}

}  // namespace

void dh_param_sizes(uint32_t r1, uint32_t r2, uint32_t* L, uint32_t* N) noexcept {
    if (r1 < 128) {
        *L = 128;
        *N = 20;
    } else if (r1 <= 256) {
        *L = 128 + 32 * ((r1 - 128) / 32);
        const uint32_t n = r2 < 20 ? 20 : 20 + 4 * ((r2 - 20) / 4);
        *N = n > 32 ? 32 : n;
    } else {
        *L = 256;
        *N = 32;
    }
}

int32_t dh_prng_hash(uint32_t N) noexcept {
    switch (N) {
        case 20: return hash_has160;
        case 28: return hash_sha224;
        case 32: return hash_sha256;
        default: return 0;
    }
}

Status dh_generate_params(NUX_DH_PARAMS* params, uint32_t r1, uint32_t r2) noexcept {
    if (params == nullptr) return Status::invalid_input;
    uint32_t L = 0, N = 0;
    dh_param_sizes(r1, r2, &L, &N);
    const int32_t hash_id = dh_prng_hash(N);
    if (hash_id == 0) return Status::invalid_input;
    BIGINT** fields[] = {&params->p, &params->g, &params->q, &params->j, &params->h, &params->counter};
    for (BIGINT** f : fields) {
        if (*f == nullptr) *f = bigint_new(static_cast<int32_t>(L / 4) + 2);
        if (*f == nullptr) return Status::malloc_failed;
        NUX_TRY(bigint_set_int(*f, 0));
    }
    auto* seed = static_cast<uint8_t*>(std::calloc(N, 1));
    if (seed == nullptr) return Status::malloc_failed;
    if (params->seed != nullptr) {
        secure_zero(params->seed, params->seed_length);
        std::free(params->seed);
    }
    params->seed = seed;
    params->seed_length = N;
    KcdsaDomainSearch found{params->p, params->q, params->g, params->j, params->h, {}, 0};
    NUX_TRY(kcdsa_search_domain(&found, L, N, hash_id));
    std::memcpy(params->seed, found.seed, N);
    secure_zero(found.seed, sizeof found.seed);
    return bigint_set_word(params->counter, found.count);
}

Status dh_generate_key(BIGINT* x, BIGINT* y, const DhDomain& domain) noexcept {
    if (x == nullptr || y == nullptr || !present(domain) || !usable_modulus(domain.p)) return Status::invalid_input;
    // A base outside (1, p) gives y of 0 or 1 (or one beyond p): no key.
    if (domain.g->negative != 0 || bigint_is_zero(domain.g) || is_one(domain.g) ||
        bigint_ucmp(domain.g, domain.p) >= 0)
        return Status::invalid_input;
    const bool with_q = domain.q != nullptr;
    const BIGINT* n = with_q ? domain.q : domain.p;
    if (n->negative != 0 || bigint_bit_length(n) < 2) return Status::invalid_input;
    uint32_t bytes = static_cast<uint32_t>(bigint_byte_length(n));
    if (!with_q && domain.private_value_bits != 0) bytes = (domain.private_value_bits + 7) / 8;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t words = static_cast<int32_t>(bytes / 4) + domain.p->length + 2;
    PoolValue t(pool, words);
    if (!t) return Status::malloc_failed;
    for (int32_t round = 0; round < kPkeyRedrawLimit; ++round) {
        NUX_TRY(bigint_random(t, bytes));
        NUX_TRY(bigint_mod(x, t, n, pool));
        if (!bigint_is_zero(x)) return pkey_exp_secret(y, domain.g, x, domain.p, bigint_bit_length(n), pool);
    }
    return Status::failed;
}

Status dh_check_key_pair(const BIGINT* x, const BIGINT* y, const DhDomain& domain) noexcept {
    if (x == nullptr || y == nullptr || !present(domain)) return Status::invalid_input;
    if (!usable_modulus(domain.p) || x->negative != 0 || bigint_is_zero(x) || y->negative != 0 ||
        bigint_is_zero(y) || is_one(y) || bigint_ucmp(y, domain.p) >= 0)
        return Status::dh_keypair_invalid;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    PoolValue v(pool, domain.p->length + 1);
    if (!v) return Status::malloc_failed;
    NUX_TRY(pkey_exp_secret(v, domain.g, x, domain.p, exponent_bound(domain, x), pool));
    return bigint_cmp(v, y) == 0 ? Status::ok : Status::dh_keypair_invalid;
}

Status dh_check_public_key(const BIGINT* y, const DhDomain& domain) noexcept {
    if (y == nullptr || !present(domain)) return Status::invalid_input;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    PoolValue pm1(pool, domain.p->length + 1), v(pool, domain.p->length + 1);
    if (!pm1 || !v) return Status::malloc_failed;
    if (domain.p->negative != 0 || bigint_bit_length(domain.p) < 2) return Status::dh_public_key_invalid;
    NUX_TRY(bigint_sub_word(pm1, domain.p, 1));
    if (y->negative != 0 || bigint_is_zero(y) || is_one(y) || bigint_ucmp(y, pm1) >= 0)
        return Status::dh_public_key_invalid;
    if (domain.q == nullptr) return Status::ok;
    if (bigint_mod_exp(v, y, domain.q, domain.p, pool) != Status::ok) return Status::dh_public_key_invalid;
    return is_one(v) ? Status::ok : Status::dh_public_key_invalid;
}

Status dh_compute_secret(BIGINT* z, const DhDomain& domain, const BIGINT* x, const BIGINT* y) noexcept {
    if (z == nullptr || x == nullptr || y == nullptr || !present(domain)) return Status::invalid_input;
    if (!usable_modulus(domain.p) || x->negative || y->negative) return Status::invalid_input;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    // Z = y^x mod p on fixed limbs. The exponent's windows cover q's bits
    // (p's without q), or x's stored words when it has more: a bound from
    // public lengths only.
    MontModulus P;
    NUX_TRY(P.set_up_public(domain.p, pool));  // p is public
    const size_t np = P.limbs();
    if (static_cast<size_t>(x->length) > 2 * np) return Status::invalid_input;
    int32_t bits = bigint_bit_length(domain.q != nullptr ? domain.q : domain.p);
    if (32 * x->length > bits) bits = 32 * x->length;
    if (bits > static_cast<int32_t>(64 * np)) bits = static_cast<int32_t>(64 * np);
    SecureBuffer<uint64_t, 3 * 32> mem(3 * np);
    if (!mem) return Status::malloc_failed;
    uint64_t* base = mem.data();
    uint64_t* e = base + np;
    uint64_t* r = e + np;
    PoolValue yr(pool, domain.p->length + 1);
    if (!yr) return Status::malloc_failed;
    NUX_TRY(bigint_mod(yr, y, domain.p, pool));  // the peer's value is public
    NUX_TRY(P.load(base, yr));
    bigint_detail::to_limbs(e, np, x);
    NUX_TRY(mont_exp_consttime(P, r, base, e, static_cast<size_t>(bits)));
    return pkey_secret_bigint(z, r, np);
}

}  // namespace nux
