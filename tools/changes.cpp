/*
 * Checks the parts of a change against the driver's limits before anything is sent, and words the
 * error when a change fails part way. The list and sweep checks build on the same range, dwell and
 * output-bound helpers and throw UsageError at the first bad value. name_what_was_written works on
 * a DriverError already caught: it extends the detail with what was written and, if the link still
 * answers, with a fresh read-back.
 */
#include "changes.h"

#include "output.h"
#include "rk7153.h"

namespace tool {

namespace {

void check_range(const std::string &what, double v, double low, double high) {
    // Values that cannot be sent are turned away before the range is looked at; both bounds are
    // themselves allowed.
    if (std::string why = unsendable(v, ""); !why.empty())
        throw UsageError(what + " " + why);
    if (v < low || v > high)
        throw UsageError(what + " " + number_text(v) + " is outside " + number_text(low) + " to " +
                         number_text(high));
}

// The driver takes hours 0-99, minutes 0-59 and seconds 0-59.9 apart.
void check_dwell(const Dwell &d) {
    check_range("the dwell time's hours", d.hours, 0, 99);
    check_range("the dwell time's minutes", d.minutes, 0, 59);
    check_range("the dwell time's seconds", d.seconds, 0, 59.9);
}

// What a read-back prints, on one line.
std::string read_back(Session &s, const Show &show) {
    // The callback prints into the session's output, so it gets an empty one for the time of the
    // call. The command's own output is put back on both paths, also when the read throws.
    Output kept = std::move(s.out);
    s.out = Output{};
    std::vector<std::string> lines;
    try {
        show(s);
        lines = s.out.lines();
    } catch (...) {
        s.out = std::move(kept);
        throw;
    }
    s.out = std::move(kept);
    std::string text;
    for (const std::string &l : lines)
        text += (text.empty() ? "" : ", ") + l;
    return text;
}

// The failure's own text, before more is added to it.
std::string failure_text(const DriverError &e) {
    std::string detail = own_detail(e);
    // With status 0 there is no driver status to describe, so the detail is returned even when it
    // is empty.
    if (!detail.empty() || e.status == 0)
        return detail;
    return e.function + ": " + status_text(e.status) + " (status " + std::to_string(e.status) + ")";
}

// "40 V", for messages.
std::string with_unit(double value, int unit) {
    return number_text(value) + " " + unit_name(unit);
}

void output_bounds(int unit, int model, double &low, double &high) {
    // By unit selector: the 60 V / 22 mA model, then the other.
    static const double bounds[8][2][2] = {
        {{-30000000.0, 30000000.0}, {-30000000.0, 30000000.0}},
        {{-30000.0, 30000.0}, {-30000.0, 30000.0}},
        {{-60.0, 60.0}, {-30.0, 30.0}},
        {{-22000.0, 22000.0}, {-52000.0, 52000.0}},
        {{-22.0, 22.0}, {-52.0, 52.0}},
        {{-270.0, 2314.99}, {-270.0, 2314.99}},
        {{-453.99, 4198.98}, {-453.99, 4198.98}},
        {{3.15, 2588.14}, {3.15, 2588.14}},
    };
    if (unit < 0 || unit > 7) {
        low = 1; // empty: every value fails
        high = 0;
        return;
    }
    // Any model other than RK7153_MODEL_60V_22MA takes the second column. Unit 2 gives -60 to 60
    // for that model and -30 to 30 for the rest.
    const double *b = bounds[unit][model == RK7153_MODEL_60V_22MA ? 0 : 1];
    low = b[0];
    high = b[1];
}

} // namespace

void check_output_value(const std::string &what, double value, int unit, int model) {
    if (std::string why = unsendable(value, unit_name(unit).c_str()); !why.empty())
        throw UsageError(what + " " + why);
    double low = 0, high = 0;
    output_bounds(unit, model, low, high);
    // The bounds themselves pass. For example, 40 in unit 2 passes on the 60 V model but fails on
    // the other, where high is 30.
    if (value < low || value > high)
        throw UsageError(what + " " + with_unit(value, unit) + " is outside " + number_text(low) +
                         " to " + with_unit(high, unit) + ", the bounds of the " +
                         model_name(model) + " model (--model or RK7153_MODEL chooses)");
}

void check_point(const ListPoint &p, int number, int model) {
    std::string where = "point " + std::to_string(number) +
                        (p.line > 0 ? " (line " + std::to_string(p.line) + ")" : "") + ": ";
    try {
        // The driver sets points 1 to 30, though the instrument holds 31.
        if (number < 1 || number > 30)
            throw UsageError("a list has at most 30 points");
        check_dwell(p.dwell);
        check_output_value("the value", p.value, p.unit, model);
    } catch (const UsageError &e) {
        throw UsageError(where + e.what());
    }
}

void check_list(const PointList &list, int model) {
    check_range("the waveform", list.waveform, 0, 1);
    check_range("the list count", list.count, 0, 99);
    // Only the lower limit is checked here; a 31st point is refused by check_point through its
    // number.
    if (list.points.size() < 2)
        throw UsageError("a list needs at least 2 points");
    for (size_t i = 0; i < list.points.size(); ++i)
        check_point(list.points[i], static_cast<int>(i) + 1, model);
}

void check_sweep(const Sweep &w, int model) {
    check_range("the waveform", w.waveform, 0, 1);
    check_range("the sweep count", w.count, 0, 99);
    check_dwell(w.dwell);
    if (std::string why = unsendable(w.step, unit_name(w.unit).c_str()); !why.empty())
        throw UsageError("the step width " + why);
    // This fixed range holds in any unit, and the unit's own bounds are checked further down. A
    // step of 40 in unit 2 passes here but fails there on the 30 V model.
    if (w.step < 0.2 || w.step > 99999.9)
        throw UsageError("the step width " + with_unit(w.step, w.unit) +
                         " is outside 0.2 to 99999.9, the step widths the driver takes in any "
                         "unit");
    check_output_value("the start value", w.start, w.unit, model);
    check_output_value("the stop value", w.stop, w.unit, model);
    check_output_value("the step width", w.step, w.unit, model);
}

void name_what_was_written(DriverError &e, Session &s, const std::string &written,
                           const std::string &what, const Show &holds) {
    // Taken first, because e.detail is overwritten at the end and the original failure has to lead
    // the new text.
    std::string text = failure_text(e);
    if (!written.empty())
        text += "; " + written;
    // A refusal, or a check of the driver: the link still answers. After a
    // link failure each read would wait its whole time-out.
    bool answers = e.status == 0 || (e.status < -1 && e.status > -100);
    if (holds && answers) {
        try {
            text += "; " + what + " now reads back as " + read_back(s, holds);
        } catch (const DriverError &) {
            // A failed read-back only adds this phrase; the first failure stays the one reported,
            // with its status unchanged.
            text += "; " + what + " could not be read back";
        }
    } else if (holds) {
        text += "; what " + what + " holds now is unknown";
    }
    e.detail = text;
}

} // namespace tool
