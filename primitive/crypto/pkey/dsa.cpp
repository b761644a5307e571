// DSA: parameters, keys, signatures and the shared signature DER.
#include "pkey/dsa.h"

#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_pool.h"
#include "bigint/bigint_prime.h"
#include "bigint/bigint_secret.h"
#include "core/secure.h"
#include "bigint/der.h"
#include "pkey/pkey_secret.h"

namespace nux {
namespace {

constexpr uint32_t kDsaMinBytes = 64;
constexpr uint32_t kDsaMaxBytes = 128;
constexpr uint32_t kDsaQBytes = 20;

bool present(const DsaDomain& d) noexcept { return d.p != nullptr && d.q != nullptr && d.g != nullptr; }

bool is_one(const BIGINT* v) noexcept { return v->negative == 0 && v->length == 1 && v->words[0] == 1; }

// 1 < v < p, v non-negative.
bool inside_one_p(const BIGINT* v, const BIGINT* p) noexcept {
    return v->negative == 0 && !bigint_is_zero(v) && !is_one(v) && bigint_ucmp(v, p) < 0;
}

// 0 < v < n.
bool inside_zero_n(const BIGINT* v, const BIGINT* n) noexcept {
    return v->negative == 0 && !bigint_is_zero(v) && bigint_ucmp(v, n) < 0;
}

// The domain a secret computation needs: p odd and >= 3, q >= 2, 1 < g < p.
bool usable(const DsaDomain& d) noexcept {
    return present(d) && d.p->negative == 0 && bigint_is_odd(d.p) && bigint_bit_length(d.p) >= 2 &&
           d.q->negative == 0 && bigint_bit_length(d.q) >= 2 && inside_one_p(d.g, d.p);
}

// W = g^k mod p for a secret k in q's limbs (k below 2^bits(q)), revealed:
// r = W mod q is published, and W tells k only through a discrete
// logarithm. -10 as pkey_exp_secret.
Status public_power(BIGINT* w, const DsaDomain& d, const uint64_t* k, size_t kl, BIGINT_POOL* pool) noexcept {
    MontModulus P;
    NUX_TRY(P.set_up_public(d.p, pool));  // p is public
    const size_t np = P.limbs();
    if (kl > np) return Status::invalid_input;
    SecureBuffer<uint64_t, 3 * 32> mem(3 * np);
    if (!mem) return Status::malloc_failed;
    uint64_t* g = mem.data();
    uint64_t* e = g + np;
    uint64_t* r = e + np;
    NUX_TRY(P.load(g, d.g));
    for (size_t i = 0; i < np; ++i) e[i] = i < kl ? k[i] : 0;
    NUX_TRY(mont_exp_consttime(P, r, g, e, static_cast<size_t>(bigint_bit_length(d.q))));
    ct::declassify(r, np * sizeof(uint64_t));
    return P.store(w, r);
}

// One INTEGER, read as an unsigned magnitude.
Status read_unsigned(BIGINT* v, der::Reader& r) noexcept {
    const uint8_t* content = nullptr;
    uint32_t length = 0;
    NUX_TRY(der::read_integer(r, &content, &length));
    return bigint_from_bytes(v, content, length);
}

}  // namespace

void dsa_sig_clear(NUX_DSA_SIG* sig) noexcept {
    if (sig == nullptr) return;
    bigint_free(sig->r);
    bigint_free(sig->s);
    sig->r = nullptr;
    sig->s = nullptr;
}

Status dsa_generate_params(BIGINT* p, BIGINT* q, BIGINT* g, uint32_t requested_bytes) noexcept {
    if (p == nullptr || q == nullptr || g == nullptr) return Status::invalid_input;
    const uint32_t L = requested_bytes < kDsaMinBytes   ? kDsaMinBytes
                       : requested_bytes > kDsaMaxBytes ? kDsaMaxBytes
                                                        : requested_bytes;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t words = static_cast<int32_t>(L / 4) + 2;
    PoolValue x(pool, words), q2(pool, words), rem(pool, words), e(pool, words), h(pool, words),
        quo(pool, words);
    if (!x || !q2 || !rem || !e || !h || !quo) return Status::malloc_failed;
    NUX_TRY(bigint_generate_prime(q, kDsaQBytes, pool));
    NUX_TRY(bigint_lshift(q2, q, 1));
    // p = X - (X mod 2q) + 1 until p has exactly 8L bits and is a probable
    // prime. Each candidate is fresh randomness; the search ends with
    // probability 1 (about one candidate in 350 is prime at 1024 bits).
    for (;;) {
        NUX_TRY(bigint_random(x, L));
        NUX_TRY(bigint_mod(rem, x, q2, pool));
        NUX_TRY(bigint_sub(p, x, rem));
        NUX_TRY(bigint_add_word(p, p, 1));
        if (bigint_bit_length(p) != static_cast<int32_t>(8 * L)) continue;
        const int32_t prime = bigint_is_probable_prime(p, pool);
        if (prime < 0) return to_status(prime);
        if (prime == 1) break;
    }
    // e = (p - 1) / q; g = h^e mod p, drawn again while g <= 1.
    NUX_TRY(bigint_sub_word(rem, p, 1));
    NUX_TRY(bigint_div(e, quo, rem, q, pool));
    for (int32_t round = 0; round < kPkeyRedrawLimit; ++round) {
        NUX_TRY(bigint_random(h, static_cast<uint32_t>(p->length) * 4));
        NUX_TRY(bigint_mod_exp(g, h, e, p, pool));
        if (!bigint_is_zero(g) && !is_one(g)) return Status::ok;
    }
    return Status::failed;
}

Status dsa_generate_key(BIGINT* x, BIGINT* y, const DsaDomain& domain) noexcept {
    if (x == nullptr || y == nullptr || !present(domain)) return Status::invalid_input;
    if (!usable(domain)) return Status::invalid_input;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    PoolValue t(pool, domain.q->length + 1);
    if (!t) return Status::malloc_failed;
    const uint32_t bytes = static_cast<uint32_t>(bigint_byte_length(domain.q));
    for (int32_t round = 0; round < kPkeyRedrawLimit; ++round) {
        NUX_TRY(bigint_random(t, bytes));
        NUX_TRY(bigint_mod(x, t, domain.q, pool));
        if (!bigint_is_zero(x)) return pkey_exp_secret(y, domain.g, x, domain.p, bigint_bit_length(domain.q), pool);
    }
    return Status::failed;
}

Status dsa_check_key_pair(const BIGINT* x, const BIGINT* y, const DsaDomain& domain) noexcept {
    if (x == nullptr || y == nullptr || !present(domain)) return Status::invalid_input;
    if (!usable(domain) || !inside_zero_n(x, domain.q) || !inside_one_p(y, domain.p))
        return Status::dsa_keypair_invalid;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    PoolValue v(pool, domain.p->length + 1);
    if (!v) return Status::malloc_failed;
    NUX_TRY(pkey_exp_secret(v, domain.g, x, domain.p, bigint_bit_length(domain.q), pool));
    return bigint_cmp(v, y) == 0 ? Status::ok : Status::dsa_keypair_invalid;
}

Status dsa_sign(NUX_DSA_SIG* sig, const uint8_t* digest, uint32_t digest_len, const DsaDomain& domain,
                const BIGINT* x) noexcept {
    if (sig == nullptr || digest == nullptr || x == nullptr || !present(domain)) return Status::invalid_input;
    if (!usable(domain) || !pkey_secret_in_range(x, domain.q)) return Status::invalid_input;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t w = domain.p->length + 1;
    PoolValue e(pool, w), t(pool, w);
    if (!e || !t) return Status::malloc_failed;
    NUX_TRY(pkey_digest_integer(e, digest, digest_len));
    NUX_TRY(pkey_ensure_value(&sig->r));
    NUX_TRY(pkey_ensure_value(&sig->s));
    // The products modulo q on fixed limbs: s = k^-1 (e + x r) mod q.
    if (!domain.q->negative && !bigint_is_odd(domain.q)) return Status::invalid_input;
    DsaSignerLimbs L;
    NUX_TRY(L.set_up(domain.q, x, e, pool));
    for (int32_t round = 0; round < kPkeyRedrawLimit; ++round) {
        NUX_TRY(L.draw_nonce());
        NUX_TRY(public_power(t, domain, L.nonce(), L.limbs(), pool));
        NUX_TRY(bigint_mod(sig->r, t, domain.q, pool));
        if (bigint_is_zero(sig->r)) continue;
        NUX_TRY(L.finish(sig->s, sig->r));
        if (!bigint_is_zero(sig->s)) return Status::ok;
    }
    return Status::failed;
}

Status dsa_verify(const NUX_DSA_SIG* sig, const uint8_t* digest, uint32_t digest_length,
                  const DsaDomain& domain, const BIGINT* y) noexcept {
    if (sig == nullptr || digest == nullptr || y == nullptr || !present(domain)) return Status::invalid_input;
    if (digest_length < kPkeyDigestBytes) return Status::invalid_input;
    const BIGINT* q = domain.q;
    if (sig->r == nullptr || sig->s == nullptr || !inside_zero_n(sig->r, q) || !inside_zero_n(sig->s, q))
        return Status::dsa_signature_invalid;
    if (!inside_one_p(y, domain.p)) return Status::dsa_signature_invalid;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t words = domain.p->length + 1;
    PoolValue e(pool, words), wv(pool, words), u1(pool, words), u2(pool, words), a(pool, words),
        b(pool, words);
    if (!e || !wv || !u1 || !u2 || !a || !b) return Status::malloc_failed;
    NUX_TRY(pkey_digest_integer(e, digest, digest_length));
    // Every failure of the arithmetic (no inverse modulo a q that is not
    // prime, an even p) means that no valid signature exists: -625.
    const auto check = [&]() noexcept -> Status {
        NUX_TRY(bigint_mod_inverse(wv, sig->s, q, pool));
        NUX_TRY(bigint_mod_mul(u1, e, wv, q, pool));
        NUX_TRY(bigint_mod_mul(u2, sig->r, wv, q, pool));
        NUX_TRY(bigint_mod_exp2(a, domain.g, u1, y, u2, domain.p, pool));
        NUX_TRY(bigint_mod(b, a, q, pool));
        return bigint_cmp(b, sig->r) == 0 ? Status::ok : Status::dsa_signature_invalid;
    };
    const Status s = check();
    if (s == Status::ok || s == Status::malloc_failed) return s;
    return Status::dsa_signature_invalid;
}

Status dsa_encode_signature(uint8_t* out, uint32_t* out_length, const NUX_DSA_SIG* sig) noexcept {
    if (out_length == nullptr || sig == nullptr || sig->r == nullptr || sig->s == nullptr)
        return Status::invalid_input;
    const uint32_t lr = bigint_der_length(sig->r);
    const uint32_t ls = bigint_der_length(sig->s);
    const uint32_t bound = lr + ls + 18;
    if (out == nullptr) {
        *out_length = bound;
        return Status::ok;
    }
    der::Writer w = der::writer(out, bound);
    NUX_TRY(der::write_sequence_header(w, der::header_size(lr) + lr + der::header_size(ls) + ls));
    uint32_t n = w.size, len = 0;
    NUX_TRY(bigint_der_encode(out + n, &len, sig->r));
    n += len;
    NUX_TRY(bigint_der_encode(out + n, &len, sig->s));
    *out_length = n + len;
    return Status::ok;
}

Status dsa_decode_signature(NUX_DSA_SIG* sig, const uint8_t* der, uint32_t der_length) noexcept {
    if (sig == nullptr || der == nullptr) return Status::invalid_input;
    der::Reader in = der::reader(der, der_length), seq;
    NUX_TRY(der::read_sequence(in, &seq));
    NUX_TRY(pkey_ensure_value(&sig->r));
    NUX_TRY(pkey_ensure_value(&sig->s));
    NUX_TRY(read_unsigned(sig->r, seq));
    return read_unsigned(sig->s, seq);
}

}  // namespace nux
