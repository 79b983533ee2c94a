// sweep and list: the two ramps, their configuration, runs and steps.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "changes.h"
#include "cli.h"
#include "progress.h"
#include "rk7153.h"
#include "shows.h"

namespace tool {

namespace {

const char list_footer[] =
    "A point list file is CSV, one point a line: value,unit,dwell, for example\n"
    "  value,unit,dwell\n"
    "  1.5,V,0:00:10\n"
    "  -250,mV,90.5\n"
    "The header line is optional; blank lines and lines starting with # are skipped. The "
    "unit is a word as elsewhere (uV, mV, V, uA, mA, degC, degF, K). The dwell time is "
    "H:M:S (hours 0-99, minutes 0-59, seconds 0-59.9) or plain seconds (90.5), held to a "
    "tenth of a second. A list has 2 to 30 points; a line has at most 256 bytes and a file "
    "at most 1000 lines. read writes the same format.";

const Word ramp_words[] = {{"stop", RK7153_RAMP_STOP}, {"start", RK7153_RAMP_START}};

void add_ramp_steps(Cli &cli, CLI::App *parent) {
    for (const Word &w : ramp_words) {
        int run = w.value;
        parent
            ->add_subcommand(w.name,
                             run ? "Start the sweep or list run." : "Stop the sweep or list run.")
            ->callback([&cli, run] {
                const char *call = "rk7153_SetRampStart";
                cli.action = setter(
                    call, [=](Session &s) { check(rk7153_SetRampStart(s.handle, run), call); },
                    [=](Output &o) { o.word("run", run ? "start" : "stop"); });
            });
    }
    for (int up = 1; up >= 0; --up)
        parent
            ->add_subcommand(up ? "up" : "down",
                             up ? "Move the run one step up." : "Move the run one step down.")
            ->callback([&cli, up] {
                const char *call = "rk7153_SetRampStep";
                cli.action = setter(
                    call,
                    [=](Session &s) {
                        check(rk7153_SetRampStep(s.handle, up ? RK7153_STEP_UP : RK7153_STEP_DOWN),
                              call);
                    },
                    [=](Output &o) { o.word("step", up ? "up" : "down"); }, show_output);
            });
}

constexpr size_t max_line = 256;
constexpr int max_lines = 1000;

std::vector<ListPoint> read_lines(std::istream &in, const std::string &path) {
    std::vector<ListPoint> points;
    std::string line;
    for (int number = 1;; ++number) {
        std::string where = path + ":" + std::to_string(number) + ": ";
        LineRead r = read_line(in, line, max_line);
        if (r == LineRead::end)
            break;
        if (r == LineRead::too_long)
            throw UsageError(where + "a line has at most " + std::to_string(max_line) + " bytes");
        if (number > max_lines)
            throw UsageError(where + "a point list file has at most " + std::to_string(max_lines) +
                             " lines");
        // Spreadsheets save UTF-8 CSV with a byte order mark.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, ',');)
            fields.push_back(f);
        std::string first = fields.empty() ? "" : fields[0];
        for (char &c : first)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (points.empty() && first.find("value") != std::string::npos)
            continue; // the header, in any case
        if (fields.size() != 3)
            throw UsageError(where + "a point is value,unit,dwell");
        try {
            points.push_back({parse_number(fields[0], "the value"),
                              lookup(units, fields[1], "unit"), parse_dwell(fields[2]), number});
        } catch (const UsageError &e) {
            throw UsageError(where + e.what());
        }
    }
    if (in.bad())
        throw UsageError("cannot read " + path);
    return points;
}

std::vector<ListPoint> read_points(const std::string &path) {
    std::ifstream file;
    if (path != "-") {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            throw UsageError(path + ": a directory, not a point list file");
        file.open(path);
        if (!file)
            throw UsageError("cannot read " + path + ": " + std::strerror(errno));
    }
    std::istream &in = path == "-" ? std::cin : file;
    try {
        return read_lines(in, path);
    } catch (const UsageError &) {
        throw;
    } catch (const std::exception &e) {
        // The stream's own failures (a device that fails a read) come as exceptions.
        throw UsageError("cannot read " + path + ": " + e.what());
    }
}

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
    if (n < 2 || n > 31)
        throw DriverError("rk7153_GetConfigRamp2", 0,
                          "the instrument reports " + std::to_string(n) + " list points", "");
    std::string csv = "value,unit,dwell\n";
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
    if (written(selected) && selected >= 1 && selected <= 31)
        check(rk7153_SetConfigRamp2(s.handle, wave, count, n, selected), "rk7153_SetConfigRamp2");
    return csv;
}

} // namespace

void show_list_points(Session &s) {
    read_list(s, true);
}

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

void ramp_commands(Cli &cli) {
    CLI::App *sweep = command(cli, "sweep",
                              "Configure, run and step the sweep; without a subcommand, show "
                              "its configuration.");
    sweep->require_subcommand(0, 1);
    sweep->callback([&cli] {
        if (!cli.action)
            cli.action = getter(show_sweep, false);
    });
    CLI::App *set = sweep->add_subcommand("set", "Configure the sweep.");
    auto &sw = positional(cli, set, "values", "START STOP STEP UNIT",
                          "Start, stop and step width in one unit, e.g. 0 10 0.5 V", 4, 4);
    int &wave = cli.ints.emplace_back(RK7153_WAVE_SAWTOOTH);
    int &count = cli.ints.emplace_back(1);
    std::string &dwell = cli.texts.emplace_back("1");
    set->add_option("--wave", wave, "sawtooth or triangle (default sawtooth)")
        ->transform(word_option(waves, "waveform"))
        ->type_name("WAVE");
    set->add_option("--count", count, "Number of sweeps, 0-99")->capture_default_str();
    set->add_option("--dwell", dwell, "Dwell time of each step: H:M:S or seconds")
        ->capture_default_str();
    set->callback([&cli, &sw, &wave, &count, &dwell] {
        Sweep w{wave, count, {}, 0, 0, 0, 0};
        int model = cli.link.model;
        parsing("sweep set", [&] {
            w.start = parse_number(sw[0], "the start value");
            w.stop = parse_number(sw[1], "the stop value");
            w.step = parse_number(sw[2], "the step width");
            w.unit = lookup(units, sw[3], "unit");
            w.dwell = parse_dwell(dwell);
            if (model >= 0) // else the tool ends on the model before it opens the link
                check_sweep(w, model);
        });
        const char *call = "rk7153_SetConfigRamp1";
        cli.action = setter(
            call,
            [=](Session &s) {
                check_model(rk7153_SetConfigRamp1(s.handle, w.waveform, w.count, w.dwell.hours,
                                                  w.dwell.minutes, w.dwell.seconds, w.unit, w.step,
                                                  w.start, w.stop, s.model),
                            call, s);
                // Its six settings go out as six commands: a refusal of one leaves the others.
                try {
                    verify(s, call);
                } catch (DriverError &e) {
                    name_what_was_written(e, s,
                                          "the waveform, count, dwell, start, stop and step were "
                                          "all sent",
                                          "the sweep", show_sweep);
                    throw;
                }
            },
            [=](Output &o) {
                o.word("waveform", name_of(waves, w.waveform));
                o.integer("count", w.count);
                o.dwell("dwell", dwell_seconds(w.dwell), dwell_text(w.dwell));
                o.value("start", w.start, unit_name(w.unit));
                o.value("stop", w.stop, unit_name(w.unit));
                o.value("step", w.step, unit_name(w.unit));
            },
            show_sweep);
    });
    add_ramp_steps(cli, sweep);

    CLI::App *list = command(cli, "list",
                             "Upload, read back, run and step the point list; without a "
                             "subcommand, show its configuration.");
    list->require_subcommand(0, 1);
    list->callback([&cli] {
        if (!cli.action)
            cli.action = getter(show_list, false);
    });

    CLI::App *upload = list->add_subcommand("upload", "Upload a point list from a CSV file.");
    std::string &file = cli.texts.emplace_back();
    upload->add_option("FILE", file, "CSV file of value,unit,dwell lines; - for standard input")
        ->required();
    int &lwave = cli.ints.emplace_back(RK7153_WAVE_SAWTOOTH);
    int &lcount = cli.ints.emplace_back(1);
    upload->add_option("--wave", lwave, "sawtooth or triangle (default sawtooth)")
        ->transform(word_option(waves, "waveform"))
        ->type_name("WAVE");
    upload->add_option("--count", lcount, "Number of runs through the list, 0-99")
        ->capture_default_str();
    upload->callback([&cli, &file, &lwave, &lcount] {
        PointList list{lwave, lcount, {}};
        int model = cli.link.model;
        parsing("list upload", [&] {
            list.points = read_points(file);
            try {
                if (model >= 0) // else the tool ends on the model before it opens the link
                    check_list(list, model);
            } catch (const UsageError &e) {
                throw UsageError(file + ": " + e.what());
            }
        });
        int n = static_cast<int>(list.points.size());
        cli.action = setter(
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
    });

    CLI::App *read = list->add_subcommand("read", "Read the point list back into a CSV file.");
    std::string &out = cli.texts.emplace_back("-");
    read->add_option("FILE", out, "CSV file to write; - (the default) for standard output");
    read->callback([&cli, &out] {
        std::string path = out;
        cli.action = [path](Session &s) {
            std::string csv = read_list(s, s.json);
            if (path != "-") {
                std::ofstream f(path, std::ios::trunc);
                f << csv;
                f.close();
                if (!f)
                    throw std::runtime_error("cannot write " + path);
            } else if (!s.json) {
                std::cout << csv;
            }
            return 0;
        };
    });
    add_ramp_steps(cli, list);
    // Set last, so the subcommands do not inherit it.
    list->footer(list_footer);
}

} // namespace tool
