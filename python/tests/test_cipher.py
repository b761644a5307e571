"""Ciphers: every mode and padding round trip, one call and in pieces;
ciphertexts equal to the openssl command's for AES and ARIA in every mode;
every cipher's round trip; padding and approved-mode refusals."""
from __future__ import annotations

import pytest

import nux
from nux.cipher import Cipher

from conftest import run

KEY16 = bytes(range(16))
IV16 = bytes(range(100, 116))
LENGTHS = [0, 1, 15, 16, 17, 100]
MODES_PADDINGS = [("ecb", p) for p in ("none", "zero", "iso", "pkcs7")] + \
                 [("cbc", p) for p in ("none", "zero", "iso", "pkcs7")] + \
                 [(m, p) for m in ("cfb", "ofb", "ctr") for p in ("none", "pkcs7")]


def stream(op, data: bytes, step: int) -> bytes:
    out = b"".join(op.update(data[i:i + step]) for i in range(0, len(data), step))
    return out + op.finalize()


@pytest.mark.parametrize("name", ["aria128", "seed"])
@pytest.mark.parametrize("mode,padding", MODES_PADDINGS)
@pytest.mark.parametrize("length", LENGTHS)
def test_round_trip(name: str, mode: str, padding: str, length: int) -> None:
    data = bytes((7 * i + 3) & 0xFF for i in range(length))
    c = Cipher(name, KEY16, mode=mode, iv=IV16 if mode != "ecb" else None, padding=padding)
    if padding == "none" and mode in ("ecb", "cbc") and length % 16:
        with pytest.raises(nux.NuxError):
            c.encrypt(data)
        return
    ct = c.encrypt(data)
    # Zero padding is never removed: decryption keeps the 1 to 16 zero bytes.
    plain = data + bytes(16 - len(data) % 16) if padding == "zero" else data
    for step in (1, 5, 16, 1000):
        assert stream(c.encryptor(), data, step) == ct
        assert stream(c.decryptor(), ct, step) == plain
    assert c.decrypt(ct) == plain


OPENSSL_MODES = [("ecb", "ecb", None), ("cbc", "cbc", None), ("cfb", "cfb", None),
                 ("cfb", "cfb8", 1), ("ofb", "ofb", None), ("ctr", "ctr", None)]


@pytest.mark.parametrize("name,ossl", [("aes", "aes-128"), ("aria128", "aria-128"),
                                       ("aes256", "aes-256"), ("aria256", "aria-256")])
@pytest.mark.parametrize("mode,ossl_mode,segment", OPENSSL_MODES)
def test_against_openssl(openssl: str, name: str, ossl: str, mode: str, ossl_mode: str,
                         segment: int) -> None:
    key = bytes(range(32 if "256" in ossl else 16))
    data = bytes(range(200)) if mode in ("ecb", "cbc") else bytes(range(77))
    args = [openssl, "enc", f"-{ossl}-{ossl_mode}", "-K", key.hex()]
    if mode != "ecb":
        args += ["-iv", IV16.hex()]
    want = run(*args, data=data)
    c = Cipher(name, key, mode=mode, iv=IV16 if mode != "ecb" else None, segment=segment)
    assert c.encrypt(data) == want
    assert stream(c.decryptor(), want, 33) == data


CIPHERS = [("aes", 24), ("bf", 16), ("cast", 16), ("des", 8), ("3des", 24), ("rc2", 16),
           ("rc4", 16), ("rc5", 16), ("skipjack", 10), ("seed", 16), ("aria192", 24)]


@pytest.mark.parametrize("name,key_len", CIPHERS)
def test_every_cipher_round_trip(name: str, key_len: int) -> None:
    c = Cipher(name, bytes(range(key_len)), mode="cbc", iv=bytes(16 if name in (
        "aes", "seed", "aria192") else 8))
    data = b"every cipher, one message of some length"
    ct = c.encrypt(data)
    assert ct != data and c.decrypt(ct) == data
    assert stream(c.decryptor(), ct, 3) == data


def test_refusals() -> None:
    with pytest.raises(nux.NuxError) as err:
        Cipher("aria128", KEY16, mode="ecb", padding="pkcs7").decrypt(bytes(16))
    assert err.value.code == -103
    with pytest.raises(nux.NuxError) as err:
        Cipher("aria128", bytes(15))
    assert err.value.code == -112
    nux.approved(True)
    with pytest.raises(nux.NuxError) as err:
        Cipher("aes", KEY16, mode="ecb").encrypt(b"x")
    assert err.value.code == -104
    assert Cipher("seed", KEY16, mode="ecb").decrypt(Cipher("seed", KEY16, mode="ecb")
                                                     .encrypt(b"approved")) == b"approved"
