// The calibrator's state: every setting the driver can write, the status
// registers, the error queue and the answer waiting to be read. The command
// table (commands_*.cpp) reads and writes it; the front ends see only
// Instrument (instrument.h).
//
// *RST resets the output, ranging, thermocouple and display settings; the
// value memories, their labels, the access rights and the Pt100 set in use
// are kept, as a calibrator keeps them across a reset.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "units.h"

struct Value {
    double number = 0.0;
    int unit = V;
};

struct Dwell {
    int hours = 0;
    int minutes = 0;
    double seconds = 1.0;
};

struct ListPoint {
    Dwell dwell;
    Value value;
};

struct Memory {
    Value first;
    Value second;
};

struct State {
    // 1: the 60 V / 22 mA model; any other value: the 30 V / 52 mA model.
    explicit State(int model_variant);

    void reset_settings();
    // Queues an error and sets its bit in the standard event register.
    void push_error(int code);
    // The answer of a query; a second query in the same line adds its
    // answer after a ';', as one response message.
    void answer(const std::string &text);
    void update_registers();
    // Bit 0: the temperature set-point lies above the type's range, bit 1 below it.
    int temperature_condition() const;
    // A set-point within the model's capability; else queues -222.
    bool in_capability(const Value &v);

    double volts_max() const { return variant == 1 ? 60.0 : 30.0; }
    double milliamps_max() const { return variant == 1 ? 22.0 : 52.0; }
    double rj_celsius() const;

    int variant;
    std::deque<std::pair<int, std::string>> errors;
    int last_error = 0;  // the code pushed last, for the line's parser
    std::string pending; // the answer being built from the current line
    bool has_pending = false;

    // Status registers.
    int esr = 0;
    int ese = 0;
    int ques_event = 0;
    int ques_enable = 0;
    int oper_event = 0;
    int oper_enable = 0;
    int ques_last = 0;
    int oper_last = 0;

    // Output and ramps.
    Value setpoint;
    int mode = 0; // FIX, SWE, LIST
    int sweep_wave = 0;
    int sweep_count = 1;
    Dwell sweep_dwell;
    Value sweep_start, sweep_stop, sweep_step;
    bool running = false;
    int ramp_position = 0;
    int list_wave = 0;
    int list_count = 1;
    int list_points = 2;
    int list_number = 1;
    std::array<ListPoint, 32> list; // points 1 to 31

    // Range, sense, limits, delta, divider.
    int range_auto = 1;
    int range = 3; // 300MV, 3V, 30V, 60V
    int sense = 0; // INT, EXT
    int volt_limit = 0;
    int curr_limit = 0;
    std::array<Value, 3> delta; // voltage, current, temperature
    double divider = 1.0;
    int divider_on = 0;

    // Thermocouple and reference junction.
    int tc_type = 6;
    int tc_scale = 1; // IPTS68, ITS90
    int tc_unit = DEG_C;
    double tc_celsius = 0.0; // last temperature set-point
    int rj_mode = 0;         // RJ-MAN, RJ-EXT
    Value rj_manual;
    std::array<double, 5> pt100{};

    // Display, keyboard, access, memories.
    int menu = 4;
    double contrast = 0.5;
    int kloc = 0;
    std::array<int, 20> access{};
    std::array<Memory, 100> memories{};
    std::array<std::string, 34> labels; // labels 1 to 33
};

// The data of one command: its comma-separated fields and the raw text.
struct Args {
    std::string raw;
    std::vector<std::string> tokens;
    size_t next = 0;
};

// Argument readers: each queues its own error and returns false.
bool take_value(State &s, Args &args, int family, Value &out);
bool take_number(State &s, Args &args, double &out);
bool take_int(State &s, Args &args, int lo, int hi, int &out);
bool take_bool(State &s, Args &args, int &out);
bool take_choice(State &s, Args &args, const std::vector<const char *> &choices, int &out);
bool take_dwell(State &s, Args &args, Dwell &out);
// No data left over (-108 otherwise).
bool done(State &s, Args &args);
