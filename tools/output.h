// What a subcommand prints: text lines for people, one JSON object for --json.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tool {

// A JSON string literal. Bytes outside printable ASCII are escaped, so the
// output parses whatever the instrument answered (a byte from 0x80 reads as
// the code point of the same number).
std::string json_string(std::string_view text);
// A JSON number; null for infinities and NaN, which JSON cannot hold.
std::string json_number(double v);

// An object whose members keep the order they were added in.
class JsonObject {
  public:
    JsonObject &add(std::string_view key, std::string_view text);
    JsonObject &add(std::string_view key, const char *text) {
        return add(key, std::string_view(text));
    }
    JsonObject &add(std::string_view key, double v);
    JsonObject &add(std::string_view key, int v);
    JsonObject &add(std::string_view key, bool v);
    JsonObject &add(std::string_view key, const JsonObject &object);
    JsonObject &add_raw(std::string_view key, std::string_view json);
    std::string str() const { return "{" + body_ + "}"; }

  private:
    std::string body_;
};

std::string json_array(const std::vector<std::string> &items);

struct Output {
    JsonObject json;
    std::vector<std::string> lines;
    void line(std::string text) { lines.push_back(std::move(text)); }
};

} // namespace tool
