"""Digests against hashlib where it has the hash, against the openssl
command for RIPEMD-160 when hashlib lacks it, and against the published
vectors of tests/data/hash.vec for every hash; context images through
pickle."""
from __future__ import annotations

import hashlib
import pickle

import pytest

import nux
from nux import hashes

from conftest import read_vectors, run

MESSAGES = [b"", b"abc", bytes(range(256)) * 5, b"x" * 55, b"x" * 56, b"x" * 64, b"x" * 129]
HASHLIB = [h for h in ("md5", "sha1", "sha224", "sha256", "sha384", "sha512", "ripemd160")
           if h in hashlib.algorithms_available]


def pieces(data: bytes, step: int) -> list[bytes]:
    return [data[i:i + step] for i in range(0, len(data), step)] or [b""]


@pytest.mark.parametrize("name", HASHLIB)
@pytest.mark.parametrize("data", MESSAGES, ids=lambda d: str(len(d)))
def test_against_hashlib(name: str, data: bytes) -> None:
    want = hashlib.new(name, data)
    assert hashes.new(name, data).hexdigest() == want.hexdigest()
    assert hashes.digest(name, data) == want.digest()
    for step in (1, 7, 64):
        h = hashes.new(name)
        for part in pieces(data, step):
            h.update(part)
        assert h.digest() == want.digest()
        assert h.digest() == want.digest()  # digest does not end the hash
    h = hashes.new(name, data)
    assert (h.digest_size, h.block_size) == (want.digest_size, want.block_size)


@pytest.mark.skipif("ripemd160" in hashlib.algorithms_available, reason="hashlib has it")
def test_ripemd160_against_openssl(openssl: str) -> None:
    data = bytes(range(256)) * 3
    out = run(openssl, "dgst", "-ripemd160", "-r", data=data).split()[0].decode()
    assert hashes.new("ripemd160", data).hexdigest() == out


VECTORS = [(section, rec) for section, recs in read_vectors("hash.vec").items() if section
           for rec in recs]


@pytest.mark.parametrize("section,rec", VECTORS)
def test_published_vectors(section: str, rec: dict[str, str]) -> None:
    if "msg" in rec:
        data = bytes.fromhex(rec["msg"])
    elif "repeat" in rec:
        data = rec["repeat"].encode() * int(rec["count"])
    else:
        data = rec["ascii"].encode()
    assert hashes.new(section, data).hexdigest() == rec["digest"]


@pytest.mark.parametrize("name", sorted(hashes.algorithms))
def test_state_survives_pickle_and_copy(name: str) -> None:
    h = hashes.new(name, b"first part, longer than nothing " * 3)
    image = h.state()
    assert len(image) == 224
    c = h.copy()
    restored = hashes.Hash.from_state(pickle.loads(pickle.dumps(image)))
    whole = pickle.loads(pickle.dumps(h))
    for x in (h, c, restored, whole):
        x.update(b"and the rest")
    assert len({x.digest() for x in (h, c, restored, whole)}) == 1
    c.update(b"!")
    assert c.digest() != h.digest()  # a copy is independent


def test_errors_carry_code_and_text() -> None:
    nux.approved(True)
    with pytest.raises(nux.NuxError) as err:
        hashes.new("md5")
    assert (err.value.code, err.value.text) == (-201, "hash id is unsupported")
    assert str(err.value) == "hash id is unsupported (-201)"
    assert hashes.new("SHA-256", b"abc").name == "sha256"  # approved hashes work
    with pytest.raises(nux.NuxError) as err:
        hashes.Hash.from_state(b"\0" * 223)
    again = pickle.loads(pickle.dumps(err.value))
    assert (again.code, again.text, str(again)) == (
        -10, "invalid input", "invalid input: a hash context image is 224 bytes, not 223 (-10)")
    with pytest.raises(ValueError):
        hashes.new("sha3-256")
