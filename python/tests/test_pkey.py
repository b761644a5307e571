"""Public keys: RSA, DSA and ECDSA signatures made here and verified by the
openssl command and the other way round, RSA encryption both ways, key
images (DER and pickle), streaming and given-digest signatures, and key
generation where the library has it."""
from __future__ import annotations

import base64
import hashlib
import pickle
from pathlib import Path
from typing import NamedTuple

import pytest

import nux
from nux import pkey

from conftest import DATA, der_integer, der_integers, der_sequence, run

MSG = bytes(range(256)) * 40


class Peer(NamedTuple):
    """A key pair both here and as OpenSSL's PEM files."""
    priv: pkey.PrivateKey
    pub: pkey.PublicKey
    priv_pem: Path
    pub_pem: Path


@pytest.fixture(scope="session")
def peers(openssl: str, tmp_path_factory: pytest.TempPathFactory) -> dict[str, Peer]:
    d = tmp_path_factory.mktemp("keys")
    out: dict[str, Peer] = {}
    was_approved = nux.approved()
    nux.approved(False)  # DSA and ECDSA keys (before the per-test fixture runs)
    # RSA: the repository's 2048-bit PKCS #1 key.
    der = (DATA / "pkey" / "rsa2048_private.der").read_bytes()
    run(openssl, "rsa", "-inform", "DER", "-in", str(DATA / "pkey" / "rsa2048_private.der"),
        "-out", str(d / "rsa.pem"))
    run(openssl, "rsa", "-in", str(d / "rsa.pem"), "-pubout", "-out", str(d / "rsapub.pem"))
    priv = pkey.PrivateKey.from_der("rsa", der)
    pub = pkey.PublicKey.from_der("rsa", (DATA / "pkey" / "rsa2048_public.der").read_bytes())
    out["rsa"] = Peer(priv, pub, d / "rsa.pem", d / "rsapub.pem")
    # DSA: a key of OpenSSL's on the repository's 2048/224 parameters.
    # (PEM written here: OpenSSL 3.0's dsaparam does not read the DER form.)
    b64 = base64.encodebytes((DATA / "pkey" / "dsa2048_params.der").read_bytes()).decode()
    (d / "dsap.pem").write_text(f"-----BEGIN DSA PARAMETERS-----\n{b64}"
                                "-----END DSA PARAMETERS-----\n")
    run(openssl, "genpkey", "-paramfile", str(d / "dsap.pem"), "-out", str(d / "dsa.pem"))
    run(openssl, "pkey", "-in", str(d / "dsa.pem"), "-pubout", "-out", str(d / "dsapub.pem"))
    _, p, q, g, y, x = der_integers(run(openssl, "dsa", "-in", str(d / "dsa.pem"),
                                        "-outform", "DER"))
    params = pkey.Parameters.from_der("dsa", der_sequence(*map(der_integer, (p, q, g))))
    out["dsa"] = Peer(pkey.PrivateKey.from_der("dsa", der_integer(x), params),
                      pkey.PublicKey.from_der("dsa", der_integer(y), params),
                      d / "dsa.pem", d / "dsapub.pem")
    # ECDSA on prime256v1: d from the SEC 1 key, the point from the SPKI.
    run(openssl, "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", str(d / "ec.pem"))
    run(openssl, "ec", "-in", str(d / "ec.pem"), "-pubout", "-out", str(d / "ecpub.pem"))
    sec1 = run(openssl, "ec", "-in", str(d / "ec.pem"), "-outform", "DER")
    spki = run(openssl, "ec", "-in", str(d / "ec.pem"), "-pubout", "-outform", "DER")
    ecp = pkey.Parameters.from_der("ecdsa", (DATA / "pkey" / "ec_prime256v1_params.der")
                                   .read_bytes())
    scalar = int.from_bytes(sec1[7:39], "big")
    out["ecdsa"] = Peer(pkey.PrivateKey.from_der("ecdsa", der_integer(scalar), ecp),
                        pkey.PublicKey.from_der("ecdsa", b"\x04\x41" + spki[-65:], ecp),
                        d / "ec.pem", d / "ecpub.pem")
    nux.approved(was_approved)
    return out


def pss(md: str, salt: str) -> list[str]:
    return ["-sigopt", "rsa_padding_mode:pss", "-sigopt", f"rsa_mgf1_md:{md}",
            "-sigopt", f"rsa_pss_saltlen:{salt}"]


# key | scheme | hash (PSS) | openssl digest | openssl signing options
SIGNATURES = [
    ("rsa", "rsa-pkcs1-md5", None, "md5", []),
    ("rsa", "rsa-pkcs1-sha1", None, "sha1", []),
    ("rsa", "rsa-pkcs1-sha256", None, "sha256", []),
    ("rsa", "rsa-pkcs1-sha384", None, "sha384", []),
    ("rsa", "rsa-pkcs1-sha512", None, "sha512", []),
    ("rsa", "rsa-pss", "sha1", "sha1", pss("sha1", "20")),
    ("rsa", "rsa-pss", "sha256", "sha256", pss("sha256", "-1")),
    ("rsa", "rsa-pss", "sha512", "sha512", pss("sha512", "0")),
    ("rsa", "rsa-pss-32", "sha384", "sha384", pss("sha384", "-2")),
    ("dsa", "dsa-sha1", None, "sha1", []),
    ("ecdsa", "ecdsa-sha1", None, "sha1", []),
]


@pytest.mark.parametrize("alg,scheme,hash,md,opts", SIGNATURES)
def test_signatures_with_openssl(openssl: str, peers: dict[str, Peer], tmp_path: Path,
                                 alg: str, scheme: str, hash: str, md: str,
                                 opts: list[str]) -> None:
    peer = peers[alg]
    (tmp_path / "msg").write_bytes(MSG)
    verify_opts = ["rsa_pss_saltlen:-2" if "saltlen" in o else o for o in opts]  # auto
    # Here, verified by OpenSSL.
    sig = peer.priv.sign(MSG, scheme, hash=hash)
    (tmp_path / "sig").write_bytes(sig)
    assert b"Verified OK" in run(openssl, "dgst", f"-{md}", "-verify", str(peer.pub_pem),
                                 "-signature", str(tmp_path / "sig"), *verify_opts,
                                 str(tmp_path / "msg"))
    # OpenSSL's, verified here; not over another message.
    osig = run(openssl, "dgst", f"-{md}", "-sign", str(peer.priv_pem), *opts, str(tmp_path / "msg"))
    assert peer.pub.verify(osig, MSG, scheme, hash=hash)
    assert not peer.pub.verify(osig, MSG + b"!", scheme, hash=hash)
    # In steps and over the digest, the same verdicts.
    signer = peer.priv.signer(scheme, hash=hash)
    for i in range(0, len(MSG), 1000):
        signer.update(MSG[i:i + 1000])
    verifier = peer.pub.verifier(signer.finalize(), scheme, hash=hash)
    verifier.update(MSG)
    assert verifier.finalize()
    digest = hashlib.new(hash or md, MSG).digest()
    assert peer.pub.verify_digest(peer.priv.sign_digest(digest, scheme, hash=hash), digest,
                                  scheme, hash=hash)
    assert peer.pub.verify_digest(osig, digest, scheme, hash=hash)


@pytest.mark.parametrize("scheme,hash,ossl", [
    ("oaep", "sha256", ["-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha256"]),
    ("oaep", "sha1", ["-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1"]),
    ("pkcs1", "sha256", ["-pkeyopt", "rsa_padding_mode:pkcs1"]),
])
def test_rsa_encryption_with_openssl(openssl: str, peers: dict[str, Peer], tmp_path: Path,
                                     scheme: str, hash: str, ossl: list[str]) -> None:
    peer = peers["rsa"]
    secret = b"a secret of thirty-two bytes...!"
    ct = peer.pub.encrypt(secret, scheme, hash=hash)
    assert len(ct) == 256
    (tmp_path / "ct").write_bytes(ct)
    assert run(openssl, "pkeyutl", "-decrypt", "-inkey", str(peer.priv_pem), "-in",
               str(tmp_path / "ct"), *ossl) == secret
    (tmp_path / "pt").write_bytes(secret)
    oct_ = run(openssl, "pkeyutl", "-encrypt", "-pubin", "-inkey", str(peer.pub_pem), "-in",
               str(tmp_path / "pt"), *ossl)
    assert peer.priv.decrypt(oct_, scheme, hash=hash) == secret
    with pytest.raises(nux.NuxError):
        peer.priv.decrypt(oct_[:-1] + bytes([oct_[-1] ^ 1]), scheme, hash=hash)


@pytest.mark.parametrize("alg", ["rsa", "dsa", "ecdsa"])
def test_key_images(peers: dict[str, Peer], alg: str) -> None:
    peer = peers[alg]
    for key in (peer.priv, peer.pub):
        again = type(key).from_der(alg, key.to_der(), key.params)
        assert again.to_der() == key.to_der() == key.copy().to_der()
        assert pickle.loads(pickle.dumps(key)).to_der() == key.to_der()
        assert key.algorithm == alg
    if peer.priv.params is not None:
        params = peer.priv.params
        assert pickle.loads(pickle.dumps(params)).to_der() == params.to_der()
    sig = pickle.loads(pickle.dumps(peer.priv)).sign(b"images")
    assert pickle.loads(pickle.dumps(peer.pub)).verify(sig, b"images")


def test_refusals(peers: dict[str, Peer]) -> None:
    rsa = peers["rsa"]
    with pytest.raises(nux.NuxError) as err:
        pkey.PublicKey.from_der("rsa", b"\x30\x03\x02\x01")
    assert err.value.code in (-80, -81)
    with pytest.raises(nux.NuxError) as err:
        rsa.priv.sign(bytes(65), "rsa-raw")
    assert err.value.code == -10
    assert rsa.pub.verify(rsa.priv.sign(b"0123456789", "rsa-raw"), b"0123456789", "rsa-raw")
    nux.approved(True)
    with pytest.raises(nux.NuxError) as err:
        rsa.priv.sign(MSG, "rsa-pkcs1-sha256")
    assert (err.value.code, err.value.text) == (-757, "pkey sign id is unsupported")
    assert rsa.pub.verify(rsa.priv.sign(MSG, "rsa-pss"), MSG, "rsa-pss")


generation = pytest.mark.skipif(not pkey.have_generation(),
                                reason="the library has no key generation")


@generation
@pytest.mark.parametrize("alg,request_", [
    ("rsa", {"bits": 1024}),
    ("dh", {"p_length": 64, "q_length": 20}),
    ("dsa", {"p_length": 64}),
    ("kcdsa", {"p_length": 128}),
    ("ecdsa", {"curve": "prime256v1"}),
    ("eckcdsa", {"curve": "sect163k1"}),
])
def test_generation(alg: str, request_: dict[str, object]) -> None:
    params = None if alg == "rsa" else pkey.generate_parameters(alg, **request_)  # type: ignore
    priv, pub = pkey.generate_key_pair(alg, params, **({"bits": 1024} if alg == "rsa" else {}))
    priv.prove(pub)
    if alg != "dh":  # (Diffie-Hellman keys only agree)
        sig = priv.sign(MSG)
        assert pub.verify(sig, MSG) and not pub.verify(sig, MSG[1:])
    other, other_pub = pkey.generate_key_pair(alg, params, **(
        {"bits": 1024} if alg == "rsa" else {}))
    with pytest.raises(nux.NuxError) as err:
        priv.prove(other_pub)
    assert err.value.code in (-603, -613, -623, -633, -653, -663)
    restored = pickle.loads(pickle.dumps(priv))
    assert restored.to_der() == priv.to_der()
    restored.prove(pickle.loads(pickle.dumps(pub)))


@generation
def test_generated_keys_with_openssl(openssl: str, tmp_path: Path) -> None:
    priv, pub = pkey.generate_key_pair("rsa", bits=2048)
    (tmp_path / "k.der").write_bytes(priv.to_der())
    (tmp_path / "msg").write_bytes(MSG)
    run(openssl, "rsa", "-inform", "DER", "-in", str(tmp_path / "k.der"), "-out",
        str(tmp_path / "k.pem"))
    (tmp_path / "sig").write_bytes(priv.sign(MSG, "rsa-pss", hash="sha256"))
    assert b"Verified OK" in run(openssl, "dgst", "-sha256", "-prverify", str(tmp_path / "k.pem"),
                                 "-signature", str(tmp_path / "sig"), *pss("sha256", "-2"),
                                 str(tmp_path / "msg"))
    assert nux.state() == nux.STATE_NON_APPROVED
