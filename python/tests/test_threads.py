"""Calls from several threads: each thread's read-back is its own."""

import threading

import rk7153
from rk7153 import Model, Unit

from conftest import NO_ERROR

ROUNDS = 25


def run_threads(work, count):
    errors = []

    def guarded(i):
        try:
            work(i)
        except BaseException as e:  # reported by the main thread
            errors.append((i, e))

    threads = [threading.Thread(target=guarded, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not any(t.is_alive() for t in threads), "a thread hangs"
    assert errors == []


def test_threads_on_their_own_gpib_addresses(gpibsim):
    gpibsim.reset()
    addresses = [3, 4, 5, 6]
    cals = [rk7153.open_gpib(a) for a in addresses]

    def work(i):
        cal = cals[i]
        for n in range(ROUNDS):
            value = round(i + n / 100.0, 6)  # what six decimals carry
            cal.set_config_output_status(Unit.V, value, Model.MODEL_30V_52MA)
            assert cal.get_config_output_status() == (Unit.V, value)
            cal.set_memory_label(1 + i, "T%d-%d" % (i, n))
            assert cal.get_memory_label(1 + i) == "T%d-%d" % (i, n)

    try:
        run_threads(work, len(cals))
        for a, cal in zip(addresses, cals):
            assert cal.receive_scpi("SYST:ERR?") == NO_ERROR
            assert gpibsim.error_count(a) == 0
    finally:
        for cal in cals:
            cal.close()


def test_threads_sharing_the_serial_connection(simulator):
    with rk7153.open_serial(1) as cal:

        def work(i):
            for _ in range(ROUNDS // 5):
                assert "RK7153" in cal.receive_scpi("*IDN?")
                assert cal.get_config_output_mode() in list(rk7153.Mode)

        run_threads(work, 3)
        assert cal.receive_scpi("SYST:ERR?") == NO_ERROR


def test_a_thread_closing_a_connection_others_use(gpibsim):
    gpibsim.reset()
    cal = rk7153.open_gpib(8)
    stop = threading.Event()
    outcomes = []

    def user(_):
        while not stop.is_set():
            try:
                cal.get_config_output_mode()
            except rk7153.NotOpenError:
                outcomes.append("closed")
                return

    threads = [threading.Thread(target=user, args=(i,)) for i in range(3)]
    for t in threads:
        t.start()
    cal.close()
    # The slot goes to another address; the users must stop, never read it.
    other = rk7153.open_gpib(11)
    try:
        for t in threads:
            t.join(timeout=30)
        stop.set()
        assert outcomes == ["closed"] * 3
        assert gpibsim.error_count(11) == 0
    finally:
        stop.set()
        other.close()
