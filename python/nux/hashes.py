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
from ._lib import HashCtx, NuxError, check, lib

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


class Hash:
    """A running digest; ``update`` feeds it, ``digest`` reads it without
    ending it (as hashlib does)."""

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

    def update(self, data: bytes) -> None:
        """Feed more data."""
        mv = memoryview(data).cast("B")
        step = 1 << 30
        for start in range(0, len(mv), step):
            part = bytes(mv[start:start + step])
            check(lib.NUX_Hash_Update(_lib.ref(self._ctx), _lib.in_buf(part), len(part)))

    def digest(self) -> bytes:
        """The digest of everything fed so far."""
        tmp = HashCtx.from_buffer_copy(self._ctx)
        out = _lib.out_buf(64)
        n = ctypes.c_uint32(0)
        try:
            check(lib.NUX_Hash_Final(_lib.ref(tmp), out, _lib.ref(n)))
        finally:
            _lib.wipe(tmp)
        return bytes(out[:n.value])

    def hexdigest(self) -> str:
        """The digest in lower-case hex."""
        return self.digest().hex()

    def copy(self) -> "Hash":
        """An independent copy of the running digest."""
        other = Hash.__new__(Hash)
        other._ctx = HashCtx.from_buffer_copy(self._ctx)
        return other

    def state(self) -> bytes:
        """The context's 224-byte image (``NUX_HASH_CTX_ToBinary``): the
        digest can be continued from it later, here or in C."""
        out = _lib.out_buf(ctypes.sizeof(HashCtx))
        n = ctypes.c_uint32(0)
        check(lib.NUX_HASH_CTX_ToBinary(out, _lib.ref(n), _lib.ref(self._ctx)))
        return bytes(out[:n.value])

    @classmethod
    def from_state(cls, image: bytes) -> "Hash":
        """A running digest restored from ``state()``'s image."""
        if len(image) != ctypes.sizeof(HashCtx):
            raise NuxError(-10, f"a hash context image is {ctypes.sizeof(HashCtx)} bytes, "
                                f"not {len(image)}")
        obj = cls.__new__(cls)
        obj._ctx = HashCtx()
        check(lib.NUX_HASH_CTX_FromBinary(_lib.ref(obj._ctx), _lib.in_buf(image), len(image)))
        if obj._ctx.hash_id not in _NAMES:
            raise NuxError(-200)
        return obj

    def __reduce__(self) -> tuple[object, tuple[bytes]]:
        return (Hash.from_state, (self.state(),))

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


