/* Preloaded into the tool by a test: every write of the process environment
 * (setenv, putenv, unsetenv, clearenv) is noted, one name a line, in the
 * file RK7153_ENVIRONMENT_WRITES names, then done as asked. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static void note(const char *call, const char *name) {
    const char *path = getenv("RK7153_ENVIRONMENT_WRITES");
    if (!path)
        return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[256];
    size_t n = 0;
    const char *parts[] = {call, " ", name ? name : "", "\n"};
    for (size_t i = 0; i < sizeof parts / sizeof parts[0]; ++i)
        for (const char *p = parts[i]; *p && n < sizeof line; ++p)
            line[n++] = *p;
    if (write(fd, line, n) < 0) {
        /* the test sees no line and fails on what the tool did instead */
    }
    close(fd);
}

typedef int (*SetenvFn)(const char *, const char *, int);
typedef int (*PutenvFn)(char *);
typedef int (*UnsetenvFn)(const char *);
typedef int (*ClearenvFn)(void);

static void *next(const char *name) {
    return dlsym(RTLD_NEXT, name);
}

int setenv(const char *name, const char *value, int overwrite) {
    SetenvFn real = (SetenvFn)next("setenv");
    note("setenv", name);
    return real ? real(name, value, overwrite) : -1;
}

int putenv(char *text) {
    PutenvFn real = (PutenvFn)next("putenv");
    note("putenv", text);
    return real ? real(text) : -1;
}

int unsetenv(const char *name) {
    UnsetenvFn real = (UnsetenvFn)next("unsetenv");
    note("unsetenv", name);
    return real ? real(name) : -1;
}

int clearenv(void) {
    ClearenvFn real = (ClearenvFn)next("clearenv");
    note("clearenv", "");
    return real ? real() : -1;
}
