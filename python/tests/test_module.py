"""The module itself from Python: version, state and modes, self-tests,
random bytes, secret-key generation and the error texts."""
from __future__ import annotations

import pytest

import nux
from nux import cipher, mac


def test_state_and_modes() -> None:
    assert nux.version() == "2.0.1.1"
    assert nux.state() == nux.STATE_NON_APPROVED and not nux.approved()
    assert nux.approved(True) and nux.state() == nux.STATE_APPROVED
    nux.self_test()
    assert nux.approved()  # the self-tests keep the mode
    assert not nux.approved(False)


@pytest.mark.parametrize("n", [0, 1, 20, 21, 1000])
def test_random(n: int) -> None:
    a, b = nux.random(n), nux.random(n)
    assert len(a) == len(b) == n
    assert n < 8 or a != b
    nux.seed_random(b"personalization")
    nux.reseed_random()
    assert len(nux.random(n)) == n


def test_generated_keys() -> None:
    key = cipher.generate_key("aria256")
    assert len(key) == 32 and cipher.Cipher("aria256", key, mode="ecb").encrypt(b"x")
    assert len(mac.generate_key("hmac-sha256", 48)) == 48
    with pytest.raises(nux.NuxError) as err:
        cipher.generate_key("des", 9)
    assert err.value.code == -112


def test_error_texts() -> None:
    assert nux.error_text(-10) == "invalid input"
    assert nux.error_text(-757) == "pkey sign id is unsupported"
    assert nux.error_text(0) == nux.error_text(5) == nux.error_text(-23) == ""
    err = nux.NuxError(-104)
    assert (err.code, err.text, str(err)) == (-104, "cipher id is unsupported",
                                              "cipher id is unsupported (-104)")
    assert isinstance(err, Exception) and err.detail is None
