#!/usr/bin/env python3
"""Writes an animated PNG of solid frames, chunk by chunk with the standard library.

write_apng.py FILE WIDTH HEIGHT DELAY_MS R,G,B [R,G,B ...]
    One frame per colour, each shown DELAY_MS milliseconds; the animation loops forever.
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def main():
    path, width, height, delay = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    colours = [bytes(int(v) for v in c.split(',')) for c in sys.argv[5:]]
    out = [b'\x89PNG\r\n\x1a\n', chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)),
           chunk(b'acTL', struct.pack('>II', len(colours), 0))]
    sequence = 0
    for i, colour in enumerate(colours):
        out.append(chunk(b'fcTL', struct.pack('>IIIIIHHBB', sequence, width, height, 0, 0,
                                              delay, 1000, 0, 0)))
        sequence += 1
        pixels = zlib.compress(b''.join(b'\0' + colour * width for _ in range(height)))
        if i == 0:
            out.append(chunk(b'IDAT', pixels))
        else:
            out.append(chunk(b'fdAT', struct.pack('>I', sequence) + pixels))
            sequence += 1
    out.append(chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(b''.join(out))


main()
