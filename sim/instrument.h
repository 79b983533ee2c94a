// The simulated calibrator: the state behind every setting, an answer for
// every query, the SCPI error queue and the status registers. Front ends hand
// it one line at a time (without its line feed) and fetch the pending answer
// (without its line end; the front ends add CR LF).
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

class Instrument {
  public:
    // 1: the 60 V / 22 mA model; any other value: the 30 V / 52 mA model.
    explicit Instrument(int model_variant);

    void handle_line(const std::string &line);
    bool take_answer(std::string &answer);
    int error_count() const { return static_cast<int>(errors_.size()); }

  private:
    // A value with the index of its unit: UV, MV, V, UA, MA, C, F, K.
    struct Value {
        double number = 0.0;
        int unit = 2;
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
    struct Args;
    struct Entry;

    static const std::vector<Entry> &commands();

    void reset_settings();
    void push_error(int code);
    void answer(const std::string &text);
    void update_registers();
    int temperature_condition() const;

    // Argument helpers: each reports its own error and returns false.
    bool take_value(Args &args, int family, Value &out);
    bool take_number(Args &args, double &out);
    bool take_int(Args &args, int lo, int hi, int &out);
    bool take_bool(Args &args, int &out);
    bool take_choice(Args &args, const std::vector<const char *> &choices, int &out);
    bool take_dwell(Args &args, Dwell &out);
    bool done(Args &args);
    bool in_capability(const Value &v);

    double volts_max() const { return variant_ == 1 ? 60.0 : 30.0; }
    double milliamps_max() const { return variant_ == 1 ? 22.0 : 52.0; }
    double tc_millivolts(double celsius) const;
    double rj_celsius() const;

    int variant_;
    std::deque<std::pair<int, std::string>> errors_;
    std::string answer_;
    bool has_answer_ = false;

    // Status registers.
    int esr_ = 0;
    int ese_ = 0;
    int ques_event_ = 0;
    int ques_enable_ = 0;
    int oper_event_ = 0;
    int oper_enable_ = 0;
    int ques_last_ = 0;
    int oper_last_ = 0;

    // Output and ramps.
    Value setpoint_;
    int mode_ = 0; // FIX, SWE, LIST
    int sweep_wave_ = 0;
    int sweep_count_ = 1;
    Dwell sweep_dwell_;
    Value sweep_start_, sweep_stop_, sweep_step_;
    bool running_ = false;
    int ramp_position_ = 0;
    int list_wave_ = 0;
    int list_count_ = 1;
    int list_points_ = 2;
    int list_number_ = 1;
    std::array<ListPoint, 32> list_; // points 1 to 31

    // Range, sense, limits, delta, divider.
    int range_auto_ = 1;
    int range_ = 3; // 300MV, 3V, 30V, 60V
    int sense_ = 0; // INT, EXT
    int volt_limit_ = 0;
    int curr_limit_ = 0;
    std::array<Value, 3> delta_; // voltage, current, temperature
    double divider_ = 1.0;
    int divider_on_ = 0;

    // Thermocouple and reference junction.
    int tc_type_ = 6;
    int tc_scale_ = 1; // IPTS68, ITS90
    int tc_unit_ = 5;
    double tc_celsius_ = 0.0; // last temperature set-point
    int rj_mode_ = 0;         // RJ-MAN, RJ-EXT
    Value rj_manual_;
    std::array<double, 5> pt100_{};

    // Display, keyboard, access, memories.
    int menu_ = 4;
    double contrast_ = 0.5;
    int kloc_ = 0;
    std::array<int, 20> access_{};
    std::array<Memory, 100> memories_{};
    std::array<std::string, 34> labels_; // labels 1 to 33
};
