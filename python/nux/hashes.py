"""Message digests in the shape of :mod:`hashlib`.

>>> import nux.hashes
>>> nux.hashes.new("sha256", b"abc").hexdigest()[:16]
'ba7816bf8f01cfea'

Approved mode admits SHA-224 to SHA-512; the others (md2, md5, sha1,
has160, ripemd160) need ``nux.approved(False)`` first.
"""
from __future__ import annotations

import ctypes

from . import _lib
from ._context import Running
from ._lib import HashCtx, check, lib

__all__ = ["Hash", "new", "digest", "algorithms", "hash_id"]

_IDS = {"md2": 1, "md5": 2, "sha1": 4, "has160": 5, "ripemd160": 6,
        "sha256": 7, "sha384": 8, "sha512": 9, "sha224": 10}
_NAMES = {v: k for k, v in _IDS.items()}

#: The names ``new`` accepts (also with dashes or capitals: "SHA-256").
algorithms: frozenset[str] = frozenset(_IDS)


def hash_id(name: str) -> int:
    """The module's hash id of a name such as "sha256" or "SHA-256"."""
    key = name.lower().replace("-", "").replace("_", "")
    if key not in _IDS:
        raise ValueError(f"unknown hash {name!r} (one of {', '.join(sorted(_IDS))})")
    return _IDS[key]


class Hash(Running):
    """A running digest; ``update`` feeds it, ``digest`` reads it without
    ending it (as hashlib does); ``state()`` and ``from_state()`` give and
    take the 224-byte context image."""
    _record = HashCtx
    _family = "Hash"
    _what = "hash"

    def __init__(self, name: str, data: bytes = b"") -> None:
        self._ctx = HashCtx()
        check(lib.NUX_Hash_Init(_lib.ref(self._ctx), hash_id(name)))
        if data:
            self.update(data)

    @property
    def name(self) -> str:
        """The hash's name, as ``new`` takes it."""
        return _NAMES.get(self._ctx.hash_id, str(self._ctx.hash_id))

    @property
    def digest_size(self) -> int:
        """The digest's length in bytes."""
        return int(self._ctx.digest_length)

    @property
    def block_size(self) -> int:
        """The hash's input block length in bytes."""
        return int(self._ctx.block_length)

    def __repr__(self) -> str:
        return f"<nux.hashes.Hash {self.name}>"


def new(name: str, data: bytes = b"") -> Hash:
    """A new running digest, as ``hashlib.new(name, data)``."""
    return Hash(name, data)


def digest(name: str, data: bytes) -> bytes:
    """The one-shot digest of ``data`` (``NUX_Hash``)."""
    out = _lib.out_buf(64)
    n = ctypes.c_uint32(0)
    check(lib.NUX_Hash(out, _lib.ref(n), _lib.in_buf(data), len(data), hash_id(name)))
    return bytes(out[:n.value])


