// nux genparam: domain parameters; nux keygen for the public-key
// algorithms: a key pair (cmd_keygen hands those names here).
#include <cerrno>
#include <cstdio>
#include <string>

#include "commands.h"
#include "ec_curves.h"
#include "pkey_objects.h"

namespace nuxcli {
namespace {

enum { kAlg, kPLength, kQLength, kCurve, kOut };
const Option kGenparamOptions[] = {{kAlg, "-a|--algorithm", true},
                                   {kPLength, "-p", true},
                                   {kQLength, "-q", true},
                                   {kCurve, "--curve|-curve", true},
                                   {kOut, "-out|--out", true}};

void genparam_usage(FILE* out) {
    std::fprintf(out,
                 "usage: nux genparam -a dh|dsa|kcdsa|ecdsa|eckcdsa [-p BYTES] [-q BYTES]\n"
                 "                    [--curve NAME|ID] -out FILE\n\n"
                 "Generates domain parameters and writes them in the module's DER. -p is the\n"
                 "length of p in bytes (dh 64, 128 or 256, default 256; dsa 64, 128 or 256,\n"
                 "default 128; kcdsa 128 or 256, default 256), -q the length of q for dh (20,\n"
                 "28 or 32, default 32). Approved mode takes dh -p 256 with -q 28 or 32 and\n"
                 "kcdsa -p 256; dsa, ecdsa and eckcdsa need --non-approved. ecdsa and eckcdsa\n"
                 "name a curve (default prime256v1) by name or identifier ('nux ecparam\n"
                 "--list').\n");
}

// A curve by name, by decimal identifier or by 0x-prefixed hex identifier.
bool parse_curve(const std::string& text, uint32_t& id) {
    for (const auto& c : kEcCurves)
        if (text == c.name) {
            id = c.id;
            return true;
        }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t v = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            const char ch = text[i];
            const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                          : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                          : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                   : -1;
            if (d < 0 || v > 0xFFFFFFFu) return fail("--curve: not a curve name or identifier: " + text) == 0;
            v = v << 4 | static_cast<uint64_t>(d);
        }
        id = static_cast<uint32_t>(v);
        return true;
    }
    uint64_t v = 0;
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        if (!parse_number(text, UINT32_MAX, "--curve", v)) return false;
        id = static_cast<uint32_t>(v);
        return true;
    }
    return fail("--curve: unknown curve " + text + " ('nux ecparam --list' names them)") == 0;
}

bool number_option(const Parsed& p, int opt, uint32_t& value) {
    const std::string* v = p.value(opt);
    if (v == nullptr) return true;
    uint64_t n = 0;
    if (!parse_number(*v, UINT32_MAX, p.spelling(opt), n)) return false;
    value = static_cast<uint32_t>(n);
    return true;
}

enum { kKAlg, kBits, kExponent, kParams, kKOut, kPubout };
const Option kKeygenOptions[] = {{kKAlg, "-a", true},
                                 {kBits, "-b", true},
                                 {kExponent, "-e", true},
                                 {kParams, "--params|-params", true},
                                 {kKOut, "-out|--out", true},
                                 {kPubout, "--pubout|-pubout", true}};

void keygen_usage(FILE* out) {
    std::fprintf(out,
                 "usage: nux keygen -a rsa|dh|dsa|kcdsa|ecdsa|eckcdsa [-b BITS] [-e EXPONENT]\n"
                 "                  [--params FILE] -out PRIV --pubout PUB\n\n"
                 "Generates a key pair and writes the private key (mode 0600) and the public\n"
                 "key in the module's DER. RSA: -b the modulus in bits (1024 or 2048, default\n"
                 "2048; approved mode takes 2048), -e the public exponent (default 65537; 65537\n"
                 "or less gives 65537). The other algorithms take their sizes from the\n"
                 "parameters file --params (nux genparam). In approved mode the module tests\n"
                 "each new pair (sign and verify, RSA also encrypt and decrypt).\n"
                 "(nux keygen -a NAME|ID [-l LEN] makes secret keys: 'nux keygen --help'.)\n");
}

}  // namespace

int cmd_genparam(const Args& args) {
    Parsed p;
    if (!parse_options(args, kGenparamOptions, p)) return 1;
    if (p.has(kOptHelp)) {
        genparam_usage(stdout);
        return 0;
    }
    if (!p.operands.empty()) return fail("genparam: unexpected argument " + p.operands[0]);
    const std::string* name = p.value(kAlg);
    const std::string* out_path = p.value(kOut);
    if (name == nullptr || out_path == nullptr) {
        genparam_usage(stderr);
        return fail("genparam: -a ALGORITHM and -out FILE are required");
    }
    const PkeyAlgorithm* alg = find_pkey_algorithm(*name);
    if (alg == nullptr || alg->id == NUX_PKEY_RSA)
        return fail("genparam: unknown algorithm " + *name + " (dh, dsa, kcdsa, ecdsa, eckcdsa)");
    NUX_PKEY_PARAMGEN_INFO info{alg->id == NUX_PKEY_DSA ? 128u : 256u, 32};
    if (is_ec_algorithm(alg->id)) {
        if (p.has(kPLength) || p.has(kQLength)) return fail("genparam: " + *name + " takes --curve, not -p or -q");
        info.p_length = kEcCurves[2].id;  // prime256v1
        if (const std::string* c = p.value(kCurve)) {
            if (!parse_curve(*c, info.p_length)) return 1;
        }
    } else {
        if (p.has(kCurve)) return fail("genparam: --curve is for ecdsa and eckcdsa");
        if (alg->id != NUX_PKEY_DH && p.has(kQLength)) return fail("genparam: -q is for dh");
        if (!number_option(p, kPLength, info.p_length) || !number_option(p, kQLength, info.q_length)) return 1;
    }
    ParamsObject params(NUX_PKEY_Parameters_New());
    if (!params) return fail("genparam: out of memory");
    int32_t rc = NUX_PKEY_GenerateParameters(params.get(), alg->id, &info);
    if (rc != 0) return fail("genparam: " + error_text(rc));
    SecretBytes der;
    rc = encode_into(der, [&](uint8_t* o, uint32_t* n) { return NUX_PKEY_Parameters_Encode(o, n, params.get()); });
    if (rc != 0) return fail("genparam: " + error_text(rc));
    return write_file(*out_path, der, false) ? 0 : 1;
}

int cmd_pkey_keygen(const Args& args, const PkeyAlgorithm& alg) {
    Parsed p;
    if (!parse_options(args, kKeygenOptions, p)) return 1;
    if (p.has(kOptHelp)) {
        keygen_usage(stdout);
        return 0;
    }
    if (!p.operands.empty()) return fail("keygen: unexpected argument " + p.operands[0]);
    const std::string* priv_path = p.value(kKOut);
    const std::string* pub_path = p.value(kPubout);
    if (priv_path == nullptr || pub_path == nullptr) {
        keygen_usage(stderr);
        return fail("keygen: -out PRIV and --pubout PUB are required");
    }
    if (*priv_path == "-" || *pub_path == "-" || *priv_path == *pub_path)
        return fail("keygen: -out and --pubout name two files");
    NUX_PKEY_KEYGEN_INFO info{256, 65537};
    ParamsObject params;
    if (alg.id == NUX_PKEY_RSA) {
        if (p.has(kParams)) return fail("keygen: rsa takes no --params");
        uint32_t bits = 2048;
        if (!number_option(p, kBits, bits) || !number_option(p, kExponent, info.public_exponent)) return 1;
        if (bits % 8 != 0) return fail("keygen: -b " + std::to_string(bits) + " is not a whole number of bytes");
        info.modulus_length = bits / 8;
    } else {
        if (p.has(kBits) || p.has(kExponent))
            return fail("keygen: -b and -e are for rsa; " + std::string(alg.name) + " takes --params FILE");
        const std::string* path = p.value(kParams);
        if (path == nullptr) return fail("keygen: " + std::string(alg.name) + " needs --params FILE (nux genparam)");
        if (!read_params("keygen", *path, alg.id, params)) return 1;
    }
    PrivateObject priv(NUX_PKEY_PrivateKey_New());
    PublicObject pub(NUX_PKEY_PublicKey_New());
    if (!priv || !pub) return fail("keygen: out of memory");
    int32_t rc = NUX_PKEY_GenerateKeyPair(priv.get(), pub.get(), alg.id, params.get(), &info);
    if (rc != 0) return fail("keygen: " + error_text(rc));
    SecretBytes priv_der, pub_der;
    rc = encode_into(priv_der, [&](uint8_t* o, uint32_t* n) {
        return NUX_PKEY_PrivateKey_ToBinary(o, n, priv.get(), params.get());
    });
    if (rc == 0)
        rc = encode_into(pub_der, [&](uint8_t* o, uint32_t* n) {
            return NUX_PKEY_PublicKey_ToBinary(o, n, pub.get(), params.get());
        });
    if (rc != 0) return fail("keygen: " + error_text(rc));
    return write_file(*priv_path, priv_der, true) && write_file(*pub_path, pub_der, false) ? 0 : 1;
}

}  // namespace nuxcli
