"""The logger "rk7153": each library call at DEBUG, nothing unless the
application asks for it."""

import logging

import rk7153
from rk7153 import Unit, _support


def test_each_call_is_logged_at_debug_with_its_arguments_and_status(scripted, gpibsim, caplog):
    gpibsim.scripted("1.5V")
    with caplog.at_level(logging.DEBUG, logger="rk7153"):
        scripted.set_config_output_status(Unit.V, 1.5, 1)
        assert scripted.get_config_output_status() == (Unit.V, 1.5)
        try:
            scripted.set_config_output_mode(7)
        except rk7153.ArgumentError:
            pass
    h = scripted.handle
    assert [(r.name, r.levelno, r.getMessage()) for r in caplog.records] == [
        ("rk7153", logging.DEBUG, "rk7153_SetConfigOutputStatus(%d, 2, 1.5, 1) returned 0" % h),
        ("rk7153", logging.DEBUG, "rk7153_GetConfigOutputStatus(%d, ->2, ->1.5) returned 0" % h),
        ("rk7153", logging.DEBUG, "rk7153_SetConfigOutputMode(%d, 7) returned -2" % h),
    ]


def test_nothing_is_logged_or_formatted_unless_enabled(scripted, gpibsim, monkeypatch, caplog):
    logger = logging.getLogger("rk7153")
    assert [type(h) for h in logger.handlers] == [logging.NullHandler]

    def never(*arguments):
        raise AssertionError("formatted a log line while DEBUG is off")

    monkeypatch.setattr(_support, "_log_call", never)
    gpibsim.scripted("1.5V")
    with caplog.at_level(logging.INFO, logger="rk7153"):
        scripted.set_config_output_status(Unit.V, 1.5)
        scripted.get_config_output_status()
    assert caplog.records == []
