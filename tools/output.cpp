/*
 * Builds the JSON document and the text lines side by side from the same calls. Most data calls go
 * first to record, which appends a flat entry to data_, and then to put, which adds the JSON to
 * the innermost frame of stack_ and forms the text. The open calls push a frame and close moves
 * its finished node into the parent, so json() shows a nested part only after its close. The
 * bottom frame is the document's root and stays in place throughout.
 */
#include "output.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tool {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string json_number(double v) {
    if (!std::isfinite(v))
        return "null";
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 5.0 gives 5 and 0.1 gives 0.1.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc())
        return "null";
    return std::string(buf, end);
}

std::string fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

namespace {

// The document's text: the members in the order written, strings and numbers
// as json_string and json_number write them (nlohmann's dump would print 5 as
// 5.0 and escape other bytes than ours).
void dump(const nlohmann::ordered_json &v, std::string &out) {
    switch (v.type()) {
    case nlohmann::ordered_json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, member] : v.items()) {
            if (!first)
                out += ',';
            first = false;
            out += json_string(key);
            out += ':';
            dump(member, out);
        }
        out += '}';
        break;
    }
    case nlohmann::ordered_json::value_t::array: {
        out += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0)
                out += ',';
            dump(v[i], out);
        }
        out += ']';
        break;
    }
    case nlohmann::ordered_json::value_t::string:
        out += json_string(v.get_ref<const std::string &>());
        break;
    case nlohmann::ordered_json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    // Integers keep the library's own text; passing them through double would lose digits beyond
    // 2^53.
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
        out += v.dump();
        break;
    case nlohmann::ordered_json::value_t::number_float:
        out += json_number(v.get<double>());
        break;
    default:
        out += "null";
        break;
    }
}

} // namespace

// Lists and items add nothing here. With object "a" open inside object "b" the result is "b a ".
std::string Output::prefix() const {
    std::string p;
    for (const Frame &f : stack_)
        if (f.kind == Kind::object && !f.key.empty())
            p += f.key + " ";
    return p;
}

// Elements of a list within an object carry the list's key; a list at the top
// prints its elements alone.
std::string Output::list_prefix() const {
    // Needs a list as the innermost frame. Root and list alone make a size of 2 and no prefix;
    // root, object "a" and list "b" make 3 and give "a b ".
    return stack_.size() > 2 ? prefix() + stack_.back().key + " " : "";
}

// Must run before put: a list's current size serves as the index of the element about to be added.
// The second element of list "b" in object "a" gets "a/b/1", and key "unit" in the first item of
// list "b" gets "b/0/unit".
void Output::record(std::string_view key, bool is_number, double value, std::string_view unit,
                    const std::string &text) {
    std::string path;
    for (const Frame &f : stack_) {
        if (!f.key.empty())
            path += f.key + "/";
        if (f.kind == Kind::list)
            path += std::to_string(f.node.size()) + "/";
    }
    if (stack_.back().kind == Kind::list)
        path.pop_back(); // an element has no key of its own
    else
        path += key;
    data_.push_back({path, is_number, value, std::string(unit), text});
}

// A member of the innermost object, or the next element of its list.
void Output::add(std::string_view key, nlohmann::ordered_json json) {
    Frame &f = stack_.back();
    if (f.kind == Kind::list)
        f.node.push_back(std::move(json));
    else
        f.node[std::string(key)] = std::move(json);
}

// The innermost frame decides the text. A list element becomes a line at once, without its key; an
// item's data gather on the frame's line, also without keys, until close writes it; an object's
// member becomes a line with prefix and key.
void Output::put(std::string_view key, nlohmann::ordered_json json, const std::string &text) {
    Kind kind = stack_.back().kind;
    add(key, std::move(json));
    if (kind == Kind::list) {
        lines_.push_back(list_prefix() + text);
        return;
    }
    if (kind == Kind::item) {
        std::string &line = stack_.back().line;
        line += (line.empty() ? "" : " ") + text;
        return;
    }
    // Counts only data written directly into the root, for the bare test in lines().
    if (stack_.size() == 1)
        ++top_data_;
    lines_.push_back(prefix() + std::string(key) + " " + text);
}

void Output::value(std::string_view key, double v, std::string_view unit) {
    // nlohmann reads a list of pairs that each start with a string as an object, so this is
    // {"value":v} and not an array.
    nlohmann::ordered_json json = {{"value", v}};
    std::string text = fixed6(v);
    if (!unit.empty()) {
        json["unit"] = std::string(unit);
        text += ' ';
        text += unit;
    }
    record(key, true, v, unit, text);
    put(key, std::move(json), text);
}

void Output::number(std::string_view key, double v) {
    record(key, true, v, "", fixed6(v));
    put(key, v, fixed6(v));
}

void Output::integer(std::string_view key, long v) {
    record(key, true, static_cast<double>(v), "", std::to_string(v));
    put(key, v, std::to_string(v));
}

void Output::word(std::string_view key, std::string_view text) {
    record(key, false, 0, "", std::string(text));
    put(key, std::string(text), std::string(text));
}

void Output::dwell(std::string_view key, double seconds, std::string_view text) {
    record(key, true, seconds, "s", std::string(text));
    put(key, seconds, std::string(text));
}

// Bypasses record and put, so a register is absent from data_ and does not count as a lone datum
// for bare. The JSON names every bit with true or false, while the text names only those set, or
// "-" when there are none.
void Output::bits(std::string_view key, std::string_view query, int value,
                  const std::vector<std::pair<std::string, int>> &bits) {
    nlohmann::ordered_json json = {{"value", value}};
    std::string set;
    for (const auto &[name, bit] : bits) {
        json[name] = bit != 0;
        if (bit) {
            set += ' ';
            set += name;
        }
    }
    char head[96];
    // The precision argument bounds the read, since a string_view need not end in a null byte.
    std::snprintf(head, sizeof head, "%-7.*s %5d ", static_cast<int>(query.size()), query.data(),
                  value);
    // The key pads to one column, so the registers line up.
    char padded[64];
    std::snprintf(padded, sizeof padded, "%-25.*s", static_cast<int>(key.size()), key.data());
    add(key, std::move(json));
    lines_.push_back(prefix() + padded + " " + head + (set.empty() ? std::string(" -") : set));
}

void Output::open(std::string_view key) {
    stack_.push_back(Frame{Kind::object, std::string(key), nlohmann::ordered_json::object(), ""});
}

void Output::open_list(std::string_view key) {
    stack_.push_back(Frame{Kind::list, std::string(key), nlohmann::ordered_json::array(), ""});
}

void Output::open_item() {
    stack_.push_back(Frame{Kind::item, "", nlohmann::ordered_json::object(), ""});
}

void Output::close() {
    // The root is never popped, so a surplus close does nothing and stack_ is never empty.
    if (stack_.size() < 2)
        return;
    // The frame has to leave the stack first, because add and list_prefix both work on the
    // innermost frame, which must now be the parent.
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    add(f.key, std::move(f.node));
    if (f.kind == Kind::item)
        lines_.push_back(list_prefix() + f.line);
}

std::string Output::json() const {
    std::string out;
    dump(stack_.front().node, out);
    return out;
}
std::vector<std::string> Output::lines() const {
    std::vector<std::string> out;
    // Both counts matter: a single line from a nested object or from text() leaves top_data_ at 0
    // and prints whole, and a second line of any kind turns the shortening off.
    for (const std::string &l : lines_) {
        // A lone datum at the top, with bare set: its value alone.
        if (bare && top_data_ == 1 && lines_.size() == 1) {
            // Cuts at the first blank, so "level 5.000000 V" prints as "5.000000 V". A key with a
            // blank in it would be cut in the middle.
            size_t blank = l.find(' ');
            out.push_back(blank == std::string::npos ? l : l.substr(blank + 1));
        } else {
            out.push_back(l);
        }
    }
    return out;
}

} // namespace tool
