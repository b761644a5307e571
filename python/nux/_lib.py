"""The shared library, its records and the prototypes of its functions.

The library is looked for, in this order, at the path in the environment
variable ``NUX_LIBRARY``, beside this package (``libnux.so.2``,
``libnux.so`` or ``nux.dll``), and through the system's library search.
The records mirror ``nux_api.h``; their sizes are checked on import.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from ctypes import (POINTER, Structure, c_char_p, c_int32, c_uint8, c_uint32,
                    c_void_p)
from typing import Any, Callable, Optional

__all__ = ["lib", "NuxError", "check", "error_text", "library_path", "has"]

u8p = POINTER(c_uint8)
u32p = POINTER(c_uint32)


def _candidates() -> list[str]:
    names = ["nux.dll"] if sys.platform == "win32" else ["libnux.so.2", "libnux.so"]
    found = []
    env = os.environ.get("NUX_LIBRARY")
    if env:
        found.append(env)
    here = os.path.dirname(os.path.abspath(__file__))
    found += [os.path.join(here, n) for n in names if os.path.exists(os.path.join(here, n))]
    system = ctypes.util.find_library("nux")
    found += names + ([system] if system else [])
    return found


def _load() -> tuple[ctypes.CDLL, str]:
    errors = []
    for path in _candidates():
        try:
            return ctypes.CDLL(path), path
        except OSError as exc:
            errors.append(f"{path}: {exc}")
            if path == os.environ.get("NUX_LIBRARY"):
                break  # an explicit choice that fails is not replaced by another
    raise ImportError("the nux library was not found (set NUX_LIBRARY to its file):\n  "
                      + "\n  ".join(errors))


lib, library_path = _load()


# ---- records --------------------------------------------------------------

class SecretKey(Structure):
    _fields_ = [("alg_id", c_int32), ("key", c_uint8 * 256), ("key_length", c_uint32)]


class CipherParams(Structure):
    _fields_ = [("extra", c_uint32), ("mode", c_uint32), ("iv", c_uint8 * 32),
                ("iv_length", c_uint32), ("segment_size", c_uint32), ("padding", c_uint32)]


class CipherInfo(Structure):
    _fields_ = [("is_block", c_uint32), ("block_size", c_uint32),
                ("default_key_length", c_uint32), ("min_key_length", c_uint32),
                ("max_key_length", c_uint32), ("key_length_step", c_uint32)]


class CipherCtx(Structure):
    _fields_ = [("alg_id", c_int32), ("info", CipherInfo), ("extra", c_uint32),
                ("mode", c_uint32), ("iv", c_uint8 * 32), ("iv_length", c_uint32),
                ("segment_size", c_uint32), ("padding", c_uint32),
                ("reserved", c_uint8 * 260), ("key_schedule", c_uint8 * 4168),
                ("pending", c_uint8 * 32), ("pending_length", c_uint32),
                ("last_block", c_uint8 * 32), ("last_block_length", c_uint32)]


class HashCtx(Structure):
    _fields_ = [("hash_id", c_int32), ("block_length", c_uint32),
                ("digest_length", c_uint32), ("reserved", c_uint32), ("state", c_uint8 * 208)]


class MacCtx(Structure):
    _fields_ = [("mac_id", c_int32), ("reserved", c_uint32), ("area", c_uint8 * 4584)]


class ParamGenInfo(Structure):
    _fields_ = [("p_length", c_uint32), ("q_length", c_uint32)]


class KeyGenInfo(Structure):
    _fields_ = [("modulus_length", c_uint32), ("public_exponent", c_uint32)]


class OaepParams(Structure):
    _fields_ = [("hash_id", c_uint32), ("mgf_hash", c_uint32), ("mgf_id", c_uint32),
                ("label", u8p), ("label_length", c_uint32)]


class PssParams(Structure):
    _fields_ = [("hash_id", c_uint32), ("mgf_hash", c_uint32)]


class KcdsaSignParams(Structure):
    _fields_ = [("public_key", c_void_p)]


for _record, _size in ((SecretKey, 264), (CipherParams, 52), (CipherInfo, 24),
                       (CipherCtx, 4580), (HashCtx, 224), (MacCtx, 4592)):
    assert ctypes.sizeof(_record) == _size, _record.__name__


# ---- prototypes -------------------------------------------------------------

P = c_void_p
_I, _U, _B = c_int32, c_uint32, u8p
_PROTOTYPES: dict[str, tuple[Any, list[Any]]] = {
    "NUX_Initialize": (_I, []), "NUX_Finalize": (_I, []), "NUX_GetState": (_I, []),
    "NUX_ChangeState": (_I, [_I]), "NUX_SelfTest": (_I, []),
    "NUX_GetVersion": (c_char_p, []), "NUX_GetErrorString": (c_char_p, [_I]),
    "NUX_SKEY_SecretKey_EncodeKey": (_I, [P, _I, _B, _U]),
    "NUX_SKEY_GenerateKey": (_I, [P, _I, _U]),
    "NUX_CIPHER_CTX_ToBinary": (_I, [_B, u32p, P]),
    "NUX_CIPHER_CTX_FromBinary": (_I, [P, _B, _U]),
    "NUX_Cipher_Encrypt_Init": (_I, [P, P, _I, P]),
    "NUX_Cipher_Encrypt_Update": (_I, [P, _B, u32p, _B, _U]),
    "NUX_Cipher_Encrypt_Final": (_I, [P, _B, u32p]),
    "NUX_Cipher_Encrypt": (_I, [_B, u32p, _B, _U, P, _I, P]),
    "NUX_Cipher_Decrypt_Init": (_I, [P, P, _I, P]),
    "NUX_Cipher_Decrypt_Update": (_I, [P, _B, u32p, _B, _U]),
    "NUX_Cipher_Decrypt_Final": (_I, [P, u32p]),
    "NUX_Cipher_Decrypt": (_I, [_B, u32p, _B, _U, P, _I, P]),
    "NUX_Cipher_Set_Path": (_I, [_I, c_char_p]),
    "NUX_HASH_CTX_ToBinary": (_I, [_B, u32p, P]),
    "NUX_HASH_CTX_FromBinary": (_I, [P, _B, _U]),
    "NUX_Hash": (_I, [_B, u32p, _B, _U, _I]),
    "NUX_Hash_Init": (_I, [P, _I]), "NUX_Hash_Update": (_I, [P, _B, _U]),
    "NUX_Hash_Final": (_I, [P, _B, u32p]),
    "NUX_MAC_CTX_ToBinary": (_I, [_B, u32p, P]),
    "NUX_MAC_CTX_FromBinary": (_I, [P, _B, _U]),
    "NUX_MAC_Init": (_I, [P, P, _I, P]), "NUX_MAC_Update": (_I, [P, _B, _U]),
    "NUX_MAC_Final": (_I, [P, _B, u32p]),
    "NUX_InitRandom": (_I, [_B, _U]), "NUX_UpdateRandom": (_I, []),
    "NUX_GetRandom": (_I, [_B, _U]),
    "NUX_PKEY_Parameters_New": (P, []), "NUX_PKEY_Parameters_Free": (None, [P]),
    "NUX_PKEY_Parameters_Copy": (_I, [P, P]),
    "NUX_PKEY_Parameters_GetInfo": (_I, [POINTER(c_int32), P]),
    "NUX_PKEY_Parameters_Encode": (_I, [_B, u32p, P]),
    "NUX_PKEY_Parameters_Decode": (_I, [P, _I, _B, _U]),
    "NUX_PKEY_PrivateKey_New": (P, []), "NUX_PKEY_PrivateKey_Free": (None, [P]),
    "NUX_PKEY_PrivateKey_Copy": (_I, [P, P]),
    "NUX_PKEY_PrivateKey_GetInfo": (_I, [POINTER(c_int32), P]),
    "NUX_PKEY_PrivateKey_ToBinary": (_I, [_B, u32p, P, P]),
    "NUX_PKEY_PrivateKey_FromBinary": (_I, [P, _I, _B, _U, P]),
    "NUX_PKEY_PublicKey_New": (P, []), "NUX_PKEY_PublicKey_Free": (None, [P]),
    "NUX_PKEY_PublicKey_Copy": (_I, [P, P, P]),
    "NUX_PKEY_PublicKey_GetInfo": (_I, [POINTER(c_int32), P]),
    "NUX_PKEY_PublicKey_ToBinary": (_I, [_B, u32p, P, P]),
    "NUX_PKEY_PublicKey_FromBinary": (_I, [P, _I, _B, _U, P]),
    "NUX_PKEY_GenerateParameters": (_I, [P, _I, P]),
    "NUX_PKEY_GenerateKeyPair": (_I, [P, P, _I, P, P]),
    "NUX_PKEY_ProveKeyPair": (_I, [P, P, P]),
    "NUX_PKEY_Encrypt": (_I, [_B, u32p, _B, _U, _I, P, P, P]),
    "NUX_PKEY_Decrypt": (_I, [_B, u32p, _B, _U, _I, P, P, P]),
    "NUX_PKEY_CTX_New": (P, []), "NUX_PKEY_CTX_Free": (None, [P]),
    "NUX_PKEY_Sign_Init": (_I, [P, _I, P, P, P]),
    "NUX_PKEY_Sign_Update": (_I, [P, _B, _U]),
    "NUX_PKEY_Sign_Final": (_I, [P, _B, u32p]),
    "NUX_PKEY_Sign": (_I, [_B, u32p, _I, _B, _U, _I, P, P, P]),
    "NUX_PKEY_Sign_Hash": (_I, [_B, u32p, _I, _B, _U, _I, P, P, P]),
    "NUX_PKEY_Verify_Init": (_I, [P, _I, P, P, P]),
    "NUX_PKEY_Verify_Update": (_I, [P, _B, _U]),
    "NUX_PKEY_Verify_Final": (_I, [P, _B, _U]),
    "NUX_PKEY_Verify": (_I, [_B, _U, _I, _B, _U, _I, P, P, P]),
    "NUX_PKEY_Verify_Hash": (_I, [_B, _U, _I, _B, _U, _I, P, P, P]),
}

for _name, (_restype, _argtypes) in _PROTOTYPES.items():
    _fn: Optional[Callable[..., Any]] = getattr(lib, _name, None)
    if _fn is not None:
        _fn.restype = _restype  # type: ignore[attr-defined]
        _fn.argtypes = _argtypes  # type: ignore[attr-defined]


def has(name: str) -> bool:
    """Whether the loaded library exports the function ``name``."""
    return hasattr(lib, name)


# ---- status codes ------------------------------------------------------------

def error_text(code: int) -> str:
    """The module's text for a status code ("" for a code without one)."""
    text = lib.NUX_GetErrorString(code)
    return text.decode("utf-8", "replace") if text else ""


class NuxError(Exception):
    """A call into the module failed: ``code`` is its negative status and
    ``text`` the module's error text for it; ``detail``, when given, says
    more (what the Python side refused before calling the module)."""

    def __init__(self, code: int, detail: Optional[str] = None) -> None:
        self.code = int(code)
        self.text = error_text(self.code)
        self.detail = detail
        super().__init__(self.code, self.text)

    def __str__(self) -> str:
        more = f": {self.detail}" if self.detail else ""
        return f"{self.text}{more} ({self.code})"

    def __reduce__(self) -> Any:
        return (NuxError, (self.code, self.detail))


NuxError.__module__ = "nux"  # as the package exports it


def check(code: int) -> None:
    """Raise NuxError for a non-zero status."""
    if code != 0:
        raise NuxError(code)


NOT_IMPLEMENTED = -21


def function(name: str) -> Callable[..., int]:
    """The library function ``name``; one the library lacks raises NuxError
    with the module's "not implemented" code when called."""
    fn = getattr(lib, name, None)
    if fn is not None:
        return fn  # type: ignore[no-any-return]

    def missing(*_: Any) -> int:
        raise NuxError(NOT_IMPLEMENTED, f"{library_path} has no {name}")
    return missing


# ---- buffers ---------------------------------------------------------------

def in_buf(data: bytes) -> Any:
    """A read-only view of bytes for an input pointer (no copy for bytes)."""
    if len(data) > 0xFFFFFFFF:
        raise NuxError(-10, "input longer than 4 GiB - 1")
    return ctypes.cast(ctypes.c_char_p(bytes(data)), u8p)


def out_buf(size: int) -> Any:
    return (c_uint8 * max(size, 1))()


def wipe(obj: Any) -> None:
    """Overwrite a ctypes object with zero bytes."""
    ctypes.memset(ctypes.addressof(obj), 0, ctypes.sizeof(obj))


def ref(obj: Any) -> Any:
    return ctypes.byref(obj)
