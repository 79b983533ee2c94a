"""A user's script as mypy --strict reads it: named results of plain types,
enums, the exceptions' attributes. Type-checked only (python.types)."""

import rk7153
from rk7153 import Unit


def session(resource: str) -> float:
    resources: tuple[str, ...] = rk7153.list_resources()
    with rk7153.open(resources[0] if resources else resource, model="60V", check_errors=True) as cal:
        try:
            cal.set_config_output_status(Unit.V, 45.0)
        except rk7153.ReadBackError as e:
            held: float = e.sent if e.held is None else e.held
            print(e.sent, held, e.unit)
        except rk7153.CheckError as e:
            print(e.answer)
        older = [entry.text for entry in cal.earlier_errors]
        ramp = cal.get_config_ramp1()
        total: float = ramp.start_value + ramp.stop_value + ramp.dwell_hours
        unit: Unit = ramp.start_unit
        label: str = str(unit) + cal.query("*IDN?") + "".join(older)
        numbers = [entry.number for entry in cal.errors()]
        rj_unit, temperature = cal.get_rj_temp_value_man()
        if rj_unit is not None:
            label += rj_unit.name
        try:
            cal.write(label)
        except rk7153.InstrumentError as e:
            numbers.append(e.number)
        return total + temperature + sum(numbers)
