// Where the module decides on purpose otherwise than a Project Wycheproof
// file assumes: the DSA vectors (pkey_wycheproof_dsa.vec) whose result is
// "invalid" only for an encoding the lenient DER signature reader accepts
// (pkey/dsa.h: INTEGERs read as unsigned magnitudes, long-form and
// non-minimal lengths, bytes after s and after the SEQUENCE ignored). They
// decode to the valid signature's r and s and verify.
#pragma once

namespace wycheproof {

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
