// The marks of the constant-time check: secret() makes memory undefined for
// valgrind's memcheck, reveal() defined again (for results that are about
// to be checked or that are public by construction), check() counts wrong
// results. Without valgrind the requests do nothing.
#pragma once

#include <valgrind/memcheck.h>

#include <cstddef>
#include <cstdio>

#include "bigint/bigint.h"

namespace ct_check {

inline int g_failures = 0;

template <typename T>
void secret(T* p, size_t n = 1) {
    (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n * sizeof(T));
}
template <typename T>
T reveal(T v) {
    (void)VALGRIND_MAKE_MEM_DEFINED(&v, sizeof v);
    return v;
}
template <typename T>
void reveal(T* p, size_t n) {
    (void)VALGRIND_MAKE_MEM_DEFINED(p, n * sizeof(T));
}
// The words of a big integer (its length and sign stay defined: they are the
// record's shape, which the arithmetic reads as public).
inline void secret(nux::BIGINT* b) { secret(b->words, static_cast<size_t>(b->length)); }
inline void reveal(nux::BIGINT* b) { reveal(b->words, static_cast<size_t>(b->capacity)); }

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "ct_check: wrong result: %s\n", what);
        ++g_failures;
    }
}

// The operations on public-key secrets (ct_pkey.cpp), by case name.
bool run_pkey_case(const char* name);
// The name of case i of run_pkey_case; null past the last.
const char* pkey_case_name(size_t i);

}  // namespace ct_check
