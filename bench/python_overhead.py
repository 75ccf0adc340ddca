"""The cost of the Python module against quendar-cli for the same work: the seconds of a call of
quendar.optimize (and quendar.experiment) over those of the command line's run, best of several
runs each, as a ratio. Below 1 the module is the faster way (no process to start, no JSON to
print and parse).

    PYTHONPATH=build/python python3 bench/python_overhead.py [path/to/quendar-cli]
"""

import json
import pathlib
import subprocess
import sys
import time

import quendar

REPEATS = 5

# Small work, where the overhead weighs most: an optimization of a small system and a short
# experiment of the design-time inputs.
WORK = [
    ("optimize", {"mean": 20, "sd": 10, "lead_time": 2, "penalty_cost": 9}, {}),
    ("experiment", {"periods": 1000}, {"arrays": False}),
]


def best_seconds(run):
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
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

        module = best_seconds(module_run)
        command_line = best_seconds(cli_run)
        print(f"{command:<12}{module:>12.4f}{command_line:>15.4f}{module / command_line:>9.3f}")


if __name__ == "__main__":
    main()
