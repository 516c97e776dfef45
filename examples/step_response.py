#!/usr/bin/env python3
"""A step change on a leaf: how total J and the patches of open stomata
respond, with ombrisk and ombrisk.analysis.

Runs a 100 x 100 leaf to a settled state, changes one parameter at once
(by default the leaf's water status leaf_p, by -0.3), and follows total J, the
fraction of stomata open and the number of patches of open stomata. Then
measures the response of total J: its half-time, its overshoot, and whether
it first went the wrong way. The figure is saved as step_response.png in --out.

    python3 examples/step_response.py --out figures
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
    parser.add_argument("--size", type=int, default=100)
    parser.add_argument("--stomata", type=int, default=1500)
    parser.add_argument("--settle", type=int, default=2000, help="steps before the change")
    parser.add_argument("--after", type=int, default=600, help="steps after the change")
    parser.add_argument("--field", default="leaf_p", help="the parameter changed")
    parser.add_argument("--by", type=float, default=-0.3, help="how much it changes")
    parser.add_argument("--every", type=int, default=2, help="steps between samples")
    parser.add_argument("--seed", type=int, default=3)
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("figures"))
    args = parser.parse_args()

    m = ombrisk.Model(seed=args.seed)
    m.resize(args.size)
    m.place_stomata(args.stomata, border=1, spacing=1.5)
    # The patchy leaf of examples/patches.py.
    m.pminj, m.a, m.kepi, m.kin = -6.0, 1.5, 0.15, 0.03

    def sample():
        j = m.stoma_j
        row = (m.step, j.sum(), np.count_nonzero(j > m.open_threshold) / m.stoma_count,
               analysis.clusters(m, distance=3).count)
        del j
        return row

    samples = []
    m.advance(args.settle - 10 * args.every)
    for _ in range(10):  # the settled state just before the change
        m.advance(args.every)
        samples.append(sample())
    change_step = m.step
    setattr(m, args.field, getattr(m, args.field) + args.by)
    for _ in range(args.after // args.every):
        m.advance(args.every)
        samples.append(sample())
    steps, total_j, open_fraction, patches = (np.array(c) for c in zip(*samples))

    r = analysis.step_response(total_j, change_time=change_step, times=steps)
    direction = "wrong way first" if r.wrong_way > 0.01 else "no wrong-way start"
    print(f"{args.field} {args.by:+g} at step {change_step}: total J {r.before:.6g} -> "
          f"{r.after:.6g} (change {r.change:+.4g}), half-time {r.half_time:.4g} steps, "
          f"overshoot {r.overshoot:.3g}, wrong way {r.wrong_way:.3g} ({direction}); "
          f"patches of open stomata {patches[9]} -> {patches[-1]}")

    args.out.mkdir(parents=True, exist_ok=True)
    fig, (ax_j, ax_open) = plt.subplots(2, 1, figsize=(9, 8), sharex=True)
    ax_j.plot(steps, total_j, label="total J")
    ax_j.axhline(r.before, color="gray", lw=0.8, ls="--", label="before")
    ax_j.axhline(r.after, color="black", lw=0.8, ls="--", label="after (mean of the last tenth)")
    ax_j.axvline(change_step, color="tab:red", lw=0.8, label=f"{args.field} {args.by:+g}")
    if np.isfinite(r.half_time):
        ax_j.axvline(change_step + r.half_time, color="tab:green", lw=0.8, ls=":",
                     label=f"half-time {r.half_time:.4g} steps")
    ax_j.set_ylabel("total J")
    ax_j.set_title(f"response to {args.field} {args.by:+g}: overshoot {r.overshoot:.3g}, "
                   f"wrong way {r.wrong_way:.3g} of the change")
    ax_j.legend(loc="best")
    ax_open.plot(steps, open_fraction, color="tab:orange", label="open fraction")
    ax_open.set_ylabel("fraction of stomata open")
    ax_open.set_xlabel("step")
    twin = ax_open.twinx()
    twin.plot(steps, patches, color="tab:purple", label="patches of open stomata")
    twin.set_ylabel("patches of open stomata", color="tab:purple")
    ax_open.axvline(change_step, color="tab:red", lw=0.8)
    fig.tight_layout()
    fig.savefig(args.out / "step_response.png", dpi=90)
    print(f"figures in {args.out}")


if __name__ == "__main__":
    main()
