# SPDX-License-Identifier: GPL-3.0-or-later
# How a computation tells its progress and how it is stopped: progress(done, total) from
# the computing thread, an exception raised in it ending the computation as that
# exception, and Ctrl-C ending a long one as KeyboardInterrupt; the module works on as
# before, with the same bits.
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest
import veltrim


def holed(n):
    walls = np.zeros((n, n), bool)
    walls[n // 3:n // 2, n // 4:n // 2 + 3] = True
    return veltrim.Region(walls)


R = holed(120)
PSI = veltrim.packet(R, 0.7, 0.2, 6.0, 4.0, 0.08)
TIMES = np.linspace(0.0, 0.02, 6)

# Each call with a progress, and the total it must tell: k, the levels found, the frames.
CALLS = [
    ("lowest", lambda p: veltrim.lowest(R, 12, progress=p), lambda out: 12),
    ("lowest sliced", lambda p: veltrim.lowest(R, 150, vectors=False, progress=p), lambda out: 150),
    ("below", lambda p: veltrim.below(R, 400.0, progress=p), lambda out: len(out.energies)),
    ("between", lambda p: veltrim.between(R, 200.0, 500.0, progress=p), lambda out: len(out.energies)),
    ("between empty", lambda p: veltrim.between(R, 20.0, 20.001, progress=p), lambda out: 0),
    ("evolve", lambda p: veltrim.evolve(R, PSI, TIMES, progress=p), lambda out: len(TIMES)),
]


def same(a, b):
    if isinstance(a, np.ndarray):
        return a.tobytes() == b.tobytes()
    return a.energies.tobytes() == b.energies.tobytes() and (
        a.states is None or a.states.tobytes() == b.states.tobytes())


@pytest.mark.parametrize("name,call,total", CALLS, ids=[c[0] for c in CALLS])
def test_progress_rises_to_its_total_from_the_computing_thread(name, call, total):
    told, threads = [], set()

    def progress(done, of):
        told.append((done, of))
        threads.add(threading.get_ident())

    out = call(progress)
    assert told, "never told"
    assert told[-1] == (total(out), total(out))
    assert all(of == total(out) for _, of in told)
    dones = [d for d, _ in told]
    assert dones == sorted(dones) and 0 <= dones[0]
    assert len(set(told)) == len(told)  # nothing told twice
    assert threading.get_ident() not in threads
    assert same(out, call(None))


class Refused(Exception):
    pass


@pytest.mark.parametrize("name,call,total", CALLS, ids=[c[0] for c in CALLS])
def test_an_exception_in_progress_stops_and_propagates(name, call, total):
    before = call(None)
    calls = []

    def progress(done, of):
        calls.append(done)
        raise Refused(f"{done} of {of}")

    with pytest.raises(Refused) as caught:
        call(progress)
    assert len(calls) == 1  # stopped at once: never told again
    assert caught.traceback[-1].name == "progress"
    assert same(call(None), before)


def test_a_progress_that_is_not_callable_is_refused():
    with pytest.raises(TypeError, match="progress"):
        veltrim.lowest(R, 2, progress=3)


# A long computation in a child process, which says when it starts and how it ended;
# "turn": a short one on the main thread that waits for its turn behind a long one.
CHILD = textwrap.dedent("""
    import os, sys, threading, time, numpy as np, veltrim
    what = sys.argv[1]
    r = veltrim.Region.empty(1500)
    run = {
        "lowest": lambda: veltrim.lowest(r, 400, vectors=False),
        "below": lambda: veltrim.below(r, 3000.0),
        "evolve": lambda: veltrim.evolve(r, veltrim.packet(r, 0.5, 0.5, 20.0, 0.0, 0.05), [0.0, 5.0]),
        "turn": lambda: veltrim.lowest(veltrim.Region.empty(20), 2),
    }[what]
    if what == "turn":
        threading.Thread(target=lambda: veltrim.lowest(r, 400, vectors=False), daemon=True).start()
        time.sleep(0.5)
    print("solving", flush=True)
    try:
        run()
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    if what == "turn":
        os._exit(0)  # the long one would run on
    # The module works on after it.
    print("after", veltrim.lowest(veltrim.Region.empty(20), 2).energies[0], flush=True)
""")


@pytest.mark.parametrize("what", ["lowest", "below", "evolve", "turn"])
def test_ctrl_c_stops_a_long_computation_with_keyboard_interrupt(what):
    child = subprocess.Popen([sys.executable, "-c", CHILD, what], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    try:
        assert child.stdout.readline().strip() == "solving"
        time.sleep(1.5)  # into the factorisations and solves
        assert child.poll() is None, child.stderr.read()
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
        delay = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    lines = out.split()
    assert "interrupted" in lines, out + err
    assert "finished" not in lines
    if what != "turn":
        assert f"after {veltrim.lowest(veltrim.Region.empty(20), 2).energies[0]}" in out
    assert child.returncode == 0, err
    # Not a speed test: the bound only tells a stopped computation from one run to its end.
    print(f"{what}: ended {delay:.2f} s after SIGINT")
    assert delay < 10.0
