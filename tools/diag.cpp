// The library's diagnostics: status text, last-error detail and trace.
#include <cstring>
#include <string>

#include "rk7153.h"
#include "session.h"

namespace tool {

#ifndef RK7153_TOOL_NO_DIAGNOSTICS

std::string status_text(int status) {
    char text[RK7153_ANSWER_SIZE * 2] = "";
    rk7153_error_message(status, text, sizeof text);
    return std::string(text, strnlen(text, sizeof text));
}

std::string last_error_detail() {
    char text[RK7153_ANSWER_SIZE * 4] = "";
    rk7153_last_error(text, sizeof text);
    return std::string(text, strnlen(text, sizeof text));
}

int set_trace(const std::string &path) {
    return rk7153_trace(path.empty() ? nullptr : path.c_str());
}

#else

// Built against a library without its diagnostics functions.
std::string status_text(int status) {
    return "status " + std::to_string(status);
}

std::string last_error_detail() {
    return {};
}

int set_trace(const std::string &path) {
    return path.empty() ? 0 : -1;
}

#endif

} // namespace tool
