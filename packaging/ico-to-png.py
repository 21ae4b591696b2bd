#!/usr/bin/env python3
"""Writes one size of a Windows .ico (32-bit BMP entries) as PNG, for the
Linux desktop, which takes PNG icons. Standard library only.

    ico-to-png.py ICON.ico SIZE OUT.png
"""
import struct
import sys
import zlib


def entry(data, size):
    count = struct.unpack_from("<HHH", data, 0)[2]
    for i in range(count):
        w, h, _, _, _, bpp, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if (w or 256) == size and (h or 256) == size:
            return data[offset:offset + length]
    sys.exit(f"ico-to-png: no {size}x{size} image in the icon")


def bgra_rows(bmp, size):
    header, width, height, _, bpp = struct.unpack_from("<IiiHH", bmp, 0)
    if bmp[:4] == b"\x89PNG" or bpp != 32 or width != size or height != 2 * size:
        sys.exit("ico-to-png: only 32-bit BMP entries are supported")
    pixels = bmp[header:header + 4 * size * size]
    rows = [pixels[4 * size * y:4 * size * (y + 1)] for y in range(size)]
    rows.reverse()  # BMP rows run bottom-up
    return rows


def png(rows, size):
    raw = b""
    for row in rows:
        rgba = bytearray(row)
        rgba[0::4], rgba[2::4] = row[2::4], row[0::4]  # BGRA -> RGBA
        raw += b"\x00" + bytes(rgba)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    icon, size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(icon, "rb") as f:
        data = f.read()
    with open(out, "wb") as f:
        f.write(png(bgra_rows(entry(data, size), size), size))


if __name__ == "__main__":
    main()
