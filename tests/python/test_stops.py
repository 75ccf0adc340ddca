"""Long work lets Python's other threads run and stops at Ctrl+C."""

import signal
import threading
import time

import pytest

import quendar

# Work of a minute or more: the design-time optimization (a second), then 300 out-of-sample
# replications.
LONG = {"replications": 300}


def test_ctrl_c_stops_an_optimization_within_a_moment():
    main = threading.get_ident()
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        signal.pthread_kill(main, signal.SIGINT)

    timer = threading.Timer(0.5, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quendar.optimize(**LONG)
        stopped = time.monotonic()
    finally:
        timer.cancel()
    # The work looks at its stop flag within milliseconds and the call at Python's signals every
    # 50 ms; the bound leaves room for a loaded machine of two cores.
    assert stopped - sent[0] < 5
    # The module is usable again.
    assert len(quendar.experiment(periods=3, arrays=False)["periods"]["demand"]) == 3


def test_other_threads_run_while_the_core_works():
    counts = {"during": 0}
    working = threading.Event()
    finished = threading.Event()

    def count():
        while not finished.is_set():
            if working.is_set():
                counts["during"] += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        working.set()
        quendar.optimize(mean=20, sd=10, lead_time=2, penalty_cost=9)
        working.clear()
    finally:
        finished.set()
        counter.join()
    # With the GIL held the counter would not move until the call returned.
    assert counts["during"] > 20
