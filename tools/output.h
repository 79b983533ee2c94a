// What a subcommand prints. Each datum is written once, through Output, and
// comes out as a text line for people or as a member of one JSON document
// (nlohmann-json's) for --json, so the two forms cannot drift apart.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tool {

// A JSON string literal. Bytes outside printable ASCII are escaped, so the
// output parses whatever the instrument answered (a byte from 0x80 reads as
// the code point of the same number).
std::string json_string(std::string_view text);
// A JSON number; null for infinities and NaN, which JSON cannot hold.
std::string json_number(double v);
std::string fixed6(double v);

// One datum as written, so what was asked can be held against what was read back.
struct Datum {
    std::string path; // the keys from the top; a list's element by its index: "values/0"
    bool is_number = false;
    double value = 0;
    std::string unit; // of a number; "" for none
    std::string text; // a word; a number as the text form prints it
};

class Output {
  public:
    // Text: a lone datum at the top prints without its key ("5.000000 V").
    bool bare = false;

    // value with a unit: {"value":5,"unit":"V"}; "5.000000 V"
    void value(std::string_view key, double v, std::string_view unit);
    void number(std::string_view key, double v);
    void integer(std::string_view key, long v);
    void word(std::string_view key, std::string_view text);
    // A time held to a tenth of a second: seconds in JSON, H:M:S in text.
    void dwell(std::string_view key, double seconds, std::string_view text);
    // A register and its named bits: {"value":32,"command_error":true,...};
    // text: KEY QUERY VALUE and the names of the bits set.
    void bits(std::string_view key, std::string_view query, int value,
              const std::vector<std::pair<std::string, int>> &bits);
    // A nested object: its text lines carry the key in front.
    void open(std::string_view key);
    // An array whose elements are one text line each.
    void open_list(std::string_view key);
    // An element of a list: an object whose data share one text line.
    void open_item();
    void close();
    // A line for people only ("0 No error" for an empty queue).
    void text(std::string line) { lines_.push_back(std::move(line)); }

    std::string json() const;
    std::vector<std::string> lines() const;
    const std::vector<Datum> &data() const { return data_; }

  private:
    enum class Kind { object, list, item };
    struct Frame {
        Kind kind;
        std::string key;
        nlohmann::ordered_json node; // an object, or a list's array
        std::string line;            // an item's text line
    };
    void add(std::string_view key, nlohmann::ordered_json json);
    void put(std::string_view key, nlohmann::ordered_json json, const std::string &text);
    void record(std::string_view key, bool is_number, double value, std::string_view unit,
                const std::string &text);
    std::string prefix() const;
    std::string list_prefix() const;

    std::vector<Frame> stack_{Frame{Kind::object, "", nlohmann::ordered_json::object(), ""}};
    std::vector<std::string> lines_;
    std::vector<Datum> data_;
    int top_data_ = 0;
};

} // namespace tool
