#!/usr/bin/env python3
# Writes the seeds of the page reader's fuzz target: small archives (512-byte pages, a table of
# documents with a rowid column, media in overflow chains, an index, a freelist), sound and each
# damaged in one way. Run from this folder; the seeds are committed, this only remakes them.
import os
import sqlite3
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "DbPages")
PAGE = 512


def archive(auto_vacuum=False):
    path = os.path.join(here, "tmp.db")
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size = %d" % PAGE)
    db.execute("PRAGMA auto_vacuum = %d" % (1 if auto_vacuum else 0))
    db.execute("CREATE TABLE docs (rowid INTEGER PRIMARY KEY, name TEXT, n INTEGER, media BLOB)")
    db.execute("CREATE TABLE kinds (a, b, c)")
    db.execute("CREATE INDEX docs_name ON docs (name)")
    for i in range(60):
        db.execute("INSERT INTO docs (name, n, media) VALUES (?, ?, ?)",
                   ("doc %d" % i, i * 1000003 - 7, bytes([i % 256]) * (1500 if i % 9 == 0 else 20)))
    db.execute("INSERT INTO kinds VALUES (NULL, 1.5, 'text')")
    db.execute("INSERT INTO kinds VALUES (-9223372036854775808, x'00ff', 0)")
    db.execute("DELETE FROM docs WHERE rowid % 4 = 0")
    db.commit()
    db.close()
    data = bytearray(open(path, "rb").read())
    os.remove(path)
    return data


def page(data, n):
    return (n - 1) * PAGE


def first_of_type(data, kind, skip=0):
    for n in range(2, len(data) // PAGE + 1):
        if data[page(data, n)] == kind:
            if skip == 0:
                return n
            skip -= 1
    return None


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes(data))


os.makedirs(here, exist_ok=True)
sound = archive()
write("sound.db", sound)
write("auto-vacuum.db", archive(True))

d = bytearray(sound)
interior = first_of_type(d, 5)
d[page(d, interior):page(d, interior) + PAGE] = b"\xa5" * PAGE
write("interior-overwritten.db", d)

d = bytearray(sound)
at = page(d, interior)
cell = struct.unpack(">H", d[at + 12:at + 14])[0]
d[at + cell:at + cell + 4] = struct.pack(">I", interior)
write("child-loops-to-itself.db", d)

d = bytearray(sound)
d[at + 8:at + 12] = struct.pack(">I", 0xFFFFFF)
write("child-out-of-range.db", d)

d = bytearray(sound)
leaf = first_of_type(d, 13, 2)
d[page(d, leaf) + 8:page(d, leaf) + 10] = b"\xff\xf0"
write("cell-pointer-out-of-page.db", d)

d = bytearray(sound)
d[page(d, leaf) + 3:page(d, leaf) + 5] = b"\xff\xff"
write("cell-count-too-large.db", d)

d = bytearray(sound)
trunk = struct.unpack(">I", d[32:36])[0]
if trunk:
    d[page(d, trunk):page(d, trunk) + 4] = struct.pack(">I", trunk)
    d[page(d, trunk) + 4:page(d, trunk) + 8] = struct.pack(">I", 0xFFFFFFFF)
write("freelist-loops.db", d)

# An overflow page: one that no b-tree type byte starts, reached from a leaf's cell.
d = bytearray(sound)
for n in range(2, len(d) // PAGE + 1):
    if d[page(d, n)] == 0 and n not in (trunk,):
        d[page(d, n):page(d, n) + 4] = struct.pack(">I", n)
write("overflow-chains-loop.db", d)

d = bytearray(sound)
d[page(d, 1) + 100:page(d, 1) + PAGE] = b"\x0d" * (PAGE - 100)
write("schema-page-overwritten.db", d)

d = bytearray(sound)
d[16:18] = b"\x00\x01"
write("page-size-65536.db", d)

write("truncated.db", sound[: len(sound) // 2 + 77])

d = bytearray(sound)
rec = first_of_type(d, 13, 1)
at = page(d, rec)
cell = struct.unpack(">H", d[at + 8:at + 10])[0]
d[at + cell:at + cell + 3] = b"\xff\xff\xff"
write("payload-size-huge.db", d)
