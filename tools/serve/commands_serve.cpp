// serve: the calibrator on the network. Parses every option of the server,
// opens the link, binds each protocol asked for, drops root, serves until
// SIGINT or SIGTERM, then stops the protocols in reverse and closes the link.
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <thread>

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include "../cli.h"
#include "../os.h"
#include "access.h"
#include "frontend.h"
#include "gateway.h"
#include "log.h"
#include "socket.h"

namespace tool {

namespace {

using namespace tool::serve;

// Turns the command line into a running server and back into an exit code. serve_command() binds
// the options to one shared ServeOptions, and its callback fills in the defaults of bare options
// and leaves a function that calls run_server(). That function depends on its order: link and
// ports are opened with the starting rights, drop_privileges() gives those up, and then the
// protocols start and are announced. The main thread after that just polls the flag below, which
// the signal handler sets, and takes things down in reverse.
volatile std::sig_atomic_t stop_signal = 0;

// A signal handler may do very little, so it stores the number in a volatile sig_atomic_t and
// leaves the logging and stopping to run_server().
void on_stop(int signo) {
    stop_signal = signo;
}

// Started as root (POSIX only), the server changes to --user.
#if defined(_WIN32)
const char root_text[] = "";
#else
const char root_text[] = " Started as root, it changes to --user once its ports are bound, "
                         "keeping the link open and the serial device's group.";
#endif

std::string serve_footer() {
    // The limits in this text are written out by hand, not taken from constants, so a changed
    // limit must be changed here too.
    const std::string dev = help_example_device;
    return std::string(
               "Serves the calibrator to clients on the network, each line a client sends on "
               "the SCPI raw socket one message: a message whose last header ends with ? is a "
               "query and its answer comes back as one line; any other is sent as a command, "
               "with no answer. Every message of every client goes through the one link alone, "
               "in the order they came. The link is opened once; when it fails, the failing "
               "messages get errors and the link is opened again before the next message, at "
               "most once a second. It serves until SIGINT or SIGTERM, then exits 0.\n"
               "\n"
               "Each client has an error queue of its own (ten entries) for what the server "
               "refused: -223 a message longer than 98 bytes, -203 a command under --read-only, "
               "-240 a failed exchange with the driver's detail (a query then gets no answer "
               "line). SYST:ERR? gives the client's entries first, then the instrument's. A "
               "client is dropped when it sends 4 KiB without a line feed, or leaves more than "
               "64 KiB of answers unread.\n"
               "\n"
               "It listens on 127.0.0.1 unless another address is named; port 0 takes a free "
               "port. Every listen, connect, disconnect and refusal is one line on standard "
               "error.") +
           root_text +
           "\n"
           "\n"
           "Examples:\n"
           "  rk7153 --device " +
           dev +
           " serve\n"
           "  rk7153 --device " +
           dev +
           " serve --scpi-raw 0.0.0.0:5025 --allow 192.168.1.0/24\n"
           "  rk7153 --gpib 5 serve --read-only";
}

// "--allow" checked when the command line is read: a bad network is a usage error.
CLI::Validator network_check() {
    // CLI11 takes an empty string from a validator as success and other text as the error to
    // print.
    return CLI::Validator(
        [](std::string &text) {
            try {
                // Built just to have the network parsed, then thrown away; the 1 merely fills the
                // place of the client limit.
                Access({text}, 1);
                return std::string();
            } catch (const std::invalid_argument &e) {
                return std::string(e.what());
            }
        },
        "");
}

CLI::Validator listen_check(const char *option, const char *host) {
    return CLI::Validator(
        [option, host](std::string &text) {
            // "off" is a word of --scpi-raw alone; for another option it goes on to be parsed as
            // an address. The captured pointers must outlive the parser, which string literals do.
            if (std::string(option) == "--scpi-raw" && text == "off")
                return std::string();
            try {
                std::string h;
                int port = 0;
                // The parts are dropped: this call is made for its exception, and the address is
                // split again when it is used.
                net::split_host_port(text, host, h, port);
                return std::string();
            } catch (const std::invalid_argument &e) {
                return std::string(e.what());
            }
        },
        "");
}

// Root gives way to the user once the ports are bound; the link stays open.
// The serial device's group (dialout) is kept, so a lost link can be opened
// again, as the systemd unit's dynamic user can.
void drop_privileges(const std::string &user, const LinkOptions &link) {
#if !defined(_WIN32)
    // Without root there is nothing to give up, and --user is not even looked up.
    if (geteuid() != 0)
        return;
    passwd *pw = getpwnam(user.c_str());
    if (!pw)
        throw std::runtime_error("--user: no user '" + user + "' on this system");
    // Copied now, because the record belongs to the C library and a later lookup may overwrite it.
    uid_t uid = pw->pw_uid;
    gid_t gid = pw->pw_gid;
    // Worked out as for opening the link: a GPIB link has no serial device, and an unnamed device
    // is the default one.
    std::string device = link.gpib >= 0        ? std::string()
                         : link.device.empty() ? default_com_device(link.serial)
                                               : link.device;
    std::string kept;
    // Replaces root's supplementary groups with the user's. This needs root, so it must come
    // before setuid.
    if (initgroups(user.c_str(), gid) != 0)
        throw std::runtime_error("cannot take the groups of the user " + user);
    struct stat st {};
    // A device with "://" in it is not a path to stat. Group 0 is not carried over, and the user's
    // own primary group needs no adding.
    if (!device.empty() && device.find("://") == std::string::npos &&
        stat(device.c_str(), &st) == 0 && st.st_gid != 0 && st.st_gid != gid) {
        // The first call just counts. The extra place keeps the size above zero, since a size of 0
        // would ask for the count again: with two groups the vector has 3 places, n is 2, and the
        // device's group then becomes the third entry.
        std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
        int n = getgroups(static_cast<int>(groups.size()), groups.data());
        groups.resize(static_cast<size_t>(n < 0 ? 0 : n));
        groups.push_back(st.st_gid);
        group *g = getgrgid(st.st_gid);
        // A group without a name in the database is logged by its number.
        kept = ", keeping the group " + (g ? std::string(g->gr_name) : std::to_string(st.st_gid)) +
               " of " + device;
        if (setgroups(groups.size(), groups.data()) != 0)
            throw std::runtime_error("cannot keep the group of " + device);
    }
    // The group goes first: once the user is changed, the process may no longer change its group.
    // Called as root, setuid replaces the real, effective and saved ids together.
    if (setgid(gid) != 0 || setuid(uid) != 0)
        throw std::runtime_error("cannot change to the user " + user);
    // A test that must fail. It succeeds when the chosen user has uid 0, so --user root ends here
    // with an error.
    if (setuid(0) == 0)
        throw std::runtime_error("changed to the user " + user + ", but root could come back");
    log_event("", "",
              "running as " + user + " (uid " + std::to_string(uid) + ", gid " +
                  std::to_string(gid) + ")" + kept + "; the link stays open");
#else
    (void)user;
    (void)link;
#endif
}

std::string signal_name(int signo) {
    switch (signo) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "signal " + std::to_string(signo);
    }
}

// Gives the host for the log line alone; the port is asked of the frontend, because port 0 gets
// its number when bound.
std::string host_of(const std::string &text, const char *default_host) {
    std::string host;
    int port = 0;
    net::split_host_port(text, default_host, host, port);
    return host;
}

int run_server(const ServeOptions &options) {
    net::startup();
    // Cleared before the handler is installed, so a signal that comes during startup is kept and
    // ends the wait loop at once.
    stop_signal = 0;
    catch_signals(on_stop);
    // Declared before the frontends, which hold references to the gateway and to access, so that
    // it outlives them also when an exception unwinds this function.
    Gateway gateway(options.link);
    log_event("", "", "link open: " + gateway.link_name());
    Access access(options.allow, options.max_clients);

    struct Served {
        std::unique_ptr<Frontend> frontend;
        std::string host;
    };
    std::vector<Served> served;
    // Each make call binds its ports, and ports below 1024 commonly need root, so these come
    // before drop_privileges().
    if (options.scpi_raw != "off")
        served.push_back(
            {make_scpi_raw(gateway, access, options), host_of(options.scpi_raw, "127.0.0.1")});
    if (!options.vxi11.empty())
        served.push_back({make_vxi11(gateway, access, options), options.vxi11});
    if (!options.http.empty())
        served.push_back({make_http(gateway, access, options), host_of(options.http, "127.0.0.1")});

    drop_privileges(options.user, options.link);

    std::vector<const Frontend *> started;
    for (Served &s : served) {
        // Started after the change of user, so no client is served with root's rights.
        s.frontend->start();
        started.push_back(s.frontend.get());
        log_event("", s.frontend->protocol(),
                  "listening on " + net::host_port(s.host, s.frontend->port()));
    }
    // Comes after the start, so a client that finds the service can connect. The pointers in
    // started stay valid because served is not changed until the end.
    std::unique_ptr<Announcement> announcement = announce(started);
    log_event("", "", "serving until SIGINT or SIGTERM");

    // The flag is polled, so a stop is noticed within about 100 ms.
    while (stop_signal == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log_event("", "", "stopping (" + signal_name(stop_signal) + ")");
    // The names are withdrawn first, while the ports still answer, so that new clients are not
    // sent to a closing server.
    announcement.reset();
    for (auto it = served.rbegin(); it != served.rend(); ++it)
        it->frontend->stop();
    // Destroys the frontends while gateway and access still exist; the link closes when gateway
    // goes out of scope.
    served.clear();
    return 0;
}

} // namespace

void serve_command(Cli &cli) {
    CLI::App *sub = command(cli, "serve", "Serve the calibrator on the network (SCPI raw socket).");
    sub->footer(serve_footer());
    // Shared, because the parser writes into it and the callbacks read it after this function has
    // returned.
    auto options = std::make_shared<ServeOptions>();
    sub->add_option("--scpi-raw", options->scpi_raw,
                    "Serve SCPI over a raw TCP socket on [HOST:]PORT, or off")
        ->check(listen_check("--scpi-raw", "127.0.0.1"))
        ->type_name("[HOST:]PORT|off")
        ->capture_default_str();
    auto *vxi11 = sub->add_option("--vxi11", options->vxi11,
                                  "Serve VXI-11 on HOST (alone: 127.0.0.1; default off)")
                      ->expected(0, 1)
                      ->type_name("[HOST]");
    sub->add_option("--vxi11-port", options->vxi11_port,
                    "The VXI-11 core channel's TCP port (default 0: a free one)")
        ->check(CLI::Range(0, 65535))
        ->type_name("PORT");
    auto *http = sub->add_option("--http", options->http,
                                 "Serve the front panel over HTTP on [HOST:]PORT (alone: "
                                 "127.0.0.1:7153; default off)")
                     ->expected(0, 1)
                     ->check(listen_check("--http", "127.0.0.1"))
                     ->type_name("[[HOST:]PORT]");
    sub->add_flag("--allow-raw", options->allow_raw,
                  "The front panel may send SCPI lines of the user's own");
    sub->add_option("--allow", options->allow,
                    "Admit only peers in this network (ADDRESS or ADDRESS/BITS, IPv4 or IPv6; "
                    "repeatable; default every peer)")
        ->check(network_check())
        ->type_name("CIDR");
    sub->add_option("--max-clients", options->max_clients,
                    "Refuse clients beyond this many at once, over all protocols")
        ->check(CLI::Range(1, 1024))
        ->type_name("N")
        ->capture_default_str();
    sub->add_flag("--read-only", options->read_only,
                  "Forward queries only; commands get -203 \"Command protected\"");
#if !defined(_WIN32)
    sub->add_option("--user", options->user,
                    "Started as root: the user to run as once the ports are bound")
        ->type_name("USER")
        ->capture_default_str();
#endif
    sub->callback([&cli, options, vxi11, http] {
        // A bare option and an absent one both leave the text empty; the count tells them apart,
        // and the bare one gets its default here.
        if (vxi11->count() > 0 && options->vxi11.empty())
            options->vxi11 = "127.0.0.1";
        if (http->count() > 0 && options->http.empty())
            options->http = "127.0.0.1:7153";
        // Checked after the defaults are filled in, so "--scpi-raw off --http" passes while
        // "--scpi-raw off" alone is a usage error.
        if (options->scpi_raw == "off" && options->vxi11.empty() && options->http.empty())
            throw CLI::ValidationError("--scpi-raw",
                                       "nothing to serve: it is off and no other protocol is on");
        // The link options are copied when the function runs, not when it is made. cli is held by
        // reference and must live until then.
        cli.offline = [&cli, options](Session &) {
            options->link = cli.link;
            return run_server(*options);
        };
    });
}

} // namespace tool
