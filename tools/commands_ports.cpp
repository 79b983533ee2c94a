// ports: the serial ports of this machine, and what answers on them.
#include <cstdlib>

#include "cli.h"
#include "os.h"
#include "rk7153.h"

namespace tool {

namespace {

// The limits named in this help are constants of the code below: COM1 to COM4 in list_ports and
// the probe loop, GPIB 1 to 30 in the scan, 1 s where --timeout is not above 0. A change there
// needs the same change here.
std::string ports_footer() {
    return std::string("Without --probe nothing is opened: the list comes from ") +
           help_ports_source +
           ", then the device each "
           "of COM1 to COM4 maps to (RK7153_COMn, "
           "else the default). --probe asks *IDN? of the --device port, or else of each port an "
           "RK7153_COMn names, and with --gpib-scan of GPIB addresses 1 to 30 (through the "
           "--adapter GPIB adapter, or RK7153_GPIB_ADAPTER's, when one is named), each within "
           "--timeout (default 1 s), and prints what answered; it fails when nothing did.";
}

// Whether the GPIB opens go to an adapter: set for this run or in the environment.
bool gpib_adapter_named(const LinkOptions &link) {
    const char *v = std::getenv("RK7153_GPIB_ADAPTER");
    // A variable that is set but empty counts as not set, as in com_device.
    return !link.adapter.empty() || (v && *v);
}

// Returns the device and reports through set where it came from. RK7153_COM2=/dev/ttyS5 gives that
// path for n = 2 with set true; an unset or empty variable gives default_com_device(2) with set
// false. The probe skips ports by this flag.
std::string com_device(int n, bool &set) {
    std::string name = "RK7153_COM" + std::to_string(n);
    const char *v = std::getenv(name.c_str());
    set = v && *v;
    return set ? v : default_com_device(n);
}

void list_ports(Session &s) {
    s.out.open_list("ports");
    for (const auto &[path, target] : serial_ports()) {
        s.out.open_item();
        s.out.word("path", path);
        if (!target.empty())
            s.out.word("target", target);
        s.out.close();
    }
    s.out.close();
    s.out.open_list("com");
    for (int n = 1; n <= 4; ++n) {
        bool set = false;
        std::string device = com_device(n, set);
        s.out.open_item();
        s.out.word("port", "COM" + std::to_string(n));
        s.out.word("device", device);
        // The device is printed as mapped, without a look whether it exists; this names the
        // variable that decided.
        s.out.word("from", set ? "RK7153_COM" + std::to_string(n) : std::string("default"));
        s.out.close();
    }
    s.out.close();
}

// The library's reason when the bus cannot be reached: no GPIB library
// could be loaded ("cannot load libgpib.so.0: ..."), or, with an adapter,
// its port cannot be opened or no adapter answers there; else "".
std::string gpib_library_missing(int status, bool adapter) {
    if (status != RK7153_ERR_GPIB_NO_SLOT)
        return {};
    // What stays is the reason alone. Without an adapter, "open: cannot load libgpib.so.0: not
    // found (7)" loses what stands before "cannot load" and the final " (7)"; with one, the text
    // after the first ": " is kept. rfind takes the last " (", so an earlier one in the reason
    // survives.
    std::string detail = last_error_detail();
    size_t at = detail.find(adapter ? ": " : "cannot load ");
    if (at == std::string::npos)
        return {};
    detail.erase(0, adapter ? at + 2 : at);
    size_t code = detail.rfind(" (");
    if (code != std::string::npos)
        detail.erase(code);
    return detail;
}

// One probe: opens, asks *IDN?, closes; true when it answered. A GPIB probe
// that cannot reach the bus says so once, as the port "GPIB", and sets missing.
bool probe(Session &s, const std::string &name, const std::function<int(int *)> &open,
           std::string *missing = nullptr, bool adapter = false) {
    int handle = 0;
    int status = open(&handle);
    // Only GPIB probes pass missing. Each of them assigns it, empty while the bus can be reached,
    // and the scan loop reads it as its stop condition.
    if (missing && !(*missing = gpib_library_missing(status, adapter)).empty()) {
        s.out.open_item();
        s.out.word("port", "GPIB");
        s.out.word("error", *missing);
        s.out.close();
        return false;
    }
    s.out.open_item();
    s.out.word("port", name);
    char answer[RK7153_ANSWER_SIZE] = "";
    if (status == 0)
        status = rk7153_receive_scpi(handle, "*IDN?", answer);
    // handle stays 0 unless the open filled it, so a port whose query failed is still closed.
    if (handle > 0)
        rk7153_close(handle);
    bool answered = status == 0 && answer[0] != '\0';
    if (answered)
        s.out.word("answer", answer);
    else
        s.out.word("error", status != 0 ? status_text(status) : std::string("empty answer"));
    s.out.close();
    check_signal();
    return answered;
}

} // namespace

void port_commands(Cli &cli) {
    CLI::App *ports = command(cli, "ports", "List the serial ports; --probe asks who answers.");
    ports->footer(ports_footer());
    // A deque keeps references to its elements valid while more are appended, so CLI11 and the
    // callback can hold these while other subcommands add theirs.
    int &do_probe = cli.ints.emplace_back(0);
    int &scan = cli.ints.emplace_back(0);
    ports->add_flag("--probe", do_probe, "Ask *IDN? of the ports (and GPIB addresses)");
    ports->add_flag("--gpib-scan", scan, "With --probe: also GPIB addresses 1 to 30");
    ports->callback([&cli, &do_probe, &scan] {
        bool p = do_probe != 0, g = scan != 0;
        LinkOptions link = cli.link;
        cli.offline = [p, g, link](Session &s) {
            if (!p) {
                list_ports(s);
                return 0;
            }
            install_signal_handlers();
            // A time-out not above 0 becomes "1.000000", and 0.5 becomes "0.500000".
            std::string seconds = std::to_string(link.timeout > 0 ? link.timeout : 1.0);
            check(rk7153_set_setting("RK7153_SERIAL_TIMEOUT", seconds.c_str()),
                  "rk7153_set_setting");
            check(rk7153_set_setting("RK7153_GPIB_TIMEOUT", seconds.c_str()), "rk7153_set_setting");
            int answered = 0;
            s.out.open_list("probe");
            for (int n = 1; n <= 4; ++n) {
                bool set = false;
                std::string device = com_device(n, set);
                if (!link.device.empty()) {
                    // With --device one port is probed, the one numbered link.serial, and its
                    // variable is overridden because rk7153_InitSerial takes a number and no path.
                    // Without --device, a port that has only a default device is left alone.
                    if (n != link.serial)
                        continue;
                    check(rk7153_set_setting(("RK7153_COM" + std::to_string(n)).c_str(),
                                             link.device.c_str()),
                          "rk7153_set_setting");
                    device = link.device;
                } else if (!set) {
                    continue;
                }
                answered += probe(s, "COM" + std::to_string(n) + " " + device, [&](int *h) {
                    return rk7153_InitSerial(n, link.baud, link.format, 0, h);
                });
            }
            std::string missing;
            if (g && !link.adapter.empty())
                check(rk7153_set_setting("RK7153_GPIB_ADAPTER", link.adapter.c_str()),
                      "rk7153_set_setting");
            const bool adapter = g && gpib_adapter_named(link);
            // The first address that finds the bus out of reach fills missing and ends the scan,
            // so the list holds one "GPIB" entry and not thirty.
            for (int a = 1; g && a <= 30 && missing.empty(); ++a)
                answered += probe(
                    s, "GPIB " + std::to_string(a),
                    [a](int *h) { return rk7153_InitGpib(a, 0, h); }, &missing, adapter);
            s.out.close();
            if (answered > 0)
                return 0;
            report_failure(s, DriverError("ports", 0, "nothing answered", ""));
            return 1;
        };
    });
}

} // namespace tool
