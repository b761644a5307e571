// KCDSA (TTAK.KO-12.0001); see kcdsa.h.
#include "pkey/kcdsa.h"

#include <array>

#include <cstdlib>
#include <cstring>

#include "bigint/bigint_secret.h"
#include "bigint/bigint_mont.h"
#include "pkey/pkey_secret.h"
#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "bigint/bigint_prime.h"
#include "bigint/der.h"
#include "core/bytes.h"
#include "core/secure.h"
#include "hash/hash.h"
#include "rand/hash_drbg.h"

namespace nux {

namespace {

// A bound on every redraw loop whose exit depends on random values only; it
// is never reached with valid parameters.
constexpr int kMaxDraws = 64;
// The counter loop's last count.
constexpr uint32_t kMaxCount = 1u << 24;

// p, q and g present and usable: q >= 2, p >= 3, 1 < g < p.
Status check_params(const NUX_KCDSA_PARAMS* params) noexcept {
    if (params == nullptr || params->p == nullptr || params->q == nullptr || params->g == nullptr)
        return Status::invalid_input;
    const BIGINT* p = params->p;
    const BIGINT* q = params->q;
    const BIGINT* g = params->g;
    if (p->negative || q->negative || g->negative) return Status::invalid_input;
    if (bigint_bit_length(q) < 2 || bigint_bit_length(p) < 2 || (p->length == 1 && p->words[0] < 3))
        return Status::invalid_input;
    if (bigint_bit_length(g) < 2 || bigint_ucmp(g, p) >= 0) return Status::invalid_input;
    return Status::ok;
}

// b = 32 x (words of q): the bit length of the random values behind x and k.
uint32_t secret_bits(const BIGINT* q) noexcept { return 32u * static_cast<uint32_t>(q->length); }

BIGINT* ensure(BIGINT*& field) noexcept {
    if (field == nullptr) field = bigint_new(kBigintMinWords);
    return field;
}

// r xor D over len bytes, read as an integer and reduced modulo q.
Status xor_mod(BIGINT* e, const uint8_t* r, const uint8_t* d, uint32_t len, const BIGINT* q,
               BIGINT_POOL* pool) noexcept {
    uint8_t v[hash_max_digest_length];
    for (uint32_t i = 0; i < len; ++i) v[i] = static_cast<uint8_t>(r[i] ^ d[i]);
    Status s = bigint_from_bytes(e, v, len);
    secure_zero(v, sizeof v);
    if (failed(s)) return s;
    return bigint_mod(e, e, q, pool);
}

// H over the |p|-byte (width) form of w.
Status hash_fixed(uint8_t* out, const BIGINT* w, uint32_t width, int32_t hash_id) noexcept {
    SecureBuffer<uint8_t, 512> buf(width);
    if (!buf) return Status::malloc_failed;
    NUX_TRY(bigint_to_bytes(buf.data(), w, width));
    uint32_t len = 0;
    return hash_digest(out, &len, buf.data(), width, hash_id);
}

Status validate_digest(int32_t hash_id, const uint8_t* digest, uint32_t digest_len) noexcept {
    const uint32_t hlen = kcdsa_hash_length(hash_id);
    if (hlen == 0 || digest == nullptr || digest_len != hlen) return Status::invalid_input;
    return Status::ok;
}

}  // namespace

void kcdsa_sig_clear(NUX_KCDSA_SIG* sig) noexcept {
    if (sig == nullptr) return;
    bigint_free(sig->s);
    sig->s = nullptr;
    secure_zero(sig->r, sizeof sig->r);
}

uint32_t kcdsa_hash_length(int32_t hash_id) noexcept {
    switch (hash_id) {
        case hash_sha1:
        case hash_has160:
            return 20;
        case hash_sha256:
            return 32;
        case hash_sha384:
            return 48;
        case hash_sha512:
            return 64;
        default:
            return 0;
    }
}

namespace {

// The bit generator's output as `total` big-endian bytes into bits (the
// caller's buffer of kcdsa_prng_bytes(n_bits, hash) bytes). Time depends on
// the lengths only.
Status prng_bytes(uint8_t* bits, uint32_t* total_out, uint32_t n_bits, const uint8_t* seed, uint32_t seed_bits,
                  int32_t hash_id, uint32_t capacity) noexcept {
    NUX_HASH_INFO info{};
    if (hash_get_info(&info, hash_id) != Status::ok) return Status::invalid_input;
    const uint32_t hlen = info.digest_length;
    if (hlen == 0 || hlen > hash_max_digest_length) return Status::invalid_input;
    const uint32_t m = n_bits / (8 * hlen);
    const uint32_t rho = n_bits % (8 * hlen);
    if (m > 255 || (m == 255 && rho > 0)) return Status::invalid_input;  // one counter byte
    const uint32_t kept = (rho + 7) / 8;
    const uint32_t total = m * hlen + kept;
    if (total > capacity) return Status::invalid_input;
    const uint32_t seed_bytes = static_cast<uint32_t>((static_cast<uint64_t>(seed_bits) + 7) / 8);
    SecureBuffer<uint8_t, 128> in(static_cast<size_t>(seed_bytes) + 1);
    if (!in) return Status::malloc_failed;
    if (seed_bytes > 0) std::memcpy(in.data(), seed, seed_bytes);
    SecureArray<hash_max_digest_length> v;
    uint32_t len = 0;
    // V_0 is the least significant block: V_i lands at kept + (m - 1 - i) hlen.
    for (uint32_t i = 0; i <= m; ++i) {
        if (i == m && kept == 0) break;
        in[seed_bytes] = static_cast<uint8_t>(i);
        NUX_TRY(hash_digest(v.data(), &len, in.data(), seed_bytes + 1, hash_id));
        if (i < m) {
            std::memcpy(bits + kept + (m - 1 - i) * hlen, v.data(), hlen);
        } else {
            std::memcpy(bits, v.data() + hlen - kept, kept);
            bits[0] = static_cast<uint8_t>(bits[0] & (0xFFu >> (8 * kept - rho)));
        }
    }
    *total_out = total;
    return Status::ok;
}

// The bytes of n_bits bits, at least 1.
uint32_t bits_bytes(uint32_t n_bits) noexcept { return n_bits == 0 ? 1 : (n_bits + 7) / 8; }

}  // namespace

Status kcdsa_prng_digest(BIGINT* out, uint32_t n_bits, const uint8_t* seed, uint32_t seed_bits,
                         int32_t hash_id) noexcept {
    if (out == nullptr || (seed == nullptr && seed_bits > 0)) return Status::invalid_input;
    SecureBuffer<uint8_t, 512> bits(bits_bytes(n_bits));
    if (!bits) return Status::malloc_failed;
    uint32_t total = 0;
    NUX_TRY(prng_bytes(bits.data(), &total, n_bits, seed, seed_bits, hash_id, bits_bytes(n_bits)));
    return bigint_from_bytes(out, bits.data(), total);
}

Status kcdsa_prng(BIGINT* out, uint32_t n_bits, const uint8_t* seed, uint32_t seed_bits) noexcept {
    return kcdsa_prng_digest(out, n_bits, seed, seed_bits, hash_has160);
}

namespace kcdsa_detail {

Status derive_secret_limbs(uint64_t* out, const BIGINT* key, const BIGINT* q, SecretModulus& Q) noexcept {
    if (out == nullptr || key == nullptr || q == nullptr) return Status::invalid_input;
    const uint32_t b = secret_bits(q);
    const uint32_t bytes = b / 8;
    // key's stored shape is public (a draw of exactly b bits)
    if (key->negative || key->length > q->length) return Status::invalid_input;
    SecureBuffer<uint8_t, 128> kb(bytes), sb(bytes), vb(bytes);
    if (!kb || !sb || !vb) return Status::malloc_failed;
    uint32_t total = 0;
    NUX_TRY(prng_bytes(sb.data(), &total, b, nullptr, 0, hash_has160, bytes));  // SEED: a constant
    // KEY as b / 8 big-endian bytes, every stored word read.
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t sig = bytes - 1 - i;
        kb[i] = static_cast<uint8_t>(sig / 4 < static_cast<uint32_t>(key->length) ? key->words[sig / 4] >> (8 * (sig % 4)) : 0);
    }
    // VAL = (KEY + SEED) mod 2^b, byte by byte with the carry, in fixed time.
    uint32_t carry = 0;
    for (uint32_t i = bytes; i-- > 0;) {
        const uint32_t sum = static_cast<uint32_t>(kb[i]) + sb[i] + carry;
        kb[i] = static_cast<uint8_t>(sum);
        carry = sum >> 8;
    }
    NUX_TRY(prng_bytes(vb.data(), &total, b, kb.data(), b, hash_has160, bytes));
    // The b-bit value in limbs, reduced modulo q by Montgomery arithmetic.
    const size_t vl = (total + 7) / 8;
    SecureBuffer<uint64_t, 8> v(vl == 0 ? 1 : vl, kZeroed);
    if (!v) return Status::malloc_failed;
    for (uint32_t i = 0; i < total; ++i) {
        const uint32_t sig = total - 1 - i;
        v[sig / 8] |= static_cast<uint64_t>(vb[i]) << (8 * (sig % 8));
    }
    Q.reduce(out, v.data(), vl);
    return Status::ok;
}

}  // namespace kcdsa_detail

Status kcdsa_derive_secret(BIGINT* out, const BIGINT* key, const BIGINT* q, BIGINT_POOL* pool) noexcept {
    if (out == nullptr || key == nullptr || q == nullptr || pool == nullptr) return Status::invalid_input;
    const uint32_t b = secret_bits(q);
    if (key->negative || static_cast<uint32_t>(bigint_bit_length(key)) > b) return Status::invalid_input;
    if (bigint_is_odd(q) && bigint_bit_length(q) >= 2) {
        SecretModulus Q;
        NUX_TRY(Q.set_up(q, pool));
        SecureBuffer<uint64_t, 8> r(Q.limbs());
        if (!r) return Status::malloc_failed;
        BigintPtr shaped(bigint_new(q->length));
        if (!shaped) return Status::malloc_failed;
        NUX_TRY(bigint_copy(shaped, key));
        NUX_TRY(kcdsa_detail::derive_secret_limbs(r.data(), shaped, q, Q));
        return pkey_secret_bigint(out, r.data(), Q.limbs());
    }
    // An even q (no usable domain has one): the same value by division.
    const uint32_t bytes = b / 8;
    PoolValue seed(pool, q->length + 1);
    if (!seed) return Status::malloc_failed;
    NUX_TRY(kcdsa_prng(seed, b, nullptr, 0));
    SecureBuffer<uint8_t, 128> kb(bytes), sb(bytes);
    if (!kb || !sb) return Status::malloc_failed;
    NUX_TRY(bigint_to_bytes(kb.data(), key, bytes));
    NUX_TRY(bigint_to_bytes(sb.data(), seed, bytes));
    uint32_t carry = 0;
    for (uint32_t i = bytes; i-- > 0;) {
        const uint32_t sum = static_cast<uint32_t>(kb[i]) + sb[i] + carry;
        kb[i] = static_cast<uint8_t>(sum);
        carry = sum >> 8;
    }
    NUX_TRY(kcdsa_prng(out, b, kb.data(), b));
    return bigint_mod(out, out, q, pool);
}

Status kcdsa_candidates_digest(BIGINT* j, bool have_j, BIGINT* q, BIGINT* p, const uint8_t* seed,
                               uint32_t seed_length, uint32_t count, uint32_t L, uint32_t N, int32_t hash_id,
                               BIGINT_POOL* pool) noexcept {
    if (j == nullptr || q == nullptr || p == nullptr || seed == nullptr || pool == nullptr || N == 0 || L <= N ||
        seed_length > 4096)
        return Status::invalid_input;
    if (!have_j) {
        const uint32_t jbits = 8 * (L - N);
        NUX_TRY(kcdsa_prng_digest(j, jbits - 4, seed, 8 * seed_length, hash_id));
        NUX_TRY(bigint_set_bit(j, static_cast<int32_t>(jbits - 1)));
        NUX_TRY(bigint_set_bit(j, 0));
    }
    uint8_t in[4096 + 4];
    std::memcpy(in, seed, seed_length);
    store_be32(in + seed_length, count);
    NUX_TRY(kcdsa_prng_digest(q, 8 * N, in, 8 * (seed_length + 4), hash_id));
    NUX_TRY(bigint_set_bit(q, static_cast<int32_t>(8 * N - 1)));
    NUX_TRY(bigint_set_bit(q, 0));
    NUX_TRY(bigint_mul(p, j, q));
    NUX_TRY(bigint_lshift(p, p, 1));
    return bigint_add_word(p, p, 1);
}

Status kcdsa_candidates(BIGINT* j, bool have_j, BIGINT* q, BIGINT* p, const uint8_t* seed,
                        uint32_t seed_length, uint32_t count, uint32_t L, uint32_t N,
                        BIGINT_POOL* pool) noexcept {
    return kcdsa_candidates_digest(j, have_j, q, p, seed, seed_length, count, L, N, hash_has160, pool);
}

namespace {

// Whether one of the first `depth` sieve primes r divides q or p = 2 j q + 1,
// from q mod r and j mod r (both are far above every r, so r | q or r | p
// means a composite): the verdicts of bigint_has_small_factor on q and on p
// in one pass over q's residues, which ends at the first factor.
bool q_or_p_has_small_factor(const BIGINT* q, const uint32_t* j_residue, int32_t depth) noexcept {
    for (int32_t i = 0; i < depth; ++i) {
        const uint64_t r = small_primes[i];
        const uint64_t qr = bigint_mod_word(q, small_primes[i]);
        if (qr == 0 || (2 * j_residue[i] * qr + 1) % r == 0) return true;
    }
    return false;
}

// 2^(n - 1) mod n == 1 for the odd candidate n: every prime passes, so
// putting this before the probable-prime test rejects only composites (the
// results stay the same) and spares most composites the test's random
// witnesses. 1 passed, 0 composite, or a negative code.
int32_t passes_base2(const BIGINT* n, BIGINT_POOL* pool) noexcept {
    PoolValue two(pool, 1), nm1(pool, n->length), y(pool, n->length + 1);
    if (!two || !nm1 || !y) return to_int(Status::malloc_failed);
    if (const Status st = bigint_set_word(two, 2); failed(st)) return to_int(st);
    if (const Status st = bigint_sub_word(nm1, n, 1); failed(st)) return to_int(st);
    if (const Status st = bigint_mod_exp(y, two, nm1, n, pool); failed(st)) return to_int(st);
    return y->length == 1 && y->words[0] == 1 ? 1 : 0;
}

// The probable-prime test after the base-2 test above.
int32_t is_prime_candidate(const BIGINT* n, BIGINT_POOL* pool) noexcept {
    const int32_t base2 = passes_base2(n, pool);
    return base2 != 1 ? base2 : bigint_is_probable_prime(n, pool);
}

}  // namespace

Status kcdsa_search_domain(KcdsaDomainSearch* out, uint32_t L, uint32_t N, int32_t hash_id) noexcept {
    if (out == nullptr || out->p == nullptr || out->q == nullptr || out->g == nullptr || out->j == nullptr ||
        out->h == nullptr || N == 0 || N > sizeof out->seed || L <= N)
        return Status::invalid_input;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    BIGINT* j = out->j;
    BIGINT* q = out->q;
    BIGINT* p = out->p;
    BIGINT* h = out->h;
    BIGINT* g = out->g;
    const int32_t pw = static_cast<int32_t>(L / 4) + 2;
    PoolValue e(pool, pw);
    if (!e) return Status::malloc_failed;
    uint8_t* seed = out->seed;
    const int32_t j_depth = bigint_sieve_depth(L - N);
    const int32_t p_depth = bigint_sieve_depth(L);
    std::array<uint32_t, kSmallPrimeCount> j_residue{};
    uint32_t count = 0;
    for (bool found = false; !found;) {
        NUX_TRY(drbg_random_bytes(seed, N));
        NUX_TRY(kcdsa_candidates_digest(j, false, q, p, seed, N, 1, L, N, hash_id, pool));
        // Trial division first: it rejects only candidates that the
        // probable-prime test would reject too, so the results are the same.
        if (bigint_has_small_factor(j, j_depth)) continue;
        int32_t prime = is_prime_candidate(j, pool);
        if (prime < 0) return to_status(prime);
        if (prime == 0) continue;
        // j's residues modulo the sieve primes, once per j: p = 2 j q + 1 is
        // then sieved from q's residues alone (8 N bits, not 8 L).
        for (int32_t i = 0; i < p_depth; ++i) j_residue[i] = bigint_mod_word(j, small_primes[i]);
        for (count = 1; count <= kMaxCount; ++count) {
            NUX_TRY(kcdsa_candidates_digest(j, true, q, p, seed, N, count, L, N, hash_id, pool));
            if (static_cast<uint32_t>(bigint_bit_length(p)) > 8 * L) continue;
            // Both sieves before either test: most candidates fail one.
            if (q_or_p_has_small_factor(q, j_residue.data(), p_depth)) continue;
            prime = is_prime_candidate(q, pool);
            if (prime < 0) return to_status(prime);
            if (prime == 0) continue;
            prime = is_prime_candidate(p, pool);
            if (prime < 0) return to_status(prime);
            if (prime == 0) continue;
            found = true;
            break;
        }
    }
    // g = h^(2 j) mod p for a random h, drawn again while g = 1 (or 0).
    NUX_TRY(bigint_lshift(e, j, 1));
    int draws = 0;
    do {
        if (++draws > kMaxDraws) return Status::failed;
        NUX_TRY(bigint_random(h, 4u * static_cast<uint32_t>(p->length)));
        NUX_TRY(bigint_mod_exp(g, h, e, p, pool));
    } while (bigint_bit_length(g) < 2);

    out->count = count;
    return Status::ok;
}

Status kcdsa_generate_params(NUX_KCDSA_PARAMS* params, uint32_t requested_bytes) noexcept {
    if (params == nullptr) return Status::invalid_input;
    uint32_t L = 256, N = 32;
    if (requested_bytes < 128) {
        L = 128;
        N = 20;
    } else if (requested_bytes < 256) {
        L = 128 + 32 * ((requested_bytes - 128) / 32);
        N = 20;
    }
    KcdsaDomainSearch found{};
    BigintPtr j(bigint_new(L / 4 + 2)), q(bigint_new(L / 4 + 2)), p(bigint_new(L / 4 + 2)), h(bigint_new(L / 4 + 2)),
        g(bigint_new(L / 4 + 2));
    if (!j || !q || !p || !h || !g) return Status::malloc_failed;
    found.p = p;
    found.q = q;
    found.g = g;
    found.j = j;
    found.h = h;
    NUX_TRY(kcdsa_search_domain(&found, L, N, hash_has160));
    const uint8_t* seed = found.seed;
    const uint32_t count = found.count;
    if (ensure(params->p) == nullptr || ensure(params->q) == nullptr || ensure(params->g) == nullptr ||
        ensure(params->j) == nullptr || ensure(params->counter) == nullptr)
        return Status::malloc_failed;
    NUX_TRY(bigint_copy(params->p, p));
    NUX_TRY(bigint_copy(params->q, q));
    NUX_TRY(bigint_copy(params->g, g));
    NUX_TRY(bigint_copy(params->j, j));
    NUX_TRY(bigint_set_word(params->counter, count));
    auto* stored = static_cast<uint8_t*>(std::malloc(N));
    if (stored == nullptr) return Status::malloc_failed;
    std::memcpy(stored, seed, N);
    if (params->seed != nullptr) {
        secure_zero(params->seed, params->seed_length);
        std::free(params->seed);
    }
    params->seed = stored;
    params->seed_length = N;
    return Status::ok;
}

Status kcdsa_generate_key(BIGINT* x, BIGINT* y, const NUX_KCDSA_PARAMS* params) noexcept {
    if (x == nullptr || y == nullptr) return Status::invalid_input;
    NUX_TRY(check_params(params));
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const BIGINT* q = params->q;
    PoolValue xkey(pool, q->length + 1), xinv(pool, q->length + 1);
    if (!xkey || !xinv) return Status::malloc_failed;
    int draws = 0;
    do {
        if (++draws > kMaxDraws) return Status::failed;
        NUX_TRY(bigint_random(xkey, secret_bits(q) / 8));
        NUX_TRY(kcdsa_derive_secret(x, xkey, q, pool));
    } while (bigint_is_zero(x));
    NUX_TRY(bigint_mod_inverse_blinded(xinv, x, q, pool));
    return bigint_mod_exp_consttime_bits(y, params->g, xinv, params->p, bigint_bit_length(q), pool);
}

Status kcdsa_check_key_pair(const BIGINT* x, const BIGINT* y, const NUX_KCDSA_PARAMS* params) noexcept {
    if (x == nullptr || y == nullptr) return Status::invalid_input;
    NUX_TRY(check_params(params));
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t pw = params->p->length + 1;
    PoolValue xr(pool, pw), xinv(pool, pw), yy(pool, pw);
    if (!xr || !xinv || !yy) return Status::malloc_failed;
    NUX_TRY(bigint_mod(xr, x, params->q, pool));
    if (bigint_is_zero(xr)) return Status::kcdsa_keypair_invalid;
    const Status s = bigint_mod_inverse_blinded(xinv, xr, params->q, pool);
    if (s == Status::bigint_gcd_not_one) return Status::kcdsa_keypair_invalid;
    NUX_TRY(s);
    NUX_TRY(bigint_mod_exp_consttime_bits(yy, params->g, xinv, params->p, bigint_bit_length(params->q), pool));
    return bigint_cmp(yy, y) == 0 ? Status::ok : Status::kcdsa_keypair_invalid;
}

namespace kcdsa_detail {

Status sign_with_k(NUX_KCDSA_SIG* sig, bool* zero, int32_t hash_id, const uint8_t* digest,
                   uint32_t digest_len, const NUX_KCDSA_PARAMS* params, const BIGINT* x, const BIGINT* k,
                   BIGINT_POOL* pool) noexcept {
    if (sig == nullptr || zero == nullptr || x == nullptr || k == nullptr || pool == nullptr)
        return Status::invalid_input;
    NUX_TRY(validate_digest(hash_id, digest, digest_len));
    NUX_TRY(check_params(params));
    const uint32_t hlen = digest_len;
    const BIGINT* p = params->p;
    const BIGINT* q = params->q;
    const int32_t pw = p->length + 1;
    PoolValue w(pool, pw), e(pool, pw);
    if (!w || !e) return Status::malloc_failed;
    if (sig->s == nullptr && (sig->s = bigint_new(q->length + 1)) == nullptr) return Status::malloc_failed;
    // The secret arithmetic on fixed limbs: k and x modulo q, and k as the
    // exponent over q's bits.
    SecretModulus Q;
    MontModulus P;
    NUX_TRY(Q.set_up(q, pool));
    NUX_TRY(P.set_up_public(p, pool));  // p is public
    const size_t nq = Q.limbs(), np = P.limbs();
    SecureBuffer<uint64_t, 4 * 5 + 3 * 32> mem(4 * nq + 3 * np);
    if (!mem) return Status::malloc_failed;
    uint64_t* xl = mem.data();
    uint64_t* kl = xl + nq;
    uint64_t* el = kl + nq;
    uint64_t* sl = el + nq;
    uint64_t* g = sl + nq;
    uint64_t* kp = g + np;
    uint64_t* wl = kp + np;
    NUX_TRY(Q.load(xl, x));
    NUX_TRY(Q.load(kl, k));
    if (nq > np) return Status::invalid_input;
    for (size_t i = 0; i < np; ++i) kp[i] = i < nq ? kl[i] : 0;
    // W = g^k mod p as |p| bytes; r = H(W). W is public: the verifier
    // recomputes it as y^s g^e.
    NUX_TRY(P.load(g, params->g));
    NUX_TRY(mont_exp_consttime(P, wl, g, kp, static_cast<size_t>(bigint_bit_length(q))));
    ct::declassify(wl, np * sizeof(uint64_t));
    NUX_TRY(P.store(w, wl));
    uint8_t r[64] = {};
    NUX_TRY(hash_fixed(r, w, static_cast<uint32_t>(bigint_byte_length(p)), hash_id));
    // e = (r xor D) mod q; s = x (k - e) mod q.
    NUX_TRY(xor_mod(e, r, digest, hlen, q, pool));
    bigint_detail::to_limbs(el, nq, e);
    Q.sub(sl, kl, el);
    Q.mul(sl, xl, sl);
    NUX_TRY(Q.store_public(sig->s, sl));  // the signature is published
    std::memcpy(sig->r, r, sizeof r);
    *zero = bigint_is_zero(sig->s);
    return Status::ok;
}

}  // namespace kcdsa_detail

Status kcdsa_sign(NUX_KCDSA_SIG* sig, int32_t hash_id, const uint8_t* digest, uint32_t digest_len,
                  const NUX_KCDSA_PARAMS* params, const BIGINT* x) noexcept {
    if (sig == nullptr || x == nullptr) return Status::invalid_input;
    NUX_TRY(validate_digest(hash_id, digest, digest_len));
    NUX_TRY(check_params(params));
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const BIGINT* q = params->q;
    PoolValue kkey(pool, q->length + 1), k(pool, q->length + 1);
    if (!kkey || !k) return Status::malloc_failed;
    // A private value of 0 modulo q makes every s zero: refused, not
    // redrawn (a public verdict on a broken key). sign_with_k reduces x.
    {
        SecretModulus Q;
        NUX_TRY(Q.set_up(q, pool));
        SecureBuffer<uint64_t, 8> xl(Q.limbs());
        if (!xl) return Status::malloc_failed;
        NUX_TRY(Q.load(xl.data(), x));
        uint64_t zero = limbs_zero_mask(xl.data(), Q.limbs());
        ct::declassify(&zero, sizeof zero);
        if (zero != 0) return Status::invalid_input;
    }
    const BIGINT* xr = x;
    SecretModulus Q;
    NUX_TRY(Q.set_up(q, pool));
    SecureBuffer<uint64_t, 8> kl(Q.limbs());
    if (!kl) return Status::malloc_failed;
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        NUX_TRY(bigint_random(kkey, secret_bits(q) / 8));
        NUX_TRY(kcdsa_detail::derive_secret_limbs(kl.data(), kkey, q, Q));
        // A zero k is drawn again: whether a draw is rejected is public.
        uint64_t k_zero = limbs_zero_mask(kl.data(), Q.limbs());
        ct::declassify(&k_zero, sizeof k_zero);
        if (k_zero != 0) continue;
        NUX_TRY(pkey_secret_bigint(k, kl.data(), Q.limbs()));
        bool zero = true;
        NUX_TRY(kcdsa_detail::sign_with_k(sig, &zero, hash_id, digest, digest_len, params, xr, k, pool));
        if (!zero) return Status::ok;
    }
    return Status::failed;
}

Status kcdsa_verify(const NUX_KCDSA_SIG* sig, int32_t hash_id, const uint8_t* digest, uint32_t digest_len,
                    const NUX_KCDSA_PARAMS* params, const BIGINT* y) noexcept {
    if (sig == nullptr || y == nullptr) return Status::invalid_input;
    NUX_TRY(validate_digest(hash_id, digest, digest_len));
    NUX_TRY(check_params(params));
    const BIGINT* p = params->p;
    const BIGINT* q = params->q;
    const BIGINT* s = sig->s;
    if (s == nullptr || s->negative || bigint_is_zero(s) || bigint_ucmp(s, q) >= 0)
        return Status::kcdsa_signature_invalid;
    PoolPtr pool;
    if (!pool) return Status::malloc_failed;
    const int32_t pw = p->length + 1;
    PoolValue e(pool, pw), a(pool, pw);
    if (!e || !a) return Status::malloc_failed;
    // W' = y^s g^e mod p, both powers in one pass.
    NUX_TRY(xor_mod(e, sig->r, digest, digest_len, q, pool));
    NUX_TRY(bigint_mod_exp2(a, y, s, params->g, e, p, pool));
    uint8_t r[64];
    NUX_TRY(hash_fixed(r, a, static_cast<uint32_t>(bigint_byte_length(p)), hash_id));
    if (ct_equal(r, sig->r, digest_len)) return Status::ok;
    // A signer that hashed W without its leading zero bytes.
    NUX_TRY(hash_fixed(r, a, static_cast<uint32_t>(bigint_byte_length(a)), hash_id));
    return ct_equal(r, sig->r, digest_len) ? Status::ok : Status::kcdsa_signature_invalid;
}

Status kcdsa_prefix_block(uint8_t out[64], const BIGINT* y) noexcept {
    if (out == nullptr || y == nullptr) return Status::invalid_input;
    // y mod 2^512: the low 64 bytes of y's big-endian form.
    const uint32_t ylen = static_cast<uint32_t>(bigint_byte_length(y));
    const uint32_t width = ylen > 64 ? ylen : 64;
    SecureBuffer<uint8_t, 512> ybytes(width);
    if (!ybytes) return Status::malloc_failed;
    NUX_TRY(bigint_to_bytes(ybytes.data(), y, width));
    std::memcpy(out, ybytes.data() + (width - 64), 64);
    return Status::ok;
}

Status kcdsa_message_digest(uint8_t* out, uint32_t* out_len, const uint8_t* message, uint32_t message_len,
                            int32_t hash_id, const BIGINT* y) noexcept {
    if (out == nullptr || out_len == nullptr || y == nullptr || (message == nullptr && message_len > 0))
        return Status::invalid_input;
    if (kcdsa_hash_length(hash_id) == 0) return Status::invalid_input;
    uint8_t block[64];
    WipeOnExit<uint8_t[64]> wipe_block(block);
    NUX_TRY(kcdsa_prefix_block(block, y));
    NUX_HASH_CTX ctx;
    WipeOnExit<NUX_HASH_CTX> wipe_ctx(ctx);
    NUX_TRY(hash_init(&ctx, hash_id));
    NUX_TRY(hash_update(&ctx, block, 64));
    NUX_TRY(hash_update(&ctx, message, message_len));
    return hash_final(&ctx, out, out_len);
}

Status kcdsa_encode_signature(uint8_t* out, uint32_t* out_len, const NUX_KCDSA_SIG* sig,
                              int32_t hash_id) noexcept {
    if (out_len == nullptr || sig == nullptr || sig->s == nullptr) return Status::invalid_input;
    const uint32_t rlen = kcdsa_hash_length(hash_id);
    if (rlen == 0) return Status::invalid_input;
    const uint32_t bound = bigint_der_length(sig->s) + rlen + 19;
    if (out == nullptr) {
        *out_len = bound;
        return Status::ok;
    }
    const uint32_t slen = static_cast<uint32_t>(bigint_byte_length(sig->s));
    SecureBuffer<uint8_t, 128> mag(slen);
    if (!mag) return Status::malloc_failed;
    NUX_TRY(bigint_to_bytes(mag.data(), sig->s, slen));
    // Sizes first (a counting writer), then the bytes.
    der::Writer count = der::writer(nullptr, UINT32_MAX);
    NUX_TRY(der::write_bit_string(count, 0, sig->r, rlen));
    NUX_TRY(der::write_unsigned_integer(count, mag.data(), slen));
    der::Writer w = der::writer(out, bound);
    NUX_TRY(der::write_sequence_header(w, count.size));
    NUX_TRY(der::write_bit_string(w, 0, sig->r, rlen));
    NUX_TRY(der::write_unsigned_integer(w, mag.data(), slen));
    *out_len = w.size;
    return Status::ok;
}

Status kcdsa_decode_signature(NUX_KCDSA_SIG* sig, const uint8_t* der, uint32_t der_len,
                              int32_t hash_id) noexcept {
    if (sig == nullptr || (der == nullptr && der_len > 0)) return Status::invalid_input;
    const uint32_t rlen = kcdsa_hash_length(hash_id);
    if (rlen == 0) return Status::invalid_input;
    der::Reader outer = der::reader(der, der_len);
    der::Reader in;
    NUX_TRY(der::read_sequence(outer, &in));
    der::Element bits;
    NUX_TRY(der::read_element(in, 0x03, &bits));
    if (bits.length != rlen + 1) return Status::asn1_length_bad;
    const uint8_t* content = nullptr;
    uint32_t length = 0;
    NUX_TRY(der::read_integer(in, &content, &length));
    if (in.left != 0) return Status::asn1_length_bad;
    if (sig->s == nullptr && (sig->s = bigint_new(kBigintMinWords)) == nullptr) return Status::malloc_failed;
    NUX_TRY(bigint_from_bytes(sig->s, content, length));
    std::memset(sig->r, 0, sizeof sig->r);
    std::memcpy(sig->r, bits.content + 1, rlen);  // the unused-bits byte is skipped unread
    return Status::ok;
}

}  // namespace nux
