"""Reads the animations write_anim.m wrote with Pillow (ImageSequence, RGB) and
ImageMagick (convert -coalesce): every frame must show the colours written, and
Pillow must give the loop count and each frame's delay."""
import glob
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageSequence


def main(folder):
    failures = 0
    for path in sorted(glob.glob(os.path.join(folder, "*.gif"))):
        base = path[:-4]
        h, w, n, loop, *delays = map(int, open(base + ".txt").read().split())
        want = np.fromfile(base + ".rgb", dtype=np.uint8).reshape(n, h, w, 3)
        with Image.open(path) as im:
            frames, durations = [], []
            for f in ImageSequence.Iterator(im):
                frames.append(np.asarray(f.convert("RGB")))
                durations.append(f.info.get("duration"))
            pillow_loop = im.info.get("loop")
        ok_pillow = (len(frames) == n and all(np.array_equal(a, b) for a, b in zip(frames, want))
                     and pillow_loop == loop and durations == [10 * d for d in delays])
        raw = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "rgb:-"], check=True,
                             capture_output=True).stdout
        ok_magick = raw == want.tobytes()
        status = "ok" if ok_pillow and ok_magick else "MISMATCH"
        print(f"{os.path.basename(path)}: Pillow {'ok' if ok_pillow else 'differs'}, "
              f"ImageMagick {'ok' if ok_magick else 'differs'}: {status}")
        failures += status != "ok"
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
