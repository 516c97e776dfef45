#!/usr/bin/env python3
"""A heterogeneous leaf: a vein map and spread stomata forming patches.

Veins (a branching pattern drawn here with NumPy) supply water well: near them
the cells relax strongly toward a high leaf_p, between them weakly toward a
lower one. Each stoma gets its own pminj and Jmax from seeded log-normal and
normal spreads, and a little noise on J every step. The run ends with a
picture of p, the vein map and the open stomata, saved as PNG in --out.

    python3 examples/heterogeneous_leaf.py --out figures
"""
import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt
import numpy as np

import ombrisk
import ombrisk.analysis as analysis


def vein_map(size):
    """Distance from a midrib and its side veins, 0 on a vein, 1 far from one."""
    r, c = np.mgrid[0:size, 0:size].astype(float)
    mid = size / 2
    d = np.abs(c - mid)  # the midrib, down the middle
    for start in np.linspace(size * 0.1, size * 0.8, 5):  # side veins, slanting toward the base
        for side in (-1, 1):
            # Points on the line row = start + |col - mid| * 0.6 on this side.
            on_side = (c - mid) * side >= 0
            dist = np.abs(r - (start + np.abs(c - mid) * 0.6)) / np.hypot(1, 0.6)
            d = np.where(on_side, np.minimum(d, dist), d)
    return np.clip(d / (size * 0.08), 0.0, 1.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=200)
    parser.add_argument("--stomata", type=int, default=6000)
    parser.add_argument("--steps", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=5)
    parser.add_argument("--noise", type=float, default=0.002, help="sd of the noise on J")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("figures"))
    args = parser.parse_args()

    m = ombrisk.Model(seed=args.seed)
    m.resize(args.size)
    m.place_stomata(args.stomata, border=1, spacing=1.5)
    m.pminj, m.a, m.kepi = -6.0, 1.5, 0.15

    far = vein_map(args.size)
    m.kin = 0.06 - 0.05 * far  # cells on a vein exchange most with the supply
    m.leaf_p = -1.0 - 3.0 * far  # and the supply is wetter there
    m.draw_spread("pminj", "normal", mean=-6.0, sd=0.5, seed=args.seed)
    m.draw_spread("Jmax", "log-normal", mean=1.0, sd=0.2, seed=args.seed + 1)
    m.j_noise_sd, m.noise_seed = args.noise, args.seed
    m.advance(args.steps)

    clusters = analysis.clusters(m, distance=3)
    is_open = m.stoma_j > m.open_threshold
    print(f"step {m.step}: heterogeneous {m.heterogeneous}; {np.count_nonzero(is_open)} of "
          f"{m.stoma_count} stomata open in {clusters.count} patches "
          f"(largest {clusters.largest}); mean p {m.mean_p:.4g}")

    args.out.mkdir(parents=True, exist_ok=True)
    fig, (ax_veins, ax_p) = plt.subplots(1, 2, figsize=(12, 6))
    ax_veins.imshow(m.varying("kin"), cmap="Blues", origin="upper")
    ax_veins.set_title("kin: the vein map")
    rows, cols = np.asarray(m.stoma_rows), np.asarray(m.stoma_cols)
    ax_p.imshow(m.p, cmap="gray", origin="upper")
    ax_p.scatter(cols[is_open], rows[is_open], s=2, c="tab:green", label="open")
    ax_p.set_title(f"p and the {np.count_nonzero(is_open)} open stomata at step {m.step}")
    ax_p.legend(loc="lower right")
    fig.tight_layout()
    fig.savefig(args.out / "heterogeneous_leaf.png", dpi=60)


if __name__ == "__main__":
    main()
