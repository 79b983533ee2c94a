// The library's diagnostics: status text, last-error detail and trace.
#include <cstring>
#include <string>

#include "rk7153.h"
#include "session.h"

namespace tool {

// Wraps the driver's error texts and trace switch in C++ strings, with strnlen keeping each read
// inside its buffer.
std::string status_text(int status) {
    char text[256] = "";
    rk7153_error_message(status, text, sizeof text);
    return std::string(text, strnlen(text, sizeof text));
}

std::string last_error_detail() {
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return std::string(text, strnlen(text, sizeof text));
}

// "-" traces to stderr, and an empty path passes a null pointer.
int set_trace(const std::string &path) {
    if (path == "-")
        return rk7153_trace("stderr");
    return rk7153_trace(path.empty() ? nullptr : path.c_str());
}

} // namespace tool
