#!/usr/bin/env python3
"""Stomatal patches on a 200 x 200 leaf with ombrisk and ombrisk.analysis.

Runs the model to a patchy state (open stomata in some regions of the leaf,
shut ones in others), then measures it on the hexagonal lattice the model
uses: clusters of open stomata (joined when within a few cells), patches of
p above the leaf's mean, the correlation of the stomata's openness and of p
against distance with its correlation length, the variogram of J, and the
period of the leaf's total J. The figures are saved as PNG files in --out.

    python3 examples/patches.py --out figures
"""
import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt
import numpy as np

import ombrisk
import ombrisk.analysis as analysis


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=200)
    parser.add_argument("--stomata", type=int, default=6000)
    parser.add_argument("--steps", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=3)
    parser.add_argument("--distance", type=int, default=3,
                        help="open stomata this many cells apart or fewer join one cluster")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("figures"))
    args = parser.parse_args()

    m = ombrisk.Model(seed=args.seed)
    m.resize(args.size)
    m.place_stomata(args.stomata, border=1, spacing=1.5)
    # An opening curve whose midpoint lies inside the range p settles in, and
    # exchange between cells that couples neighbours: some regions settle
    # open, others shut. (kepi stays below 1/6: above it the explicit step
    # makes neighbouring cells flip against each other at every step.)
    m.pminj, m.a, m.kepi, m.kin = -6.0, 1.5, 0.15, 0.03

    every = 10
    total_j = np.empty(args.steps // every)
    j = m.stoma_j  # shares the model's memory: no copy
    for i in range(total_j.size):
        m.advance(every)
        total_j[i] = j.sum()
    del j

    clusters = analysis.clusters(m, distance=args.distance)
    patches = analysis.patches(m)  # p above the leaf's mean
    openness = analysis.stoma_correlation(m, "open")
    field = analysis.correlation(m)
    flux = analysis.stoma_correlation(m, "j")
    # The oscillation of the run's second half, after the start's transient.
    settled = total_j[total_j.size // 2:]
    wave = analysis.oscillation(settled, interval=every)
    is_open = m.stoma_j > m.open_threshold
    print(f"step {m.step}: {np.count_nonzero(is_open)} of {m.stoma_count} stomata open in "
          f"{clusters.count} patches (largest {clusters.largest}, mean {clusters.mean:.3g}); "
          f"{patches.count} patches of p above the mean {patches.threshold:.4g}; "
          f"correlation length of openness {openness.length:.3g} cells, of p "
          f"{field.length:.3g} cells; total J {total_j[-1]:.6g}, dominant period of its "
          f"second half {wave.period:.4g} steps, amplitude {wave.amplitude:.3g}")

    args.out.mkdir(parents=True, exist_ok=True)
    fig, axes = plt.subplots(2, 2, figsize=(12, 10))
    ax_map, ax_sizes, ax_corr, ax_time = axes.ravel()
    rows, cols = np.asarray(m.stoma_rows), np.asarray(m.stoma_cols)
    ax_map.imshow(m.p, cmap="gray", origin="upper")
    # Each cluster in a colour of its own; shut stomata in black.
    ax_map.scatter(cols[~is_open], rows[~is_open], s=2, c="black", label="shut")
    shuffled = np.random.default_rng(0).permutation(clusters.count + 1)
    ax_map.scatter(cols[is_open], rows[is_open], s=3, c=shuffled[clusters.labels[is_open]],
                   cmap="tab20", label="open (colour: patch)")
    ax_map.set_title(f"p, and the {clusters.count} patches of open stomata")
    ax_map.legend(loc="upper right", markerscale=4)

    for sizes, name in ((clusters.sizes, "open stomata per patch"),
                        (patches.sizes, "cells per patch of p above the mean")):
        if sizes.size:
            s = np.sort(sizes)[::-1]
            ax_sizes.loglog(s, np.arange(1, s.size + 1), drawstyle="steps-post", label=name)
    ax_sizes.set_xlabel("patch size")
    ax_sizes.set_ylabel("patches at least that large")
    ax_sizes.set_title("patch sizes (hexagonal connectivity)")
    ax_sizes.legend()

    ax_corr.plot(openness.distance, openness.correlation, "o-", ms=3, label="openness of stomata")
    ax_corr.plot(field.distance, field.correlation, "s-", ms=3, label="p of cells")
    ax_corr.axhline(np.exp(-1), color="gray", lw=0.8, ls="--")
    ax_corr.axvline(openness.length, color="tab:blue", lw=0.8, ls=":")
    ax_corr.set_xlabel("hexagonal distance (cells)")
    ax_corr.set_ylabel("correlation")
    ax_corr.set_title(f"correlation with distance (length {openness.length:.3g} cells)")
    twin = ax_corr.twinx()
    twin.plot(flux.distance[1:], flux.variogram[1:], color="tab:green", lw=1, label="variogram of J")
    twin.set_ylabel("variogram of J", color="tab:green")
    ax_corr.legend(loc="upper right")

    steps = (np.arange(total_j.size) + 1) * every
    ax_time.plot(steps, total_j)
    ax_time.set_xlabel("step")
    ax_time.set_ylabel("total J")
    ax_time.set_title(f"total J (second half: period {wave.period:.4g} steps, "
                      f"amplitude {wave.amplitude:.3g})")
    fig.tight_layout()
    fig.savefig(args.out / "patches.png", dpi=90)
    print(f"figures in {args.out}")


if __name__ == "__main__":
    main()
