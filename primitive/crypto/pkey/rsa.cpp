#include "pkey/rsa.h"

#include "bigint/bigint_mod.h"
#include "bigint/bigint_prime.h"
#include "bigint/bigint_secret.h"
#include "bigint/bigint_mont.h"
#include "core/secure.h"
#include "pkey/pkey_secret.h"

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

// m = c^d mod n through the Chinese remainder theorem (Garner) on fixed
// limbs, for the blinded c of n's nl limbs (public):
// m1 = c^dp mod p, m2 = c^dq mod q, h = (m1 - m2) qinv mod p,
// m = m2 + h q, which is below p q = n. The primes are secret moduli
// (SecretModulus::set_up_secret); every reduction is a Montgomery one.
// -10 when a CRT value does not fit its prime's limbs.
Status crt_exp(uint64_t* m, const uint64_t* c, size_t nl, const NUX_RSA_PRIVATE_KEY* key) noexcept {
    SecretModulus P, Q;
    NUX_TRY(P.set_up_secret(key->p));
    NUX_TRY(Q.set_up_secret(key->q));
    const size_t np = P.limbs(), nq = Q.limbs();
    if (static_cast<size_t>(key->dp->length) > 2 * np || static_cast<size_t>(key->dq->length) > 2 * nq ||
        np + nq > 2 * nl)
        return Status::invalid_input;
    SecureBuffer<uint64_t, 17 * 32> mem(5 * np + 4 * nq + 2 * nl);
    if (!mem) return Status::malloc_failed;
    uint64_t* m1 = mem.data();
    uint64_t* cp = m1 + np;
    uint64_t* ex = cp + np;
    uint64_t* h = ex + np;
    uint64_t* qi = h + np;
    uint64_t* m2 = qi + np;
    uint64_t* cq = m2 + nq;
    uint64_t* eq = cq + nq;
    uint64_t* ql = eq + nq;
    uint64_t* prod = ql + nq;  // 2 nl
    P.reduce(cp, c, nl);
    Q.reduce(cq, c, nl);
    bigint_detail::to_limbs(ex, np, key->dp);
    bigint_detail::to_limbs(eq, nq, key->dq);
    // Both halves at once (interleaved where the kernels allow it).
    NUX_TRY(mont_exp_consttime_pair(P.mont(), m1, cp, ex, 64 * np, Q.mont(), m2, cq, eq, 64 * nq));
    P.reduce(cp, m2, nq);  // m2 mod p (q may exceed p)
    P.sub(h, m1, cp);
    NUX_TRY(P.load(qi, key->qinv));
    P.mul(h, h, qi);
    for (size_t i = 0; i < nq; ++i) ql[i] = Q.modulus()[i];
    for (size_t i = 0; i < 2 * nl; ++i) prod[i] = 0;
    bigint_detail::mul_limbs(prod, h, np, ql, nq);
    // + m2, carried through the product's limbs
    uint64_t carry = 0;
    for (size_t i = 0; i < np + nq; ++i) {
        const bigint_detail::u128 t = bigint_detail::u128(prod[i]) + (i < nq ? m2[i] : 0) + carry;
        prod[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    for (size_t i = 0; i < nl; ++i) m[i] = prod[i];
    return Status::ok;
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

namespace rsa_detail {

Status private_limbs(SecureBuffer<uint64_t, 32>& result, const BIGINT* in, const NUX_RSA_PRIVATE_KEY* key,
                     BIGINT_POOL* pool) noexcept {
    if (in == nullptr || key == nullptr || pool == nullptr || key->d == nullptr || key->e == nullptr)
        return Status::invalid_input;
    if (!usable_modulus(key->n) || in->negative) return Status::invalid_input;
    if (bigint_cmp(in, key->n) >= 0) return Status::rsa_input_too_large;
    SecretModulus N;
    NUX_TRY(N.set_up(key->n, pool));
    const size_t nl = N.limbs();
    if (static_cast<size_t>(key->d->length) > 2 * nl) return Status::invalid_input;
    SecureBuffer<uint64_t, 5 * 32> mem(5 * nl);
    if (!mem || !result.reset(nl)) return Status::malloc_failed;
    uint64_t* r = mem.data();
    uint64_t* b = r + nl;  // the mask of r's inversion, drawn with r
    uint64_t* rinv = b + nl;
    uint64_t* c = rinv + nl;
    uint64_t* t = c + nl;
    uint64_t* m = result.data();

    // blinding: r random in [1, n) with an inverse; c' = in r^e mod n. r
    // and the mask that hides it while it is inverted come from one draw.
    Status st = Status::internal;
    for (int32_t attempt = 0; attempt < kBlindingTries; ++attempt) {
        NUX_TRY(N.draw(r, 2));
        st = N.inverse(rinv, r, b);
        if (st == Status::ok) break;
        if (st != Status::bigint_gcd_not_one && st != Status::internal) return st;
        st = Status::internal;  // r or the mask is not a unit: both again
    }
    NUX_TRY(st);
    bigint_detail::to_limbs(t, nl, in);
    NUX_TRY(N.mul_exp_public(c, t, r, key->e));
    // c' is public: uniform among the units, whatever the input is.
    ct::declassify(c, nl * sizeof(uint64_t));

    bool done = false;
    if (has_crt_values(key)) {
        st = crt_exp(m, c, nl, key);
        if (st == Status::malloc_failed) return st;
        if (st == Status::ok) {
            // fault check: m'^e must give c' back; a key with wrong dp, dq or
            // qinv would otherwise hand out a value that factors n. The
            // verdict depends on the key's consistency, not on its values.
            NUX_TRY(N.exp_public(t, m, key->e));
            uint32_t same = ct::equal_mask(t, c, nl * sizeof(uint64_t));
            ct::declassify(&same, sizeof same);
            done = same != 0;
        }
    }
    if (!done) {
        uint64_t* dl = t;
        bigint_detail::to_limbs(dl, nl, key->d);
        NUX_TRY(mont_exp_consttime(N.mont(), m, c, dl));
    }
    N.mul(m, m, rinv);
    return Status::ok;
}

}  // namespace rsa_detail

Status rsa_private_op(BIGINT* out, const BIGINT* in, const NUX_RSA_PRIVATE_KEY* key, BIGINT_POOL* pool) noexcept {
    if (out == nullptr) return Status::invalid_input;
    SecureBuffer<uint64_t, 32> m(0);
    NUX_TRY(rsa_detail::private_limbs(m, in, key, pool));
    return pkey_secret_bigint(out, m.data(), m.size());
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
