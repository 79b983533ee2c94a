// The protocols this build was made without: each says which Debian package
// brings it, so the user knows what to install before building again.
#include <stdexcept>

#include "frontend.h"
#include "log.h"

namespace tool::serve {

#if !defined(RK7153_HAVE_VXI11)
std::unique_ptr<Frontend> make_vxi11(Gateway &, Access &, const ServeOptions &) {
    throw std::runtime_error("--vxi11: this rk7153 was built without VXI-11 (it needs "
                             "libtirpc-dev and rpcsvc-proto to build)");
}
#endif

#if !defined(RK7153_HAVE_HTTP)
std::unique_ptr<Frontend> make_http(Gateway &, Access &, const ServeOptions &) {
    throw std::runtime_error("--http: this rk7153 was built without the front panel (it needs "
                             "libcpp-httplib-dev to build)");
}
#endif

#if !defined(RK7153_HAVE_AVAHI)
std::unique_ptr<Announcement> announce(const std::vector<const Frontend *> &frontends) {
    if (!frontends.empty())
        log_event("", "",
                  "not announced on the LAN: this rk7153 was built without avahi-client "
                  "(it needs libavahi-client-dev to build)");
    return std::make_unique<Announcement>();
}
#endif

} // namespace tool::serve
