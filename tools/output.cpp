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

JsonObject &JsonObject::add_raw(std::string_view key, std::string_view json) {
    if (!body_.empty())
        body_ += ",";
    body_ += json_string(key);
    body_ += ":";
    body_ += json;
    return *this;
}

JsonObject &JsonObject::add(std::string_view key, std::string_view text) {
    return add_raw(key, json_string(text));
}

JsonObject &JsonObject::add(std::string_view key, double v) {
    return add_raw(key, json_number(v));
}

JsonObject &JsonObject::add(std::string_view key, int v) {
    return add_raw(key, std::to_string(v));
}

JsonObject &JsonObject::add(std::string_view key, bool v) {
    return add_raw(key, v ? "true" : "false");
}

JsonObject &JsonObject::add(std::string_view key, const JsonObject &object) {
    return add_raw(key, object.str());
}

std::string json_array(const std::vector<std::string> &items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]";
}

} // namespace tool
