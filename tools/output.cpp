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
    return stack_.size() > 2 ? prefix() + stack_.back().key + " " : "";
}

void Output::record(std::string_view key, bool is_number, double value, std::string_view unit,
                    const std::string &text) {
    std::string path;
    for (const Frame &f : stack_) {
        if (!f.key.empty())
            path += f.key + "/";
        if (f.kind == Kind::list)
            path += std::to_string(f.count) + "/";
    }
    if (stack_.back().kind == Kind::list)
        path.pop_back(); // an element has no key of its own
    else
        path += key;
    data_.push_back({path, is_number, value, std::string(unit), text});
}

void Output::put(std::string_view key, const std::string &json, const std::string &text) {
    Frame &f = stack_.back();
    if (!f.body.empty())
        f.body += ",";
    if (f.kind == Kind::list) {
        f.body += json;
        ++f.count;
        lines_.push_back(list_prefix() + text);
        return;
    }
    f.body += json_string(key) + ":" + json;
    if (f.kind == Kind::item) {
        f.line += (f.line.empty() ? "" : " ") + text;
        return;
    }
    if (stack_.size() == 1)
        ++top_data_;
    lines_.push_back(prefix() + std::string(key) + " " + text);
}

void Output::value(std::string_view key, double v, std::string_view unit) {
    std::string json = "{\"value\":" + json_number(v);
    std::string text = fixed6(v);
    if (!unit.empty()) {
        // Appended piece by piece: GCC 12 takes "x" + string for an overlapping copy.
        json += ",\"unit\":";
        json += json_string(unit);
        text += ' ';
        text += unit;
    }
    record(key, true, v, unit, text);
    put(key, json + "}", text);
}

void Output::number(std::string_view key, double v) {
    record(key, true, v, "", fixed6(v));
    put(key, json_number(v), fixed6(v));
}

void Output::integer(std::string_view key, long v) {
    record(key, true, static_cast<double>(v), "", std::to_string(v));
    put(key, std::to_string(v), std::to_string(v));
}

void Output::word(std::string_view key, std::string_view text) {
    record(key, false, 0, "", std::string(text));
    put(key, json_string(text), std::string(text));
}

void Output::dwell(std::string_view key, double seconds, std::string_view text) {
    record(key, true, seconds, "s", std::string(text));
    put(key, json_number(seconds), std::string(text));
}

void Output::bits(std::string_view key, std::string_view query, int value,
                  const std::vector<std::pair<std::string, int>> &bits) {
    std::string json = "{\"value\":" + std::to_string(value);
    std::string set;
    for (const auto &[name, bit] : bits) {
        json += ',';
        json += json_string(name);
        json += bit ? ":true" : ":false";
        if (bit) {
            set += ' ';
            set += name;
        }
    }
    char head[96];
    std::snprintf(head, sizeof head, "%-7.*s %5d ", static_cast<int>(query.size()), query.data(),
                  value);
    // The key pads to one column, so the registers line up.
    char padded[64];
    std::snprintf(padded, sizeof padded, "%-25.*s", static_cast<int>(key.size()), key.data());
    Frame &f = stack_.back();
    if (!f.body.empty())
        f.body += ",";
    f.body += json_string(key) + ":" + json + "}";
    lines_.push_back(prefix() + padded + " " + head + (set.empty() ? std::string(" -") : set));
}

void Output::open(std::string_view key) {
    stack_.push_back(Frame{Kind::object, std::string(key), "", ""});
}

void Output::open_list(std::string_view key) {
    stack_.push_back(Frame{Kind::list, std::string(key), "", ""});
}

void Output::open_item() {
    stack_.push_back(Frame{Kind::item, "", "", ""});
}

void Output::close() {
    if (stack_.size() < 2)
        return;
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    Frame &parent = stack_.back();
    if (!parent.body.empty())
        parent.body += ",";
    std::string json = f.kind == Kind::list ? "[" + f.body + "]" : "{" + f.body + "}";
    if (parent.kind != Kind::list)
        parent.body += json_string(f.key) + ":";
    else
        ++parent.count;
    parent.body += json;
    if (f.kind == Kind::item)
        lines_.push_back(list_prefix() + f.line);
}

std::string Output::json() const {
    return "{" + stack_.front().body + "}";
}

std::vector<std::string> Output::lines() const {
    std::vector<std::string> out;
    for (const std::string &l : lines_) {
        // A lone datum at the top, with bare set: its value alone.
        if (bare && top_data_ == 1 && lines_.size() == 1) {
            size_t blank = l.find(' ');
            out.push_back(blank == std::string::npos ? l : l.substr(blank + 1));
        } else {
            out.push_back(l);
        }
    }
    return out;
}

} // namespace tool
