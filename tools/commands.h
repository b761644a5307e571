// The nux command-line tool: one file per command, listed in main.cpp, and
// what they share (options, numbers, keys, names, output). The tool uses only
// the public C interface (nux_api.h) and the shared library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "nux_api.h"

namespace nuxcli {

using Args = std::vector<std::string>;

// Each command gets its own arguments (the command name and the tool's own
// options removed) and returns the process exit status.
int cmd_version(const Args& args);
int cmd_selftest(const Args& args);
int cmd_hash(const Args& args);
int cmd_rand(const Args& args);
int cmd_mac(const Args& args);
int cmd_enc(const Args& args);
int cmd_dec(const Args& args);
int cmd_keygen(const Args& args);
int cmd_genparam(const Args& args);
int cmd_ecparam(const Args& args);
int cmd_pkey(const Args& args);
int cmd_encrypt(const Args& args);
int cmd_decrypt(const Args& args);
int cmd_sign(const Args& args);
int cmd_verify(const Args& args);

// ---- messages --------------------------------------------------------------

// One clear line on stderr, "nux: <message>"; returns 1 (the exit status).
int fail(const std::string& message);
// "write error: <reason>" for errno `err`, said once per run; returns 1.
int fail_write(int err);
// True once a write error has been reported.
bool write_error_reported();
// The module's error text for a status code, with the code.
std::string error_text(int32_t code);
// "1 byte", "16 bytes".
std::string bytes_text(size_t n);

// ---- options ---------------------------------------------------------------

// One option of a command: its spellings (separated by '|', such as
// "--iv|-iv") and whether it takes the next argument as its value.
struct Option {
    int id;
    const char* names;
    bool takes_value;
};
inline constexpr int kOptHelp = -1;  // --help and -h, known to every command

// The options given, in order, and the operands. "--" ends the options; "-"
// is an operand; "--name=value" is accepted for spellings that take a value.
struct Parsed {
    std::vector<std::pair<int, std::string>> options;
    std::vector<std::string> operands;
    std::vector<std::string> spellings;  // as written, beside options
    bool has(int id) const;
    // The last value given for the option, or null.
    const std::string* value(int id) const;
    // How it was written on the command line (for messages).
    std::string spelling(int id) const;
};

// Parses args against the command's table; false after the message (exit 1).
bool parse_options(const Args& args, const Option* table, size_t n, Parsed& out);
template <size_t N>
bool parse_options(const Args& args, const Option (&table)[N], Parsed& out) {
    return parse_options(args, table, N, out);
}

// The one number parser: decimal digits only (no sign, base prefix or space;
// "011" is eleven), at most `max`. False after a message naming `what`.
bool parse_number(const std::string& text, uint64_t max, const std::string& what, uint64_t& out);

// ---- bytes and keys --------------------------------------------------------

// Parses hex into bytes; false on a bad digit or odd length.
bool parse_hex(const std::string& hex, std::vector<uint8_t>& out);
std::string to_hex(const uint8_t* p, size_t n);
// Writes 2n hex digits into out (room for 2n characters).
void to_hex(const uint8_t* p, size_t n, char* out);

// Bytes that are wiped when they go.
struct SecretBytes {
    std::vector<uint8_t> bytes;
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();
};

// A secret-key record that is wiped when it goes.
struct KeyRecord {
    NUX_SECRET_KEY rec{};
    KeyRecord() = default;
    KeyRecord(const KeyRecord&) = delete;
    KeyRecord& operator=(const KeyRecord&) = delete;
    ~KeyRecord();
};
// Wipes n bytes at p (the compiler keeps the stores).
void wipe(void* p, size_t n);

// A whole file ("-": standard input), at most 1 MiB; false after a message.
bool read_input(const std::string& path, SecretBytes& out);
// The bytes of the PEM block "-----BEGIN label-----" ... "-----END
// label-----" (RFC 7468) in text; false after a message.
bool pem_decode(const std::vector<uint8_t>& text, const std::string& label, SecretBytes& der);

// The DER of a key file: the PEM block labelled `label` when the file is
// PEM, else the file's bytes. False after a message.
bool key_der(const std::string& path, const char* label, SecretBytes& der);

// A key from -K HEX or -k FILE (hex text as nux keygen writes it, surrounding
// white space allowed; with --key-format raw the file's bytes). False after
// a message.
struct KeySource {
    const std::string* hex = nullptr;
    const std::string* file = nullptr;
    const std::string* format = nullptr;
};
bool read_key(const KeySource& src, SecretBytes& key);

// ---- algorithm names -------------------------------------------------------

struct HashName {
    const char* name;
    int32_t id;
    bool approved;    // admitted in approved mode
    const char* tag;  // the name in BSD-style (--tag) lines
};
struct MacName {
    const char* name;
    int32_t id;
    bool approved;
};
struct CipherName {
    const char* name;
    int32_t id;
    uint32_t key_length;  // the one key length this name means; 0: any the module takes
    uint32_t block;       // 1 for the stream cipher
    bool approved;
};
extern const HashName kHashes[];
extern const size_t kHashCount;
extern const MacName kMacs[];
extern const size_t kMacCount;
extern const CipherName kCiphers[];
extern const size_t kCipherCount;

const HashName* find_hash(const std::string& name);
const MacName* find_mac(const std::string& name);
const CipherName* find_cipher(const std::string& name);

// In approved mode, refuses a name that approved mode does not admit with
// "<name> is not allowed in approved mode (use --non-approved)"; true when
// the command may go on.
bool admitted(const char* name, bool approved);
// Prints the names of a table, and which of them approved mode admits.
template <typename T>
void print_names(FILE* out, const char* heading, const T* table, size_t n) {
    std::fprintf(out, "%s:", heading);
    for (size_t i = 0; i < n; ++i) std::fprintf(out, " %s", table[i].name);
    std::fprintf(out, "\napproved mode admits:");
    for (size_t i = 0; i < n; ++i)
        if (table[i].approved) std::fprintf(out, " %s", table[i].name);
    std::fprintf(out, " (the others need 'nux --non-approved')\n");
}

// ---- digest lists ----------------------------------------------------------

// For each name ("-" is standard input; none given: standard input), opens
// the file, runs `digest` on it and prints "<hex>  <name>" as sha256sum does
// (names with a backslash or a line end escaped as sha256sum escapes them),
// or "<TAG> (<name>) = <hex>" when tag is given. `digest` reports its own
// errors; the result is the exit status.
using DigestFn = std::function<bool(FILE*, const std::string&, std::string&)>;
int print_file_digests(std::vector<std::string> files, const char* tag, const DigestFn& digest);

// The name as sha256sum writes it: true when it needed escaping (the line
// then starts with a backslash).
bool escape_name(const std::string& name, std::string& out);

// Writes to standard output; false (and errno kept) on failure.
bool out_write(const void* p, size_t n);
bool out_text(const std::string& s);

// Host's SHA-256 of a file, for saying why the module's integrity check
// failed (the module refuses every hash in its error state).
bool sha256_file(const std::string& path, uint8_t digest[32], std::string& err);

}  // namespace nuxcli
