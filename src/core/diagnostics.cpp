// The exported diagnostics functions.
#include <cstring>

#include "core/api.h"
#include "diag/fail_detail.h"
#include "diag/status_text.h"
#include "diag/trace_sink.h"
#include "platform/text.h"
#include "rk7153.h"

namespace {

int copy_out(const char *from, char *text, int size) {
    if (text == nullptr || size < 1)
        return -2;
    plat_copy_string(text, from, size - 1);
    return 0;
}

int trace_body(const char *path) {
    return rk7153_trace_open(path);
}

} // namespace

int RK7153_CALL rk7153_error_message(int status, char *text, int size) {
    // Refusing sizes below 1 here also keeps a negative size from turning into a huge std::size_t
    // in the cast below.
    if (text == nullptr || size < 1)
        return -2;
    rk7153_status_text(status, text, static_cast<std::size_t>(size));
    return 0;
}

int RK7153_CALL rk7153_last_error(char *text, int size) {
    // Read directly, not through rk7153_api_call, so a refused buffer returns -2 without replacing
    // the calling thread's stored failure.
    return copy_out(rk7153_last_failure(), text, size);
}

int RK7153_CALL rk7153_trace(const char *path) {
    // The trace state is process-wide, unlike the per-thread text read above.
    return rk7153_api_call(__func__, trace_body, path);
}
