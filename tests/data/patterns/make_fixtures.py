#!/usr/bin/env python3
"""Writes the hand-built patterns files the roads tests read, straight from
the byte layout (not through the program's writer), so that a test compares
the writer against bytes made independently of it."""
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent


def preview_header(width, height, pels=0, size=40, clr_used=0):
    head = struct.pack('<IiiHHIIiiII', size, width, -height, 1, 8, 0, width * height, pels, 1000,
                       clr_used, clr_used)
    table = b''.join(struct.pack('<BBBB', i, 255 - i, i // 2, 0) for i in range(256))
    return head + table


def normal_header(width, height, pels=0):
    return preview_header(width, height, pels, 40, 256)


def texture_field(name):
    raw = name.encode('ascii')[:31]
    return raw + b'\0' * (32 - len(raw))


def record(version, name, width, height, cells, textures, pw, ph, header, folder=b'', direction=-1,
           template=0, custom=0, joins=(), surfaces=(), end=0, name_bytes=None):
    raw_name = name_bytes if name_bytes is not None else name.encode('ascii')
    out = b'OMP%d' % version + bytes([len(raw_name)]) + raw_name
    out += struct.pack('<HH', width, height) + b''.join(struct.pack('<H', c) for c in cells)
    out += struct.pack('<i', len(textures)) + b''.join(texture_field(t) for t in textures)
    out += header + bytes((i * 7) & 255 for i in range(pw * ph))
    if version >= 2:
        out += bytes([len(folder)]) + folder + struct.pack('<i', direction)
        if version >= 3:
            out += struct.pack('<i', template)
        out += struct.pack('<ii', custom, len(joins))
        for side, offset, length in joins:
            out += struct.pack('<iii', side, offset, length)
        out += struct.pack('<i', len(surfaces))
        for tex, stype, depth in surfaces:
            out += texture_field(tex) + struct.pack('<ii', stype, depth)
    out += struct.pack('<I', end)
    return out


def set_file(magic, records, count=None):
    return magic + struct.pack('<H', len(records) if count is None else count) + b''.join(records)


# Version 1: a 2 x 1 pattern at 4 pixels a tile (8 x 4), a header as an old
# file held it (biSize 44, no colour counts, a compression value, an end word
# that is not 0).
v1_header = bytearray(preview_header(8, 4, 0, 44, 0))
struct.pack_into('<I', v1_header, 16, 3)
V1 = record(1, 'Old road', 2, 1, [0x0000, 0x4001], ['ART\\ROAD1', 'ART\\GRASS'], 8, 4, bytes(v1_header),
            end=0x12345678)

# Version 2: a 1 x 3 diagonal in folder "Dirt road" with custom joins and a surface.
V2 = record(2, 'Diag', 1, 3, [0x0000, 0x1001, 0x0000], ['ART\\DIRT', 'ART\\ROCK'], 4, 12,
            normal_header(4, 12), folder=b'Dirt road', direction=3, custom=1,
            joins=[(0, 0, 2), (2, -1, 3)], surfaces=[('ART\\DIRT', 2, 40)])

# Version 3: a template and a record whose name length byte is 60.
V3_TEMPLATE = record(3, 'Corners', 2, 2, [0, 1, 1, 0], ['ART\\A', 'ART\\B'], 64, 64,
                     normal_header(64, 64, 3232), folder=b'Tiles', template=1)
LONG_NAME = b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567'
V3_LONG = record(3, '', 4, 1, [0, 0, 0, 0], ['ART\\X'], 4, 1, normal_header(4, 1), name_bytes=LONG_NAME,
                 surfaces=[('ART\\X' + 'y' * 40, 12, 99)])

(HERE / 'patterns-v1.omp').write_bytes(set_file(b'OMPH1', [V1]))
(HERE / 'patterns-v2.omp').write_bytes(set_file(b'OMPH2', [V2]))
(HERE / 'patterns-v3.omp').write_bytes(set_file(b'OMPH2', [V3_TEMPLATE, V3_LONG]))

# The golden file: the v1 and v2 records written back as version 3 by the
# rules (defaults for what v1 lacks, template 0 for v2, the preview header's
# size, compression and colour counts forced, end word 0).
v1_forced = bytearray(v1_header)
struct.pack_into('<I', v1_forced, 0, 40)
struct.pack_into('<I', v1_forced, 16, 0)
struct.pack_into('<II', v1_forced, 32, 256, 256)
G1 = record(3, 'Old road', 2, 1, [0x0000, 0x4001], ['ART\\ROAD1', 'ART\\GRASS'], 8, 4, bytes(v1_forced))
G2 = record(3, 'Diag', 1, 3, [0x0000, 0x1001, 0x0000], ['ART\\DIRT', 'ART\\ROCK'], 4, 12,
            normal_header(4, 12), folder=b'Dirt road', direction=3, custom=1,
            joins=[(0, 0, 2), (2, -1, 3)], surfaces=[('ART\\DIRT', 2, 40)])
(HERE / 'golden-omph2.omp').write_bytes(set_file(b'OMPH2', [G1, G2]))

# A damaged file: two records whose name bytes begin with a NUL (read as empty
# names), and a record already called what the first of them would be named.
NAMELESS = record(3, '', 2, 1, [0x0000, 0x0001], ['ART\\DIRT', 'ART\\ROCK'], 8, 4, normal_header(8, 4),
                  name_bytes=b'\0\0\0', folder=b'Dirt road', direction=0)
TAKEN = record(3, 'Unnamed 2', 2, 1, [0x0001, 0x0000], ['ART\\DIRT', 'ART\\ROCK'], 8, 4, normal_header(8, 4),
               folder=b'Dirt road', direction=1)
LOST = record(3, '', 2, 2, [0, 0, 0, 0], ['ART\\X'], 8, 8, normal_header(8, 8), name_bytes=b'\0Lost',
              surfaces=[('ART\\X', 5, 12)])
(HERE / 'patterns-empty-name.omp').write_bytes(set_file(b'OMPH2', [V2, NAMELESS, TAKEN, LOST]))
