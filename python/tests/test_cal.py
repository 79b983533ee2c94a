"""rk7153.cal.run and open(safe=) against the simulator: the plan checks (the
cases the tool's tests hold it to as well), the results and the record, the
safe value whatever ends the run or the block, and the audit trail."""

import json
import os
import pathlib

import pytest

import rk7153
from rk7153 import cal

CASES = json.loads((pathlib.Path(__file__).parent / ".." / ".." / "tests" / "tools" / "run_plan_cases.json").read_text())["cases"]


def output(sim):
    with rk7153.open(sim.path) as c:
        unit, value = c.get_config_output_status()
    return value, unit


@pytest.mark.parametrize("case", CASES, ids=[c["name"] for c in CASES])
def test_a_bad_plan_is_refused_as_the_tool_refuses_it(tmp_path, case):
    plan = tmp_path / case["file"]
    plan.write_text(case["text"])
    model = 1 if case.get("model") == "60V" else 0
    with pytest.raises(cal.PlanError) as e:
        cal.read_plan(str(plan), model)
    assert str(e.value).startswith("%s %s" % (plan, case["message"]))


def test_a_bad_list_of_points_is_refused_before_anything_is_sent(simulator):
    with rk7153.open(simulator.path) as c:
        with pytest.raises(cal.PlanError, match=r"point 2: the value 40 V is outside -30 to 30 V"):
            cal.run(c, [(1, "V"), {"value": 40, "unit": "V"}])
        with pytest.raises(rk7153.ArgumentError, match="safe: the value 0.0000004 V cannot be sent"):
            cal.run(c, [(1, "V")], safe=(0.0000004, rk7153.Unit.V))
        assert c.get_config_output_status().value == 0


def test_each_point_is_yielded_and_recorded_as_it_ends(simulator, tmp_path):
    record = tmp_path / "run.csv"
    points = [(0.5 * i, rk7153.Unit.V, 0, 0.001, "p%d" % i) for i in range(1, 4)]
    seen = []
    with rk7153.open(simulator.path) as c:
        for r in c.run(points, measure=lambda p: p.value + (0.0005 if p.index < 3 else 0.01), settle=0,
                       record=str(record), safe=(1, "V")):
            # The row is on disk when its result comes.
            assert record.read_text().count("\n") == 2 + r.index
            seen.append(r)
    assert [(r.index, r.result, r.read_back, r.output_status) for r in seen] == [
        (1, "pass", "0.500000 V", 0), (2, "pass", "1.000000 V", 0), (3, "fail", "1.500000 V", 0)]
    assert seen[2].deviation == pytest.approx(0.01)
    assert record.read_text().splitlines()[-1].split(",")[1:] == [
        "0", "safe", "1.000000", "V", "1.000000 V", "", "", "", "", "safe", ""]
    assert output(simulator) == (1.0, rk7153.Unit.V)


@pytest.mark.parametrize("stop", ["measure fails", "KeyboardInterrupt", "caller stops"])
def test_the_output_goes_to_the_safe_value_whatever_ends_the_run(simulator, tmp_path, stop):
    record = tmp_path / "run.jsonl"

    def measure(p):
        if p.index == 2 and stop == "measure fails":
            raise ValueError("the meter is off")
        if p.index == 2 and stop == "KeyboardInterrupt":
            raise KeyboardInterrupt
        return p.value

    with rk7153.open(simulator.path) as c:
        results = c.run([(5, "V"), (6, "V"), (7, "V")], measure=measure, settle=0, record=str(record))
        if stop == "caller stops":
            assert next(results).index == 1
            next(results)
            results.close()
        else:
            with pytest.raises(ValueError if stop == "measure fails" else KeyboardInterrupt):
                list(results)
    lines = [json.loads(line) for line in record.read_text().splitlines()]
    assert lines[-1]["result"] == "safe"
    assert output(simulator) == (0.0, rk7153.Unit.V)
    if stop == "measure fails":
        assert lines[2]["result"] == "error" and lines[2]["error"] == "the meter is off"


def test_a_refused_point_raises_after_the_safe_value(simulator, tmp_path):
    # The 60 V model's bounds pass 40 V; the 30 V calibrator refuses it.
    record = tmp_path / "run.csv"
    with rk7153.open(simulator.path, model="60V") as c:
        with pytest.raises(rk7153.InstrumentError) as e:
            list(cal.run(c, [(5, "V"), (40, "V"), (6, "V")], settle=0, record=str(record)))
    assert e.value.number == -222
    rows = [line.split(",") for line in record.read_text().splitlines()[2:]]
    assert [(r[1], r[10]) for r in rows] == [("1", "done"), ("2", "error"), ("0", "safe")]
    assert output(simulator) == (0.0, rk7153.Unit.V)


@pytest.mark.parametrize("raised", [RuntimeError, KeyboardInterrupt])
def test_open_with_safe_puts_the_safe_value_back_on_leaving(simulator, raised):
    with pytest.raises(raised):
        with rk7153.open(simulator.path, safe=(0.25, "V")) as c:
            c.set_config_output_status(rk7153.Unit.V, 12.0)
            raise raised()
    assert c.closed
    assert output(simulator) == (0.25, rk7153.Unit.V)


def test_open_refuses_a_safe_value_it_could_not_send(simulator):
    with pytest.raises(rk7153.ArgumentError, match="outside -52 to 52 mA"):
        rk7153.open(simulator.path, safe=(60, "mA"))


def test_changes_are_audited_a_line_each(simulator, tmp_path, monkeypatch):
    audit = tmp_path / "audit.jsonl"
    monkeypatch.setenv("RK7153_AUDIT", str(audit))
    with rk7153.open(simulator.path, check_errors=True) as c:
        c.set_config_output_status(rk7153.Unit.MV, 250.0)
        list(cal.run(c, [(1, "V")], settle=0))
        with pytest.raises(rk7153.InstrumentError):
            c.send_scpi("NO:SUCH:COMMAND")
    lines = [json.loads(line) for line in audit.read_text().splitlines()]
    assert [(x["call"], x["ok"]) for x in lines] == [
        ("rk7153_SetConfigOutputStatus", True), ("rk7153_SetConfigOutputStatus", True),
        ("rk7153_SetConfigOutputStatus", True), ("rk7153_send_scpi", False)]
    assert (lines[0]["asked"]["unit"], lines[0]["asked"]["value"]) == (1, 250.0)
    assert lines[0]["holds"] == {"unit": 1, "value": 250.0}
    assert lines[2]["holds"] == {"output": {"value": 0.0, "unit": "V"}}
    assert lines[3]["instrument_error"]["number"] == -113
    assert all(x["pid"] == os.getpid() and x["resource"] == simulator.path for x in lines)
