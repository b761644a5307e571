#include "pkey/rsa.h"

#include "bigint/bigint_mod.h"
#include "bigint/bigint_prime.h"
#include "bigint/bigint_secret.h"

namespace nux {

namespace {

// The value 65537 in a pool value.
Status set_default_exponent(BIGINT* e) noexcept { return bigint_set_word(e, kRsaDefaultExponent); }

// A modulus both primitives accept: odd and at least 3.
bool usable_modulus(const BIGINT* n) noexcept {
    return n != nullptr && !n->negative && bigint_is_odd(n) && bigint_bit_length(n) >= 2;
}

// slot = v, allocating the integer when the record has none yet.
Status put(BIGINT*& slot, const BIGINT* v) noexcept {
    if (slot == nullptr) {
        slot = bigint_dup(v);
        return slot != nullptr ? Status::ok : Status::malloc_failed;
    }
    return bigint_copy(slot, v);
}

// One candidate step of the prime searches: x += step until x has no factor
// among the first 500 table primes and passes the probable-prime test.
Status next_prime_in_progression(BIGINT* x, const BIGINT* step, BIGINT_POOL* pool) noexcept {
    for (;;) {
        NUX_TRY(bigint_add(x, x, step));
        if (bigint_has_small_factor(x, 500) != 0) continue;
        const int32_t verdict = bigint_is_probable_prime(x, pool);
        if (verdict < 0) return to_status(verdict);
        if (verdict == 1) return Status::ok;
    }
}

// m' = c'^d mod n through the Chinese remainder theorem (Garner):
// m1 = c'^dp mod p, m2 = c'^dq mod q, h = (m1 - m2) qinv mod p,
// m' = m2 + h q. The difference is reduced with bigint_mod, so a key whose
// q exceeds p costs one division, not q/p additions.
Status crt_exp(BIGINT* m, const BIGINT* c, const NUX_RSA_PRIVATE_KEY* key, BIGINT_POOL* pool) noexcept {
    const int32_t words = key->n->length + 2;
    PoolValue cp(pool, words), m1(pool, words), m2(pool, words), h(pool, 2 * words);
    if (!cp || !m1 || !m2 || !h) return Status::malloc_failed;
    NUX_TRY(bigint_mod(cp, c, key->p, pool));
    NUX_TRY(bigint_mod(h, c, key->q, pool));
    NUX_TRY(bigint_mod_exp_consttime_pair(m1, cp, key->dp, key->p, m2, h, key->dq, key->q, pool));
    NUX_TRY(bigint_mod_sub(h, m1, m2, key->p, pool));
    NUX_TRY(bigint_mod_mul(h, h, key->qinv, key->p, pool));
    NUX_TRY(bigint_mul(m, h, key->q));
    return bigint_add(m, m, m2);
}

bool has_crt_values(const NUX_RSA_PRIVATE_KEY* key) noexcept {
    return key->p != nullptr && key->q != nullptr && key->dp != nullptr && key->dq != nullptr &&
           key->qinv != nullptr;
}

}  // namespace

int32_t rsa_modulus_bytes(const BIGINT* n) noexcept {
    if (n == nullptr || bigint_is_zero(n)) return 0;
    return bigint_byte_length(n);
}

// ---- strong primes and key generation -----------------------------------------

Status rsa_strong_prime(BIGINT* p, uint32_t m, BIGINT_POOL* pool) noexcept {
    // t needs 2 bytes at least: a 1-byte prime is one of the trial divisors
    // themselves, so prime generation would never accept one
    if (p == nullptr || pool == nullptr || m < 12 || m > (1u << 20)) return Status::invalid_input;
    const uint32_t s_bytes = (m + 1) / 2;
    const uint32_t t_bytes = m - s_bytes - 4;
    const int32_t bits = static_cast<int32_t>(8 * m);
    const int32_t words = static_cast<int32_t>(m / 4) + 4;
    PoolValue s(pool, words), t(pool, words), r(pool, words), step(pool, words), p0(pool, 2 * words),
        a(pool, 2 * words), x(pool, 2 * words);
    if (!s || !t || !r || !step || !p0 || !a || !x) return Status::malloc_failed;
    NUX_TRY(bigint_generate_prime(s, s_bytes, pool));
    for (;;) {
        // r = t 2^15 + 1 + 2 i t, prime
        NUX_TRY(bigint_generate_prime(t, t_bytes, pool));
        NUX_TRY(bigint_lshift(r, t, 15));
        NUX_TRY(bigint_add_word(r, r, 1));
        NUX_TRY(bigint_lshift(step, t, 1));
        NUX_TRY(next_prime_in_progression(r, step, pool));
        // p0 = 2 (s^(r-2) mod r) s - 1: p0 = 1 mod r and p0 = -1 mod s
        NUX_TRY(bigint_sub_word(x, r, 2));
        NUX_TRY(bigint_mod_exp_consttime(a, s, x, r, pool));
        NUX_TRY(bigint_mul(p0, a, s));
        NUX_TRY(bigint_lshift(p0, p0, 1));
        NUX_TRY(bigint_sub_word(p0, p0, 1));
        // a = r s 2^14, doubled until bit 8m - 1 is its top bit
        NUX_TRY(bigint_mul(a, r, s));
        NUX_TRY(bigint_lshift(step, a, 1));  // 2 r s
        NUX_TRY(bigint_lshift(a, a, 14));
        const int32_t have = bigint_bit_length(a);
        if (have < bits) NUX_TRY(bigint_lshift(a, a, bits - have));
        NUX_TRY(bigint_add(p, p0, a));
        NUX_TRY(next_prime_in_progression(p, step, pool));
        if (bigint_bit_length(p) == bits) return Status::ok;
        NUX_TRY(bigint_generate_prime(s, s_bytes, pool));
    }
}

Status rsa_generate_key(NUX_RSA_PRIVATE_KEY* priv, NUX_RSA_PUBLIC_KEY* pub, uint32_t k, const BIGINT* e_in,
                        BIGINT_POOL* pool) noexcept {
    if (priv == nullptr || pub == nullptr || pool == nullptr || k < 24 || k > (1u << 20))
        return Status::invalid_input;
    const int32_t words = static_cast<int32_t>(k / 4) + 4;
    PoolValue e(pool, words);
    if (!e) return Status::malloc_failed;
    if (e_in == nullptr) {
        NUX_TRY(set_default_exponent(e));
    } else if (e_in->negative) {
        return Status::invalid_input;
    } else {
        PoolValue limit(pool, 1);
        if (!limit) return Status::malloc_failed;
        NUX_TRY(set_default_exponent(limit));
        if (bigint_ucmp(e_in, limit) <= 0) {
            NUX_TRY(set_default_exponent(e));
        } else {
            // an even exponent shares the factor 2 with lambda: no key exists
            if (!bigint_is_odd(e_in)) return Status::invalid_input;
            NUX_TRY(bigint_copy(e, e_in));
        }
    }
    const uint32_t p_bytes = (k + 1) / 2, q_bytes = k - p_bytes;
    PoolValue p(pool, words), q(pool, words), n(pool, 2 * words), p1(pool, words), q1(pool, words),
        g(pool, words), phi(pool, 2 * words), lambda(pool, 2 * words), rem(pool, 2 * words), d(pool, 2 * words),
        dp(pool, words), dq(pool, words), qinv(pool, words), x(pool, words);
    if (!p || !q || !n || !p1 || !q1 || !g || !phi || !lambda || !rem || !d || !dp || !dq || !qinv || !x)
        return Status::malloc_failed;
    for (;;) {
        NUX_TRY(rsa_strong_prime(p, p_bytes, pool));
        NUX_TRY(rsa_strong_prime(q, q_bytes, pool));
        if (bigint_cmp(p, q) < 0) {
            NUX_TRY(bigint_copy(x, p));
            NUX_TRY(bigint_copy(p, q));
            NUX_TRY(bigint_copy(q, x));
        }
        NUX_TRY(bigint_mul(n, p, q));
        if (bigint_bit_length(n) != static_cast<int32_t>(8 * k)) continue;
        // lambda = lcm(p - 1, q - 1)
        NUX_TRY(bigint_sub_word(p1, p, 1));
        NUX_TRY(bigint_sub_word(q1, q, 1));
        NUX_TRY(bigint_gcd(g, p1, q1, pool));
        NUX_TRY(bigint_mul(phi, p1, q1));
        NUX_TRY(bigint_div(lambda, rem, phi, g, pool));
        Status st = bigint_mod_inverse(d, e, lambda, pool);
        if (st == Status::bigint_gcd_not_one) continue;
        NUX_TRY(st);
        NUX_TRY(bigint_mod(dp, d, p1, pool));
        NUX_TRY(bigint_mod(dq, d, q1, pool));
        // qinv = q^(p-2) mod p (p is prime), checked: q qinv = 1 mod p
        NUX_TRY(bigint_sub_word(x, p, 2));
        NUX_TRY(bigint_mod_exp_consttime(qinv, q, x, p, pool));
        NUX_TRY(bigint_mod_mul(x, qinv, q, p, pool));
        if (!(x->length == 1 && x->words[0] == 1)) continue;  // no inverse: p = q
        break;
    }
    NUX_TRY(put(priv->n, n));
    NUX_TRY(put(priv->e, e));
    NUX_TRY(put(priv->d, d));
    NUX_TRY(put(priv->p, p));
    NUX_TRY(put(priv->q, q));
    NUX_TRY(put(priv->dp, dp));
    NUX_TRY(put(priv->dq, dq));
    NUX_TRY(put(priv->qinv, qinv));
    NUX_TRY(put(pub->n, n));
    return put(pub->e, e);
}

// ---- the primitives ------------------------------------------------------------

Status rsa_public_op(BIGINT* out, const BIGINT* in, const NUX_RSA_PUBLIC_KEY* key, BIGINT_POOL* pool) noexcept {
    if (out == nullptr || in == nullptr || key == nullptr || pool == nullptr || key->e == nullptr)
        return Status::invalid_input;
    if (!usable_modulus(key->n) || in->negative) return Status::invalid_input;
    if (bigint_cmp(in, key->n) >= 0) return Status::rsa_input_too_large;
    return bigint_mod_exp_public(out, in, key->e, key->n, pool);
}

Status rsa_private_op(BIGINT* out, const BIGINT* in, const NUX_RSA_PRIVATE_KEY* key, BIGINT_POOL* pool) noexcept {
    if (out == nullptr || in == nullptr || key == nullptr || pool == nullptr || key->d == nullptr ||
        key->e == nullptr)
        return Status::invalid_input;
    if (!usable_modulus(key->n) || in->negative) return Status::invalid_input;
    if (bigint_cmp(in, key->n) >= 0) return Status::rsa_input_too_large;
    const BIGINT* n = key->n;
    const int32_t words = n->length + 2;
    PoolValue r(pool, words), rinv(pool, words), c(pool, 2 * words), m(pool, 2 * words), check(pool, words);
    if (!r || !rinv || !c || !m || !check) return Status::malloc_failed;

    // blinding: r random in [1, n) with an inverse; c' = in r^e mod n
    Status st = Status::internal;
    for (int32_t attempt = 0; attempt < kBlindingTries; ++attempt) {
        NUX_TRY(bigint_random(r, static_cast<uint32_t>(4 * n->length)));
        NUX_TRY(bigint_mod(r, r, n, pool));
        st = bigint_mod_inverse_blinded(rinv, r, n, pool);
        if (st != Status::bigint_gcd_not_one) break;
        st = Status::internal;
    }
    NUX_TRY(st);
    const BIGINT* e = key->e;
    NUX_TRY(bigint_mod_exp_public(c, r, e, n, pool));
    NUX_TRY(bigint_mod_mul(c, c, in, n, pool));

    bool done = false;
    if (has_crt_values(key)) {
        st = crt_exp(m, c, key, pool);
        if (st == Status::malloc_failed) return st;
        if (st == Status::ok && bigint_cmp(m, n) < 0) {
            // fault check: m'^e must give c' back; a key with wrong dp, dq or
            // qinv would otherwise hand out a value that factors n
            NUX_TRY(bigint_mod_exp_public(check, m, e, n, pool));
            done = bigint_cmp(check, c) == 0;
        }
    }
    if (!done) NUX_TRY(bigint_mod_exp_consttime(m, c, key->d, n, pool));
    return bigint_mod_mul(out, m, rinv, n, pool);
}

Status rsa_check_key_pair(const NUX_RSA_PRIVATE_KEY* priv, const NUX_RSA_PUBLIC_KEY* pub, BIGINT_POOL* pool) noexcept {
    if (priv == nullptr || pub == nullptr || pool == nullptr) return Status::invalid_input;
    if (priv->n == nullptr || priv->e == nullptr || pub->n == nullptr || pub->e == nullptr ||
        bigint_cmp(priv->n, pub->n) != 0 || bigint_cmp(priv->e, pub->e) != 0)
        return Status::rsa_keypair_invalid;
    const int32_t words = pub->n->length + 2;
    PoolValue v(pool, words), w(pool, words);
    if (!v || !w) return Status::malloc_failed;
    NUX_TRY(bigint_set_word(v, 1234));
    if (rsa_public_op(w, v, pub, pool) != Status::ok || rsa_private_op(w, w, priv, pool) != Status::ok ||
        bigint_cmp(w, v) != 0)
        return Status::rsa_keypair_invalid;
    return Status::ok;
}

}  // namespace nux
