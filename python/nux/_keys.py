"""The secret key record the cipher and MAC functions take."""
from __future__ import annotations

import ctypes
from typing import Any, Optional

from ._lib import NuxError, SecretKey, check, lib, ref

__all__ = ["secret_key", "generate_key"]


def secret_key(alg_id: int, key: bytes) -> SecretKey:
    """A key record for the cipher or MAC ``alg_id`` holding ``key``."""
    key = bytes(key)
    if len(key) > 256:
        raise NuxError(-112, "a key record holds at most 256 bytes")
    rec = SecretKey()
    rec.alg_id = alg_id
    ctypes.memmove(rec.key, key, len(key))
    rec.key_length = len(key)
    return rec


def generate_key(alg_id: int, length: int) -> bytes:
    """``length`` random key bytes for ``alg_id`` (``NUX_SKEY_GenerateKey``),
    checked against the algorithm's key lengths by the module."""
    rec = SecretKey()
    try:
        check(lib.NUX_SKEY_GenerateKey(ref(rec), alg_id, length))
        return bytes(rec.key[:rec.key_length])
    finally:
        ctypes.memset(ctypes.addressof(rec), 0, ctypes.sizeof(rec))


def extra_ref(extra: Optional[int]) -> Any:
    return ctypes.byref(ctypes.c_uint32(extra)) if extra is not None else None
