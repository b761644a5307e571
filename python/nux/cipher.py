"""Block and stream ciphers with encryptor and decryptor objects, in the
shape of the cryptography package's ``Cipher``.

>>> from nux.cipher import Cipher
>>> c = Cipher("aria128", bytes(16), mode="cbc", iv=bytes(16))
>>> e = c.encryptor(); ct = e.update(b"attack at dawn") + e.finalize()
>>> d = c.decryptor(); d.update(ct) + d.finalize()
b'attack at dawn'

Ciphers: seed, aria128, aria192, aria256 (and aria with any ARIA key),
aes (aes128, aes192, aes256), bf, cast, des, 3des, rc2, rc4, rc5, skipjack,
and the sibling-library ciphers neat, neat-be and nes. Modes: ecb, cbc,
cfb, ofb, ctr. Paddings: none, zero, iso (0x80 then zeros), pkcs7; the
default is pkcs7 for ecb and cbc and none for the others, which then take
data of any length. Approved mode admits SEED and ARIA only.
"""
from __future__ import annotations

import ctypes
from typing import Optional

from . import _keys, _lib
from ._keys import secret_key
from ._lib import CipherCtx, CipherParams, NuxError, check, lib

__all__ = ["Cipher", "Encryptor", "Decryptor", "algorithms", "modes", "paddings",
           "generate_key", "set_path"]

# name: (cipher id, required key length or 0 for any, block size)
_CIPHERS = {
    "seed": (9, 16, 16), "aria": (12, 0, 16), "aria128": (12, 16, 16),
    "aria192": (12, 24, 16), "aria256": (12, 32, 16), "aes": (1, 0, 16),
    "aes128": (1, 16, 16), "aes192": (1, 24, 16), "aes256": (1, 32, 16),
    "bf": (2, 0, 8), "blowfish": (2, 0, 8), "cast": (3, 0, 8), "cast128": (3, 0, 8),
    "des": (4, 8, 8), "3des": (11, 0, 8), "tdes": (11, 0, 8), "rc2": (6, 0, 8),
    "rc4": (7, 0, 1), "rc5": (8, 0, 8), "skipjack": (10, 10, 8),
    "neat": (21, 16, 16), "neat-be": (22, 16, 16), "nes": (31, 32, 32),
}
_MODES = {"ecb": 1, "cbc": 2, "cfb": 3, "ofb": 4, "ctr": 5}
_PADDINGS = {"none": 1, "zero": 2, "iso": 3, "pkcs7": 4}

#: The names the constructor accepts.
algorithms: frozenset[str] = frozenset(_CIPHERS)
modes: frozenset[str] = frozenset(_MODES)
paddings: frozenset[str] = frozenset(_PADDINGS)


def _lookup(table: dict[str, int], kind: str, name: str) -> int:
    if name.lower() not in table:
        raise ValueError(f"unknown {kind} {name!r} (one of {', '.join(sorted(table))})")
    return table[name.lower()]


class Cipher:
    """A cipher, key, mode and padding; ``encryptor()`` and ``decryptor()``
    start an operation, ``encrypt`` and ``decrypt`` do one in one call.

    ``iv``: the IV of cbc, cfb, ofb and ctr (the block's length).
    ``segment``: the cfb and ofb segment in bytes (default the block).
    ``extra``: RC2's effective key bits or RC5's rounds.
    """

    def __init__(self, name: str, key: bytes, mode: str = "cbc", iv: Optional[bytes] = None,
                 padding: Optional[str] = None, segment: Optional[int] = None,
                 extra: Optional[int] = None) -> None:
        lname = name.lower()
        if lname not in _CIPHERS:
            raise ValueError(f"unknown cipher {name!r} (one of {', '.join(sorted(_CIPHERS))})")
        self.name = lname
        self.cipher_id, key_length, self.block_size = _CIPHERS[lname]
        if key_length and len(key) != key_length:
            raise NuxError(-112, f"{lname} takes a {key_length}-byte key, not {len(key)} bytes")
        self.mode = mode.lower()
        mode_id = _lookup(_MODES, "mode", self.mode)
        if padding is None:
            padding = "pkcs7" if mode_id <= 2 and self.block_size > 1 else "none"
        self.padding = padding.lower()
        self._params = CipherParams()
        self._params.mode = mode_id
        self._params.padding = _lookup(_PADDINGS, "padding", self.padding)
        self._params.extra = extra or 0
        if iv is not None:
            if len(iv) > 32:
                raise NuxError(-110, "an IV is at most 32 bytes")
            ctypes.memmove(self._params.iv, bytes(iv), len(iv))
            self._params.iv_length = len(iv)
        self._params.segment_size = segment if segment is not None else self.block_size
        self._key = bytes(key)

    def _record(self) -> _lib.SecretKey:
        return secret_key(self.cipher_id, self._key)

    def encryptor(self) -> "Encryptor":
        """A new encryption in steps."""
        return Encryptor(self)

    def decryptor(self) -> "Decryptor":
        """A new decryption in steps."""
        return Decryptor(self)

    def _tail_unit(self) -> int:
        """The segment of cfb and ofb without padding, whose last partial
        segment is completed with zero bytes for the module and cut back."""
        if self.mode in ("cfb", "ofb") and self.padding == "none" and self.block_size > 1:
            return int(self._params.segment_size) or self.block_size
        return 0

    def _one_shot(self, fn: str, data: bytes, room: int) -> bytes:
        data = bytes(data)
        unit = self._tail_unit()
        cut = (unit - len(data) % unit) % unit if unit else 0
        if cut:
            # A segment's output depends only on its own bytes and those before.
            return self._one_shot(fn, data + bytes(cut), room)[:len(data)]
        rec = self._record()
        out = _lib.out_buf(len(data) + room)
        n = ctypes.c_uint32(0)
        try:
            check(getattr(lib, fn)(out, _lib.ref(n), _lib.in_buf(data), len(data),
                                   _lib.ref(rec), self.cipher_id, _lib.ref(self._params)))
            return bytes(out[:n.value])
        finally:
            _lib.wipe(rec)
            _lib.wipe(out)

    def encrypt(self, data: bytes) -> bytes:
        """The whole ciphertext of ``data`` (``NUX_Cipher_Encrypt``)."""
        return self._one_shot("NUX_Cipher_Encrypt", data, 32)

    def decrypt(self, data: bytes) -> bytes:
        """The whole plaintext of ``data``, padding removed
        (``NUX_Cipher_Decrypt``)."""
        return self._one_shot("NUX_Cipher_Decrypt", data, 0)

    def __repr__(self) -> str:
        return f"<nux.cipher.Cipher {self.name} {self.mode} {self.padding}>"


class _Operation:
    _init = ""
    _update = ""

    def __init__(self, cipher: Cipher) -> None:
        self._ctx = CipherCtx()
        self._block = cipher.block_size
        self._unit = cipher._tail_unit()
        self._total = 0
        self._done = False
        rec = cipher._record()
        try:
            check(getattr(lib, self._init)(_lib.ref(self._ctx), _lib.ref(rec), cipher.cipher_id,
                                           _lib.ref(cipher._params)))
        finally:
            _lib.wipe(rec)

    def _step(self, data: bytes) -> bytes:
        if self._done:
            raise NuxError(-10, "the operation was finalized")
        data = bytes(data)
        out = _lib.out_buf(len(data) + 32)
        n = ctypes.c_uint32(0)
        check(getattr(lib, self._update)(_lib.ref(self._ctx), out, _lib.ref(n),
                                         _lib.in_buf(data), len(data)))
        self._total += len(data)
        return bytes(out[:n.value])

    def _complete_tail(self) -> bytes:
        """cfb and ofb without padding: the last partial segment, completed
        with zero bytes and cut back to its length."""
        cut = (self._unit - self._total % self._unit) % self._unit if self._unit else 0
        if not cut:
            return b""
        out = self._step(bytes(cut))
        return out[:len(out) - cut]

    def _finishing(self) -> bytes:
        """Marks the operation finished; the completed last partial segment
        of cfb and ofb without padding."""
        tail = self._complete_tail()
        if self._done:
            raise NuxError(-10, "the operation was finalized")
        self._done = True
        return tail

    def __del__(self) -> None:
        ctx = getattr(self, "_ctx", None)
        if ctx is not None:
            _lib.wipe(ctx)


class Encryptor(_Operation):
    """Encryption in steps: ``update`` returns what is ready, ``finalize``
    the padded last block."""
    _init = "NUX_Cipher_Encrypt_Init"
    _update = "NUX_Cipher_Encrypt_Update"

    def update(self, data: bytes) -> bytes:
        """The ciphertext of the whole blocks (segments) ready so far."""
        return self._step(data)

    def finalize(self) -> bytes:
        """The rest: the padded last block, or nothing without padding."""
        tail = self._finishing()
        out = _lib.out_buf(32)
        n = ctypes.c_uint32(0)
        check(lib.NUX_Cipher_Encrypt_Final(_lib.ref(self._ctx), out, _lib.ref(n)))
        return tail + bytes(out[:n.value])


class Decryptor(_Operation):
    """Decryption in steps. With padding, the last block that ``update``
    produced is held back until ``finalize`` knows how much of it is
    padding."""
    _init = "NUX_Cipher_Decrypt_Init"
    _update = "NUX_Cipher_Decrypt_Update"

    def __init__(self, cipher: Cipher) -> None:
        super().__init__(cipher)
        self._padded = cipher.padding != "none"
        self._held = b""

    def update(self, data: bytes) -> bytes:
        """The plaintext that is certain so far."""
        out = self._step(data)
        if not self._padded:
            return out
        out = self._held + out
        keep = min(len(out), self._block)
        self._held = out[len(out) - keep:]
        return out[:len(out) - keep]

    def finalize(self) -> bytes:
        """The rest of the plaintext, padding removed."""
        tail = self._finishing()
        pad = ctypes.c_uint32(0)
        check(lib.NUX_Cipher_Decrypt_Final(_lib.ref(self._ctx), _lib.ref(pad)))
        held, self._held = self._held + tail, b""
        if pad.value > len(held):
            raise NuxError(-103)
        return held[:len(held) - pad.value]


def generate_key(name: str, length: Optional[int] = None) -> bytes:
    """Random key bytes for the cipher ``name`` from the module (its
    required length, or ``length``)."""
    cipher_id, key_length, _ = _CIPHERS[name.lower()]
    return _keys.generate_key(cipher_id, length or key_length or 16)


def set_path(name: str, path: str) -> None:
    """The file of the sibling library for "neat" or "nes"
    (``NUX_Cipher_Set_Path``)."""
    cipher_id = _CIPHERS[name.lower()][0]
    check(lib.NUX_Cipher_Set_Path(cipher_id, path.encode()))
