"""Fixtures of the server's tests: a simulator, and a server on it started
with given options (ports read from its log)."""

import contextlib

import pytest

from helpers import server, simulator


@pytest.fixture
def sim():
    with simulator() as device:
        yield device


@pytest.fixture
def serve(sim):
    """serve(*options): the server on the simulator, stopped at the test's end."""
    with contextlib.ExitStack() as stack:
        yield lambda *options, **kw: stack.enter_context(server(sim, *options, **kw))
