// Points, affine coordinates, the SEC 1 octet forms and the DER OCTET
// STRING of a public key; see ec_point.h.
#include "ec/ec_point.h"

#include <cstdlib>
#include <cstring>

#include "bigint/bigint_encoding.h"
#include "bigint/bigint_mod.h"
#include "ec/ec_detail.h"
#include "ec/ecp_fixed.h"
#include "ec/gf2m.h"

namespace nux {

using ec_detail::is_one;
using ec_detail::Scratch;
using ec_detail::UsePool;

namespace {

bool field_ok(const NUX_EC_CURVE* c) noexcept {
    return (c->field_type == EC_FIELD_PRIME || c->field_type == EC_FIELD_BINARY) && c->field != nullptr &&
           c->a != nullptr && c->b != nullptr && c->method.reduce != nullptr &&
           c->method.field_mul != nullptr && c->method.field_sqr != nullptr && c->method.field_inv != nullptr;
}

int32_t words_of(const NUX_EC_CURVE* c) noexcept { return c->field->length + 1; }

}  // namespace

NUX_EC_POINT* ec_point_new(const NUX_EC_CURVE* curve) noexcept {
    int32_t words = 16;
    if (curve != nullptr) {
        if (curve->field_type != EC_FIELD_PRIME && curve->field_type != EC_FIELD_BINARY) return nullptr;
        if (curve->field == nullptr) return nullptr;
        words = curve->field->capacity;
    }
    auto* P = static_cast<NUX_EC_POINT*>(std::calloc(1, sizeof(NUX_EC_POINT)));
    if (P == nullptr) return nullptr;
    P->X = bigint_new(words);
    P->Y = bigint_new(words);
    P->Z = bigint_new(words);
    if (P->X == nullptr || P->Y == nullptr || P->Z == nullptr) {
        ec_point_free(P);
        return nullptr;
    }
    return P;
}

void ec_point_clear(NUX_EC_POINT* P) noexcept {
    if (P == nullptr) return;
    bigint_free(P->X);
    bigint_free(P->Y);
    bigint_free(P->Z);
    P->X = P->Y = P->Z = nullptr;
}

void ec_point_free(NUX_EC_POINT* P) noexcept {
    if (P == nullptr) return;
    ec_point_clear(P);
    std::free(P);
}

Status ec_point_copy(NUX_EC_POINT* dst, const NUX_EC_POINT* src) noexcept {
    if (src == nullptr) return Status::ok;
    if (dst == nullptr) return Status::invalid_input;
    if (dst == src) return Status::ok;
    BIGINT** d[3] = {&dst->X, &dst->Y, &dst->Z};
    const BIGINT* s[3] = {src->X, src->Y, src->Z};
    for (int i = 0; i < 3; ++i) {
        if (s[i] == nullptr) continue;
        if (*d[i] == nullptr) *d[i] = bigint_dup(s[i]);
        else NUX_TRY(bigint_copy(*d[i], s[i]));
        if (*d[i] == nullptr) return Status::malloc_failed;
    }
    dst->flags = src->flags;
    return Status::ok;
}

NUX_EC_POINT* ec_point_dup(const NUX_EC_POINT* src) noexcept {
    if (src == nullptr) return nullptr;
    auto* P = static_cast<NUX_EC_POINT*>(std::calloc(1, sizeof(NUX_EC_POINT)));
    if (P == nullptr) return nullptr;
    if (failed(ec_point_copy(P, src)) || P->X == nullptr || P->Y == nullptr || P->Z == nullptr) {
        ec_point_free(P);
        return nullptr;
    }
    return P;
}

Status ec_point_set_affine(const NUX_EC_CURVE* curve, NUX_EC_POINT* P, const BIGINT* x, const BIGINT* y,
                           BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || P == nullptr || x == nullptr || y == nullptr) return Status::invalid_input;
    if (P->X == nullptr || P->Y == nullptr || P->Z == nullptr) return Status::invalid_input;
    if (!field_ok(curve)) return Status::ec_field_bad;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    NUX_TRY(curve->method.reduce(P->X, x, curve->field, p));
    NUX_TRY(curve->method.reduce(P->Y, y, curve->field, p));
    NUX_TRY(bigint_set_int(P->Z, 1));
    P->flags &= ~kEcPointInfinity;
    return Status::ok;
}

Status ec_point_get_affine(const NUX_EC_CURVE* curve, BIGINT* x, BIGINT* y, const NUX_EC_POINT* P,
                           BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || x == nullptr || y == nullptr || P == nullptr) return Status::invalid_input;
    if (P->flags & kEcPointInfinity) return Status::ec_point_infinity;
    if (!field_ok(curve)) return Status::ec_field_bad;
    if (P->X == nullptr || P->Y == nullptr || P->Z == nullptr) return Status::invalid_input;
    if (is_one(P->Z)) {
        NUX_TRY(bigint_copy(x, P->X));
        return bigint_copy(y, P->Y);
    }
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    Scratch<2> s(p, words_of(curve));
    if (!s) return Status::malloc_failed;
    BIGINT *t = s[0], *u = s[1];
    const NUX_EC_METHOD& m = curve->method;
    // the catalogue's primes: the fixed-width inversion (the same value)
    bool done = false;
    NUX_TRY(ecp_fixed::field_inverse(ecp_fixed::kind_of(curve), t, P->Z, &done));
    if (!done) NUX_TRY(m.field_inv(t, P->Z, curve->field, p));
    NUX_TRY(m.field_sqr(u, t, curve->field, p));
    NUX_TRY(m.field_mul(x, P->X, u, curve->field, p));
    NUX_TRY(m.field_mul(t, t, u, curve->field, p));
    return m.field_mul(y, P->Y, t, curve->field, p);
}

int32_t ec_point_ybit(const NUX_EC_CURVE* curve, const BIGINT* x, const BIGINT* y, BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || x == nullptr || y == nullptr) return 0;
    if (curve->field_type == EC_FIELD_PRIME) return static_cast<int32_t>(y->words[0] & 1u);
    if (!field_ok(curve) || bigint_is_zero(x)) return 0;
    UsePool p(pool);
    if (!p) return 0;
    PoolValue t(p, words_of(curve));
    if (!t) return 0;
    if (failed(curve->method.field_inv(t, x, curve->field, p))) return 0;
    if (failed(curve->method.field_mul(t, y, t, curve->field, p))) return 0;
    return static_cast<int32_t>(t->words[0] & 1u);
}

Status ec_point_decompress(const NUX_EC_CURVE* curve, NUX_EC_POINT* P, const BIGINT* x, int32_t ybit,
                           BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || P == nullptr || x == nullptr) return Status::invalid_input;
    if (!field_ok(curve)) return Status::ec_field_bad;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    Scratch<4> s(p, 2 * words_of(curve));
    if (!s) return Status::malloc_failed;
    BIGINT *xr = s[0], *alpha = s[1], *t = s[2], *beta = s[3];
    const BIGINT* f = curve->field;
    const NUX_EC_METHOD& m = curve->method;
    if (curve->field_type == EC_FIELD_PRIME) {
        NUX_TRY(bigint_mod(xr, x, f, p));
        NUX_TRY(bigint_mod_sqr(alpha, xr, f, p));
        NUX_TRY(bigint_mod_mul(alpha, alpha, xr, f, p));
        NUX_TRY(bigint_mod_mul(t, curve->a, xr, f, p));
        NUX_TRY(bigint_mod_add(alpha, alpha, t, f, p));
        NUX_TRY(bigint_mod_add(alpha, alpha, curve->b, f, p));
        NUX_TRY(bigint_mod_sqrt(beta, alpha, f, p));
        if (static_cast<int32_t>(beta->words[0] & 1u) != (ybit & 1)) {
            if (bigint_is_zero(beta)) return Status::ec_conversion_bad;
            NUX_TRY(bigint_sub(beta, f, beta));
        }
        return ec_point_set_affine(curve, P, xr, beta, p);
    }
    NUX_TRY(m.reduce(xr, x, f, p));
    if (bigint_is_zero(xr)) {
        // y = b^(2^(m-1)), the square root of b.
        NUX_TRY(bigint_copy(beta, curve->b));
        const int32_t deg = gf2m_degree(f);
        for (int32_t i = 1; i < deg; ++i) NUX_TRY(m.field_sqr(beta, beta, f, p));
        return ec_point_set_affine(curve, P, xr, beta, p);
    }
    // beta = x + a + b / x^2; z^2 + z = beta; y = x z.
    NUX_TRY(m.field_sqr(t, xr, f, p));
    NUX_TRY(m.field_inv(t, t, f, p));
    NUX_TRY(m.field_mul(t, curve->b, t, f, p));
    NUX_TRY(gf2m_add(alpha, xr, curve->a));
    NUX_TRY(gf2m_add(alpha, alpha, t));
    const Status st = gf2m_solve_quadratic(beta, alpha, f, p);
    if (st == Status::gf2m_no_solution) return Status::ec_conversion_bad;
    NUX_TRY(st);
    if (static_cast<int32_t>(beta->words[0] & 1u) != (ybit & 1)) beta->words[0] ^= 1u;
    bigint_detail::normalise(beta);
    NUX_TRY(m.field_mul(t, xr, beta, f, p));
    return ec_point_set_affine(curve, P, xr, t, p);
}

int32_t ec_point_is_on_curve(const NUX_EC_CURVE* curve, const NUX_EC_POINT* P, BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || P == nullptr || pool == nullptr) return 0;
    if (P->flags & kEcPointInfinity) return 0;
    if (!field_ok(curve)) return 0;
    Scratch<4> s(pool, 2 * words_of(curve));
    if (!s) return 0;
    BIGINT *x = s[0], *y = s[1], *l = s[2], *r = s[3];
    if (failed(ec_point_get_affine(curve, x, y, P, pool))) return 0;
    const BIGINT* f = curve->field;
    const NUX_EC_METHOD& m = curve->method;
    auto ok = [](Status st) { return st == Status::ok; };
    if (curve->field_type == EC_FIELD_PRIME) {
        // x^3 + a x + b = y^2 (mod p)
        if (!ok(bigint_mod(x, x, f, pool)) || !ok(bigint_mod(y, y, f, pool))) return 0;
        if (!ok(bigint_mod_sqr(l, x, f, pool)) || !ok(bigint_mod_add(l, l, curve->a, f, pool)) ||
            !ok(bigint_mod_mul(l, l, x, f, pool)) || !ok(bigint_mod_add(l, l, curve->b, f, pool)))
            return 0;
        if (!ok(bigint_mod_sqr(r, y, f, pool))) return 0;
        return bigint_cmp(l, r) == 0 ? 1 : 0;
    }
    // x^2 (x + a) + b = y (y + x)
    if (!ok(m.reduce(x, x, f, pool)) || !ok(m.reduce(y, y, f, pool))) return 0;
    if (!ok(gf2m_add(l, x, curve->a)) || !ok(m.field_sqr(r, x, f, pool)) ||
        !ok(m.field_mul(l, l, r, f, pool)) || !ok(gf2m_add(l, l, curve->b)))
        return 0;
    if (!ok(gf2m_add(r, y, x)) || !ok(m.field_mul(r, r, y, f, pool))) return 0;
    if (!ok(m.reduce(l, l, f, pool))) return 0;
    return bigint_cmp(l, r) == 0 ? 1 : 0;
}

int32_t ec_point_compare(const NUX_EC_CURVE* curve, const NUX_EC_POINT* P, const NUX_EC_POINT* Q,
                         BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || P == nullptr || Q == nullptr) return -1;
    if (!field_ok(curve)) return -1;
    const bool po = (P->flags & kEcPointInfinity) != 0, qo = (Q->flags & kEcPointInfinity) != 0;
    if (po) return qo ? 0 : 1;
    if (qo) return 1;
    if (P->X == nullptr || P->Y == nullptr || P->Z == nullptr || Q->X == nullptr || Q->Y == nullptr ||
        Q->Z == nullptr)
        return -1;
    const bool z1 = is_one(P->Z), z2 = is_one(Q->Z);
    if (z1 && z2) return bigint_cmp(P->X, Q->X) != 0 || bigint_cmp(P->Y, Q->Y) != 0 ? 1 : 0;
    UsePool p(pool);
    if (!p) return to_int(Status::malloc_failed);
    Scratch<4> s(p, 2 * words_of(curve));
    if (!s) return to_int(Status::malloc_failed);
    BIGINT *u1 = s[0], *u2 = s[1], *t1 = s[2], *t2 = s[3];
    const BIGINT* f = curve->field;
    const NUX_EC_METHOD& m = curve->method;
    // U1 = X1 Z2^2, U2 = X2 Z1^2 (t1 = Z2^2, t2 = Z1^2 kept for S)
    if (!z2) {
        if (const Status st = m.field_sqr(t1, Q->Z, f, p); failed(st)) return to_int(st);
        if (const Status st = m.field_mul(u1, P->X, t1, f, p); failed(st)) return to_int(st);
    } else if (const Status st = bigint_copy(u1, P->X); failed(st)) {
        return to_int(st);
    }
    if (!z1) {
        if (const Status st = m.field_sqr(t2, P->Z, f, p); failed(st)) return to_int(st);
        if (const Status st = m.field_mul(u2, Q->X, t2, f, p); failed(st)) return to_int(st);
    } else if (const Status st = bigint_copy(u2, Q->X); failed(st)) {
        return to_int(st);
    }
    if (bigint_cmp(u1, u2) != 0) return 1;
    // S1 = Y1 Z2^3, S2 = Y2 Z1^3
    if (!z2) {
        if (const Status st = m.field_mul(t1, t1, Q->Z, f, p); failed(st)) return to_int(st);
        if (const Status st = m.field_mul(u1, P->Y, t1, f, p); failed(st)) return to_int(st);
    } else if (const Status st = bigint_copy(u1, P->Y); failed(st)) {
        return to_int(st);
    }
    if (!z1) {
        if (const Status st = m.field_mul(t2, t2, P->Z, f, p); failed(st)) return to_int(st);
        if (const Status st = m.field_mul(u2, Q->Y, t2, f, p); failed(st)) return to_int(st);
    } else if (const Status st = bigint_copy(u2, Q->Y); failed(st)) {
        return to_int(st);
    }
    return bigint_cmp(u1, u2) == 0 ? 0 : 1;
}

Status ec_point_to_octets(const NUX_EC_CURVE* curve, uint8_t* out, uint32_t* out_length, int32_t capacity,
                          const NUX_EC_POINT* P, int32_t form, BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || P == nullptr || capacity <= 0) return Status::invalid_input;
    if (out == nullptr && out_length == nullptr) return Status::invalid_input;
    if (form != EC_FORM_COMPRESSED && form != EC_FORM_UNCOMPRESSED && form != EC_FORM_HYBRID)
        return Status::ec_conversion_bad;
    if (P->flags & kEcPointInfinity) {
        if (out != nullptr) out[0] = 0x00;
        if (out_length != nullptr) *out_length = 1;
        return Status::ok;
    }
    const int32_t L = ec_field_length(curve);
    if (L <= 0) return L == 0 ? Status::invalid_input : to_status(L);
    const uint32_t need = form == EC_FORM_COMPRESSED ? 1u + static_cast<uint32_t>(L) : 1u + 2u * static_cast<uint32_t>(L);
    if (out == nullptr) {
        *out_length = need;
        return Status::ok;
    }
    if (static_cast<uint32_t>(capacity) < need) return Status::ec_input_too_large;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    Scratch<2> s(p, words_of(curve));
    if (!s) return Status::malloc_failed;
    BIGINT *x = s[0], *y = s[1];
    NUX_TRY(ec_point_get_affine(curve, x, y, P, p));
    auto put = [L](uint8_t* o, const BIGINT* v) -> Status {
        const Status st = bigint_to_bytes(o, v, static_cast<uint32_t>(L));
        return st == Status::bigint_input_too_large ? Status::internal : st;
    };
    out[0] = form == EC_FORM_UNCOMPRESSED ? 0x04
                                          : static_cast<uint8_t>(form + ec_point_ybit(curve, x, y, p));
    NUX_TRY(put(out + 1, x));
    if (form != EC_FORM_COMPRESSED) NUX_TRY(put(out + 1 + L, y));
    if (out_length != nullptr) *out_length = need;
    return Status::ok;
}

Status ec_point_from_octets(const NUX_EC_CURVE* curve, NUX_EC_POINT* P, const uint8_t* in, uint32_t in_length,
                            BIGINT_POOL* pool) noexcept {
    if (curve == nullptr || P == nullptr || in == nullptr || in_length == 0) return Status::invalid_input;
    const uint8_t c = in[0];
    if (c != 0x00 && c != 0x02 && c != 0x03 && c != 0x04 && c != 0x06 && c != 0x07)
        return Status::ec_conversion_bad;
    if (P->X == nullptr || P->Y == nullptr || P->Z == nullptr) return Status::invalid_input;
    if (c == 0x00) {
        if (in_length != 1) return Status::ec_conversion_bad;
        P->flags |= kEcPointInfinity;
        return bigint_set_int(P->Z, 0);
    }
    const int32_t L = ec_field_length(curve);
    if (L <= 0) return L == 0 ? Status::invalid_input : to_status(L);
    const uint64_t need = (c == 0x02 || c == 0x03) ? 1u + static_cast<uint64_t>(L) : 1u + 2u * static_cast<uint64_t>(L);
    if (in_length < need) return Status::ec_conversion_bad;
    UsePool p(pool);
    if (!p) return Status::malloc_failed;
    Scratch<2> s(p, words_of(curve));
    if (!s) return Status::malloc_failed;
    BIGINT *x = s[0], *y = s[1];
    NUX_TRY(bigint_from_bytes(x, in + 1, static_cast<uint32_t>(L)));
    if (bigint_ucmp(x, curve->field) >= 0) return Status::ec_conversion_bad;
    if (c == 0x02 || c == 0x03) {
        if (failed(ec_point_decompress(curve, P, x, c & 1, p))) return Status::ec_conversion_bad;
    } else {
        NUX_TRY(bigint_from_bytes(y, in + 1 + L, static_cast<uint32_t>(L)));
        if (bigint_ucmp(y, curve->field) >= 0) return Status::ec_conversion_bad;
        if (c != 0x04 && ec_point_ybit(curve, x, y, p) != (c & 1)) return Status::ec_conversion_bad;
        NUX_TRY(ec_point_set_affine(curve, P, x, y, p));
    }
    if (ec_point_is_on_curve(curve, P, p) == 0) return Status::ec_conversion_bad;
    return Status::ok;
}

Status ec_point_to_der(const NUX_EC_CURVE* curve, uint8_t* out, uint32_t* out_length, int32_t capacity,
                       const NUX_EC_POINT* P) noexcept {
    if (out_length == nullptr || P == nullptr || curve == nullptr) return Status::invalid_input;
    const int32_t L = ec_field_length(curve);
    if (L <= 0) return L == 0 ? Status::invalid_input : to_status(L);
    const uint32_t n = 2u * static_cast<uint32_t>(L) + 1u;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(n + 6));
    if (buf == nullptr) return Status::malloc_failed;
    uint32_t content = 0;
    const uint32_t h = ec_detail::der_write_header(buf, 0x04, n);
    Status st = ec_point_to_octets(curve, buf + h, &content, static_cast<int32_t>(n), P, EC_FORM_UNCOMPRESSED,
                                   nullptr);
    if (st == Status::ok) {
        // O encodes as one content octet: the header is rewritten for it.
        const uint32_t hh = content == n ? h : ec_detail::der_write_header(buf, 0x04, content);
        if (hh != h) std::memmove(buf + hh, buf + h, content);
        const uint32_t total = hh + content;
        if (out != nullptr) {
            if (capacity < 0 || static_cast<uint32_t>(capacity) < total) st = Status::ec_input_too_large;
            else std::memcpy(out, buf, total);
        }
        if (st == Status::ok) *out_length = total;
    }
    std::free(buf);
    return st;
}

Status ec_point_from_der(const NUX_EC_CURVE* curve, NUX_EC_POINT* P, const uint8_t* in, uint32_t in_length) noexcept {
    if (P == nullptr || in == nullptr || curve == nullptr) return Status::invalid_input;
    uint32_t off = 0, len = 0;
    NUX_TRY(ec_detail::der_read_header(in, in_length, 0x04, &off, &len));
    return ec_point_from_octets(curve, P, in + off, len, nullptr);
}

}  // namespace nux
