"""Message authentication codes in the shape of :mod:`hmac`.

>>> import nux.mac
>>> nux.mac.new(b"key", "hmac-sha256", b"data").hexdigest()[:16]
'5031fe3d989c6d15'

Names: ``hmac-<hash>`` for every hash of :mod:`nux.hashes`,
``cbcmac-<cipher>`` (aes, bf, cast, des, rc2, rc5, skipjack, 3des),
``cbcmac-des-padded`` and ``md5mac``. Approved mode admits hmac-sha256,
hmac-sha384 and hmac-sha512.
"""
from __future__ import annotations

import hmac as _hmac
from typing import Optional

from . import _lib, hashes
from . import _keys
from ._keys import extra_ref, secret_key
from ._context import Running
from ._lib import MacCtx, check, lib

__all__ = ["Mac", "new", "algorithms", "mac_id", "generate_key"]

_CBCMAC = {"aes": 1, "bf": 2, "blowfish": 2, "cast": 3, "cast128": 3, "des": 4, "rc2": 6,
           "rc5": 8, "skipjack": 10, "3des": 11, "tdes": 11}
_NAMES: dict[int, str] = {}
_IDS: dict[str, int] = {}
for _h in sorted(hashes.algorithms):
    _IDS[f"hmac-{_h}"] = 256 + hashes.hash_id(_h)
for _c, _cid in _CBCMAC.items():
    _IDS[f"cbcmac-{_c}"] = 512 + _cid
_IDS["cbcmac-des-padded"] = 575
_IDS["md5mac"] = 1024
for _n, _i in _IDS.items():
    _NAMES.setdefault(_i, _n)

#: The names ``new`` accepts.
algorithms: frozenset[str] = frozenset(_IDS)


def mac_id(name: str) -> int:
    """The module's MAC id of a name such as "hmac-sha256"."""
    key = name.lower().replace("_", "-")
    if key.startswith("hmac-"):
        key = "hmac-" + key[5:].replace("-", "")
    if key not in _IDS:
        raise ValueError(f"unknown MAC {name!r} (one of {', '.join(sorted(_IDS))})")
    return _IDS[key]


class Mac(Running):
    """A running MAC over a key; ``digest`` reads it without ending it;
    ``state()`` and ``from_state()`` give and take the 4592-byte context
    image, which holds the key's working state (keep it as secret as the
    key)."""
    _record = MacCtx
    _family = "MAC"
    _what = "MAC"

    def __init__(self, key: bytes, name: str = "hmac-sha256", data: bytes = b"",
                 extra: Optional[int] = None) -> None:
        """``extra``: RC2's effective key bits or RC5's rounds (CBC-MAC)."""
        ident = mac_id(name)
        key = bytes(key)
        if 256 < ident < 512 and len(key) > 256:
            # RFC 2104: a key longer than the hash's block is replaced by
            # its digest, which the key record then holds.
            key = hashes.digest(_NAMES[ident][5:], key)
        rec = secret_key(ident, key)
        self._ctx = MacCtx()
        try:
            check(lib.NUX_MAC_Init(_lib.ref(self._ctx), _lib.ref(rec), ident, extra_ref(extra)))
        finally:
            _lib.wipe(rec)
        if data:
            self.update(data)

    @property
    def name(self) -> str:
        """The MAC's name, as ``new`` takes it."""
        return _NAMES.get(self._ctx.mac_id, str(self._ctx.mac_id))

    @property
    def digest_size(self) -> int:
        """The MAC's length in bytes."""
        return len(self.digest())

    def verify(self, tag: bytes) -> bool:
        """Whether ``tag`` is the MAC of the data fed so far, compared in
        constant time."""
        return _hmac.compare_digest(self.digest(), bytes(tag))

    def __del__(self) -> None:
        ctx = getattr(self, "_ctx", None)
        if ctx is not None:
            _lib.wipe(ctx)

    def __repr__(self) -> str:
        return f"<nux.mac.Mac {self.name}>"


def new(key: bytes, name: str = "hmac-sha256", data: bytes = b"",
        extra: Optional[int] = None) -> Mac:
    """A new running MAC, as ``hmac.new(key, data, digestmod)``."""
    return Mac(key, name, data, extra)


def generate_key(name: str, length: int) -> bytes:
    """``length`` random key bytes for the MAC ``name`` from the module."""
    return _keys.generate_key(mac_id(name), length)
