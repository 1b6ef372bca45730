"""Checks program images with cbor2, an independent CBOR implementation.

check FILE...: the header (magic, version 8, writer id, SHA-256 of the body,
body length), the body decodes to a map whose keys include ast, dialect and
analysis, and re-encoding the decoded body canonically (length-first keys,
8-byte floats) gives the same bytes.
plant FILE: replaces the body by cbor2's own encoding (shortest floats) and
rehashes it; ombrix must still load it.
"""
import hashlib
import struct
import sys

import cbor2


def canonical(v):
    """Length-first canonical encoding with 8-byte floats."""
    if v is None:
        return b"\xf6"
    if v is True:
        return b"\xf5"
    if v is False:
        return b"\xf4"
    if isinstance(v, int):
        return head(0, v) if v >= 0 else head(1, -1 - v)
    if isinstance(v, float):
        return b"\xfb" + struct.pack(">d", v if v == v else float("nan"))
    if isinstance(v, bytes):
        return head(2, len(v)) + v
    if isinstance(v, str):
        b = v.encode("utf-8", "surrogateescape")
        return head(3, len(b)) + b
    if isinstance(v, list):
        return head(4, len(v)) + b"".join(canonical(x) for x in v)
    if isinstance(v, dict):
        pairs = sorted(((canonical(k), canonical(x)) for k, x in v.items()),
                       key=lambda p: (len(p[0]), p[0]))
        return head(5, len(pairs)) + b"".join(k + x for k, x in pairs)
    raise TypeError(type(v))


def head(major, n):
    m = major << 5
    if n < 24:
        return bytes([m + n])
    for ai, size in ((24, 1), (25, 2), (26, 4), (27, 8)):
        if n < 1 << (8 * size):
            return bytes([m + ai]) + n.to_bytes(size, "big")
    raise ValueError(n)


def read(path):
    data = open(path, "rb").read()
    assert data[:4] == b"DIMG", f"{path}: magic"
    assert struct.unpack(">I", data[4:8])[0] == 8, f"{path}: version"
    assert data[8:40].rstrip(b"\0") == b"ombrix-0.1.0", f"{path}: writer id"
    body = data[112:]
    assert struct.unpack(">Q", data[104:112])[0] == len(body), f"{path}: body length"
    assert hashlib.sha256(body).digest() == data[40:72], f"{path}: content hash"
    return data, body


def check(paths):
    for path in paths:
        _, body = read(path)
        value = cbor2.loads(body)
        assert isinstance(value, dict), f"{path}: body is no map"
        for key in ("ast", "dialect", "analysis"):
            assert key in value, f"{path}: no {key}"
        assert canonical(value) == body, f"{path}: not canonical"
    print(f"{len(paths)} images decode with cbor2 and are canonical")


def plant(path):
    data, body = read(path)
    new = cbor2.dumps(cbor2.loads(body))
    header = bytearray(data[:112])
    header[40:72] = hashlib.sha256(new).digest()
    header[104:112] = struct.pack(">Q", len(new))
    with open(path, "wb") as f:
        f.write(bytes(header) + new)


if __name__ == "__main__":
    {"check": lambda: check(sys.argv[2:]), "plant": lambda: plant(sys.argv[2])}[sys.argv[1]]()
