// DNS-SD announcements through the avahi daemon: _scpi-raw._tcp, _vxi-11._tcp
// and, with the front panel, _lxi._tcp, while the server runs.
#include <memory>
#include <string>
#include <vector>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include "frontend.h"
#include "log.h"
#ifdef RK7153_HAVE_VXI11
#include "vxi11.h"
#endif

namespace tool::serve {

namespace {

// Publishes the server's ports by name on the local network while one object lives. announce()
// turns the frontends into pairs of type and port, and start() makes an avahi client on an event
// loop with a thread of its own. From then on avahi drives the work: client_changed() calls
// publish() once the daemon is ready, and group_changed() hears whether the names were accepted.
// The callbacks run under the loop's lock, which another thread must hold to touch the client, so
// the name and the group need no lock of their own.
struct Service {
    std::string type;
    int port;
};

void log_line(const std::string &what) {
    log_event("", "dns-sd", what);
}

class Avahi : public Announcement {
  public:
    explicit Avahi(std::vector<Service> services) : services_(std::move(services)) {}

    // The client is made and freed under the loop's lock while its thread
    // runs, so the client's calls come in the one order, as from the loop.
    ~Avahi() override {
        // Either pointer may be null here, because start() can give up part way; what it had made
        // by then is still released.
        if (client_ != nullptr) {
            avahi_threaded_poll_lock(poll_);
            avahi_client_free(client_); // frees the group too
            avahi_threaded_poll_unlock(poll_);
        }
        if (poll_ != nullptr) {
            // Stopping waits for the loop's thread to end, so the lock must be released first:
            // while it is held the thread cannot finish.
            avahi_threaded_poll_stop(poll_);
            avahi_threaded_poll_free(poll_);
        }
    }

    // false: no daemon to announce through (logged).
    bool start() {
        poll_ = avahi_threaded_poll_new();
        if (poll_ == nullptr) {
            log_line("services not announced: avahi's event loop could not be made");
            return false;
        }
        if (avahi_threaded_poll_start(poll_) < 0) {
            log_line("services not announced: avahi's event loop did not start");
            return false;
        }
        int error = 0;
        avahi_threaded_poll_lock(poll_);
        // The first state can be reported from inside this call, while client_ is still null, so
        // the callbacks use the client they are handed. With no flags set, a missing daemon makes
        // the call fail instead of wait.
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0),
                                   &Avahi::client_changed, this, &error);
        avahi_threaded_poll_unlock(poll_);
        if (client_ == nullptr) {
            log_line(std::string("services not announced: no avahi daemon (") +
                     avahi_strerror(error) + ")");
            return false;
        }
        return true;
    }

  private:
    static void client_changed(AvahiClient *client, AvahiClientState state, void *self) {
        auto *a = static_cast<Avahi *>(self);
        if (state == AVAHI_CLIENT_S_RUNNING)
            a->publish(client);
        else if (state == AVAHI_CLIENT_FAILURE)
            log_line(std::string("announcements ended: ") +
                     avahi_strerror(avahi_client_errno(client)));
        else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            // The host name is unsettled, so the entries are withdrawn but the group is kept; the
            // next running state fills it again.
            if (a->group_ != nullptr)
                avahi_entry_group_reset(a->group_);
        }
    }

    static void group_changed(AvahiEntryGroup *group, AvahiEntryGroupState state, void *self) {
        auto *a = static_cast<Avahi *>(self);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
            std::string what = "announced as \"" + a->name_ + "\":";
            for (const Service &s : a->services_)
                what += " " + s.type + " port " + std::to_string(s.port);
            log_line(what);
        } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            // Another machine holds the name. The replacement stays in name_, so a further
            // collision counts on from it: "lab" becomes "lab #2", then "lab #3". The string is
            // avahi's allocation and goes back through avahi_free.
            char *other = avahi_alternative_service_name(a->name_.c_str());
            a->name_ = other;
            avahi_free(other);
            a->publish(avahi_entry_group_get_client(group));
        } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
            log_line(std::string("announcement failed: ") +
                     avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        }
    }

    void publish(AvahiClient *client) {
        // Built once: a name changed after a collision must survive the next publish().
        if (name_.empty()) {
            const char *host = avahi_client_get_host_name(client);
            name_ = std::string("RK7153 calibrator on ") + (host != nullptr ? host : "host");
        }
        if (group_ == nullptr)
            group_ = avahi_entry_group_new(client, &Avahi::group_changed, this);
        if (group_ == nullptr) {
            log_line(std::string("announcement failed: ") +
                     avahi_strerror(avahi_client_errno(client)));
            return;
        }
        // publish() can run again on a group that still has entries, so it starts from an empty
        // one.
        avahi_entry_group_reset(group_);
        for (const Service &s : services_) {
            // Interface and protocol are left open, domain and host take avahi's defaults, and the
            // last null ends the list of TXT strings.
            int rc = avahi_entry_group_add_service(
                group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(),
                s.type.c_str(), nullptr, nullptr, static_cast<uint16_t>(s.port), nullptr);
            // A clash found at once restarts the whole list under the new name, so that the
            // services share one name.
            if (rc == AVAHI_ERR_COLLISION) {
                char *other = avahi_alternative_service_name(name_.c_str());
                name_ = other;
                avahi_free(other);
                publish(client);
                return;
            }
            if (rc < 0) {
                log_line("announcement of " + s.type + " failed: " + avahi_strerror(rc));
                return;
            }
        }
        // Zero means that the request was taken; whether the name holds is reported later to
        // group_changed().
        int rc = avahi_entry_group_commit(group_);
        if (rc < 0)
            log_line(std::string("announcement failed: ") + avahi_strerror(rc));
    }

    std::vector<Service> services_;
    std::string name_;
    AvahiThreadedPoll *poll_ = nullptr;
    AvahiClient *client_ = nullptr;
    AvahiEntryGroup *group_ = nullptr;
};

// Nothing announced (no daemon, nothing to announce).
struct Nothing : Announcement {};

} // namespace

std::unique_ptr<Announcement> announce(const std::vector<const Frontend *> &frontends) {
    std::vector<Service> services;
    for (const Frontend *f : frontends) {
        std::string protocol = f->protocol();
        if (protocol == "scpi-raw")
            services.push_back({"_scpi-raw._tcp", f->port()});
#ifdef RK7153_HAVE_VXI11
        else if (protocol == "vxi-11")
            services.push_back({"_vxi-11._tcp", vxi11_announced_port(*f)});
#endif
        else if (protocol == "http")
            services.push_back({"_lxi._tcp", f->port()});
    }
    if (services.empty())
        return std::make_unique<Nothing>();
    auto avahi = std::make_unique<Avahi>(std::move(services));
    // On failure the half-made object is destroyed on return, and its destructor cleans up.
    if (!avahi->start())
        return std::make_unique<Nothing>();
    return avahi;
}

} // namespace tool::serve
