#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into corpus/<target>/.

Small cases that reach the corners a mutator finds slowly: every LZW code size,
a full code table, clear codes, interlaced heights, truncations, each kind of
extension, local and missing colour tables; for the other targets, inputs in
their own byte layouts (see the comments at the top of each fuzz_*.cpp).
Run it from anywhere: python3 fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def pack_codes(codes):
    """LZW codes (value, width), least significant bit first."""
    acc = n = 0
    out = bytearray()
    for value, width in codes:
        acc |= value << n
        n += width
        while n >= 8:
            out.append(acc & 255)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 255)
    return bytes(out)


def sub_blocks(data, size=255):
    out = bytearray()
    for i in range(0, len(data), size):
        piece = data[i:i + size]
        out.append(len(piece))
        out += piece
    return bytes(out) + b"\0"


def encode(pixels, code_size, clear_every=None):
    """Plain LZW encoder (the GIF variant) for seed rasters."""
    clear, eoi = 1 << code_size, (1 << code_size) + 1
    width, next_code, table = code_size + 1, clear + 2, {}
    codes = [(clear, width)]
    prefix = None
    emitted = 0
    for p in pixels:
        key = (prefix, p)
        if prefix is None:
            prefix = p
            continue
        if key in table:
            prefix = table[key]
            continue
        codes.append((prefix, width))
        emitted += 1
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        if clear_every and emitted % clear_every == 0:
            codes.append((clear, width))
            table, width, next_code = {}, code_size + 1, clear + 2
        prefix = p
    if prefix is not None:
        codes.append((prefix, width))
    codes.append((eoi, width))
    return pack_codes(codes)


def gif(width, height, raster, code_size=None, interlaced=False, global_bits=8, local_bits=0,
        extensions=b"", version=b"89a"):
    screen_packed = (0x80 | 0x70 | (global_bits - 1)) if global_bits else 0x07
    out = b"GIF" + version + struct.pack("<HHBBB", width, height, screen_packed, 0, 0)
    if global_bits:
        out += bytes((k * 37 + c * 91) & 255 for k in range(1 << global_bits) for c in range(3))
    out += extensions
    image_packed = (0x40 if interlaced else 0) | ((0x80 | (local_bits - 1)) if local_bits else 0)
    out += b"\x2c" + struct.pack("<HHHHB", 3, 5, width, height, image_packed)
    if local_bits:
        out += bytes((255 - k * 13 - c) & 255 for k in range(1 << local_bits) for c in range(3))
    cs = code_size if code_size is not None else max(2, global_bits or 8)
    return out + bytes([cs]) + sub_blocks(raster) + b"\x3b"


def picture(width, height, colours):
    return [((x * 7) ^ (y * 3) ^ (x * y)) % colours for y in range(height) for x in range(width)]


def gifread_seeds():
    s = {}
    s["one-pixel"] = gif(1, 1, pack_codes([(4, 3), (1, 3), (5, 3)]), code_size=2, global_bits=1)
    for cs in range(2, 12):
        pix = picture(16, 4, min(1 << cs, 256))
        s[f"code-size-{cs}"] = gif(16, 4, encode(pix, cs), code_size=cs, global_bits=min(cs, 8))
    s["code-size-0"] = gif(4, 4, b"\x00\x01", code_size=0)
    s["code-size-12"] = gif(4, 4, b"\x00\x01", code_size=12)
    for h in (1, 2, 3, 5, 8, 9, 17):
        s[f"interlaced-{h}"] = gif(6, h, encode(picture(6, h, 16), 4), interlaced=True, global_bits=4)
    # A table that fills up: many distinct pairs and no clear code.
    noise = [(k * 2654435761 >> 7) & 255 for k in range(20000)]
    s["full-table"] = gif(200, 100, encode(noise, 8), global_bits=8)
    s["clears"] = gif(64, 16, encode(picture(64, 16, 256), 8, clear_every=37), global_bits=8)
    full = gif(32, 32, encode(picture(32, 32, 16), 4), global_bits=4)
    s["truncated-raster"] = full[:len(full) - 40]
    s["short-block"] = full[:len(full) - 3]
    s["no-end-code"] = gif(8, 8, pack_codes([(16, 5)] + [(1, 5)] * 8), code_size=4, global_bits=4)
    ext = (b"\x21\xfe\x03abc\x00" + b"\x21\xf9\x04\x01\x00\x00\x05\x00" +
           b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00" + b"\x21\x01\x00" + b"\x21\x77\x02xy\x00")
    s["extensions"] = gif(5, 3, encode(picture(5, 3, 4), 2), global_bits=2, extensions=ext)
    s["local-table"] = gif(4, 4, encode(picture(4, 4, 4), 2), global_bits=8, local_bits=2)
    s["no-table"] = gif(4, 4, encode(picture(4, 4, 256), 8), global_bits=0)
    s["empty-image"] = gif(0, 7, pack_codes([(4, 3), (5, 3)]), code_size=2, global_bits=1)
    s["wide-image"] = gif(65535, 1, encode([0] * 64, 2), code_size=2, global_bits=1)
    s["huge-image"] = gif(65535, 65535, b"\x00", code_size=2, global_bits=1)
    s["version-87a"] = gif(2, 2, encode([0, 1, 1, 0], 2), global_bits=1, version=b"87a")
    s["terminator"] = b"GIF89a\x01\x00\x01\x00\x00\x00\x00\x3b"
    s["bad-block"] = b"GIF89a\x01\x00\x01\x00\x00\x00\x00\x00"
    s["short-screen"] = b"GIF89a\x01\x00"
    s["short-colormap"] = b"GIF89a\x01\x00\x01\x00\xf7\x00\x00" + b"\x10" * 30
    s["short-image-descriptor"] = b"GIF89a\x01\x00\x01\x00\x00\x00\x00\x2c\x00\x00"
    s["eof-in-extension"] = b"GIF89a\x01\x00\x01\x00\x00\x00\x00\x21\xfe\x05ab"
    s["not-gif"] = b"GIF9"
    return s


def gifwrite_seed(how, width, height, count, transparent=None, comment=b"", pixels=b""):
    out = bytearray([how, width, height]) + struct.pack("<h", count)
    if how & 16:
        out.append(transparent or 0)
    else:
        out.append(0)
    if how & 8:
        out += struct.pack("<H", len(comment)) + comment
    if (how & 3) in (0, 3):  # index images: count colour-map entries
        out += bytes((k * 29 + 7) & 255 for k in range(3 * min(max(count, 0), 256)))
    return bytes(out + pixels)


def gifwrite_seeds():
    s = {}
    s["index-2x2"] = gifwrite_seed(0, 1, 1, 2, pixels=b"\x00\x01\x01\x00")
    s["index-256-comment-transparent"] = gifwrite_seed(
        0x18, 40, 30, 256, transparent=5, comment=b"x" * 300, pixels=bytes(range(256)))
    s["index-no-table"] = gifwrite_seed(0, 9, 9, 0, pixels=bytes(range(0, 256, 3)))
    s["index-count-3"] = gifwrite_seed(0, 5, 3, 3, pixels=b"\x00\x01\x02\x03")
    s["index-raw-out-of-table"] = gifwrite_seed(3, 3, 3, 4, pixels=b"\x00\x09\x01")
    s["index-count-1"] = gifwrite_seed(0, 2, 2, 1, pixels=b"\x00")
    s["index-count-negative"] = gifwrite_seed(0, 2, 2, -5, pixels=b"\x00")
    s["index-no-map"] = gifwrite_seed(0x20, 2, 2, 4, pixels=b"\x00")
    s["size-zero"] = gifwrite_seed(0, 255, 3, 2)
    s["size-65536"] = gifwrite_seed(0, 253, 1, 2)
    s["size-huge"] = gifwrite_seed(0, 254, 254, 2)
    s["rgb-few-colours"] = gifwrite_seed(1, 7, 5, 16, pixels=b"\x10\x20\x30\xff\x00\x00\x00\x00\xff")
    s["rgb-median-cut"] = gifwrite_seed(2, 20, 20, 64, pixels=bytes((k * 71) & 255 for k in range(999)))
    s["rgb-no-dither"] = gifwrite_seed(5, 20, 20, 8, pixels=bytes((k * 53) & 255 for k in range(600)))
    s["rgb-one-colour"] = gifwrite_seed(1, 4, 4, 8, pixels=b"\x64\x64\x64")
    return s


def quantize_seeds():
    s = {}
    s["four-pixels-8"] = bytes([0, 1, 1]) + struct.pack("<H", 7) + bytes(
        [0, 0, 0, 255, 255, 255, 128, 128, 128, 128, 128, 128])
    s["three-pixels-2-cut"] = bytes([2, 2, 0]) + struct.pack("<H", 1) + bytes(
        [200, 10, 10, 10, 200, 10, 10, 10, 200])
    s["flat-cut"] = bytes([2, 2, 1]) + struct.pack("<H", 3) + bytes([100, 100, 100])
    s["palette-exact"] = bytes([4, 31, 31]) + struct.pack("<H", 15) + bytes([16]) + bytes(
        (k * 67) & 255 for k in range(48 + 1024))
    s["noise-256"] = bytes([0, 63, 63]) + struct.pack("<H", 255) + bytes(
        (k * 2654435761 >> 9) & 255 for k in range(3000))
    s["noise-no-dither"] = bytes([1, 63, 15]) + struct.pack("<H", 40) + bytes(
        (k * 40503 >> 3) & 255 for k in range(2000))
    s["failing-allocation"] = bytes([0x48, 15, 15]) + struct.pack("<H", 9) + bytes(
        (k * 97) & 255 for k in range(500))
    return s


def tailprobe_seeds():
    s = {}
    import random
    rnd = random.Random(5)
    vals = b"".join(b"\xff" + struct.pack("<d", rnd.gauss(0, 1)) for _ in range(60))
    s["normal-60"] = bytes([5]) + vals
    s["ties"] = bytes([3]) + bytes([100, 4] * 40)
    s["specials"] = bytes([2]) + bytes(range(36))
    s["row-one"] = bytes([0x11]) + b"\xff" + struct.pack("<d", 1.5)
    s["empty"] = bytes([4])
    s["matrix"] = bytes([0x61]) + bytes([100, 1, 100, 2, 100, 3, 100, 4])
    s["negative-k"] = bytes([0x80, 0xf0]) + bytes([100, 1])
    return s


def main():
    for target, seeds in (("gifread", gifread_seeds()), ("gifwrite", gifwrite_seeds()),
                          ("quantize", quantize_seeds()), ("tailprobe", tailprobe_seeds())):
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, "seed-" + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
