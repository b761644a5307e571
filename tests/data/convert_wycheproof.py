#!/usr/bin/env python3
"""Converts Project Wycheproof's test vectors (JSON, testvectors_v1/) into the
vector files *_wycheproof.vec: the RSA files read by tests/rsa_wycheproof_test.cpp,
the HMAC and CBC files, and all of them by tests/wycheproof_exports_test.cpp.

Usage: convert_wycheproof.py WYCHEPROOF_TESTVECTORS_V1_DIR OUT_DIR

The values are copied unchanged; PEM, JWK, PKCS #8 and SubjectPublicKeyInfo
forms of the keys are left out (the tests build the key records from the
integers, and check the PKCS #1 RSAPublicKey DER, asn, where a group has
one). Each test group becomes a key record (group = N, with the group's
sizes where it has them) followed by its tests, all in a section named after
the source file.
"""
import json
import os
import sys

SOURCE = ("# Project Wycheproof, https://github.com/C2SP/wycheproof, testvectors_v1/ at commit\n"
          "# dac1dd4729fd1f8dd9e1e9f3dce51d783da6c166 (Apache License 2.0). Converted from JSON\n"
          "# by convert_wycheproof.py; the values are unchanged.\n")

FILES = {
    "rsa_oaep_wycheproof.vec": (
        "RSAES-OAEP decryption: key (n e d p q dp dq qi), label hash and MGF1 hash; ct, label, msg.",
        ["rsa_oaep_2048_%s_test.json" % s for s in (
            "sha1_mgf1sha1", "sha224_mgf1sha1", "sha224_mgf1sha224", "sha256_mgf1sha1",
            "sha256_mgf1sha256", "sha384_mgf1sha1", "sha384_mgf1sha384", "sha512_mgf1sha1",
            "sha512_mgf1sha512")]),
    "rsa_pkcs1_wycheproof.vec": (
        "RSAES-PKCS1-v1_5 decryption: key (n e d p q dp dq qi); ct, msg.",
        ["rsa_pkcs1_2048_test.json"]),
    "rsa_sig_wycheproof.vec": (
        "RSASSA-PKCS1-v1_5: verification (key n e) and deterministic signing (key n e d, no CRT\n"
        "# values); msg, sig.",
        ["rsa_signature_2048_sha256_test.json", "rsa_signature_2048_sha384_test.json",
         "rsa_signature_2048_sha512_test.json", "rsa_pkcs1_2048_sig_gen_test.json"]),
    "rsa_pss_wycheproof.vec": (
        "RSASSA-PSS verification: key (n e), hash, MGF1 hash, the signer's salt length; msg, sig.",
        ["rsa_pss_2048_%s_test.json" % s for s in (
            "sha1_mgf1_20", "sha256_mgf1_0", "sha256_mgf1_0_params", "sha256_mgf1_32",
            "sha256_mgf1_32_params", "sha256_mgf1sha1_20", "sha384_mgf1_48",
            "sha512_mgf1sha256_32_params")] + ["rsa_pss_misc_test.json"]),
    "mac_hmac_wycheproof.vec": (
        "HMAC: the tag size in bits (group); key, msg, tag (the first tagSize bits of the MAC).",
        ["hmac_%s_test.json" % h for h in ("sha1", "sha224", "sha256", "sha384", "sha512")]),
    "cipher_cbc_wycheproof.vec": (
        "CBC with PKCS #5 padding, AES and ARIA: key, iv, msg, ct.",
        ["aes_cbc_pkcs5_test.json", "aria_cbc_pkcs5_test.json"]),
}

KEY_FIELDS = [("n", "modulus"), ("e", "publicExponent"), ("d", "privateExponent"),
              ("p", "prime1"), ("q", "prime2"), ("dp", "exponent1"), ("dq", "exponent2"),
              ("qi", "coefficient")]


def convert(src_dir, name, text, sources):
    out = [SOURCE, "# " + text + "\n"]
    for src in sources:
        j = json.load(open(os.path.join(src_dir, src)))
        out.append("\n[%s]\n" % src[:-len("_test.json")])
        for gi, g in enumerate(j["testGroups"]):
            key = g.get("privateKey") or g.get("publicKey") or {}
            out.append("\ngroup = %d\n" % gi)
            if "tagSize" in g:
                out.append("tagSize = %d\n" % g["tagSize"])
            for short, long_name in KEY_FIELDS:
                if long_name in key:
                    out.append("%s = %s\n" % (short, key[long_name]))
            asn = g.get("publicKeyAsn") or g.get("keyAsn")
            if asn:
                out.append("asn = %s\n" % asn)
            for f in ("sha", "mgfSha", "sLen"):
                if f in g:
                    out.append("%s = %s\n" % (f, g[f]))
            for t in g["tests"]:
                out.append("\ntcId = %d\n" % t["tcId"])
                out.append("comment = %s\n" % t.get("comment", ""))
                out.append("flags = %s\n" % " ".join(t.get("flags", [])))
                for f in ("key", "iv", "msg", "ct", "label", "sig", "tag"):
                    if f in t:
                        out.append("%s = %s\n" % (f, t[f]))
                out.append("result = %s\n" % t["result"])
    return "".join(out)


def main():
    src_dir, out_dir = sys.argv[1], sys.argv[2]
    for name, (text, sources) in FILES.items():
        with open(os.path.join(out_dir, name), "w") as f:
            f.write(convert(src_dir, name, text, sources))


if __name__ == "__main__":
    main()
