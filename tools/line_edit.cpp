// The terminal's line editing and history, with libedit.
#include "line_edit.h"

#include <fcntl.h>
#include <histedit.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tool {

namespace {

// $XDG_STATE_HOME/rk7153/history, else ~/.local/state/rk7153/history; the
// folders it needs are made private to the user. Empty when there is no home.
std::string history_path() {
    std::string base;
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            struct passwd *pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/state";
    }
    std::string dir = base + "/rk7153";
    for (size_t at = 1; at != std::string::npos; ++at) {
        at = dir.find('/', at);
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
        if (at == std::string::npos)
            break;
    }
    std::string path = dir + "/history";
    // Only a plain file: a link could point anywhere, and a FIFO would block
    // the terminal in the history's open.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return {};
    struct stat st;
    bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return plain ? path : std::string();
}

const char *prompt(EditLine *) {
    return "rk7153> ";
}

// Ctrl-C while editing is a key, not a signal: it drops the line.
struct Interrupt {
    bool pressed = false;
    bool empty = true;
} interrupt;

unsigned char on_interrupt(EditLine *el, int) {
    const LineInfo *li = el_line(el);
    interrupt.pressed = true;
    interrupt.empty = !li || li->lastchar == li->buffer;
    return CC_EOF;
}

} // namespace

struct LineEditor::Impl {
    EditLine *el = nullptr;
    History *hist = nullptr;
    HistEvent ev{};
    std::string path;
};

LineEditor::LineEditor() : impl_(std::make_unique<Impl>()) {}

LineEditor::~LineEditor() {
    if (impl_->el)
        el_end(impl_->el);
    if (impl_->hist)
        history_end(impl_->hist);
}

bool LineEditor::start(std::string &error) {
    Impl &i = *impl_;
    i.el = el_init("rk7153", stdin, stdout, stderr);
    i.hist = history_init();
    if (!i.el || !i.hist) {
        error = "cannot start line editing";
        return false;
    }
    history(i.hist, &i.ev, H_SETSIZE, 1000);
    history(i.hist, &i.ev, H_SETUNIQUE, 1);
    el_set(i.el, EL_EDITOR, "emacs");
    // libedit puts the terminal back before our handler sees a signal.
    el_set(i.el, EL_SIGNAL, 1);
    el_set(i.el, EL_SETTY, "-d", "-isig", nullptr);
    // The wide call keeps our static names; the narrow one copies them and never frees the copy.
    el_wset(i.el, EL_ADDFN, L"rk7153-interrupt", L"Drop the line", on_interrupt);
    el_set(i.el, EL_BIND, "^C", "rk7153-interrupt", nullptr);
    el_set(i.el, EL_PROMPT, prompt);
    el_set(i.el, EL_HIST, history, i.hist);
    el_source(i.el, nullptr);
    i.path = history_path();
    if (!i.path.empty())
        history(i.hist, &i.ev, H_LOAD, i.path.c_str());
    return true;
}

LineEditor::Got LineEditor::read(std::string &line, bool &empty) {
    int count = 0;
    interrupt = Interrupt{};
    // The terminal in edit mode before the prompt shows: libedit prints the
    // prompt first, and a Ctrl-D typed at once would reach a cooked terminal
    // as its end-of-file mark, which is then read as a NUL and lost.
    el_set(impl_->el, EL_PREP_TERM, 1);
    const char *got = el_gets(impl_->el, &count);
    if (interrupt.pressed) {
        empty = interrupt.empty;
        return Got::interrupt;
    }
    if (got && count > 0) {
        line.assign(got, static_cast<size_t>(count));
        return Got::line;
    }
    return Got::end;
}

void LineEditor::remember(const std::string &line) {
    Impl &i = *impl_;
    history(i.hist, &i.ev, H_ENTER, line.c_str());
    if (!i.path.empty())
        history(i.hist, &i.ev, H_SAVE, i.path.c_str());
}

} // namespace tool
