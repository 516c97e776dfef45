"""The measured check of the step's stability limit: runs just below and just
above kepi = (2 - kin) / 9, and whether each diverged. Writes a Markdown table."""
import sys

import ombrisk

KIN = 0.01
STEPS = 3000
LIMIT = (2 - KIN) / 9


def first_divergence(kepi: float) -> int | None:
    m = ombrisk.Model(seed=1)
    m.kin = KIN
    m.kepi = kepi
    for _ in range(STEPS // 100):
        m.advance(100)
        if m.observables()["diverged"]:
            return m.step
    return None


lines = ["| kepi | kepi / limit | diverged by step |", "|---|---|---|"]
for factor in (0.9, 0.99, 1.0, 1.01, 1.05, 1.2):
    kepi = LIMIT * factor
    step = first_divergence(kepi)
    lines.append(f"| {kepi:.5f} | {factor:g} | {step if step is not None else 'no (stable)'} |")
with open(sys.argv[1], "w") as f:
    f.write("\n".join(lines) + "\n")
