"""Fixtures of the tool's tests."""

import os
import pathlib
import pwd
import tempfile

import pytest

from helpers import simulator


@pytest.fixture
def sim():
    with simulator() as device:
        yield device


@pytest.fixture
def home():
    """A home folder for an ordinary user: nobody when we run as root."""
    user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder)
        if user:
            path.chmod(0o755)
            os.chown(path, user.pw_uid, user.pw_gid)
        yield path, user
