"""Each policy's optimal cost against the lead time L, one panel per penalty cost p: a sweep of
the optimization through the Python module, drawn with matplotlib into a PNG.

    PYTHONPATH=build/python python3 examples/study.py [picture.png]

It takes some 20 seconds on two cores (docs/study.png is its picture).
"""

import sys

import quendar

LEAD_TIMES = [1, 2, 3, 4, 6, 8]
PENALTY_COSTS = [4, 9, 19, 39]
POLICIES = {"BS": "base stock S", "FOQ": "fixed order quantity Q", "FP3": "fixed P3 target"}


def main():
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit("study.py draws with matplotlib, which is not installed "
                 "(Debian: apt-get install python3-matplotlib); nothing was run.")
    picture = sys.argv[1] if len(sys.argv) > 1 else "study.png"

    def progress(done, total):
        print(f"\rScenarios: {done} of {total}", end="", file=sys.stderr, flush=True)

    # The design-time demand and holding cost, E[D] = s(D) = 100 and h = 1.
    rows = quendar.sweep(lead_time=LEAD_TIMES, penalty_cost=PENALTY_COSTS, progress=progress,
                         frame=False)
    print(file=sys.stderr)

    figure, panels = plt.subplots(1, len(PENALTY_COSTS), figsize=(13, 3.8), sharey=True)
    for panel, p in zip(panels, PENALTY_COSTS):
        mine = [r for r in rows if r["inputs"]["penaltyCost"] == p and r["error"] is None]
        for policy, label in POLICIES.items():
            panel.plot([r["inputs"]["leadTime"] for r in mine],
                       [r[policy]["costs"] for r in mine], marker="o", label=f"{policy} ({label})")
        panel.set_title(f"p = {p}")
        panel.set_xlabel("Lead time L (periods)")
        panel.grid(alpha=0.3)
    panels[0].set_ylabel("Optimal average cost per period")
    panels[0].legend(fontsize="small")
    figure.suptitle("Lost sales, E[D] = 100, s(D) = 100, h = 1: each policy at its optimum")
    figure.tight_layout()
    figure.savefig(picture, dpi=110)
    print(f"Wrote {picture}.")


if __name__ == "__main__":
    main()
