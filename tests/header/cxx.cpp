// The public header must compile as C++ and give C linkage.
#include "rk7153.h"

int rk7153_header_cxx_check() {
    int (*close_fn)(int) = rk7153_close;
    return close_fn == nullptr ? 0 : RK7153_ERR_EOT;
}
