"""Finds a region of a picture, pixel for pixel, in a screenshot.

    python3 find_picture.py PICTURE SCREENSHOT X0 Y0 X1 Y1 [IX0 IY0 IX1 IY1]...

Looks for the region [X0, X1) x [Y0, Y1) of PICTURE in SCREENSHOT, leaving
out the boxes given after it (in the picture's coordinates: text, which other
fonts draw differently). Exits 0 and says where when every other pixel of the
region matches; else says how close the best place came and exits 1.
"""
import sys

import numpy as np
from PIL import Image


def main() -> int:
    picture_path, screenshot_path = sys.argv[1], sys.argv[2]
    x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7])
    ignored = [tuple(int(v) for v in sys.argv[i:i + 4]) for i in range(7, len(sys.argv), 4)]
    picture = np.asarray(Image.open(picture_path).convert("RGB"), dtype=np.int16)
    screen = np.asarray(Image.open(screenshot_path).convert("RGB"), dtype=np.int16)
    region = picture[y0:y1, x0:x1]
    height, width = region.shape[:2]
    compared = np.ones((height, width), dtype=bool)
    for ix0, iy0, ix1, iy1 in ignored:
        compared[max(iy0 - y0, 0):max(iy1 - y0, 0), max(ix0 - x0, 0):max(ix1 - x0, 0)] = False

    # The anchor: the fully compared row with the most colours, which few
    # places on the screen share.
    rows = [r for r in range(height) if compared[r].all()]
    anchor = max(rows, key=lambda r: len(np.unique(region[r].reshape(-1, 3), axis=0)))
    line = region[anchor]
    best = (int(compared.sum()) + 1, None)
    ys, xs = np.nonzero(np.all(screen == line[0], axis=2))
    for y, x in zip(ys, xs):
        top, left = y - anchor, x
        if top < 0 or left + width > screen.shape[1] or top + height > screen.shape[0]:
            continue
        if not np.array_equal(screen[y, left:left + width], line):
            continue
        found = screen[top:top + height, left:left + width]
        differing = int(np.count_nonzero(np.any(found != region, axis=2) & compared))
        if differing == 0:
            print(f"the picture's region ({x0}, {y0})-({x1}, {y1}), {int(compared.sum())} pixels "
                  f"compared, is on the screen pixel for pixel, with the picture's corner at "
                  f"({left - x0}, {top - y0})")
            return 0
        best = min(best, (differing, (int(left), int(top))))
    if best[1] is None:
        print("the region is nowhere on the screen", file=sys.stderr)
    else:
        print(f"closest place {best[1]}: {best[0]} of {int(compared.sum())} pixels differ",
              file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
