#!/usr/bin/env python3
"""Converts 24- or 32-bit BMP files (the UI driver's captures) to PNG beside them: bmp-to-png.py FILE.bmp..."""
import struct, sys, zlib
def convert(src, dst):
    d = open(src, 'rb').read()
    off, = struct.unpack_from('<I', d, 10)
    w, h, _, bpp = struct.unpack_from('<iiHH', d, 18)
    step = (w * bpp // 8 + 3) & ~3
    n = bpp // 8
    rows = []
    for y in range(abs(h)):
        start = off + (abs(h) - 1 - y if h > 0 else y) * step
        r = d[start:start + w * n]
        # Each row as a whole (blue, green, red to red, green, blue): pixel by pixel it took seconds.
        px = bytearray(w * 3)
        px[0::3], px[1::3], px[2::3] = r[2::n], r[1::n], r[0::n]
        rows.append(b'\0' + px)
    def chunk(t, p): return struct.pack('>I', len(p)) + t + p + struct.pack('>I', zlib.crc32(t + p))
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, abs(h), 8, 2, 0, 0, 0)) + \
          chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b'')
    open(dst, 'wb').write(png)
for f in sys.argv[1:]:
    convert(f, f[:-4] + '.png')
