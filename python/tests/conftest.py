"""Shared fixtures: the module in non-approved mode for every test (approved
mode again afterwards), the openssl command as the reference, and the
repository's vector files."""
from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path
from typing import Iterator

import pytest

import nux

DATA = Path(__file__).resolve().parents[2] / "tests" / "data"


@pytest.fixture(autouse=True)
def non_approved() -> Iterator[None]:
    nux.approved(False)
    yield
    nux.approved(True)


@pytest.fixture(scope="session")
def openssl() -> str:
    """The openssl command; in CI a missing one fails the test."""
    path = shutil.which("openssl")
    if path is None:
        if os.environ.get("CI") == "true":
            pytest.fail("the openssl command is required in CI")
        pytest.skip("no openssl command")
    return path


def run(*args: str, data: bytes = b"") -> bytes:
    """Run a command, fail the test with its error output when it fails."""
    proc = subprocess.run(list(args), input=data, capture_output=True, check=False)
    if proc.returncode != 0:
        pytest.fail(f"{' '.join(args)}: {proc.stderr.decode(errors='replace')}")
    return proc.stdout


def read_vectors(name: str) -> dict[str, list[dict[str, str]]]:
    """A vector file: '[Section]' headers, 'key = value' records separated by
    blank lines, '#' comments."""
    sections: dict[str, list[dict[str, str]]] = {}
    current: list[dict[str, str]] = sections.setdefault("", [])
    record: dict[str, str] = {}
    for line in (DATA / name).read_text().splitlines() + [""]:
        if line.startswith("#"):
            continue
        if line.startswith("["):
            current = sections.setdefault(line.strip("[]"), [])
        elif "=" in line:
            key, _, value = line.partition("=")
            record[key.strip()] = value[1:] if value.startswith(" ") else value
            continue
        if record:
            current.append(record)
            record = {}
    return sections


def der_integers(der: bytes) -> list[int]:
    """The INTEGERs of a DER SEQUENCE (one level), in order."""
    def length(pos: int) -> tuple[int, int]:
        first = der[pos]
        if first < 0x80:
            return first, pos + 1
        n = first & 0x7F
        return int.from_bytes(der[pos + 1:pos + 1 + n], "big"), pos + 1 + n

    assert der[0] == 0x30
    _, pos = length(1)
    out = []
    while pos < len(der):
        tag = der[pos]
        n, start = length(pos + 1)
        if tag == 0x02:
            out.append(int.from_bytes(der[start:start + n], "big", signed=True))
        pos = start + n
    return out


def der_integer(value: int) -> bytes:
    """One DER INTEGER (value >= 0)."""
    body = value.to_bytes(value.bit_length() // 8 + 1, "big")
    return bytes([0x02]) + der_length(len(body)) + body


def der_length(n: int) -> bytes:
    if n < 0x80:
        return bytes([n])
    raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(raw)]) + raw


def der_sequence(*elements: bytes) -> bytes:
    body = b"".join(elements)
    return b"\x30" + der_length(len(body)) + body
