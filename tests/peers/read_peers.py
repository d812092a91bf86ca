"""Reads every GIF that write_set.m wrote with two independent readers, Pillow
(palette indices and palette) and ImageMagick (the colours of every pixel), and
compares them with the expected decode written beside each file."""
import glob
import os
import subprocess
import sys

import numpy as np
from PIL import Image


def expected(base):
    raw = np.fromfile(base + ".idx", dtype=np.uint8)
    h, w = np.frombuffer(raw[:8].tobytes(), dtype=np.uint32)
    X = raw[8:].reshape(h, w)
    cmap = np.fromfile(base + ".map", dtype=np.uint8).reshape(-1, 3)
    return X, cmap


def main(folder):
    failures = 0
    files = sorted(glob.glob(os.path.join(folder, "*.gif")))
    for path in files:
        base = path[:-4]
        X, cmap = expected(base)
        im = Image.open(path)
        got = np.asarray(im)
        pal = np.asarray(im.getpalette(), dtype=np.uint8).reshape(-1, 3)
        ok_pillow = (im.mode == "P" and got.shape == X.shape and np.array_equal(got, X)
                     and np.array_equal(pal[: len(cmap)], cmap))
        rgb = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgb:-"],
                             check=True, capture_output=True).stdout
        got_rgb = np.frombuffer(rgb, dtype=np.uint8).reshape(X.shape + (3,))
        ok_magick = np.array_equal(got_rgb, cmap[X])
        status = "ok" if ok_pillow and ok_magick else "MISMATCH"
        print(f"{os.path.basename(path)}: Pillow {'ok' if ok_pillow else 'differs'}, "
              f"ImageMagick {'ok' if ok_magick else 'differs'}: {status}")
        failures += status != "ok"
    print(f"{len(files) - failures} passed, {failures} failed")
    return 1 if failures or not files else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
