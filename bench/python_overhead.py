"""The cost of the Python module against quendar-cli for the same work: the seconds of a call of
quendar.optimize (and quendar.experiment) over those of the command line's run, the least of
nine runs each, as a ratio. Below 1 the module is the faster way (no process to start, no JSON to
print and parse).

    PYTHONPATH=build/python python3 bench/python_overhead.py [path/to/quendar-cli]
"""

import json
import pathlib
import subprocess
import sys
import time

import quendar

# Rounds of one run of each, alternating, so that a change in the machine's load meets both.
ROUNDS = 9

# Small work, where the overhead weighs most: an optimization of a small system and a short
# experiment of the design-time inputs.
WORK = [
    ("optimize", {"mean": 20, "sd": 10, "lead_time": 2, "penalty_cost": 9}, {}),
    ("experiment", {"periods": 1000}, {"arrays": False}),
]


def best_seconds(first, second):
    """The least seconds of each of two pieces of work over ROUNDS rounds of one run each."""
    best = [float("inf"), float("inf")]
    for _ in range(ROUNDS):
        for i, run in enumerate((first, second)):
            start = time.perf_counter()
            run()
            best[i] = min(best[i], time.perf_counter() - start)
    return best


def main():
    if len(sys.argv) > 1:
        cli = sys.argv[1]
    else:
        cli = str(pathlib.Path(quendar.__file__).resolve().parents[2] / "bin" / "quendar-cli")
    print(f"{'work':<12}{'module s':>12}{'quendar-cli s':>15}{'ratio':>9}")
    for command, options, extra in WORK:
        arguments = [cli, command, "--json"]
        for name, value in options.items():
            arguments += ["--" + name.replace("_", "-"), str(value)]

        def cli_run():
            done = subprocess.run(arguments, capture_output=True, check=True)
            json.loads(done.stdout)

        def module_run():
            getattr(quendar, command)(**options, **extra)

        module, command_line = best_seconds(module_run, cli_run)
        print(f"{command:<12}{module:>12.4f}{command_line:>15.4f}{module / command_line:>9.3f}")


if __name__ == "__main__":
    main()
