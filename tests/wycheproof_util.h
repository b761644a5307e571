// What the tests of Project Wycheproof's vectors share: the ids of the files'
// digest names, and where the module decides on purpose otherwise than a file
// assumes: the DSA vectors (pkey_wycheproof_dsa.vec) whose result is
// "invalid" only for an encoding the lenient DER signature reader accepts
// (pkey/dsa.h: INTEGERs read as unsigned magnitudes, long-form and
// non-minimal lengths, bytes after s and after the SEQUENCE ignored). They
// decode to the valid signature's r and s and verify.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "nux_api.h"

namespace wycheproof {

// The hash id and the MGF1 digest id of a file's digest name ("SHA-256").
inline int32_t hash_id_of(const std::string& name) {
    static const std::map<std::string, int32_t> ids = {{"SHA-1", NUX_HASH_SHA1},     {"SHA-224", NUX_HASH_SHA224},
                                                       {"SHA-256", NUX_HASH_SHA256}, {"SHA-384", NUX_HASH_SHA384},
                                                       {"SHA-512", NUX_HASH_SHA512}};
    EXPECT_TRUE(ids.count(name)) << name;
    return ids.count(name) ? ids.at(name) : 0;
}
inline uint32_t mgf_of(const std::string& name) {
    static const std::map<std::string, uint32_t> ids = {{"SHA-1", NUX_MGF1_SHA1},     {"SHA-224", NUX_MGF1_SHA224},
                                                        {"SHA-256", NUX_MGF1_SHA256}, {"SHA-384", NUX_MGF1_SHA384},
                                                        {"SHA-512", NUX_MGF1_SHA512}};
    EXPECT_TRUE(ids.count(name)) << name;
    return ids.count(name) ? ids.at(name) : 0;
}

struct Lenient {
    int tc;
    const char* reason;
};
inline constexpr Lenient kDsaLenient[] = {
    {1, "INTEGER r without its leading zero (read as an unsigned magnitude)"},
    {3, "long-form length of the SEQUENCE"},
    {4, "non-minimal length of the SEQUENCE (leading zero)"},
    {19, "bytes after the last element, inside the SEQUENCE"},
    {21, "bytes after the SEQUENCE"},
    {22, "bytes after the last element, inside the SEQUENCE"},
    {62, "bytes after the last element, inside the SEQUENCE"},
    {63, "bytes after the last element, inside the SEQUENCE"},
    {66, "bytes after the last element, inside the SEQUENCE"},
    {67, "long-form length of an INTEGER"},
    {68, "long-form length of an INTEGER"},
    {69, "non-minimal length of an INTEGER (leading zero)"},
    {70, "non-minimal length of an INTEGER (leading zero)"},
    {94, "leading zero bytes of an INTEGER (unsigned magnitude)"},
    {95, "leading zero bytes of an INTEGER (unsigned magnitude)"},
};

}  // namespace wycheproof
