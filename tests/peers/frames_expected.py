"""Expected composed frames of every animated file of the GIF corpus, from two
independent readers: ImageMagick (convert -coalesce) and Pillow (ImageSequence,
converted to RGBA).

Writes tests/data/gif-corpus/expected-frames.json (run from anywhere):
    /usr/bin/python3 tests/peers/frames_expected.py
With --check, compares what the readers give now with that file instead (the
peers test does this), so the file stays the readers' output.

A file is animated when it holds more than one image descriptor (counted by the
small block walker below, independent of every reader). For each, per frame:
  - shown_sha256: SHA-256 of the frame flattened on the background colour:
    screen height x width red, green, blue bytes, row by row; pixels the reader
    leaves transparent take the background colour (the global table's entry at
    the screen's background index; black without one);
  - clear_sha256: SHA-256 of where the reader leaves the frame transparent,
    one byte (1: transparent, 0: not) per pixel, row by row;
  - clear: the same pixels as run lengths over the screen row by row, starting
    with a run of opaque pixels ("" when none); given only where it is short
    (null otherwise).
A composer that follows the GIF89a rules gives the flattened frame exactly, and
leaves at least the "clear" pixels unpainted (browsers also leave unpainted the
pixels no image has covered, which readers fill with the background colour):
a test compares its unpainted pixels with clear_sha256 and, where they are
more, checks them against "clear".

The expected frames are ImageMagick's. Where Pillow differs, "pillow" says on
which frames and "rules" says which reader follows the GIF89a rules there; in
every difference seen, ImageMagick does and Pillow does not:
  - Pillow grows the screen to frames that lie outside it (the logical screen
    is the display area: images are clipped to it);
  - Pillow fills pixels no image covers, and areas restored to the background,
    with opaque palette entry 0 or an earlier frame's colours instead of the
    background colour or transparency;
  - Pillow ignores "restore to previous" on a first frame (the area before it
    was drawn is the empty screen).
"""
import hashlib
import json
import os
import resource
import subprocess
import sys

import numpy as np
from PIL import Image, ImageSequence

Image.MAX_IMAGE_PIXELS = None
HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.normpath(os.path.join(HERE, "..", "data", "gif-corpus"))
OUT = os.path.join(CORPUS, "expected-frames.json")
MAX_RUNS = 2000  # characters of run lengths kept per frame

# Files whose frames the readers cannot be compared on, with the reason; the
# Octave test checks what gifread gives for these itself.
SKIP = {
    "libgd/bug00005_2.gif": "frames of 65535 x 65535 pixels: Pillow refuses the file, ImageMagick gives no frame",
    "pillow/test_extents_transparency.gif": "two files joined: both readers skip the second header's bytes "
                                            "one by one up to an extension; the walk stops at bytes that start no block",
}


def screen_of(data):
    """Screen width, height, background colour and the number of images."""
    w, h = data[6] | data[7] << 8, data[8] | data[9] << 8
    packed, bg = data[10], data[11]
    p = 13
    background = (0, 0, 0)
    if packed & 0x80:
        n = 2 << (packed & 7)
        if bg < n:
            background = tuple(data[p + 3 * bg:p + 3 * bg + 3])
        p += 3 * n
    images = 0

    def skip_blocks(p):
        while p < len(data) and data[p] != 0:
            p += data[p] + 1
        return p + 1

    while p < len(data):
        c = data[p]
        if c == 0x2C:
            images += 1
            if p + 10 > len(data):
                break
            packed = data[p + 9]
            p += 10
            if packed & 0x80:
                p += 3 * (2 << (packed & 7))
            p = skip_blocks(p + 1)
        elif c == 0x21:
            p = skip_blocks(p + 2)
        else:
            break
    return w, h, background, images


def flatten(rgba, background):
    rgb = rgba[:, :, :3].copy()
    clear = rgba[:, :, 3] == 0
    rgb[clear] = background
    return rgb, clear


def runs(mask):
    flat = mask.reshape(-1)
    if not flat.any():
        return ""
    edges = np.flatnonzero(np.diff(flat.astype(np.int8))) + 1
    bounds = np.concatenate(([0], edges, [flat.size]))
    lengths = np.diff(bounds).tolist()
    if flat[0]:
        lengths = [0] + lengths
    return ",".join(map(str, lengths))


def magick_frames(path, w, h):
    # convert reports frames that reach beyond the screen as an error, but
    # writes them (clipped) all the same: its output is checked by its size.
    raw = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "rgba:-"], capture_output=True).stdout
    sizes = subprocess.run(["convert", path, "-coalesce", "-format", "%w %h\n", "info:"],
                           capture_output=True, text=True).stdout.split("\n")
    frames, at = [], 0
    for line in filter(None, sizes):
        fw, fh = map(int, line.split())
        n = fw * fh * 4
        frames.append(np.frombuffer(raw[at:at + n], dtype=np.uint8).reshape(fh, fw, 4))
        at += n
    if at != len(raw):
        raise SystemExit(f"{path}: ImageMagick's output is not {len(frames)} frames")
    return frames


def pillow_frames(path):
    # Some files make Pillow ask for more memory than the machine has: its
    # failure is recorded instead (the address-space limit is lifted after).
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, hard))
    try:
        with Image.open(path) as im:
            return [np.asarray(f.convert("RGBA")) for f in ImageSequence.Iterator(im)]
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


def describe(name):
    path = os.path.join(CORPUS, name)
    data = open(path, "rb").read()
    w, h, background, images = screen_of(data)
    entry = {"file": name, "frames": images, "width": w, "height": h, "background": list(background)}
    if name in SKIP:
        entry["skip"] = SKIP[name]
        return entry
    mframes = magick_frames(path, w, h)
    if len(mframes) != images or any(f.shape[:2] != (h, w) for f in mframes):
        raise SystemExit(f"{name}: ImageMagick gives {len(mframes)} frames of another size; add it to SKIP")
    shown, clear_sha, clear = [], [], []
    for f in mframes:
        rgb, c = flatten(f, background)
        shown.append(hashlib.sha256(rgb.tobytes()).hexdigest())
        clear_sha.append(hashlib.sha256(c.astype(np.uint8).tobytes()).hexdigest())
        r = runs(c)
        clear.append(r if len(r) <= MAX_RUNS else None)
    entry["shown_sha256"] = shown
    entry["clear_sha256"] = clear_sha
    entry["clear"] = clear
    try:
        pframes = pillow_frames(path)
    except Exception as e:  # noqa: BLE001 - any failure of the reader is recorded
        entry["pillow"] = f"fails: {type(e).__name__}"
        entry["rules"] = "ImageMagick"
        return entry
    if len(pframes) != images:
        entry["pillow"] = f"{len(pframes)} frames"
    elif any(f.shape[:2] != (h, w) for f in pframes):
        entry["pillow"] = f"screen grown to {pframes[0].shape[1]} x {pframes[0].shape[0]}"
    else:
        differ = []
        for k, (pf, mf) in enumerate(zip(pframes, mframes)):
            prgb, _ = flatten(pf, background)
            mrgb, mclear = flatten(mf, background)
            if not np.array_equal(prgb, mrgb) or not np.array_equal(pf[:, :, 3] == 0, mclear):
                differ.append(k + 1)
        entry["pillow"] = "same" if not differ else "differs on frames " + " ".join(map(str, differ))
    entry["rules"] = "both" if entry["pillow"] == "same" else "ImageMagick"
    return entry


def animated_files():
    names = []
    with open(os.path.join(CORPUS, "MANIFEST.tsv")) as f:
        next(f)
        for line in f:
            name = line.split("\t")[0]
            data = open(os.path.join(CORPUS, name), "rb").read()
            if len(data) >= 13 and data[:4] == b"GIF8" and screen_of(data)[3] > 1:
                names.append(name)
    return names


def main():
    entries = [describe(n) for n in animated_files()]
    text = json.dumps(entries, indent=1) + "\n"
    if "--check" in sys.argv:
        old = open(OUT).read()
        if old != text:
            print("the readers no longer give expected-frames.json")
            new = {e["file"]: e for e in entries}
            for e in json.loads(old):
                if new.get(e["file"]) != e:
                    print("  differs:", e["file"])
            return 1
        print(f"expected-frames.json: {len(entries)} files, as the readers give them")
        return 0
    open(OUT, "w").write(text)
    print(f"wrote {OUT}: {len(entries)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
