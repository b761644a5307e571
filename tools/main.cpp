// nux: command-line front end of the nux cryptographic module.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "commands.h"
#include "host.h"

namespace nuxcli {
namespace {

struct Command {
    const char* name;
    int (*run)(const Args&);
    const char* summary;
};

// One line per command.
const Command kCommands[] = {
    {"version", cmd_version, "print the module version"},
    {"selftest", cmd_selftest, "run the power-up self-tests again"},
    {"hash", cmd_hash, "message digests of files, or check a list of them"},
    {"rand", cmd_rand, "random bytes from the module's random service"},
    {"mac", cmd_mac, "message authentication codes of files"},
    {"enc", cmd_enc, "encrypt a file with a block cipher"},
    {"dec", cmd_dec, "decrypt a file with a block cipher"},
    {"keygen", cmd_keygen, "a new secret key in hex, or a public-key pair"},
    {"genparam", cmd_genparam, "new public-key domain parameters"},
    {"ecparam", cmd_ecparam, "the named elliptic curves and their identifiers"},
    {"pkey", cmd_pkey, "read a public-key parameters or key file, say what it holds, write it again"},
    {"encrypt", cmd_encrypt, "encrypt with an RSA public key (RSAES-OAEP, RSAES-PKCS1-v1_5)"},
    {"decrypt", cmd_decrypt, "decrypt with an RSA private key"},
    {"sign", cmd_sign, "sign a file (RSA, DSA, KCDSA, ECDSA, EC-KCDSA)"},
    {"verify", cmd_verify, "verify a file's signature"},
};

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: nux [--non-approved] <command> [options]\n\n"
                 "  --non-approved  switch the module to non-approved mode first (also\n"
                 "                  accepted after the command)\n"
                 "  --version       the module version\n\n"
                 "commands:\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out, "  %-10s %s\n", "help", "this text, or 'help COMMAND': the command's");
    std::fprintf(out, "\n'nux <command> --help' describes a command.\n");
}

const Command* find_command(const std::string& name) {
    for (const auto& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

int run(int argc, char** argv) {
    // --non-approved is the tool's own option, before or after the command
    // (up to a "--" that ends the command's options).
    bool non_approved = false;
    Args words;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!options_end && a == "--non-approved") non_approved = true;
        else words.push_back(a);
        if (a == "--") options_end = true;
    }
    if (words.empty()) {
        usage(stderr);
        return 1;
    }
    const std::string name = words[0];
    Args args(words.begin() + 1, words.end());
    if (name == "--help" || name == "-h" || (name == "help" && args.empty())) {
        usage(stdout);
        return 0;
    }
    if (name == "--version") return cmd_version({});
    const Command* command = find_command(name == "help" ? args[0] : name);
    if (command == nullptr) {
        usage(stderr);
        return fail("unknown " + std::string(name[0] == '-' ? "option " : "command ") +
                    (name == "help" ? args[0] : name));
    }
    if (name == "help") return command->run({"--help"});
    if (non_approved) {
        const int32_t rc = NUX_ChangeState(NUX_STATE_NON_APPROVED);
        if (rc != 0) return fail("cannot switch to non-approved mode: " + error_text(rc));
    }
    return command->run(args);
}

}  // namespace
}  // namespace nuxcli

int main(int argc, char** argv) {
    using namespace nuxcli;
    host::binary_stdio();
    int status;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Every object of the command (a temporary output file among them)
        // is gone by now.
        status = fail("out of memory");
    }
    // Output that is still buffered: a full disk or a closed pipe shows here.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = fail_write(errno);
    if (std::fclose(stdout) != 0 && !write_error_reported()) status = fail_write(errno);
    return status;
}
