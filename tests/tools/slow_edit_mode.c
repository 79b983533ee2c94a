/* Preloaded into the tool by a test: each switch of a terminal into a mode
 * without ICANON (the line editor's edit mode) is made 300 ms late, so that
 * whatever the tool shows before the switch is seen well before it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <termios.h>
#include <time.h>

int tcsetattr(int fd, int action, const struct termios *mode) {
    static int (*real)(int, int, const struct termios *);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "tcsetattr");
    if (!real)
        return -1;
    if (!(mode->c_lflag & ICANON)) {
        const struct timespec late = {0, 300 * 1000 * 1000};
        nanosleep(&late, 0);
    }
    return real(fd, action, mode);
}
