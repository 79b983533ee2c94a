// rk7153: one-shot commands and an SCPI terminal for the calibrator.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "cli.h"
#include "session.h"

namespace {

void print_output(const tool::Session &s) {
    if (s.json) {
        std::printf("%s\n", s.out.json().c_str());
    } else {
        for (const std::string &line : s.out.lines())
            std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

// The subcommand as typed, "memory store" for a nested one.
std::string command_name(const CLI::App &app) {
    std::string name;
    for (const CLI::App *a = &app; !a->get_subcommands().empty();) {
        a = a->get_subcommands().front();
        name += (name.empty() ? "" : " ") + a->get_name();
    }
    return name;
}

} // namespace

int main(int argc, char **argv) {
    tool::Cli cli;
    tool::build_cli(cli);
    try {
        cli.app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 reports an unknown subcommand or option as a missing subcommand; name it.
        std::vector<std::string> rest = cli.app.remaining();
        if (cli.app.get_subcommands().empty() && !rest.empty() && e.get_exit_code() != 0) {
            const char *kind = rest.front().rfind('-', 0) == 0 ? "option" : "command";
            std::fprintf(stderr, "unknown %s '%s'\nRun with --help for more information.\n", kind,
                         rest.front().c_str());
            return 2;
        }
        // --help is a success; every other parse failure is a usage error.
        return cli.app.exit(e) == 0 ? 0 : 2;
    } catch (const std::exception &e) {
        // Last resort: a word no check above foresaw is still a usage error.
        std::fprintf(stderr, "rk7153: %s\n", e.what());
        return 2;
    }
    if (cli.link.model < 0) {
        try {
            tool::default_model();
        } catch (const std::invalid_argument &e) {
            std::fprintf(stderr, "rk7153: %s\n", e.what());
        }
        return 2;
    }

    tool::Session s;
    s.command = command_name(cli.app);
    s.json = cli.link.json;
    int rc = 0;
    try {
        if (cli.offline) {
            rc = cli.offline(s);
        } else {
            tool::install_signal_handlers();
            tool::open_link(cli.link, s);
            rc = cli.action(s);
        }
        print_output(s);
        // A full disk or a closed pipe must not pass for a success.
        std::cout.flush();
        if (!std::cout || std::ferror(stdout))
            throw std::runtime_error(std::string("cannot write the output: ") +
                                     std::strerror(errno));
    } catch (const tool::Interrupted &e) {
        // The port is closed, then the signal ends us as it would have.
        tool::close_link(s);
        std::signal(e.signo, SIG_DFL);
        std::raise(e.signo);
        return 128 + e.signo;
    } catch (const tool::DriverError &e) {
        tool::report_failure(s, e);
        rc = 1;
    } catch (const tool::UsageError &e) {
        std::fprintf(stderr, "rk7153: %s: %s\n", s.command.c_str(), e.what());
        rc = 2;
    } catch (const std::exception &e) {
        tool::report_failure(s, tool::DriverError("rk7153", 0, e.what(), ""));
        rc = 1;
    }
    int status = tool::close_link(s);
    if (status != 0 && rc == 0) {
        tool::report_failure(s, tool::DriverError("rk7153_close", status));
        rc = 1;
    }
    return rc;
}
