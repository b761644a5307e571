// nux keygen: a secret key from the module's random service, in hex.
#include <cerrno>
#include <cstdio>
#include <string>

#include "commands.h"
#include "pkey_objects.h"

namespace nuxcli {
namespace {

enum { kAlg, kLength };
const Option kOptions[] = {{kAlg, "-a", true}, {kLength, "-l", true}};

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: nux keygen -a NAME|ID [-l LEN]\n\n"
                 "Prints a new key in hex for a cipher or MAC, named as nux enc and nux mac\n"
                 "name them (seed, aria128, hmac-sha256, ...) or by the module's id (9 SEED,\n"
                 "12 ARIA, 256 + hash id for HMAC, 512 + cipher id for CBC-MAC, ...). LEN is\n"
                 "the key length in bytes; 0 or none selects the name's key length or the\n"
                 "algorithm's default length.\n"
                 "Key pairs: nux keygen -a rsa|dh|dsa|kcdsa|ecdsa|eckcdsa ... -out PRIV --pubout\n"
                 "PUB (nux keygen -a rsa --help).\n\n");
    print_names(out, "ciphers", kCiphers, kCipherCount);
    print_names(out, "MACs", kMacs, kMacCount);
}

}  // namespace

int cmd_pkey_keygen(const Args& args, const PkeyAlgorithm& alg);

int cmd_keygen(const Args& args) {
    // A public-key algorithm's name selects the key-pair form.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-a") {
            if (const PkeyAlgorithm* alg = find_pkey_algorithm(args[i + 1])) return cmd_pkey_keygen(args, *alg);
            break;
        }
    Parsed p;
    if (!parse_options(args, kOptions, p)) return 1;
    if (p.has(kOptHelp)) {
        usage(stdout);
        return 0;
    }
    if (!p.operands.empty()) return fail("unexpected argument " + p.operands[0]);
    const std::string* name = p.value(kAlg);
    if (name == nullptr) {
        usage(stderr);
        return fail("-a NAME or ID is required");
    }
    int32_t id = 0;
    uint64_t length = 0;
    const char* shown = name->c_str();
    bool approved = true;
    if (const CipherName* c = find_cipher(*name)) {
        id = c->id;
        length = c->key_length;
        approved = c->approved;
    } else if (const MacName* m = find_mac(*name)) {
        id = m->id;
        approved = m->approved;
    } else if (!name->empty() && (*name)[0] >= '0' && (*name)[0] <= '9') {
        uint64_t v = 0;
        if (!parse_number(*name, INT32_MAX, "-a", v)) return 1;
        id = static_cast<int32_t>(v);
        // An id the tool names is judged as its name; the module judges the rest.
        for (size_t i = 0; i < kCipherCount; ++i)
            if (kCiphers[i].id == id) {
                approved = kCiphers[i].approved;
                shown = kCiphers[i].name;
            }
        for (size_t i = 0; i < kMacCount; ++i)
            if (kMacs[i].id == id) {
                approved = kMacs[i].approved;
                shown = kMacs[i].name;
            }
    } else {
        return fail("unknown algorithm " + *name + " ('nux keygen --help' lists the names)");
    }
    if (!admitted(shown, approved)) return 1;
    if (const std::string* l = p.value(kLength)) {
        uint64_t v = 0;
        if (!parse_number(*l, UINT32_MAX, "-l", v)) return 1;
        if (v != 0 && length != 0 && v != length)
            return fail(std::string(shown) + " takes a key of " + bytes_text(length) + ", not " +
                        bytes_text(v));
        if (v != 0) length = v;
    }
    KeyRecord key;
    const int32_t rc = NUX_SKEY_GenerateKey(&key.rec, id, static_cast<uint32_t>(length));
    if (rc != 0) return fail(error_text(rc));
    std::string line = to_hex(key.rec.key, key.rec.key_length) + "\n";
    const bool ok = out_text(line);
    wipe(line.data(), line.size());
    return ok ? 0 : fail_write(errno);
}

}  // namespace nuxcli
