#!/usr/bin/env python3
"""Draws HVDLOGO.BMP, the maker's logo of the product information box: a 4-bit bitmap of
240 x 120 pels with a navy frame, the letters HVD in block capitals and a sky-blue and gold
band under them. Run it to make the file again: python3 mklogo.py [output]"""
import struct
import sys

W, H = 240, 120
PALETTE = [
    (0xFF, 0xFF, 0xFF),  # 0 white
    (0x1F, 0x3A, 0x7A),  # 1 navy
    (0x4A, 0x90, 0xD9),  # 2 sky blue
    (0xE0, 0xA0, 0x20),  # 3 gold
] + [(0, 0, 0)] * 12

pels = [[0] * W for _ in range(H)]  # top row first


def box(x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            pels[y][x] = c


# Frame.
box(0, 0, W, 6, 1)
box(0, H - 6, W, H, 1)
box(0, 0, 6, H, 1)
box(W - 6, 0, W, H, 1)

# H
box(30, 20, 42, 80, 1)
box(66, 20, 78, 80, 1)
box(42, 44, 66, 56, 1)
# V: two slanted strokes in steps of 4 rows
for i in range(15):
    y = 20 + i * 4
    box(92 + i * 6 // 5, y, 104 + i * 6 // 5, y + 4, 1)
    box(136 - i * 6 // 5, y, 148 - i * 6 // 5, y + 4, 1)
# D
box(162, 20, 174, 80, 1)
box(174, 20, 196, 32, 1)
box(174, 68, 196, 80, 1)
box(196, 28, 208, 72, 1)

# Band.
box(24, 90, 216, 98, 2)
box(24, 98, 216, 104, 3)

row = ((W * 4 + 31) // 32) * 4
data = bytearray()
for y in range(H - 1, -1, -1):  # bottom row first
    line = bytearray(row)
    for x in range(0, W, 2):
        line[x // 2] = (pels[y][x] << 4) | pels[y][x + 1]
    data += line

offset = 14 + 40 + 16 * 4
header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 4, 0, len(data), 3780, 3780, 16, 0)
table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
out = sys.argv[1] if len(sys.argv) > 1 else 'HVDLOGO.BMP'
with open(out, 'wb') as f:
    f.write(header + info + table + data)
