"""The neighbour rule drawn: a small lattice as the window draws it (even
columns half a cell lower), a cell of an even and of an odd column, and their
six neighbours from ombrisk.analysis.neighbours."""
import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.patches import RegularPolygon  # noqa: E402

import ombrisk.analysis as analysis  # noqa: E402

ROWS, COLS = 5, 8
CENTRES = {(2, 2): "tab:blue", (2, 5): "tab:orange"}


def position(row: int, col: int) -> tuple[float, float]:
    # Flat-topped hexagons: columns 1.5 radii apart, even columns half a cell lower.
    y = -(row + (0.5 if col % 2 == 0 else 0.0)) * 3 ** 0.5
    return 1.5 * col, y


fig, ax = plt.subplots(figsize=(7, 4.2))
shade: dict[tuple[int, int], tuple[str, float]] = {}
for centre, colour in CENTRES.items():
    shade[centre] = (colour, 1.0)
    for row, col in analysis.neighbours(ROWS, COLS, *centre):
        shade[(row, col)] = (colour, 0.35)
for row in range(ROWS):
    for col in range(COLS):
        colour, alpha = shade.get((row, col), ("white", 1.0))
        x, y = position(row, col)
        ax.add_patch(RegularPolygon((x, y), 6, radius=1.0, orientation=math.pi / 6,
                                    facecolor=colour, alpha=alpha, edgecolor="black"))
        ax.text(x, y, f"{row},{col}", ha="center", va="center", fontsize=7)
ax.set_xlim(-1.5, 1.5 * COLS)
ax.set_ylim(-(ROWS + 0.5) * 3 ** 0.5, 1.5)
ax.set_aspect("equal")
ax.axis("off")
ax.set_title("[row,col]: neighbours of [2,2] (even column) and [2,5] (odd column)")
fig.tight_layout()
fig.savefig(sys.argv[1], dpi=110)
