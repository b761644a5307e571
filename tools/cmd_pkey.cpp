// nux pkey: reads a public-key parameters file, a private key or a public
// key in the module's DER (PEM for RSA keys), says what it holds and writes
// it again as the module encodes it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands.h"
#include "ec_curves.h"
#include "host.h"
#include "pkey_objects.h"

namespace nuxcli {

namespace {

enum { kAlg, kParams, kIn, kPubin, kParam, kText, kOut, kInform, kOutform, kCheck };
const Option kOptions[] = {{kAlg, "-a|--algorithm", true},   {kParams, "--params|-params", true},
                           {kIn, "-in|--in", true},          {kPubin, "--pubin|-pubin", false},
                           {kParam, "--param|-param", false}, {kText, "--text|-text", false},
                           {kOut, "-out|--out", true},       {kInform, "--inform|-inform", true},
                           {kOutform, "--outform|-outform", true}, {kCheck, "--check|-check", false}};

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: nux pkey -a rsa|dh|dsa|kcdsa|ecdsa|eckcdsa -in FILE [--params FILE]\n"
                 "                [--pubin|--param] [--text] [-out FILE]\n"
                 "                [--inform der|pem] [--outform der|pem]\n"
                 "       nux pkey -a ALGORITHM --check PRIV PUB [--params FILE]\n\n"
                 "Reads a private key (the default), a public key (--pubin) or domain\n"
                 "parameters (--param) of the algorithm -a names, in the module's DER (the\n"
                 "encoding does not name its algorithm), and prints the algorithm and the\n"
                 "sizes: bits of n, p and q, the curve's name; --text adds every field in\n"
                 "hex. An EC public key needs its parameters (--params FILE), which also\n"
                 "name the curve of an EC private key. -out writes the object re-encoded\n"
                 "(private keys with mode 0600). PEM is for RSA keys only, with the PKCS #1\n"
                 "labels RSA PRIVATE KEY and RSA PUBLIC KEY.\n\n"
                 "--check proves that the private key PRIV and the public key PUB belong\n"
                 "together (the parameters file for every algorithm but RSA) and prints\n"
                 "\"key pair OK\", or the module's reason and exits with 1.\n");
}

bool is_ec(int32_t id) { return is_ec_algorithm(id); }

}  // namespace

// A whole file (private keys: wiped when it goes). At most 1 MiB.
bool read_input(const std::string& path, SecretBytes& out) {
    FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) return fail(path + ": " + std::strerror(errno)) == 0;
    constexpr size_t kMax = size_t{1} << 20;
    out.bytes.resize(kMax + 1);
    const size_t n = std::fread(out.bytes.data(), 1, out.bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    if (f != stdin) std::fclose(f);
    if (failed) return fail(path + ": read error") == 0;
    if (n > kMax) return fail(path + ": longer than 1 MiB") == 0;
    out.bytes.resize(n);
    return true;
}

// ---- PEM (RFC 7468) --------------------------------------------------------

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64_value(char c) {
    const char* p = c != 0 ? std::strchr(kB64, c) : nullptr;
    return p != nullptr ? static_cast<int>(p - kB64) : -1;
}

// The bytes between "-----BEGIN label-----" and "-----END label-----".
bool pem_decode(const std::vector<uint8_t>& text, const std::string& label, SecretBytes& der) {
    const std::string s(text.begin(), text.end());
    const std::string begin = "-----BEGIN " + label + "-----", end = "-----END " + label + "-----";
    const size_t b = s.find(begin);
    const size_t e = b == std::string::npos ? b : s.find(end, b);
    if (e == std::string::npos) return fail("pkey: no PEM block labelled " + label) == 0;
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (size_t i = b + begin.size(); i < e; ++i) {
        const char c = s[i];
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        const int v = b64_value(c);
        if (v < 0 || pad != 0) return fail("pkey: the PEM block is not base64") == 0;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            der.bytes.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    wipe(&acc, sizeof acc);
    return true;
}

namespace {

std::string pem_encode(const std::vector<uint8_t>& der, const std::string& label) {
    std::string out = "-----BEGIN " + label + "-----\n", line;
    for (size_t i = 0; i < der.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(der[i]) << 16 |
                           (i + 1 < der.size() ? static_cast<uint32_t>(der[i + 1]) << 8 : 0) |
                           (i + 2 < der.size() ? der[i + 2] : 0);
        line += kB64[v >> 18];
        line += kB64[(v >> 12) & 63];
        line += i + 1 < der.size() ? kB64[(v >> 6) & 63] : '=';
        line += i + 2 < der.size() ? kB64[v & 63] : '=';
        if (line.size() == 64) {
            out += line + "\n";
            line.clear();
        }
    }
    if (!line.empty()) out += line + "\n";
    return out + "-----END " + label + "-----\n";
}

// ---- what the module wrote -------------------------------------------------
// The tool sees only the exported interface; it reads the fields back from
// the strict DER the module has just written (and so has already checked).

struct Field {
    uint8_t tag = 0;
    const uint8_t* content = nullptr;
    size_t length = 0;
};

// The element at p (before end), or false.
bool next_field(const uint8_t*& p, const uint8_t* end, Field& f) {
    if (end - p < 2) return false;
    f.tag = p[0];
    size_t n = p[1], header = 2;
    if (n & 0x80) {
        const size_t k = n & 0x7F;
        if (k == 0 || k > 4 || static_cast<size_t>(end - p) < 2 + k) return false;
        n = 0;
        for (size_t i = 0; i < k; ++i) n = n << 8 | p[2 + i];
        header += k;
    }
    if (static_cast<size_t>(end - p) - header < n) return false;
    f.content = p + header;
    f.length = n;
    p += header + n;
    return true;
}

// The contents of the outer SEQUENCE, split into its elements.
std::vector<Field> sequence_fields(const std::vector<uint8_t>& der) {
    const uint8_t* p = der.data();
    Field outer;
    std::vector<Field> fields;
    if (!next_field(p, der.data() + der.size(), outer) || outer.tag != 0x30) return fields;
    const uint8_t* q = outer.content;
    Field f;
    while (next_field(q, outer.content + outer.length, f)) fields.push_back(f);
    return fields;
}

size_t bits_of(const Field& f) {
    size_t i = 0;
    while (i < f.length && f.content[i] == 0) ++i;
    if (i == f.length) return 0;
    size_t bits = 8 * (f.length - i - 1);
    for (uint8_t top = f.content[i]; top != 0; top >>= 1) ++bits;
    return bits;
}

const char* curve_name(const Field& oid) {
    for (const auto& c : kEcCurves)
        if (c.oid_length == oid.length && std::memcmp(c.oid, oid.content, oid.length) == 0) return c.name;
    return "an unknown curve";
}

// The report: "name: N bits" lines, and with --text the hex of each field.
struct Report {
    bool text = false;
    std::string out;
    void size(const char* name, const Field& f) {
        out += std::string(name) + ": " + std::to_string(bits_of(f)) + " bits\n";
    }
    void hex(const char* name, const Field& f) {
        if (!text) return;
        out += std::string(name) + ":";
        for (size_t i = 0; i < f.length; ++i) {
            if (i % 32 == 0) out += "\n    ";
            char b[3];
            to_hex(f.content + i, 1, b);
            out.append(b, 2);
        }
        out += "\n";
    }
};

// The lines for the DER of one object (what: 'p' parameters, 'k' private
// key, 'q' public key).
void describe(Report& r, int32_t id, char what, const std::vector<uint8_t>& der) {
    if (what == 'p' && is_ec(id)) {
        const uint8_t* p = der.data();
        Field oid;
        if (next_field(p, der.data() + der.size(), oid)) r.out += std::string("curve: ") + curve_name(oid) + "\n";
        return;
    }
    if (what == 'q' && is_ec(id)) {
        const uint8_t* p = der.data();
        Field point;
        if (!next_field(p, der.data() + der.size(), point)) return;
        r.out += "point: " + std::to_string(point.length) + " bytes, " +
                 (point.length > 1 ? "uncompressed" : "the point at infinity") + "\n";
        r.hex("Q", point);
        return;
    }
    if (id != NUX_PKEY_RSA && what != 'p') {
        const uint8_t* p = der.data();
        Field v;
        if (!next_field(p, der.data() + der.size(), v)) return;
        const char* name = what == 'q' ? "y" : is_ec(id) ? "d" : "x";
        r.size(name, v);
        r.hex(name, v);
        return;
    }
    static const char* const kRsaPrivate[] = {"version", "n", "e", "d", "p", "q", "dp", "dq", "qinv"};
    static const char* const kRsaPublic[] = {"n", "e"};
    static const char* const kDh[] = {"p", "g", "q"};
    static const char* const kDsa[] = {"p", "q", "g", "j", "validation"};
    const char* const* names = id == NUX_PKEY_RSA ? (what == 'k' ? kRsaPrivate : kRsaPublic)
                               : id == NUX_PKEY_DH ? kDh
                                                   : kDsa;
    const size_t count = id == NUX_PKEY_RSA ? (what == 'k' ? 9 : 2) : id == NUX_PKEY_DH ? 3 : 5;
    const std::vector<Field> fields = sequence_fields(der);
    for (size_t i = 0; i < fields.size() && i < count; ++i) {
        // KCDSA's validation SEQUENCE may follow g directly (no j).
        const std::string name = fields[i].tag == 0x30 ? "validation" : names[i];
        if (name == "n" || name == "p" || name == "q") r.size(names[i], fields[i]);
        if (name == "version") continue;
        if (fields[i].tag == 0x05) {
            if (r.text) r.out += name + ": absent\n";
            continue;
        }
        if (name != "validation") {
            r.hex(names[i], fields[i]);
            continue;
        }
        const uint8_t* p = fields[i].content;
        Field seed, counter;
        if (next_field(p, p + fields[i].length, seed) && next_field(p, fields[i].content + fields[i].length, counter)) {
            r.out += "seed: " + std::to_string(seed.length) + " bytes\n";
            r.hex("seed", seed);
            r.hex("counter", counter);
        }
    }
}

// --check PRIV PUB: NUX_PKEY_ProveKeyPair on the two keys.
int check_pair(const Parsed& p) {
    const std::string* alg_name = p.value(kAlg);
    if (alg_name == nullptr || p.operands.size() != 2) {
        usage(stderr);
        return fail("pkey: --check needs -a ALGORITHM and the files PRIV PUB");
    }
    for (int opt : {kIn, kPubin, kParam, kText, kOut, kInform, kOutform})
        if (p.has(opt)) return fail("pkey: " + p.spelling(opt) + " does not go with --check");
    const PkeyAlgorithm* alg = find_pkey_algorithm(*alg_name);
    if (alg == nullptr) return fail("pkey: unknown algorithm " + *alg_name + " (" + kPkeyAlgorithmNames + ")");
    ParamsObject params;
    if (const std::string* path = p.value(kParams)) {
        if (!read_params("pkey", *path, alg->id, params)) return 1;
    } else if (alg->id != NUX_PKEY_RSA) {
        return fail("pkey: --check of " + std::string(alg->name) + " keys needs --params FILE");
    }
    PrivateObject priv;
    PublicObject pub;
    if (!read_private("pkey", p.operands[0], alg->id, params.get(), priv)) return 1;
    if (!read_public("pkey", p.operands[1], alg->id, params.get(), pub)) return 1;
    const int32_t rc = NUX_PKEY_ProveKeyPair(priv.get(), pub.get(), params.get());
    if (rc != 0) return fail("pkey: " + error_text(rc));
    return out_text("key pair OK\n") ? 0 : fail_write(errno);
}

}  // namespace

int cmd_pkey(const Args& args) {
    Parsed p;
    if (!parse_options(args, kOptions, p)) return 1;
    if (p.has(kOptHelp)) {
        usage(stdout);
        return 0;
    }
    if (p.has(kCheck)) return check_pair(p);
    if (!p.operands.empty()) {
        usage(stderr);
        return fail("pkey: bad argument " + p.operands[0]);
    }
    const std::string* alg_name = p.value(kAlg);
    const std::string* in_path = p.value(kIn);
    if (alg_name == nullptr || in_path == nullptr) {
        usage(stderr);
        return fail("pkey: -a ALGORITHM and -in FILE are required");
    }
    const PkeyAlgorithm* alg = find_pkey_algorithm(*alg_name);
    if (alg == nullptr) return fail("pkey: unknown algorithm " + *alg_name + " (" + kPkeyAlgorithmNames + ")");
    if (p.has(kPubin) && p.has(kParam)) return fail("pkey: give --pubin or --param, not both");
    const char what = p.has(kParam) ? 'p' : p.has(kPubin) ? 'q' : 'k';
    if (what == 'p' && alg->id == NUX_PKEY_RSA) return fail("pkey: RSA has no parameters");
    bool pem_in = false, pem_out = false;
    for (auto [opt, flag] : {std::pair{kInform, &pem_in}, {kOutform, &pem_out}}) {
        const std::string* v = p.value(opt);
        if (v == nullptr) continue;
        if (*v != "der" && *v != "pem") return fail("pkey: " + p.spelling(opt) + " is der or pem, not " + *v);
        *flag = *v == "pem";
        if (*flag && (alg->id != NUX_PKEY_RSA || what == 'p')) return fail("pkey: PEM is for RSA keys only");
    }
    const std::string label = what == 'k' ? "RSA PRIVATE KEY" : "RSA PUBLIC KEY";

    // The parameters first: EC public keys need them.
    ParamsObject params;
    SecretBytes params_der;
    if (const std::string* path = p.value(kParams)) {
        SecretBytes file;
        if (!read_input(*path, file)) return 1;
        params.reset(NUX_PKEY_Parameters_New());
        if (!params) return fail("pkey: out of memory");
        const int32_t rc = NUX_PKEY_Parameters_Decode(params.get(), alg->id, file.bytes.data(),
                                                      static_cast<uint32_t>(file.bytes.size()));
        if (rc != 0) return fail("pkey: " + *path + ": " + error_text(rc));
        const int32_t erc = encode_into(params_der, [&](uint8_t* o, uint32_t* n) {
            return NUX_PKEY_Parameters_Encode(o, n, params.get());
        });
        if (erc != 0) return fail("pkey: " + *path + ": " + error_text(erc));
    }
    if (what == 'q' && is_ec(alg->id) && !params) return fail("pkey: an EC public key needs --params FILE");

    SecretBytes file, der, again;
    if (!read_input(*in_path, file)) return 1;
    if (pem_in && !pem_decode(file.bytes, label, der)) return 1;
    const std::vector<uint8_t>& input = pem_in ? der.bytes : file.bytes;
    const uint32_t n = static_cast<uint32_t>(input.size());
    int32_t rc = 0;
    ParamsObject object_params;
    PrivateObject priv;
    PublicObject pub;
    if (what == 'p') {
        object_params.reset(NUX_PKEY_Parameters_New());
        if (!object_params) return fail("pkey: out of memory");
        rc = NUX_PKEY_Parameters_Decode(object_params.get(), alg->id, input.data(), n);
        if (rc == 0)
            rc = encode_into(again, [&](uint8_t* o, uint32_t* len) {
                return NUX_PKEY_Parameters_Encode(o, len, object_params.get());
            });
    } else if (what == 'k') {
        priv.reset(NUX_PKEY_PrivateKey_New());
        if (!priv) return fail("pkey: out of memory");
        rc = NUX_PKEY_PrivateKey_FromBinary(priv.get(), alg->id, input.data(), n, params.get());
        if (rc == 0)
            rc = encode_into(again, [&](uint8_t* o, uint32_t* len) {
                return NUX_PKEY_PrivateKey_ToBinary(o, len, priv.get(), params.get());
            });
    } else {
        pub.reset(NUX_PKEY_PublicKey_New());
        if (!pub) return fail("pkey: out of memory");
        rc = NUX_PKEY_PublicKey_FromBinary(pub.get(), alg->id, input.data(), n, params.get());
        if (rc == 0)
            rc = encode_into(again, [&](uint8_t* o, uint32_t* len) {
                return NUX_PKEY_PublicKey_ToBinary(o, len, pub.get(), params.get());
            });
    }
    if (rc != 0) return fail("pkey: " + *in_path + ": " + error_text(rc));

    Report r;
    r.text = p.has(kText);
    r.out = std::string("algorithm: ") + alg->title +
            (what == 'p' ? " parameters\n" : what == 'k' ? " private key\n" : " public key\n");
    if (params) describe(r, alg->id, 'p', params_der.bytes);
    describe(r, alg->id, what, again.bytes);
    const std::string* out_path = p.value(kOut);
    if (out_path != nullptr && *out_path == "-") {
        std::fputs(r.out.c_str(), stderr);  // standard output carries the object
    } else if (!out_text(r.out) || std::fflush(stdout) != 0) {
        return fail_write(errno);
    }
    wipe(r.out.data(), r.out.size());
    if (out_path == nullptr) return 0;

    host::Output out;
    if (!out.open(*out_path, what == 'k')) return 1;
    if (pem_out) {
        std::string text = pem_encode(again.bytes, label);
        const bool ok = out.write(text.data(), text.size());
        wipe(text.data(), text.size());
        if (!ok) return fail_write(errno);
    } else if (!out.write(again.bytes.data(), again.bytes.size())) {
        return fail_write(errno);
    }
    return out.commit() ? 0 : 1;
}

}  // namespace nuxcli
