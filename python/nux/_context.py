"""What hash and MAC objects share: a fixed-size context record that
Update feeds, that Final reads on a copy (so that ``digest`` does not end
it), and whose image is the record byte for byte."""
from __future__ import annotations

import ctypes
from typing import Any, TypeVar

from . import _lib
from ._lib import NuxError, check, lib

T = TypeVar("T", bound="Running")


class Running:
    """A running digest or MAC over a context record (``_record``), reached
    through the family's functions (``_family``: "Hash" or "MAC")."""
    _record: Any = None
    _family = ""
    _what = ""
    _ctx: Any

    def update(self, data: bytes) -> None:
        """Feed more data."""
        data = bytes(data)
        check(getattr(lib, f"NUX_{self._family}_Update")(_lib.ref(self._ctx),
                                                          _lib.in_buf(data), len(data)))

    def digest(self) -> bytes:
        """The value over everything fed so far."""
        tmp = self._record.from_buffer_copy(self._ctx)
        out = _lib.out_buf(64)
        n = ctypes.c_uint32(0)
        try:
            check(getattr(lib, f"NUX_{self._family}_Final")(_lib.ref(tmp), out, _lib.ref(n)))
        finally:
            _lib.wipe(tmp)
        return bytes(out[:n.value])

    def hexdigest(self) -> str:
        """``digest()`` in lower-case hex."""
        return self.digest().hex()

    def copy(self: T) -> T:
        """An independent copy."""
        other = type(self).__new__(type(self))
        other._ctx = self._record.from_buffer_copy(self._ctx)
        return other

    def state(self) -> bytes:
        """The context's image (``NUX_<family>_CTX_ToBinary``), from which
        the computation can be continued later, here or in C."""
        out = _lib.out_buf(ctypes.sizeof(self._record))
        n = ctypes.c_uint32(0)
        check(getattr(lib, f"NUX_{self._family.upper()}_CTX_ToBinary")(
            out, _lib.ref(n), _lib.ref(self._ctx)))
        return bytes(out[:n.value])

    @classmethod
    def from_state(cls: type[T], image: bytes) -> T:
        """An object restored from ``state()``'s image."""
        size = ctypes.sizeof(cls._record)
        if len(image) != size:
            raise NuxError(-10, f"a {cls._what} context image is {size} bytes, not {len(image)}")
        obj = cls.__new__(cls)
        obj._ctx = cls._record()
        image = bytes(image)
        check(getattr(lib, f"NUX_{cls._family.upper()}_CTX_FromBinary")(
            _lib.ref(obj._ctx), _lib.in_buf(image), len(image)))
        return obj

    def __reduce__(self) -> Any:
        return (type(self).from_state, (self.state(),))
