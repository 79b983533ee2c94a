// rk7153-sim: one simulated calibrator on a pseudo-terminal or a TCP port,
// for developing and testing serial-link callers without the instrument; with
// --prologix a GPIB adapter there instead, with calibrators on its bus.
#include <signal.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rk7153.h"
#if !defined(_WIN32)
#include "serial_server.h"
#endif
#include "tcp_server.h"
#include "whole_number.h"

namespace {

// This is the type a signal handler may portably write; volatile makes the serve loops read it
// afresh on each pass.
volatile sig_atomic_t stop_requested = 0;

// Setting the flag is all that happens here. Leaving the loop, removing the link and destroying
// the server are left to main, since little else may be called from a handler.
void on_signal(int) {
    stop_requested = 1;
}

// Each build's help names only what that build serves: Windows has no
// pseudo-terminal, so there it serves TCP alone.
const char usage[] =
#if defined(_WIN32)
    "Usage: rk7153-sim --listen HOST:PORT [--rfc2217] [--model 60V|30V]\n"
    "                  [--prologix [--gpib-address N]...]\n"
    "                  [--trace] [--fault KIND[:COUNT]]... [--baud N] [--settle MS]\n"
    "                  [--version] [--help]\n"
    "\n"
    "Serves one simulated RK7153 calibrator over TCP, speaking the serial\n"
    "framing protocol (STX line ETX, ACK; EOT poll, answer, ACK). The first line\n"
    "printed is the address to open (socket://HOST:PORT, or rfc2217://HOST:PORT\n"
    "with --rfc2217), for example with RK7153_COM1=<address>. Runs until\n"
    "interrupted (Ctrl-C), serving one driver session after another. The\n"
    "calibrator keeps its settings between sessions; a line it does not\n"
    "understand goes to its error queue (SYST:ERR?). A line may hold several\n"
    "commands separated by ';'.\n"
    "\n"
    "Options:\n"
    "  --model M     60V (or 1): the 60 V / 22 mA model; 30V (or 0): the 30 V / 52 mA\n"
    "                model; default RK7153_MODEL, else 30V (as the tool's)\n"
    "  --listen HOST:PORT\n"
    "                the address to serve (required): [IPV6]:PORT, or PORT alone\n"
    "                for the loopback address; port 0 takes a free one. One client\n"
    "                at a time: another is told so and closed\n"
#else
    "Usage: rk7153-sim [--model 60V|30V]\n"
    "                  [[--link PATH] [--mode OCTAL] | --listen HOST:PORT [--rfc2217]]\n"
    "                  [--prologix [--gpib-address N]...]\n"
    "                  [--trace] [--fault KIND[:COUNT]]... [--baud N] [--settle MS]\n"
    "                  [--version] [--help]\n"
    "\n"
    "Serves one simulated RK7153 calibrator on a pseudo-terminal, speaking the\n"
    "serial framing protocol (STX line ETX, ACK; EOT poll, answer, ACK). The\n"
    "first line printed is the path of the terminal device to open, for example\n"
    "with RK7153_COM1=<path>. Runs until interrupted (SIGINT, SIGTERM or SIGHUP),\n"
    "serving one driver session after another. The calibrator keeps its settings\n"
    "between sessions; a line it does not understand goes to its error queue\n"
    "(SYST:ERR?). A line may hold several commands separated by ';'.\n"
    "\n"
    "Options:\n"
    "  --model M     60V (or 1): the 60 V / 22 mA model; 30V (or 0): the 30 V / 52 mA\n"
    "                model; default RK7153_MODEL, else 30V (as the tool's)\n"
    "  --link PATH   make PATH a symbolic link to the terminal device, replacing an\n"
    "                existing symbolic link (never any other file); removed at exit\n"
    "  --mode OCTAL  the terminal device's permissions (default 0660, a serial\n"
    "                device's: its owner and group may use it); its group is\n"
    "                dialout where that group exists and may be given (by root, or\n"
    "                a member of it). 0666 lets every user open it\n"
    "  --listen HOST:PORT\n"
    "                serve over TCP instead of a pseudo-terminal (the only way on\n"
    "                Windows): [IPV6]:PORT, or PORT alone for the loopback address;\n"
    "                port 0 takes a free one. The first line printed is then the\n"
    "                address for RK7153_COMn (socket://HOST:PORT). One client at a\n"
    "                time: another is told so and closed\n"
#endif
    "  --prologix    serve a GPIB adapter of the ++ command set (++addr, ++read,\n"
    "                ++auto, ++eoi, ++eos, ++eot_enable, ++read_tmo_ms, ++ver,\n"
    "                ++clr, ++ifc, ++spoll, ++rst, ++savecfg; ESC escapes data)\n"
    "                in place of the serial framing protocol, with a simulated\n"
    "                calibrator at each --gpib-address; the driver opens it with\n"
    "                RK7153_GPIB_ADAPTER=prologix:<first line printed>\n"
    "  --gpib-address N\n"
    "                with --prologix: a calibrator at GPIB address N (1 to 30);\n"
    "                repeat for more (default one at 5)\n"
    "  --rfc2217     with --listen: a telnet COM-PORT server (RFC 2217), for\n"
    "                rfc2217://HOST:PORT; it offers its options as soon as a client\n"
    "                connects, as device servers do\n"
    "  --trace       print every byte received (\"  serial <- ...\") and sent\n"
    "                (\"  serial -> ...\"), one line per frame or control byte, and\n"
    "                what a fault did (\"  sim !! ...\"); each line starts with the\n"
    "                time (HH:MM:SS.uuuuuu) and the thread id in brackets\n"
    "  --fault KIND[:COUNT]\n"
    "                misbehave on the next COUNT exchanges (default 1; -1: always).\n"
    "                Repeat the option to queue faults one after the other.\n"
    "                Reply to a command frame with:  nak, eot, silence (no reply),\n"
    "                garbage (the byte 'A'; the line is still taken).\n"
    "                Answer a poll with:  long (150 bytes before ETX), short (1 byte).\n"
    "                nak, eot and silence drop the line.\n"
    "                With --prologix, answer a read with:  silence (the adapter\n"
    "                times out), garbage ('#' for each character), long, short,\n"
    "                late (a second after the adapter's read time-out).\n"
    "  --baud N      send at N baud (10 bits a byte) and take each received byte\n"
    "                only after its wire time (default: memory speed)\n"
    "  --settle MS   the calibrator's processing time for each line, before its\n"
    "                reply (default 0)\n"
    "  --version     print the version\n"
    "  --help        print this text\n";

// Goes to stderr because stdout is reserved for the address line and the trace. Exit code 2 means
// a wrong command line or environment; failures to open or link return 1.
int fail_usage(const std::string &message) {
    std::fprintf(stderr, "rk7153-sim: %s\n\n%s", message.c_str(), usage);
    return 2;
}

// The default range fits a fault's COUNT, where -1 means always. Options with other limits pass
// their own.
bool parse_int(const std::string &text, int &out, long lo = -1, long hi = 1000000) {
    return parse_whole_number(text, lo, hi, out);
}

#if !defined(_WIN32)
// Replaces a symbolic link at path, never a regular file or a directory.
bool make_link(const std::string &target, const std::string &path, std::string &error) {
    // lstat looks at the link itself, so a link left dangling by an earlier run is found and a
    // link to a regular file still counts as a link. If lstat fails, usually because nothing is
    // there, symlink below reports whatever else is wrong.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = path + " exists and is not a symbolic link; not replacing it";
            return false;
        }
        if (unlink(path.c_str()) != 0) {
            error = "cannot remove the old link " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    // symlink never overwrites an existing name, which is why the old link had to go first. If
    // another file takes the name in between, this fails and leaves that file alone.
    if (symlink(target.c_str(), path.c_str()) != 0) {
        error = "cannot create the link " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Removes the link only while it still points at our device.
void remove_link(const std::string &target, const std::string &path) {
    char buf[4096];
    // readlink does not terminate what it writes, so one byte is held back: n is at most 4095 and
    // buf[n] stays inside the buffer.
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0)
        return;
    buf[n] = '\0';
    // If another run has pointed the link at its own terminal since, the targets differ and the
    // link is left for that run.
    if (target == buf)
        unlink(path.c_str());
}
#endif

// Permission bits in octal, "660" or "0660"; false for anything else.
bool parse_mode(const std::string &text, unsigned &out) {
    // Four digits at most keep the value small, 07777 being 4095, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 4)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return false;
        // For "0660" the value goes 0, 6, 54, 432, which is octal 660.
        value = value * 8 + static_cast<unsigned>(c - '0');
    }
    // Four digits can still reach past the nine permission bits: "1777" gives 1023, above 511, and
    // is refused. out is written only on success, so a bad text leaves the caller's value alone.
    if (value > 0777)
        return false;
    out = value;
    return true;
}

// "60V", "30V", "1" or "0"; -1 for anything else.
int parse_model(const std::string &text) {
    if (text == "1" || text == "60V" || text == "60v")
        return RK7153_MODEL_60V_22MA;
    if (text == "0" || text == "30V" || text == "30v")
        return RK7153_MODEL_30V_52MA;
    // Callers test for a negative result, so both model constants must stay zero or above.
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    int model = RK7153_MODEL_DEFAULT, baud = 0, settle = 0;
    // The environment is read before the options, so --model overrides it. An empty variable
    // counts as unset, but a wrong value ends the run before any option is looked at.
    if (const char *env = std::getenv("RK7153_MODEL"); env && *env) {
        model = parse_model(env);
        if (model < 0)
            return fail_usage(std::string("RK7153_MODEL is '") + env + "'; it takes 60V or 30V");
    }
    // mode_given is kept apart from mode because 0 is a valid permission value and cannot stand
    // for "not given".
    bool trace = false, rfc2217 = false, mode_given = false;
    unsigned mode = 0;
    std::string link, listen;
    struct Fault {
        SerialFault kind;
        int count;
    };
    // Faults wait here because the server they go to is opened only after the whole command line
    // has been checked; start() hands them over in the order given.
    std::vector<Fault> faults;
    std::vector<std::string> fault_texts; // parsed once --prologix is known
    bool prologix = false;
    std::vector<int> addresses;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it
        // again as an option. Returns false when the option is the last argument.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("rk7153-sim %s\n", RK7153_SIM_VERSION);
            return 0;
        } else if (arg == "--baud") {
            // The range starts at 1, so the initial baud of 0 can only mean that the option was
            // not given.
            if (!value(v) || !parse_int(v, baud, 1, 4000000))
                return fail_usage("--baud takes a rate from 1 to 4000000");
        } else if (arg == "--settle") {
            if (!value(v) || !parse_int(v, settle, 0, 60000))
                return fail_usage("--settle takes milliseconds from 0 to 60000");
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--model") {
            if (!value(v) || parse_model(v) < 0)
                return fail_usage("--model takes 60V, 30V, 1 or 0");
            model = parse_model(v);
        } else if (arg == "--link") {
            if (!value(v) || v.empty())
                return fail_usage("--link takes a path");
            link = v;
        } else if (arg == "--mode") {
            if (!value(v) || !parse_mode(v, mode))
                return fail_usage("--mode takes permissions in octal, 0 to 0777 (such as 0660)");
            mode_given = true;
        } else if (arg == "--listen") {
            std::string host, port;
            // Parsed here only to refuse a malformed address as a usage error; host and port are
            // dropped, and open() gets the text itself.
            if (!value(v) || !parse_listen_address(v, host, port))
                return fail_usage("--listen takes HOST:PORT, [IPV6]:PORT or PORT");
            listen = v;
        } else if (arg == "--rfc2217") {
            rfc2217 = true;
        } else if (arg == "--fault") {
            if (!value(v))
                return fail_usage("--fault takes KIND[:COUNT]");
            fault_texts.push_back(v);
        } else if (arg == "--prologix") {
            prologix = true;
        } else if (arg == "--gpib-address") {
            int address = 0;
            if (!value(v) || !parse_int(v, address, 1, 30))
                return fail_usage("--gpib-address takes an address from 1 to 30");
            // Each use of the option adds one address. The default of 5 is filled in after the
            // loop and only if none was given.
            addresses.push_back(address);
        } else {
            return fail_usage("unknown argument '" + arg + "'");
        }
    }

    std::vector<std::pair<PrologixFault, int>> adapter_faults;
    for (const std::string &text : fault_texts) {
        const size_t colon = text.find(':');
        // Without a colon, substr gets npos and takes the whole text: "long" is one fault of that
        // kind, "long:3" is three and "long:-1" goes on always.
        const std::string kind = text.substr(0, colon);
        int count = 1;
        if (colon != std::string::npos && !parse_int(text.substr(colon + 1), count))
            return fail_usage("unknown fault '" + text + "'");
        Fault f{SerialFault::none, count};
        PrologixFault p = PrologixFault::none;
        // The two modes have separate sets of fault names. Since the text is parsed after the
        // loop, --fault may come before --prologix, and a name the chosen mode does not have is a
        // usage error.
        if (prologix && parse_prologix_fault(kind, p))
            adapter_faults.emplace_back(p, count);
        else if (!prologix && parse_serial_fault(kind, f.kind))
            faults.push_back(f);
        else
            return fail_usage("unknown fault '" + text + "'");
    }
    if (!addresses.empty() && !prologix)
        return fail_usage("--gpib-address goes with --prologix");
    // Must follow the check above: with the default already added, the list would never be empty
    // and every run without --prologix would be refused.
    if (addresses.empty())
        addresses.push_back(5);
    if (rfc2217 && listen.empty())
        return fail_usage("--rfc2217 goes with --listen");
    // These combinations are checked after the loop so that the order of the options does not
    // matter.
    if (!listen.empty() && !link.empty())
        return fail_usage("--link names the pseudo-terminal; --listen serves TCP instead");
    if (!listen.empty() && mode_given)
        return fail_usage("--mode is the pseudo-terminal's; --listen serves TCP instead");
#if defined(_WIN32)
    if (listen.empty())
        return fail_usage("on Windows the simulator serves TCP only: give --listen HOST:PORT");
#endif

        // Before the path is printed: whoever starts us may signal at once.
#if defined(_WIN32)
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
#else
    // The braces zero sa_flags, so SA_RESTART is off and a signal can break a blocking call with
    // EINTR. That lets serve() return early instead of waiting out its time.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr); // the terminal closed: clean up as for SIGTERM
    // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);
#endif

    // The faults and the timing, then the first line: where to connect.
    auto start = [&](SerialEngine &server, const std::string &where) {
        // Runs once, after open() and before the first serve(), so faults and timing are in place
        // before any byte is handled.
        for (const Fault &f : faults)
            server.add_fault(f.kind, f.count);
        if (prologix) {
            // The adapter gets its faults before it is moved into the server, because the pointer
            // is empty afterwards.
            auto adapter = std::make_unique<PrologixAdapter>(model, addresses);
            for (const auto &[kind, count] : adapter_faults)
                adapter->add_fault(kind, count);
            server.serve_adapter(std::move(adapter));
        }
        server.set_timing(baud, settle);
        std::printf("%s\n", where.c_str());
        // stdout is buffered when it is a pipe, so a program waiting for this line would otherwise
        // hang. Tracing is switched on only afterwards, which keeps the address the first line.
        std::fflush(stdout);
        if (trace)
            server.set_trace([](const std::string &line) {
                // Text and newline go out in a single write so that a trace line stays whole, and
                // the flush shows it as it happens.
                std::string whole = line + "\n";
                std::fwrite(whole.data(), 1, whole.size(), stdout);
                std::fflush(stdout);
            });
    };
    std::string error;

    if (!listen.empty()) {
        TcpServer server(model, rfc2217);
        if (!server.open(listen, error)) {
            std::fprintf(stderr, "rk7153-sim: %s\n", error.c_str());
            return 1;
        }
        // The address is asked for only after open() has succeeded, since with port 0 the number
        // is not known before.
        start(server, server.url());
        // A signal that lands just before the wait begins does not interrupt it, so the 200 ms
        // limit bounds how long the flag can go unseen.
        while (!stop_requested)
            server.serve(200);
        return 0;
    }

#if !defined(_WIN32)
    SerialServer server(model);
    if (!server.open(error, mode_given ? mode : SerialServer::default_mode)) {
        std::fprintf(stderr, "rk7153-sim: %s\n", error.c_str());
        return 1;
    }
    // The link is made before the path is printed, so whoever reads the first line can open either
    // at once. On failure there is no link of this run to remove.
    if (!link.empty() && !make_link(server.slave_path(), link, error)) {
        std::fprintf(stderr, "rk7153-sim: %s\n", error.c_str());
        return 1;
    }
    start(server, server.slave_path());

    // The calibrator lives in server, outside the loop, so its settings last from one session to
    // the next.
    while (!stop_requested)
        server.serve(200);

    // Runs before server is destroyed at the return, so the path compared is still that of this
    // run's terminal. Without --link there is nothing to remove.
    if (!link.empty())
        remove_link(server.slave_path(), link);
#endif
    return 0;
}
