#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpus: small archives (at most 8 KB each) that lead
the fuzzers to what grown inputs rarely reach on their own: a Windows program in front of the
archive (certificate tables at the end or right behind the image, a symbol table, PE32+, a
program cut short), ZIP64 records, Deflate64 items (stored, fixed and dynamic blocks, long
lengths and far distances, damage), items of one name that meet the overwrite rules, names
for the selection masks, and directories that only the rebuild can read. Each seed goes into
fuzz/corpus/<target>/ under the SHA-1 of its bytes, as libFuzzer names inputs; a corpus merge
keeps those that add coverage (running the script after a merge puts the others back).
Usage: scripts/fuzz-seeds.py [REPOSITORY]"""
import hashlib
import os
import random
import struct
import sys
import zlib

MAX_SEED = 8192
DOS_DATE, DOS_TIME = 0x5021, 0x6000  # 2020-01-01 12:00


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def raw_deflate(data, level=9):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


class Item:
    """One item as stored: its name, its data as written (packed), and the header fields."""

    def __init__(self, name, plain=b"", method=0, packed=None, flags=0, date=DOS_DATE, time=DOS_TIME,
                 local_extra=b"", central_extra=b"", zip64=False, attr=0, made_by=None):
        self.name = name.encode() if isinstance(name, str) else name
        self.plain = plain
        self.method = method
        self.packed = plain if packed is None else packed
        self.flags, self.date, self.time, self.attr = flags, date, time, attr
        self.local_extra, self.central_extra, self.zip64 = local_extra, central_extra, zip64
        self.made_by = made_by if made_by is not None else (45 if zip64 else 20)
        self.crc = crc(plain)


def zip64_extra(*values):
    return struct.pack("<HH", 1, 8 * len(values)) + b"".join(struct.pack("<Q", v) for v in values)


def build(items, prefix=b"", zip64_end=False, comment=b"", disk=0, central_offset_shift=0, end_signature=True):
    """The archive: `prefix`, the local headers and data, the central directory, the end records."""
    out = bytearray(prefix)
    offsets = []
    for it in items:
        offsets.append(len(out))
        csize, usize = len(it.packed), len(it.plain)
        extra = it.local_extra
        if it.zip64:
            extra = zip64_extra(usize, csize) + extra
            csize = usize = 0xFFFFFFFF
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if it.zip64 else 20, it.flags, it.method, it.time, it.date,
                           it.crc, csize, usize, len(it.name), len(extra)) + it.name + extra + it.packed
    central_at = len(out)
    for it, offset in zip(items, offsets):
        csize, usize, at = len(it.packed), len(it.plain), offset
        extra = it.central_extra
        if it.zip64:
            extra = zip64_extra(usize, csize, offset) + extra
            csize = usize = at = 0xFFFFFFFF
        out += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, it.made_by, 45 if it.zip64 else 20, it.flags,
                           it.method, it.time, it.date, it.crc, csize, usize, len(it.name), len(extra), 0, 0, 0,
                           it.attr, at) + it.name + extra
    central_size = len(out) - central_at
    if zip64_end:
        record_at = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, disk, disk, len(items), len(items), central_size,
                           central_at + central_offset_shift)
        out += struct.pack("<IIQI", 0x07064B50, disk, record_at, disk + 1)
        count, size32, at32 = 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF
    else:
        count, size32, at32 = len(items), central_size, central_at + central_offset_shift
    signature = 0x06054B50 if end_signature else 0x06054B51
    out += struct.pack("<IHHHHIIH", signature, disk, disk, count, count, size32, at32 & 0xFFFFFFFF, len(comment))
    return bytes(out) + comment


class Bits:
    """A deflate bit stream written by hand: values least significant bit first, Huffman codes
    most significant bit first."""

    def __init__(self):
        self.data, self.used = bytearray(), 0

    def bit(self, b):
        if self.used == 0:
            self.data.append(0)
        self.data[-1] |= (b & 1) << self.used
        self.used = (self.used + 1) & 7

    def value(self, v, n):
        for i in range(n):
            self.bit(v >> i)

    def code(self, c, n):
        for i in reversed(range(n)):
            self.bit(c >> i)

    def fixed(self, symbol):
        if symbol < 144:
            self.code(0x30 + symbol, 8)
        elif symbol < 256:
            self.code(0x190 + symbol - 144, 9)
        elif symbol < 280:
            self.code(symbol - 256, 7)
        else:
            self.code(0xC0 + symbol - 280, 8)

    def match64(self, length, distance):
        # Deflate64's length code 285: 3 plus 16 extra bits; distance codes up to 31.
        self.fixed(285)
        self.value(length - 3, 16)
        base = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
                3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153]
        code = max(i for i, b in enumerate(base) if b <= distance)
        self.code(code, 5)
        self.value(distance - base[code], 0 if code < 4 else code // 2 - 1)


def copy(plain, length, distance):
    """A match as the format defines it: byte by byte, so that a short distance repeats."""
    start = len(plain) - distance
    while length > 0:
        piece = plain[start:start + min(length, distance)]
        plain += piece
        start += len(piece)
        length -= len(piece)


def deflate64_long_matches():
    """A fixed block of long matches, reaching the far distances (codes 30 and 31) once the
    output is long enough: about 5.5 MiB (more output chunks than the extraction targets
    allow one input) from a few hundred bytes."""
    b = Bits()
    b.value(3, 3)  # final block, fixed codes
    plain = bytearray()
    for ch in b"quillpack":
        b.fixed(ch)
        plain.append(ch)
    for length, distance in [(65538, 1), (40000, 9), (65538, 40000), (65538, 65536), (300, 50000)] + [(65538, 7)] * 75:
        b.match64(length, distance)
        copy(plain, length, distance)
    b.fixed(256)
    return bytes(b.data), bytes(plain)


def word_text(n, seed, rare=True):
    """Text of words drawn at random: matches stay short (no 258-byte repeats, which Deflate64
    reads otherwise), and a few rare bytes give the dynamic codes long code lengths."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"etaoinshrdlucmfwyp") for _ in range(rng.randint(2, 9))) for _ in range(80)]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words) + b" "
        if rare and rng.random() < 0.02:
            out.append(rng.randrange(256))
    return bytes(out[:n])


def pe_prefix(kind="pe32", symbols=False, certificate=None, cut=False):
    """A minimal Windows program: DOS header, PE headers, one section whose raw data holds false
    record signatures, and a symbol table or a certificate table right behind the image where
    asked. Returns the program and a function that appends a certificate table to a whole
    file and points the program at it, where `certificate` is "end"."""
    plus = kind == "pe32+"
    optional_size = 240 if plus else 224
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 0x40)
    pe_at = 0x40
    sections_at = pe_at + 24 + optional_size
    headers_size = 0x200
    raw_offset, raw_size = headers_size, 0x100
    symbol_table = 0
    if symbols:
        symbol_table = raw_offset + raw_size  # two symbols, then the string table (12 bytes long)
    coff = struct.pack("<IHHIIIHH", 0x00004550, 0x8664 if plus else 0x14C, 1, 0, symbol_table,
                       2 if symbols else 0, optional_size, 0x0102)
    optional = bytearray(optional_size)
    struct.pack_into("<H", optional, 0, 0x20B if plus else 0x10B)
    struct.pack_into("<I", optional, 60, headers_size)
    count_at = 108 if plus else 92
    struct.pack_into("<I", optional, count_at, 16)
    section = bytearray(40)
    section[0:5] = b".text"
    struct.pack_into("<IIII", section, 8, raw_size, 0x1000, raw_size if not cut else 0x7000, raw_offset)
    image = bytearray(dos + bytes(pe_at - 64) + coff + optional + section)
    image += bytes(headers_size - len(image))
    body = bytearray(raw_size)
    body[0x10:0x14] = b"PK\x05\x06"  # signatures as constants in the code, not records
    body[0x40:0x44] = b"PK\x01\x02"
    image += body
    if symbols:
        image += bytes(36) + struct.pack("<I", 12) + b"_start\0\0"
    security_at = count_at + 4 + 4 * 8

    def patch(whole):
        whole = bytearray(whole)
        opt = pe_at + 24
        if certificate == "end":
            table = struct.pack("<IHH", 16, 0x200, 2) + bytes(8)
            pad = (-len(whole)) % 8
            at = len(whole) + pad
            whole += bytes(pad) + table
            struct.pack_into("<II", whole, opt + security_at, at, len(table))
        return bytes(whole)

    if certificate == "behind":
        # A table directly behind the image, 8-aligned, the archive after it.
        table = struct.pack("<IHH", 24, 0x200, 2) + bytes(16)
        pad = (-len(image)) % 8 or 4
        at = len(image) + pad
        struct.pack_into("<II", image, pe_at + 24 + security_at, at, len(table))
        image += bytes(pad) + table
    return bytes(image), patch


def last_byte(rule=0, mask=0, test=False, exclude=False):
    """The extraction target's last byte: overwrite rule (bits 0, 6, 7), mask (1-3), test (4),
    exclusion (5)."""
    return bytes([(rule & 1) | ((rule & 6) << 5) | (mask << 1) | (0x10 if test else 0) | (0x20 if exclude else 0)])


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


CRC_TABLE = crc_table()


def classic_encrypt(data, password, check_byte, seed):
    """The classic (traditional PKWARE) encryption: the 12-byte header, whose last byte checks
    the password, then the data."""
    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(c):
        keys[0] = (keys[0] >> 8) ^ CRC_TABLE[(keys[0] ^ c) & 0xFF]
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = (keys[2] >> 8) ^ CRC_TABLE[(keys[2] ^ (keys[1] >> 24)) & 0xFF]

    for c in password:
        update(c)
    rng = random.Random(seed)
    out = bytearray()
    for p in bytes(rng.randrange(256) for _ in range(11)) + bytes([check_byte]) + data:
        t = (keys[2] | 2) & 0xFFFF
        out.append(p ^ (((t * (t ^ 1)) >> 8) & 0xFF))
        update(p)
    return bytes(out)


def encrypted_item(name, plain, password, seed):
    """A deflated item behind the classic encryption."""
    item = Item(name, plain, method=8, flags=1)
    item.packed = classic_encrypt(raw_deflate(plain), password, item.crc >> 24, seed)
    return item


def streamed_zip64(it):
    """A local entry as a streaming ZIP64 writer makes it: flag bit 3, marker sizes and a ZIP64
    field of zeros in the header, a data descriptor with 64-bit sizes behind the data."""
    extra = zip64_extra(0, 0)
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, it.flags | 8, it.method, it.time, it.date, 0, 0xFFFFFFFF,
                         0xFFFFFFFF, len(it.name), len(extra))
    return header + it.name + extra + it.packed + struct.pack("<IIQQ", 0x08074B50, it.crc, len(it.packed),
                                                             len(it.plain))


def seeds():
    """Archive seeds by name."""
    text = b"a small text, a small text, a small text\n" * 4
    plain_items = [Item("a.txt", text), Item("b.bin", bytes(range(256)), method=8, packed=raw_deflate(bytes(range(256))))]
    out = {}

    # A program in front of the archive.
    for label, kwargs in [("pe32", {}), ("pe32plus", {"kind": "pe32+"}), ("symbols", {"symbols": True}),
                          ("cert-end", {"certificate": "end"}), ("cert-behind", {"certificate": "behind"}),
                          ("cut", {"cut": True})]:
        prefix, patch = pe_prefix(**kwargs)
        out["sfx-" + label] = patch(build(plain_items, prefix=prefix))
        if label == "pe32":
            # Offsets written as if the archive stood alone: the reader must add the program's length.
            out["sfx-offsets-unadjusted"] = prefix + build(plain_items)

    # ZIP64: values in the extra fields, the ZIP64 end record and locator; then damaged variants.
    z64 = [Item("big.txt", text, zip64=True), Item("d/", b""), Item("c.txt", b"x" * 100, method=8,
                                                                      packed=raw_deflate(b"x" * 100), zip64=True)]
    out["zip64"] = build(z64, zip64_end=True)
    out["zip64-shifted-directory"] = build(z64, zip64_end=True, central_offset_shift=7)
    out["zip64-no-end-signature"] = build(z64, zip64_end=True, end_signature=False)
    out["zip64-disk-2"] = build(z64, zip64_end=True, disk=2)
    out["disk-3"] = build(plain_items, disk=3)

    # Directories only the rebuild reads: no end record, a directory that points elsewhere.
    out["rebuild-no-end"] = build(plain_items + z64, end_signature=False)
    out["rebuild-shifted"] = build(plain_items, central_offset_shift=13)
    descriptor = Item("dd.txt", text, method=8, packed=raw_deflate(text), flags=8)
    whole = build([descriptor, plain_items[0]])
    out["rebuild-descriptor"] = whole.replace(b"PK\x05\x06", b"PK\x05\x07")
    # ZIP64 archives cut off in their directory: the rebuild takes the sizes from the local
    # headers' ZIP64 fields, or from 64-bit data descriptors behind streamed items.
    z64_whole = build(z64, zip64_end=True)
    out["rebuild-zip64-cut"] = z64_whole[:z64_whole.index(b"PK\x01\x02") + 30]
    out["rebuild-zip64-streamed"] = b"".join(streamed_zip64(it) for it in plain_items + z64)

    # The folder bit on entries with data: a Unix file whose mode says so (and a DOS byte full
    # of noise), data from a DOS writer (a damaged entry), beside a real folder and an empty one.
    folder_bit = [Item("a.txt", text),
                  Item("noise.bin", text * 8, method=8, packed=raw_deflate(text * 8), attr=0o100644 << 16 | 0xFF,
                       made_by=0x031E),
                  Item("dos.bin", text, attr=0x10), Item("unixdir", text, attr=0o40755 << 16 | 0x10, made_by=0x031E),
                  Item("dir/", attr=0x10), Item("skeleton", attr=0x10)]
    out["folder-bit-data"] = build(folder_bit)
    # Nothing but empty items behind a program, offsets as if the archive stood alone: no data
    # to tell the reader where the archive starts.
    prefix, _ = pe_prefix()
    out["sfx-empty-items"] = prefix + build([Item("placeholder.txt"), Item("logs/", attr=0x10),
                                             Item("logs/today.log")])

    # Deflate64 items.
    long64, long_plain = deflate64_long_matches()
    words = word_text(14000, 5)
    dynamic = raw_deflate(words)
    stored64 = raw_deflate(word_text(3000, 6, rare=False), level=0)
    d64 = [Item("long.bin", long_plain, method=9, packed=long64), Item("words.txt", words, method=9, packed=dynamic),
           Item("stored.txt", word_text(3000, 6, rare=False), method=9, packed=stored64)]
    out["deflate64"] = build(d64)
    out["deflate64-after-small"] = build([Item("s.txt", b"small")] + d64)

    # Bombs of 5 MiB, more output chunks than the extraction targets allow one input: whole,
    # behind a small item (so that a worker decodes it ahead and the loop replays it), and cut
    # short, so that zlib's streaming inflate (not the whole-item inflater) produces it.
    zeros = bytes(5 << 20)
    bomb = raw_deflate(zeros)
    out["bomb-ahead"] = build([Item("s.txt", b"small"), Item("zeros.bin", zeros, method=8, packed=bomb)])
    out["bomb-cut"] = build([Item("zeros.bin", zeros, method=8, packed=bomb[: len(bomb) * 9 // 10])])
    out["deflate64-damaged"] = build([Item("bad.txt", words, method=9, packed=b"\x07" + dynamic[1:200]),
                                      Item("cut.txt", words, method=9, packed=dynamic[: len(dynamic) // 2])])

    # Encrypted items large enough to be decoded ahead on the workers, behind the password the
    # encrypted target knows and behind one of the wrong answers its handler gives, so that
    # the password changes during the run.
    def long_text(i):
        return word_text(300, 20 + i) * (140 + i)  # about 40 KiB, deflated to a few hundred bytes

    big = [encrypted_item(f"e{i}.txt", long_text(i), b"fuzz" if i != 2 else b"wrong", i) for i in range(5)]
    out["encrypted-ahead"] = build(big)
    out["encrypted-ahead-mixed"] = build(big[:2] + [Item("plain.txt", long_text(9), method=8,
                                                         packed=raw_deflate(long_text(9)))] + big[2:])

    # Items of one name that meet the overwrite rules: older, newer, another case, a folder.
    same = [Item("a.txt", b"first", date=DOS_DATE - 0x200), Item("a.txt", b"second, newer", date=DOS_DATE + 0x200),
            Item("A.TXT", b"third, older", date=DOS_DATE - 0x400), Item("sub/", b""), Item("sub", b"a file"),
            Item("sub/a.txt", b"in the folder"), Item("noext", b"no extension"), Item("dot.", b"a bare dot"),
            Item("b.bin", b"\0\1\2")]
    archive = build(same)
    for rule in range(8):
        for mask, test in [(0, False), (7, False), (1, True)]:
            out[f"overwrite-{rule}-{mask}-{int(test)}"] = build(same, comment=last_byte(rule, mask, test, rule == 5))
    out["overwrite-masks"] = archive
    # A first byte that turns the extraction target's options off (folders, attributes,
    # replacing read-only files): one byte in front of the archive, which it reads past.
    out["options-off"] = b"\xa8" + build(same, comment=last_byte(1))
    out["one-item"] = b"\x01" + build(same, comment=last_byte(1, mask=6))
    # Items whose stored sizes promise far more than their data gives: the workers reserve
    # them from their budget and must give them up.
    lies = [Item("s.txt", b"small")] + [Item(f"l{i}.txt", b"x" * 50, method=8, packed=raw_deflate(b"x" * 50))
                                        for i in range(4)]
    lying = bytearray(build(lies))
    at = 0
    for _ in range(len(lies)):
        at = lying.index(b"PK\x01\x02", at) + 4
        if lying[at + 42:at + 44] != b"s.":
            struct.pack_into("<I", lying, at + 20, 30 << 20)  # the uncompressed size
    out["ahead-lying-sizes"] = bytes(lying)
    # Items for the workers that the loop passes by: one of a name already extracted (kept
    # under the "never" rule), and more items than the extraction targets allow one input,
    # so that the run ends while a worker still decodes.
    zeros = bytes(300 << 10)
    packed = raw_deflate(zeros)
    passed = [Item("s.txt", b"small")] + [Item(f"z{i if i != 2 else 1}.bin", zeros, method=8, packed=packed)
                                          for i in range(12)]
    out["ahead-passed"] = build(passed, comment=last_byte(0))

    return out


def deflate64_streams():
    """Raw streams for the Deflate64 target (its first byte picks the piece sizes). The long
    matches stay with the archive seeds: megabytes of output per input would slow this target
    several times over."""
    words = raw_deflate(word_text(12000, 7))
    return {"dynamic": b"\x01" + words, "stored": b"\x03" + raw_deflate(b"abc" * 900, 0)}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    archives = seeds()
    # Each target with the prefix bytes it reads first: the component's opening target reads a
    # variant byte (0: a .zip, 2: a .exe, 16: items renamed).
    # The encrypted target reads its first byte too (2: a handler that answers the password
    # question with several passwords in turn), before the "PK" of a plain archive.
    targets = {"open": [b""], "differential": [b""], "extract": [b""], "extract_encrypted": [b"", b"\x02"],
               "open_component": [b"\x00", b"\x02", b"\x10"]}
    written = 0
    for target, prefixes in targets.items():
        folder = os.path.join(root, "fuzz", "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in archives.items():
            for prefix in prefixes:
                written += write(folder, prefix + data, name)
    folder = os.path.join(root, "fuzz", "corpus", "deflate64")
    os.makedirs(folder, exist_ok=True)
    for name, data in deflate64_streams().items():
        written += write(folder, data, name)
    print(f"{written} seeds written")


def write(folder, data, name):
    if len(data) > MAX_SEED:
        sys.exit(f"seed {name} has {len(data)} bytes, more than {MAX_SEED}")
    path = os.path.join(folder, hashlib.sha1(data).hexdigest())
    if os.path.exists(path):
        return 0
    with open(path, "wb") as f:
        f.write(data)
    return 1


if __name__ == "__main__":
    main()
