#!/usr/bin/python3
"""Writes the benchmark image set into a folder, deterministically.

Usage: make_images.py OUTDIR

Files (each one is skipped when it already exists):
  photo.ppm             4000x3000 photo-like true-colour source (P6), the input of
                        the quantizer benchmarks
  photo.gif             the photo reduced to 256 colours by median cut, with
                        Floyd-Steinberg error diffusion; not interlaced
  photo_interlaced.gif  the same image, interlaced
  flat.gif              4000x3000 screenshot-like image: 16 colours, flat
                        rectangles and long runs, a little text-like detail
  noise.gif             2000x2000 independent uniform indices over 256 colours
  bilevel.gif           8000x8000, 1 bit per pixel: a dithered gradient
  tiny.gif              8x8, 4 colours: for warming a reader up
  anim.gif              640x480, 200 frames on one global table of 256 colours:
                        a shifting gradient with a moving disc, every frame
                        drawn whole (leave in place, 0.04 s each, looping)

Needs numpy and Pillow. The pictures come from fixed seeds, so every run writes
the same bytes for a given Pillow version.
"""
import io
import os
import sys

import numpy as np
from PIL import Image

PHOTO_W, PHOTO_H = 4000, 3000


def photo_rgb():
    """Smooth sky and hills, a few soft discs, fine texture and sensor-like noise."""
    rng = np.random.default_rng(1986)
    y, x = np.mgrid[0:PHOTO_H, 0:PHOTO_W].astype(np.float32)
    fx, fy = x / PHOTO_W, y / PHOTO_H
    sky = 0.5 + 0.5 * np.sin(6.0 * fx + 2.0 * fy)
    hill = 0.5 + 0.5 * np.cos(9.0 * fy - 3.0 * fx * fx)
    r = 40 + 170 * fy * sky + 30 * hill
    g = 60 + 110 * hill + 50 * fx
    b = 200 - 150 * fy + 40 * sky * hill
    for _ in range(12):
        cx, cy = rng.uniform(0, PHOTO_W), rng.uniform(0, PHOTO_H)
        rad = rng.uniform(150, 700)
        colour = rng.uniform(-80, 80, size=3)
        w = np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * rad * rad))
        r += colour[0] * w
        g += colour[1] * w
        b += colour[2] * w
    texture = 12 * np.sin(x / 7.0 + 3 * np.sin(y / 23.0)) * np.cos(y / 11.0)
    planes = []
    for plane in (r, g, b):
        plane = plane + texture + rng.normal(0, 6, size=plane.shape).astype(np.float32)
        planes.append(np.clip(np.rint(plane), 0, 255).astype(np.uint8))
    return Image.fromarray(np.dstack(planes), "RGB")


def photo_indexed(rgb):
    # Pillow's median cut gives the palette; the dithered mapping is a second pass.
    palette = rgb.quantize(256, method=Image.Quantize.MEDIANCUT)
    return rgb.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)


def indexed(indices, palette_rgb):
    image = Image.fromarray(np.ascontiguousarray(indices, dtype=np.uint8), "P")
    image.putpalette(np.asarray(palette_rgb, dtype=np.uint8).reshape(-1).tolist())
    return image


def flat():
    """Desktop-like: background, overlapping windows with title bars, text rows."""
    rng = np.random.default_rng(16)
    h, w = PHOTO_H, PHOTO_W
    img = np.full((h, w), 1, dtype=np.uint8)
    for _ in range(14):
        ww, wh = int(rng.integers(600, 2200)), int(rng.integers(400, 1600))
        x0, y0 = int(rng.integers(0, w - ww)), int(rng.integers(0, h - wh))
        img[y0:y0 + wh, x0:x0 + ww] = 2 + int(rng.integers(0, 6))    # body
        img[y0:y0 + 40, x0:x0 + ww] = 8 + int(rng.integers(0, 4))    # title bar
        img[y0, x0:x0 + ww] = img[y0 + wh - 1, x0:x0 + ww] = 0        # frame
        img[y0:y0 + wh, x0] = img[y0:y0 + wh, x0 + ww - 1] = 0
        # Text: rows of short dark strokes separated by long gaps.
        for ty in range(y0 + 70, y0 + wh - 30, 36):
            if rng.random() < 0.35:
                continue
            tx = x0 + 20
            end = x0 + int(rng.integers(ww // 3, ww - 20))
            while tx < end:
                word = int(rng.integers(30, 160))
                glyphs = rng.random((14, word)) < 0.3
                region = img[ty:ty + 14, tx:min(tx + word, end)]
                region[glyphs[:, :region.shape[1]]] = 12 + int(rng.integers(0, 4))
                tx += word + int(rng.integers(12, 40))
    palette = rng.integers(0, 256, size=(16, 3))
    palette[0] = (0, 0, 0)
    palette[1] = (58, 110, 165)
    return indexed(img, palette)


def noise():
    rng = np.random.default_rng(256)
    return indexed(rng.integers(0, 256, size=(2000, 2000)), rng.integers(0, 256, size=(256, 3)))


def bilevel():
    """A diagonal and radial grey gradient reduced to 1 bit by error diffusion."""
    n = 8000
    y, x = np.mgrid[0:n, 0:n].astype(np.float32)
    grey = 0.5 * (x + y) / n + 0.25 * np.cos(np.hypot(x - n / 2, y - n / 3) / 600.0)
    grey = Image.fromarray(np.clip(grey * 255, 0, 255).astype(np.uint8), "L")
    bits = np.asarray(grey.convert("1", dither=Image.Dither.FLOYDSTEINBERG), dtype=np.uint8)
    return indexed(bits, [(0, 0, 0), (255, 255, 255)])


def tiny():
    return indexed(np.arange(64).reshape(8, 8) % 4, [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)])


ANIM_W, ANIM_H, ANIM_FRAMES = 640, 480, 200


def anim_frames():
    y, x = np.mgrid[0:ANIM_H, 0:ANIM_W]
    palette = [(k, (k * 3) % 256, 255 - k) for k in range(256)]
    frames = []
    for f in range(ANIM_FRAMES):
        idx = ((x + 2 * y + 3 * f) // 4) % 200
        cx, cy = 40 + (f * 3) % (ANIM_W - 80), ANIM_H // 2 + int(150 * np.sin(f / 15.0))
        idx[(x - cx) ** 2 + (y - cy) ** 2 < 35 ** 2] = 200 + f % 56
        frames.append(indexed(idx, palette))
    return frames


def write_anim(path):
    """The frames, each saved alone by Pillow (one global table, the same in
    every file), joined: one header and table, a looping extension, then per
    frame a graphic control extension and the frame's image block."""
    parts = []
    head = None
    for frame in anim_frames():
        buf = io.BytesIO()
        frame.save(buf, format="GIF", optimize=False)
        data = buf.getvalue()
        table = 3 * (2 << (data[10] & 7))
        at = 13 + table
        if head is None:
            head = data[:at]
        elif data[:at] != head:
            raise SystemExit("make_images.py: the frames' tables differ")
        while data[at] == 0x21:  # extensions Pillow wrote: skipped
            at += 2
            while data[at] != 0:
                at += data[at] + 1
            at += 1
        image = data[at:-1]  # image descriptor and raster, without the trailer
        parts.append(b"\x21\xf9\x04\x04\x04\x00\x00\x00" + image)  # leave in place, 0.04 s
    looping = b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    with open(path + ".part", "wb") as f:
        f.write(b"GIF89a" + head[6:] + looping + b"".join(parts) + b"\x3b")
    os.replace(path + ".part", path)


def write_ppm(path, image):
    w, h = image.size
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(image.tobytes())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def missing(name):
        return not os.path.exists(os.path.join(out, name))

    def save_gif(name, make, interlace=False):
        if not missing(name):
            return
        tmp = os.path.join(out, name + ".part")
        make().save(tmp, format="GIF", interlace=interlace, optimize=False)
        os.replace(tmp, os.path.join(out, name))
        print(f"wrote {name}")

    rgb = None
    if missing("photo.ppm") or missing("photo.gif") or missing("photo_interlaced.gif"):
        rgb = photo_rgb()
        if missing("photo.ppm"):
            write_ppm(os.path.join(out, "photo.ppm.part"), rgb)
            os.replace(os.path.join(out, "photo.ppm.part"), os.path.join(out, "photo.ppm"))
            print("wrote photo.ppm")
        photo = photo_indexed(rgb)
        save_gif("photo.gif", lambda: photo)
        save_gif("photo_interlaced.gif", lambda: photo, interlace=True)
    save_gif("flat.gif", flat)
    save_gif("noise.gif", noise)
    save_gif("bilevel.gif", bilevel)
    save_gif("tiny.gif", tiny)
    if missing("anim.gif"):
        write_anim(os.path.join(out, "anim.gif"))
        print("wrote anim.gif")

if __name__ == "__main__":
    main()
