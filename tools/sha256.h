// SHA-256 of a file's bytes, for the record's plan hash: no library the tool
// links has one.
#pragma once

#include <string>

namespace tool {

// The digest of bytes, as 64 lower-case hexadecimal digits.
std::string sha256_hex(const std::string &bytes);

} // namespace tool
