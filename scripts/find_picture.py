"""Finds a picture's top rows, pixel for pixel, in a screenshot.

    python3 find_picture.py PICTURE SCREENSHOT ROWS

Exits 0 and says where when the first ROWS rows of PICTURE appear unchanged
somewhere in SCREENSHOT; else says how close the best place came and exits 1.
"""
import sys

import numpy as np
from PIL import Image


def main() -> int:
    picture_path, screenshot_path, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
    picture = np.asarray(Image.open(picture_path).convert("RGB"), dtype=np.int16)[:rows]
    screen = np.asarray(Image.open(screenshot_path).convert("RGB"), dtype=np.int16)
    height, width = picture.shape[:2]
    best = (height * width + 1, None)
    # Candidates: where the picture's first row matches the screen's, which
    # leaves few places to compare in full.
    first = picture[0]
    for y in range(screen.shape[0] - height + 1):
        for x in range(screen.shape[1] - width + 1):
            if screen[y, x, 0] != first[0, 0] or not np.array_equal(screen[y, x:x + width], first):
                continue
            differing = int(np.count_nonzero(np.any(screen[y:y + height, x:x + width] != picture, axis=2)))
            if differing == 0:
                print(f"the picture's top {rows} rows ({width} x {height}) are on the screen at "
                      f"({x}, {y}), pixel for pixel")
                return 0
            best = min(best, (differing, (x, y)))
    if best[1] is None:
        print("the picture's first row is nowhere on the screen", file=sys.stderr)
    else:
        print(f"closest place {best[1]}: {best[0]} of {height * width} pixels differ", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
