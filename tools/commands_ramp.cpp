// sweep and list: the two ramps, their configuration, runs and steps.
#include <fstream>
#include <iostream>

#include "changes.h"
#include "progress.h"
#include "rk7153.h"
#include "rows.h"
#include "shows.h"

namespace tool {

namespace {

// Prints one list point as the instrument holds it. The variables start as no_int and no_double,
// so that after the call written() can tell whether the driver filled them, and need_value is
// given the query whose answer is missing. write_list uses this to show a point that failed.
void show_point(Session &s, int p) {
    int unit = no_int;
    double value = no_double();
    Dwell d{no_int, no_int, no_double()};
    const char *call = "rk7153_GetConfigListRamp2";
    check(rk7153_GetConfigListRamp2(s.handle, p, &unit, &value, &d.hours, &d.minutes, &d.seconds),
          call);
    need_value(s, written(d.hours) && written(d.minutes) && written(d.seconds), call,
               "sour:list:dwel?");
    need_value(s, written(value) && written(unit), call, "SOUR:LIST:VAL?");
    s.out.value("value", value, unit_name(unit));
    s.out.dwell("dwell", dwell_seconds(d), dwell_text(d));
}

} // namespace

// Start, stop and step come back each with a unit of its own (au, ou, su) and must be printed with
// that one. The values are checked before the first line is printed, so a missing one leaves no
// half of a listing.
void show_sweep(Session &s) {
    int wave = no_int, count = no_int, dh = no_int, dm = no_int, su = no_int, au = no_int,
        ou = no_int;
    double ds = no_double(), step = no_double(), start = no_double(), stop = no_double();
    const char *call = "rk7153_GetConfigRamp1";
    check(rk7153_GetConfigRamp1(s.handle, &wave, &count, &dh, &dm, &ds, &su, &step, &au, &start,
                                &ou, &stop),
          call);
    need_value(s, written(wave), call, "sour:swe:wav?");
    need_value(s, written(count), call, "sour:swe:coun?");
    need_value(s, written(dh) && written(dm) && written(ds), call, "sour:swe:dwel?");
    need_value(s, written(start), call, "sour:volt:start?");
    need_value(s, written(stop), call, "sour:volt:stop?");
    need_value(s, written(step), call, "sour:volt:step?");
    Dwell d{dh, dm, ds};
    s.out.word("waveform", name_of(waves, wave));
    s.out.integer("count", count);
    s.out.dwell("dwell", dwell_seconds(d), dwell_text(d));
    s.out.value("start", start, unit_name(au));
    s.out.value("stop", stop, unit_name(ou));
    s.out.value("step", step, unit_name(su));
}

// The driver returns the selected point first, while it is printed last here; n is the number of
// points. read_list needs the same selection to put it back.
void show_list(Session &s) {
    int point = no_int, wave = no_int, count = no_int, n = no_int;
    const char *call = "rk7153_GetConfigRamp2";
    check(rk7153_GetConfigRamp2(s.handle, &point, &wave, &count, &n), call);
    need_value(s, written(wave), call, "SOUR:LIST:WAV?");
    need_value(s, written(count), call, "SOUR:LIST:COUN?");
    need_value(s, written(n), call, "SOUR:LIST:POIN?");
    need_value(s, written(point), call, "SOUR:LIST:NUMB?");
    s.out.word("waveform", name_of(waves, wave));
    s.out.integer("count", count);
    s.out.integer("points", n);
    s.out.integer("selected", point);
}

namespace {

// The points, and the CSV of them; reading a point selects it, so the
// selection is put back.
std::string read_list(Session &s, bool print) {
    int selected = no_int, wave = no_int, count = no_int, n = no_int;
    check(rk7153_GetConfigRamp2(s.handle, &selected, &wave, &count, &n), "rk7153_GetConfigRamp2");
    need_value(s, written(n), "rk7153_GetConfigRamp2", "SOUR:LIST:POIN?");
    // The loop below asks for every point up to n, so a count outside 2 to 31 ends here as an
    // error and not as a long run of queries.
    if (n < 2 || n > 31)
        throw DriverError("rk7153_GetConfigRamp2", 0,
                          "the instrument reports " + std::to_string(n) + " list points", "");
    std::string csv = "value,unit,dwell\n";
    // With print false the points go into the CSV alone. show_list_points passes true and drops
    // the CSV; read passes true only under --json.
    if (print) {
        s.out.word("waveform", name_of(waves, wave));
        s.out.integer("count", count);
        s.out.open_list("points");
    }
    for (int p = 1; p <= n; ++p) {
        int unit = no_int;
        double value = no_double();
        Dwell d{no_int, no_int, no_double()};
        check(
            rk7153_GetConfigListRamp2(s.handle, p, &unit, &value, &d.hours, &d.minutes, &d.seconds),
            "rk7153_GetConfigListRamp2");
        need_value(s, written(d.hours) && written(d.minutes) && written(d.seconds),
                   "rk7153_GetConfigListRamp2", "sour:list:dwel?");
        need_value(s, written(value) && written(unit), "rk7153_GetConfigListRamp2",
                   "SOUR:LIST:VAL?");
        csv += fixed6(value) + "," + unit_name(unit) + "," + dwell_text(d) + "\n";
        if (print) {
            s.out.open_item();
            s.out.value("value", value, unit_name(unit));
            s.out.dwell("dwell", dwell_seconds(d), dwell_text(d));
            s.out.close();
        }
    }
    if (print)
        s.out.close();
    // The call takes waveform, count and number of points together with the selection, so the
    // values read at the top go back with it. With a selection outside 1 to 31 nothing is sent.
    if (written(selected) && selected >= 1 && selected <= 31)
        check(rk7153_SetConfigRamp2(s.handle, wave, count, n, selected), "rk7153_SetConfigRamp2");
    return csv;
}

} // namespace

void show_list_points(Session &s) {
    read_list(s, true);
}

// The call is given one unit for start, stop and step. The error queue is not read here; the
// caller has to do so, as set_sweep does to add to a refusal what was already sent.
void write_sweep(Session &s, const Sweep &w) {
    CHECKED_MODEL(s, rk7153_SetConfigRamp1, s.handle, w.waveform, w.count, w.dwell.hours,
                  w.dwell.minutes, w.dwell.seconds, w.unit, w.step, w.start, w.stop, s.model);
}

// Sends waveform, count and number of points with point 1 selected, then each point in turn, then
// the first call again. The error queue is read after each point, which ties a refusal to the
// point that caused it. progress may be null, and then no steps are reported.
void write_list(Session &s, const PointList &list, Progress *progress) {
    int n = static_cast<int>(list.points.size());
    const char *config = "rk7153_SetConfigRamp2";
    check(rk7153_SetConfigRamp2(s.handle, list.waveform, list.count, n, 1), config);
    verify(s, config);
    for (int p = 1; p <= n; ++p) {
        const ListPoint &point = list.points[static_cast<size_t>(p - 1)];
        const char *call = "rk7153_SetConfigListRamp2";
        if (progress)
            progress->step("point " + std::to_string(p));
        try {
            check_model(rk7153_SetConfigListRamp2(s.handle, point.unit, p, point.value,
                                                  point.dwell.hours, point.dwell.minutes,
                                                  point.dwell.seconds, s.model),
                        call, s);
            verify(s, call);
        } catch (DriverError &e) {
            // Tells the user how much of the list went out before the failure. For p = 4 of n = 6
            // the text adds "points 1 to 3" and says that the points after it were not sent; for p
            // = 2 it reads "point 1", and for p = n the last part is left out.
            std::string written = "written before it: the list's waveform, count and number of "
                                  "points (" +
                                  std::to_string(n) + ")";
            if (p > 1)
                written += p == 2 ? ", point 1" : ", points 1 to " + std::to_string(p - 1);
            if (p < n)
                written += "; the points after it were not sent";
            name_what_was_written(e, s, written, "the point",
                                  [p](Session &t) { show_point(t, p); });
            e.item = "point " + std::to_string(p);
            throw;
        }
    }
    // Setting the points moved the selection; point 1 is where a run starts.
    check(rk7153_SetConfigRamp2(s.handle, list.waveform, list.count, n, 1), config);
}

namespace {

Run ramp_run(int run) {
    return setter(
        "rk7153_SetRampStart", [=](Session &s) { CHECKED(rk7153_SetRampStart, s.handle, run); },
        [=](Output &o) { o.word("run", run ? "start" : "stop"); });
}

// A step changes the value at the output, so show_output is the read-back; ramp_run passes none
// and leaves setter its empty default.
Run ramp_step(bool up) {
    return setter(
        "rk7153_SetRampStep",
        [=](Session &s) {
            CHECKED(rk7153_SetRampStep, s.handle, up ? RK7153_STEP_UP : RK7153_STEP_DOWN);
        },
        [=](Output &o) { o.word("step", up ? "up" : "down"); }, show_output);
}

Run run_stop(const Given &) {
    return ramp_run(RK7153_RAMP_STOP);
}

Run run_start(const Given &) {
    return ramp_run(RK7153_RAMP_START);
}

Run step_up(const Given &) {
    return ramp_step(true);
}

Run step_down(const Given &) {
    return ramp_step(false);
}

// The defaults go into o before the options are added, since capture_default_str shows in the help
// what the variable holds at that moment. o.wave is a number, so the transform has to turn the
// word into one before CLI11 converts it.
void sweep_options(CLI::App *sub, Options &o) {
    o.wave = RK7153_WAVE_SAWTOOTH;
    o.count = 1;
    o.dwell = "1";
    sub->add_option("--wave", o.wave, "sawtooth or triangle (default sawtooth)")
        ->transform(word_option(waves, "waveform"))
        ->type_name("WAVE");
    sub->add_option("--count", o.count, "Number of sweeps, 0-99")->capture_default_str();
    sub->add_option("--dwell", o.dwell, "Dwell time of each step: H:M:S or seconds")
        ->capture_default_str();
}

// Runs before the returned action does, so a bad number, unit or dwell time ends the tool with
// nothing sent. sweep_rows asks for exactly four words, so w[0] to w[3] exist: "0 10 0.5 V" gives
// start 0, stop 10, step 0.5 and the unit looked up from V.
Run set_sweep(const Given &g) {
    const std::vector<std::string> &w = g.words;
    Sweep sweep{g.options.wave, g.options.count, {}, 0, 0, 0, 0};
    sweep.start = parse_number(w[0], "the start value");
    sweep.stop = parse_number(w[1], "the stop value");
    sweep.step = parse_number(w[2], "the step width");
    sweep.unit = lookup(units, w[3], "unit");
    sweep.dwell = parse_dwell(g.options.dwell);
    if (g.model >= 0) // else the tool ends on the model before it opens the link
        check_sweep(sweep, g.model);
    const char *call = "rk7153_SetConfigRamp1";
    return setter(
        call,
        [=](Session &s) {
            write_sweep(s, sweep);
            // Its six settings go out as six commands: a refusal of one leaves the others.
            try {
                verify(s, call);
            } catch (DriverError &e) {
                name_what_was_written(e, s,
                                      "the waveform, count, dwell, start, stop and step were all "
                                      "sent",
                                      "the sweep", show_sweep);
                throw;
            }
        },
        [=](Output &o) {
            o.word("waveform", name_of(waves, sweep.waveform));
            o.integer("count", sweep.count);
            o.dwell("dwell", dwell_seconds(sweep.dwell), dwell_text(sweep.dwell));
            o.value("start", sweep.start, unit_name(sweep.unit));
            o.value("stop", sweep.stop, unit_name(sweep.unit));
            o.value("step", sweep.step, unit_name(sweep.unit));
        },
        show_sweep);
}

void upload_options(CLI::App *sub, Options &o) {
    o.wave = RK7153_WAVE_SAWTOOTH;
    o.count = 1;
    sub->add_option("FILE", o.file, "CSV file of value,unit,dwell lines; - for standard input")
        ->required();
    sub->add_option("--wave", o.wave, "sawtooth or triangle (default sawtooth)")
        ->transform(word_option(waves, "waveform"))
        ->type_name("WAVE");
    sub->add_option("--count", o.count, "Number of runs through the list, 0-99")
        ->capture_default_str();
}

// The file is read and checked here, before the returned action runs, so a bad line cannot leave a
// list half sent. The rethrow puts the file name in front of the message from check_list, which is
// given only the list.
Run upload(const Given &g) {
    PointList list{g.options.wave, g.options.count, read_points(g.options.file)};
    try {
        if (g.model >= 0) // else the tool ends on the model before it opens the link
            check_list(list, g.model);
    } catch (const UsageError &e) {
        throw UsageError(g.options.file + ": " + e.what());
    }
    int n = static_cast<int>(list.points.size());
    return setter(
        "rk7153_SetConfigListRamp2",
        [=](Session &s) {
            Progress progress(s, "list upload", n);
            write_list(s, list, &progress);
            s.out.text("uploaded " + std::to_string(n) + " points");
        },
        [=](Output &o) {
            o.word("waveform", name_of(waves, list.waveform));
            o.integer("count", list.count);
            o.integer("points", n);
        },
        show_list);
}

void read_options(CLI::App *sub, Options &o) {
    o.file = "-";
    sub->add_option("FILE", o.file, "CSV file to write; - (the default) for standard output");
}

// Returns a plain action and not a setter, as nothing new is set. The whole list is in hand before
// the file is opened, so a failed read leaves an existing file as it was. Under --json the points
// are printed as data, and CSV on standard output as well would spoil the JSON.
Run read(const Given &g) {
    std::string path = g.options.file;
    return [path](Session &s) {
        std::string csv = read_list(s, s.json);
        if (path != "-") {
            std::ofstream f(path, std::ios::trunc);
            f << csv;
            // Closed before the test, because buffered data may be written only here; a full disk
            // then shows in f.
            f.close();
            if (!f)
                throw std::runtime_error("cannot write " + path);
        } else if (!s.json) {
            std::cout << csv;
        }
        return 0;
    };
}

const Row sweep_rows[] = {
    {"set",
     "Configure the sweep.",
     {"values", "START STOP STEP UNIT", "Start, stop and step width in one unit, e.g. 0 10 0.5 V",
      4, 4},
     nullptr,
     true,
     set_sweep,
     sweep_options},
};

const Row list_rows[] = {
    {"upload", "Upload a point list from a CSV file.", {}, nullptr, true, upload, upload_options},
    {"read", "Read the point list back into a CSV file.", {}, nullptr, true, read, read_options},
};

// The run and its steps, the same under sweep and list.
const Row step_rows[] = {
    {"stop", "Stop the sweep or list run.", {}, nullptr, true, run_stop},
    {"start", "Start the sweep or list run.", {}, nullptr, true, run_start},
    {"up", "Move the run one step up.", {}, nullptr, true, step_up},
    {"down", "Move the run one step down.", {}, nullptr, true, step_down},
};

// These rows have no function of their own: they carry a show for the bare name and, as last
// member, the table of their subcommands.
const Row rows[] = {
    {"sweep",
     "Configure, run and step the sweep; without a subcommand, show its configuration.",
     {},
     show_sweep,
     false,
     nullptr,
     nullptr,
     sweep_rows},
    {"list",
     "Upload, read back, run and step the point list; without a subcommand, show its "
     "configuration.",
     {},
     show_list,
     false,
     nullptr,
     nullptr,
     list_rows},
};

} // namespace

// The table rows has to be added first, since get_subcommand throws for a name that does not exist
// yet. The step rows then go under both sweep and list, so that either name drives the same four
// functions.
void ramp_commands(Cli &cli) {
    add_rows(cli, &cli.app, rows);
    for (const char *name : {"sweep", "list"})
        add_rows(cli, cli.app.get_subcommand(name), step_rows);
    // Set last, so the subcommands do not inherit it.
    cli.app.get_subcommand("list")->footer(list_file_help);
}

} // namespace tool
