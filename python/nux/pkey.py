"""Public-key cryptography: domain parameters, key pairs and their DER
images, generation, signatures and RSA encryption.

>>> from nux import pkey
>>> priv, pub = pkey.generate_key_pair("rsa", bits=2048)   # doctest: +SKIP
>>> sig = priv.sign(b"message", "rsa-pss", hash="sha256")  # doctest: +SKIP
>>> pub.verify(sig, b"message", "rsa-pss", hash="sha256")  # doctest: +SKIP
True

Algorithms: rsa, dh, dsa, kcdsa, ecdsa, eckcdsa. Images are the module's
DER: PKCS #1 RSAPrivateKey and RSAPublicKey for RSA; one INTEGER for the
other private keys and for DH, DSA and KCDSA public keys; an OCTET STRING
holding the uncompressed point for EC public keys; parameters as a
SEQUENCE of INTEGERs (p, q, g) or, for EC, the curve's OBJECT IDENTIFIER.
Every key but an RSA key needs its parameters object.
"""
from __future__ import annotations

import ctypes
from ctypes import c_int32, c_uint32
from typing import Any, Optional, Union

from . import _lib, hashes
from ._lib import (KcdsaSignParams, KeyGenInfo, NuxError, OaepParams, ParamGenInfo,
                   PssParams, check, function, lib)

__all__ = ["Parameters", "PrivateKey", "PublicKey", "Signer", "Verifier",
           "generate_parameters", "generate_key_pair", "algorithms", "curves", "schemes"]

_ALGS = {"rsa": 1, "dh": 3, "dsa": 4, "kcdsa": 5, "ecdsa": 12, "eckcdsa": 13}
_ALG_NAMES = {v: k for k, v in _ALGS.items()}

#: The named curves (``generate_parameters(..., curve=NAME)``) and their ids.
curves: dict[str, int] = {
    "c2pnb163v1": 0x10101, "prime192v1": 0x10201, "prime256v1": 0x10207,
    "secp160r1": 0x20206, "sect163k1": 0x20105, "sect163r2": 0x20107,
    "sect283k1": 0x2010D, "sect283r1": 0x2010E,
}

# signature scheme name: (id, key algorithm, digest name or None)
_SCHEMES: dict[str, tuple[int, int, Optional[str]]] = {
    "rsa-pkcs1-md2": (1, 1, "md2"), "rsa-pkcs1-md5": (2, 1, "md5"),
    "rsa-pkcs1-sha1": (3, 1, "sha1"), "rsa-pkcs1-sha256": (4, 1, "sha256"),
    "rsa-pkcs1-sha384": (5, 1, "sha384"), "rsa-pkcs1-sha512": (6, 1, "sha512"),
    "rsa-raw": (9, 1, None), "rsa-pss": (11, 1, None),
    "dsa-sha1": (15, 4, "sha1"), "kcdsa-sha1": (16, 5, "sha1"),
    "kcdsa-has160": (17, 5, "has160"), "kcdsa-sha256": (18, 5, "sha256"),
    "kcdsa-sha384": (19, 5, "sha384"), "kcdsa-sha512": (20, 5, "sha512"),
    "ecdsa-sha1": (21, 12, "sha1"), "eckcdsa-sha1": (22, 13, "sha1"),
    "eckcdsa-has160": (23, 13, "has160"),
    "rsa-pss-31": (31, 1, None), "rsa-pss-32": (32, 1, None),
    "rsa-pss-33": (33, 1, None), "rsa-pss-34": (34, 1, None),
}
_DEFAULT_SCHEME = {1: "rsa-pss", 4: "dsa-sha1", 5: "kcdsa-sha256", 12: "ecdsa-sha1",
                   13: "eckcdsa-sha1"}
#: The signature scheme names ``sign`` and ``verify`` accept.
schemes: frozenset[str] = frozenset(_SCHEMES)
#: The public-key algorithm names.
algorithms: frozenset[str] = frozenset(_ALGS)

_MGF1 = {"sha1": 1, "sha224": 2, "sha256": 3, "sha384": 4, "sha512": 5}
# Codes meaning "the signature does not verify" (a malformed one included).
_BAD_SIGNATURE = {-716, -625, -635, -655, -665, -80, -81}

_u32 = _lib.u32p


def _alg_id(alg: Union[str, int]) -> int:
    if isinstance(alg, int):
        return alg
    if alg.lower() not in _ALGS:
        raise ValueError(f"unknown public-key algorithm {alg!r} "
                         f"(one of {', '.join(sorted(_ALGS))})")
    return _ALGS[alg.lower()]


def _mgf(name: str) -> int:
    key = name.lower().replace("-", "")
    if key not in _MGF1:
        raise ValueError(f"MGF1 takes {', '.join(sorted(_MGF1))}, not {name!r}")
    return _MGF1[key]


class _Object:
    """A module object behind a pointer, freed (and wiped) with the Python
    object."""
    _kind = ""

    def __init__(self) -> None:
        ptr = getattr(lib, f"NUX_PKEY_{self._kind}_New")()
        if not ptr:
            raise NuxError(-12)
        self._p: Optional[int] = ptr

    def __del__(self) -> None:
        p = getattr(self, "_p", None)
        if p:
            getattr(lib, f"NUX_PKEY_{self._kind}_Free")(p)
            self._p = None

    @property
    def alg_id(self) -> int:
        """The object's public-key algorithm id (1 RSA, 3 DH, 4 DSA, 5 KCDSA,
        12 ECDSA, 13 EC-KCDSA)."""
        out = c_int32(0)
        check(getattr(lib, f"NUX_PKEY_{self._kind}_GetInfo")(ctypes.byref(out), self._p))
        return out.value

    @property
    def algorithm(self) -> str:
        """The algorithm's name ("rsa", "dsa", ...)."""
        return _ALG_NAMES.get(self.alg_id, str(self.alg_id))

    def _encode(self, fn: str, *extra: Any) -> bytes:
        n = c_uint32(0)
        check(getattr(lib, fn)(None, ctypes.byref(n), self._p, *extra))
        out = _lib.out_buf(n.value)
        try:
            check(getattr(lib, fn)(out, ctypes.byref(n), self._p, *extra))
            return bytes(out[:n.value])
        finally:
            _lib.wipe(out)


def _params_ptr(params: Optional["Parameters"]) -> Optional[int]:
    return params._p if params is not None else None


class Parameters(_Object):
    """Domain parameters of DH, DSA, KCDSA, ECDSA or EC-KCDSA."""
    _kind = "Parameters"

    @classmethod
    def from_der(cls, alg: Union[str, int], der: bytes) -> "Parameters":
        """Parameters decoded from their DER image."""
        obj = cls()
        der = bytes(der)
        check(lib.NUX_PKEY_Parameters_Decode(obj._p, _alg_id(alg), _lib.in_buf(der), len(der)))
        return obj

    def to_der(self) -> bytes:
        """The parameters' DER image."""
        return self._encode("NUX_PKEY_Parameters_Encode")

    def copy(self) -> "Parameters":
        """An independent copy."""
        other = Parameters()
        check(lib.NUX_PKEY_Parameters_Copy(other._p, self._p))
        return other

    def __reduce__(self) -> Any:
        return (Parameters.from_der, (self.alg_id, self.to_der()))


def _signature_room(key: "_Key") -> int:
    n = c_uint32(0)
    fn = f"NUX_PKEY_{key._kind}_ToBinary"
    check(getattr(lib, fn)(None, ctypes.byref(n), key._p, _params_ptr(key.params)))
    return max(1024, n.value + 64)


class _Key(_Object):
    def __init__(self, params: Optional[Parameters] = None) -> None:
        super().__init__()
        self.params = params

    @classmethod
    def from_der(cls, alg: Union[str, int], der: bytes, params: Optional[Parameters] = None,
                 **kwargs: Any) -> Any:
        """A key decoded from its DER image (``params``: the key's domain
        parameters, needed by every key but RSA's)."""
        obj = cls(params, **kwargs)
        der = bytes(der)
        check(getattr(lib, f"NUX_PKEY_{cls._kind}_FromBinary")(
            obj._p, _alg_id(alg), _lib.in_buf(der), len(der), _params_ptr(params)))
        return obj

    def to_der(self) -> bytes:
        """The key's DER image (a private key's image is secret)."""
        return self._encode(f"NUX_PKEY_{self._kind}_ToBinary", _params_ptr(self.params))

    def _scheme(self, scheme: Optional[str]) -> tuple[int, Optional[str]]:
        name = scheme.lower() if scheme is not None else _DEFAULT_SCHEME.get(self.alg_id, "")
        if name not in _SCHEMES:
            raise ValueError(f"unknown signature scheme {scheme!r} "
                             f"(one of {', '.join(sorted(_SCHEMES))})")
        sig_id, _, digest = _SCHEMES[name]
        return sig_id, digest


def _options(sig_id: int, hash: Optional[str], mgf_hash: Optional[str],
             signer_public: Optional["PublicKey"]) -> Any:
    if sig_id == 11 or 31 <= sig_id <= 34:
        h = hash or "sha256"
        return PssParams(hashes.hash_id(h), _mgf(mgf_hash or h))
    if 16 <= sig_id <= 20 or sig_id in (22, 23):
        if signer_public is None:
            return None
        return KcdsaSignParams(signer_public._p)
    return None


def _optref(opt: Any) -> Any:
    return ctypes.byref(opt) if opt is not None else None


def _oaep(scheme: str, hash: str, mgf_hash: Optional[str], label: bytes) -> tuple[int, Any]:
    s = scheme.lower()
    if s in ("pkcs1", "pkcs1v15", "rsaes-pkcs1-v1_5"):
        return 1, None
    if s not in ("oaep", "rsaes-oaep"):
        raise ValueError(f"RSA encryption schemes are oaep and pkcs1, not {scheme!r}")
    label = bytes(label)
    return 3, OaepParams(hashes.hash_id(hash), _mgf(mgf_hash or hash), 1,
                         _lib.in_buf(label) if label else None, len(label))


class PublicKey(_Key):
    """A public key: verification and encryption."""
    _kind = "PublicKey"

    def copy(self) -> "PublicKey":
        """An independent copy."""
        other = PublicKey(self.params)
        check(lib.NUX_PKEY_PublicKey_Copy(other._p, self._p, _params_ptr(self.params)))
        return other

    def verify(self, signature: bytes, data: bytes, scheme: Optional[str] = None, *,
               hash: Optional[str] = None, mgf_hash: Optional[str] = None) -> bool:
        """Whether ``signature`` is a valid signature of ``data``
        (``NUX_PKEY_Verify``). ``hash`` and ``mgf_hash``: the digests of
        RSA-PSS (default sha256). Other failures raise NuxError."""
        sig_id, _ = self._scheme(scheme)
        opt = _options(sig_id, hash, mgf_hash, None)
        sig, data = bytes(signature), bytes(data)
        rc = lib.NUX_PKEY_Verify(_lib.in_buf(sig), len(sig), 1 if sig_id == 9 else 0,
                                 _lib.in_buf(data), len(data), sig_id, self._p,
                                 _params_ptr(self.params), _optref(opt))
        return _verdict(rc)

    def verify_digest(self, signature: bytes, digest: bytes, scheme: Optional[str] = None, *,
                      hash: Optional[str] = None, mgf_hash: Optional[str] = None) -> bool:
        """Whether ``signature`` signs the given digest (``NUX_PKEY_Verify_Hash``;
        for KCDSA and EC-KCDSA the digest covers the public-key block and the
        message). ``hash`` names the digest (default the scheme's)."""
        sig_id, scheme_digest = self._scheme(scheme)
        opt = _options(sig_id, hash, mgf_hash, None)
        hid = hashes.hash_id(hash or scheme_digest or "sha256")
        sig, digest = bytes(signature), bytes(digest)
        rc = lib.NUX_PKEY_Verify_Hash(_lib.in_buf(sig), len(sig), hid, _lib.in_buf(digest),
                                      len(digest), sig_id, self._p, _params_ptr(self.params),
                                      _optref(opt))
        return _verdict(rc)

    def verifier(self, signature: bytes, scheme: Optional[str] = None, *,
                 hash: Optional[str] = None, mgf_hash: Optional[str] = None) -> "Verifier":
        """A verification of a message fed in steps."""
        return Verifier(self, signature, scheme, hash, mgf_hash)

    def encrypt(self, data: bytes, scheme: str = "oaep", *, hash: str = "sha256",
                mgf_hash: Optional[str] = None, label: bytes = b"") -> bytes:
        """RSAES-OAEP (``hash``, MGF1 with ``mgf_hash``, default the same) or
        RSAES-PKCS1-v1_5 (scheme "pkcs1") encryption (``NUX_PKEY_Encrypt``)."""
        scheme_id, oaep = _oaep(scheme, hash, mgf_hash, label)
        data = bytes(data)
        out = _lib.out_buf(_signature_room(self))
        n = c_uint32(0)
        check(lib.NUX_PKEY_Encrypt(out, ctypes.byref(n), _lib.in_buf(data), len(data), scheme_id,
                                   self._p, _params_ptr(self.params), _optref(oaep)))
        return bytes(out[:n.value])

    def __reduce__(self) -> Any:
        return (PublicKey.from_der, (self.alg_id, self.to_der(), self.params))


def _verdict(rc: int) -> bool:
    if rc == 0:
        return True
    if rc in _BAD_SIGNATURE:
        return False
    raise NuxError(rc)


class PrivateKey(_Key):
    """A private key: signing, decryption and the proof of a key pair.
    ``public_key``: the pair's public key, which KCDSA and EC-KCDSA
    signatures need (set by ``generate_key_pair``)."""
    _kind = "PrivateKey"

    def __init__(self, params: Optional[Parameters] = None,
                 public_key: Optional[PublicKey] = None) -> None:
        super().__init__(params)
        self.public_key = public_key

    def copy(self) -> "PrivateKey":
        """An independent copy."""
        other = PrivateKey(self.params, self.public_key)
        check(lib.NUX_PKEY_PrivateKey_Copy(other._p, self._p))
        return other

    def _call(self, fn: str, pre: tuple[Any, ...], sig_id: int, opt: Any) -> bytes:
        out = _lib.out_buf(_signature_room(self))
        n = c_uint32(0)
        check(getattr(lib, fn)(out, ctypes.byref(n), *pre, sig_id, self._p,
                               _params_ptr(self.params), _optref(opt)))
        return bytes(out[:n.value])

    def sign(self, data: bytes, scheme: Optional[str] = None, *, hash: Optional[str] = None,
             mgf_hash: Optional[str] = None) -> bytes:
        """The signature of ``data`` (``NUX_PKEY_Sign``). ``scheme``: a name
        of ``schemes`` (default rsa-pss, dsa-sha1, kcdsa-sha256, ecdsa-sha1
        or eckcdsa-sha1 by key); ``hash``/``mgf_hash``: RSA-PSS's digests.
        "rsa-raw" signs at most 64 bytes as they are."""
        sig_id, _ = self._scheme(scheme)
        opt = _options(sig_id, hash, mgf_hash, self.public_key)
        data = bytes(data)
        return self._call("NUX_PKEY_Sign", (1 if sig_id == 9 else 0, _lib.in_buf(data),
                                            len(data)), sig_id, opt)

    def sign_digest(self, digest: bytes, scheme: Optional[str] = None, *,
                    hash: Optional[str] = None, mgf_hash: Optional[str] = None) -> bytes:
        """The signature of a digest computed by the caller
        (``NUX_PKEY_Sign_Hash``, which runs in every module state)."""
        sig_id, scheme_digest = self._scheme(scheme)
        opt = _options(sig_id, hash, mgf_hash, self.public_key)
        hid = hashes.hash_id(hash or scheme_digest or "sha256")
        digest = bytes(digest)
        return self._call("NUX_PKEY_Sign_Hash", (hid, _lib.in_buf(digest), len(digest)),
                          sig_id, opt)

    def signer(self, scheme: Optional[str] = None, *, hash: Optional[str] = None,
               mgf_hash: Optional[str] = None) -> "Signer":
        """A signature over a message fed in steps."""
        return Signer(self, scheme, hash, mgf_hash)

    def decrypt(self, data: bytes, scheme: str = "oaep", *, hash: str = "sha256",
                mgf_hash: Optional[str] = None, label: bytes = b"") -> bytes:
        """The message of an RSAES-OAEP or RSAES-PKCS1-v1_5 ciphertext
        (``NUX_PKEY_Decrypt``); every decryption failure is one error."""
        scheme_id, oaep = _oaep(scheme, hash, mgf_hash, label)
        data = bytes(data)
        out = _lib.out_buf(_signature_room(self))
        n = c_uint32(0)
        try:
            check(lib.NUX_PKEY_Decrypt(out, ctypes.byref(n), _lib.in_buf(data), len(data),
                                       scheme_id, self._p, _params_ptr(self.params),
                                       _optref(oaep)))
            return bytes(out[:n.value])
        finally:
            _lib.wipe(out)

    def prove(self, public_key: PublicKey) -> None:
        """Raise NuxError unless ``public_key`` belongs to this private key
        (``NUX_PKEY_ProveKeyPair``)."""
        check(function("NUX_PKEY_ProveKeyPair")(self._p, public_key._p,
                                                 _params_ptr(self.params)))

    def __reduce__(self) -> Any:
        return (_private_from_der, (self.alg_id, self.to_der(), self.params, self.public_key))


def _private_from_der(alg: int, der: bytes, params: Optional[Parameters],
                      public_key: Optional[PublicKey]) -> PrivateKey:
    key: PrivateKey = PrivateKey.from_der(alg, der, params, public_key=public_key)
    return key


class _Stream:
    def __init__(self, key: _Key, scheme: Optional[str], hash: Optional[str],
                 mgf_hash: Optional[str], init: str, signer_public: Optional[PublicKey]) -> None:
        ctx = lib.NUX_PKEY_CTX_New()
        if not ctx:
            raise NuxError(-12)
        self._ctx: Optional[int] = ctx
        self._key = key
        sig_id, _ = key._scheme(scheme)
        opt = _options(sig_id, hash, mgf_hash, signer_public)
        check(getattr(lib, init)(ctx, sig_id, key._p, _params_ptr(key.params), _optref(opt)))

    def update(self, data: bytes) -> None:
        """Feed more of the message."""
        data = bytes(data)
        check(getattr(lib, self._update)(self._ctx, _lib.in_buf(data), len(data)))

    _update = ""

    def __del__(self) -> None:
        ctx = getattr(self, "_ctx", None)
        if ctx:
            lib.NUX_PKEY_CTX_Free(ctx)
            self._ctx = None


class Signer(_Stream):
    """``update`` feeds the message, ``finalize`` returns the signature."""
    _update = "NUX_PKEY_Sign_Update"

    def __init__(self, key: PrivateKey, scheme: Optional[str], hash: Optional[str],
                 mgf_hash: Optional[str]) -> None:
        super().__init__(key, scheme, hash, mgf_hash, "NUX_PKEY_Sign_Init", key.public_key)

    def finalize(self) -> bytes:
        """The signature of the message fed."""
        out = _lib.out_buf(_signature_room(self._key))
        n = c_uint32(0)
        check(lib.NUX_PKEY_Sign_Final(self._ctx, out, ctypes.byref(n)))
        return bytes(out[:n.value])


class Verifier(_Stream):
    """``update`` feeds the message, ``finalize`` gives the verdict."""
    _update = "NUX_PKEY_Verify_Update"

    def __init__(self, key: PublicKey, signature: bytes, scheme: Optional[str],
                 hash: Optional[str], mgf_hash: Optional[str]) -> None:
        super().__init__(key, scheme, hash, mgf_hash, "NUX_PKEY_Verify_Init", None)
        self._signature = bytes(signature)

    def finalize(self) -> bool:
        """Whether the signature is valid for the message fed."""
        sig = self._signature
        return _verdict(lib.NUX_PKEY_Verify_Final(self._ctx, _lib.in_buf(sig), len(sig)))


# ---- generation ---------------------------------------------------------------

def generate_parameters(alg: Union[str, int], p_length: int = 0, q_length: int = 0,
                        curve: Optional[str] = None) -> Parameters:
    """New domain parameters (``NUX_PKEY_GenerateParameters``). ``p_length``
    and ``q_length`` are the module's requests in bytes (DH: p 64, 128 or
    256 with q 20, 28 or 32; DSA: p 64, 128 or 256; KCDSA: p 128 or 256;
    approved mode takes 256 only); ``curve`` names the curve of ECDSA and
    EC-KCDSA parameters."""
    ident = _alg_id(alg)
    if curve is not None:
        if curve.lower() not in curves:
            raise ValueError(f"unknown curve {curve!r} (one of {', '.join(sorted(curves))})")
        p_length = curves[curve.lower()]
    params = Parameters()
    info = ParamGenInfo(p_length, q_length)
    check(function("NUX_PKEY_GenerateParameters")(params._p, ident, ctypes.byref(info)))
    return params


def generate_key_pair(alg: Union[str, int], params: Optional[Parameters] = None, *,
                      bits: int = 2048, public_exponent: int = 65537
                      ) -> tuple[PrivateKey, PublicKey]:
    """A new key pair (``NUX_PKEY_GenerateKeyPair``; in approved mode the
    module tests the pair before it returns it). RSA takes ``bits``
    (1024 or 2048; approved mode 2048) and ``public_exponent``; the other
    algorithms take their ``params``."""
    ident = _alg_id(alg)
    pub = PublicKey(params)
    priv = PrivateKey(params, pub)
    info = KeyGenInfo(bits // 8, public_exponent)
    check(function("NUX_PKEY_GenerateKeyPair")(priv._p, pub._p, ident, _params_ptr(params),
                                               ctypes.byref(info)))
    return priv, pub


def have_generation() -> bool:
    """Whether the loaded library has the generation functions."""
    return all(_lib.has(n) for n in ("NUX_PKEY_GenerateParameters", "NUX_PKEY_GenerateKeyPair",
                                     "NUX_PKEY_ProveKeyPair"))
