// What the public-key benchmarks share: an OpenSSL key's integer parameter
// as a nux BIGINT, so both sides of a benchmark run on the same key, and
// OpenSSL's generation of finite-field parameters.
#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <vector>

#include "bigint/bigint.h"
#include "bigint/bigint_encoding.h"

namespace bench_pkey {

// The parameter `name` (OSSL_PKEY_PARAM_...) of key; the caller frees it.
inline nux::BIGINT* param(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    (void)EVP_PKEY_get_bn_param(key, name, &bn);
    std::vector<uint8_t> b(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, b.data());
    BN_free(bn);
    nux::BIGINT* v = nux::bigint_new(0);
    (void)nux::bigint_from_bytes(v, b.data(), static_cast<uint32_t>(b.size()));
    return v;
}

// OpenSSL's FIPS 186-4 parameter generation for `type` ("DSA", or "DHX"
// for X9.42 Diffie-Hellman parameters with their q) with p and q of these
// bits; null on failure. The caller frees the key.
inline EVP_PKEY* ffc_paramgen(const char* type, size_t pbits, size_t qbits) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* params = nullptr;
    char gen_type[] = "fips186_4";
    const OSSL_PARAM set[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_FFC_TYPE, gen_type, 0),
                              OSSL_PARAM_construct_size_t(OSSL_PKEY_PARAM_FFC_PBITS, &pbits),
                              OSSL_PARAM_construct_size_t(OSSL_PKEY_PARAM_FFC_QBITS, &qbits), OSSL_PARAM_END};
    if (ctx == nullptr || EVP_PKEY_paramgen_init(ctx) != 1 || EVP_PKEY_CTX_set_params(ctx, set) != 1 ||
        EVP_PKEY_paramgen(ctx, &params) != 1)
        params = nullptr;
    EVP_PKEY_CTX_free(ctx);
    return params;
}

}  // namespace bench_pkey
