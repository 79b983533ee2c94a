// The front panel's files (tools/serve/panel), built into the program by
// http_assets.cmake.
#pragma once

#include <cstddef>

namespace tool::serve {

struct Asset {
    const char *path; // "/panel.js"
    const char *type; // its Content-Type
    const unsigned char *data;
    size_t size;
};

extern const Asset panel_assets[];
extern const size_t panel_asset_count;

} // namespace tool::serve
