"""MACs: HMAC against the hmac module for every hash hashlib has, CBC-MAC
against CBC encryption by the openssl command, MD5-MAC against its published
values; verify, copies and context images through pickle."""
from __future__ import annotations

import hashlib
import hmac
import pickle

import pytest

import nux
from nux import mac

from conftest import read_vectors, run
from test_hashes import HASHLIB

KEYS = [b"", b"k" * 16, bytes(range(64)), bytes(range(200)), bytes(range(256)) + b"longer"]


@pytest.mark.parametrize("name", HASHLIB)
@pytest.mark.parametrize("key", KEYS, ids=lambda k: str(len(k)))
def test_hmac_against_python(name: str, key: bytes) -> None:
    data = bytes(range(256)) * 3
    want = hmac.new(key, data, name).digest()
    m = mac.new(key, f"hmac-{name}")
    for i in range(0, len(data), 100):
        m.update(data[i:i + 100])
    assert m.digest() == want
    assert m.verify(want) and not m.verify(want[:-1] + bytes([want[-1] ^ 1]))
    assert mac.new(key, f"hmac-{name}", data).hexdigest() == want.hex()


@pytest.mark.parametrize("name,ossl,key_len", [("cbcmac-aes", "aes-128-cbc", 16),
                                               ("cbcmac-3des", "des-ede3-cbc", 24)])
def test_cbcmac_is_the_last_cbc_block(openssl: str, name: str, ossl: str, key_len: int) -> None:
    key = bytes(range(1, key_len + 1))
    data = bytes(range(96))
    block = 16 if "aes" in ossl else 8
    ct = run(openssl, "enc", f"-{ossl}", "-K", key.hex(), "-iv", "00" * block, "-nopad",
             data=data)
    assert mac.new(key, name, data).digest() == ct[-block:]


def test_md5mac_published() -> None:
    for rec in read_vectors("mac_md5mac.vec")[""]:
        data = rec["ascii"].encode() if "ascii" in rec else bytes.fromhex(rec["msg"])
        assert mac.new(bytes.fromhex(rec["key"]), "md5mac", data).hexdigest() == rec["mac"]


@pytest.mark.parametrize("name", ["hmac-sha256", "cbcmac-aes", "md5mac"])
def test_state_survives_pickle(name: str) -> None:
    m = mac.new(bytes(16), name, b"part one " * 5)
    image = pickle.loads(pickle.dumps(m.state()))
    assert len(image) == 4592
    restored, whole, c = mac.Mac.from_state(image), pickle.loads(pickle.dumps(m)), m.copy()
    for x in (m, restored, whole, c):
        x.update(b"part two")
    assert len({x.digest() for x in (m, restored, whole, c)}) == 1


def test_approved_mode_refuses_hmac_sha1() -> None:
    nux.approved(True)
    with pytest.raises(nux.NuxError) as err:
        mac.new(b"key", "hmac-sha1")
    assert err.value.code == -311
    assert mac.new(b"key", "hmac-sha512", b"x").digest() == hmac.new(b"key", b"x",
                                                                     hashlib.sha512).digest()
