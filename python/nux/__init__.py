"""nux: the nux cryptographic module from Python, over ctypes.

The package loads ``libnux.so`` (``nux.dll`` on Windows) from the path in
``NUX_LIBRARY``, from beside itself, or through the system's library search.

- :mod:`nux.hashes`: digests as hashlib has them (``nux.hashes.new("sha256")``);
- :mod:`nux.mac`: HMAC, CBC-MAC and MD5-MAC as hmac has them;
- :mod:`nux.cipher`: ``Cipher`` with ``encryptor()`` and ``decryptor()``;
- :mod:`nux.pkey`: public-key parameters, keys, signatures and encryption;
- here: random bytes and the module's state.

Every failure raises :class:`NuxError`, which carries the module's status
code and its error text. The module starts in approved mode, which admits
only the approved algorithms; ``nux.approved(False)`` admits the others.
"""
from __future__ import annotations

from typing import Optional

from . import _lib
from ._lib import NuxError, check, error_text, lib, library_path

__all__ = ["NuxError", "error_text", "library_path", "version", "state", "approved",
           "self_test", "random", "seed_random", "reseed_random", "STATE_NON_APPROVED",
           "STATE_APPROVED", "STATE_ERROR", "STATE_FINALIZED", "hashes", "mac", "cipher",
           "pkey"]

__version__ = "2.0.1"

STATE_NOT_INITIALIZED = 1
STATE_NON_APPROVED = 3
STATE_APPROVED = 5
STATE_ERROR = 9
STATE_FINALIZED = 11


def version() -> str:
    """The module's version string (``NUX_GetVersion``)."""
    v = lib.NUX_GetVersion()
    return v.decode() if v else ""


def state() -> int:
    """The module state: 3 non-approved, 5 approved, 9 error, 11 finalised."""
    return int(lib.NUX_GetState())


def approved(on: Optional[bool] = None) -> bool:
    """With an argument, switch to approved (True) or non-approved (False)
    mode; return whether the module is in approved mode."""
    if on is not None:
        check(lib.NUX_ChangeState(STATE_APPROVED if on else STATE_NON_APPROVED))
    return state() == STATE_APPROVED


def self_test() -> None:
    """Run the self-tests again (``NUX_SelfTest``); a failure raises
    NuxError and leaves the module in its error state."""
    check(lib.NUX_SelfTest())


def random(n: int) -> bytes:
    """``n`` random bytes from the module's random service."""
    if n < 0:
        raise ValueError("a negative length")
    out = _lib.out_buf(n)
    check(lib.NUX_GetRandom(out, n))
    return bytes(out[:n])


def seed_random(personalization: bytes = b"") -> None:
    """Instantiate the random service anew with a personalization string
    (``NUX_InitRandom``)."""
    data = bytes(personalization)
    check(lib.NUX_InitRandom(_lib.in_buf(data) if data else None, len(data)))


def reseed_random() -> None:
    """Reseed the random service from fresh entropy (``NUX_UpdateRandom``)."""
    check(lib.NUX_UpdateRandom())


from . import cipher, hashes, mac, pkey  # noqa: E402  (they use the loaded library)
