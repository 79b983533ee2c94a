/* A caller that forks with COM1 open: the child opens COM2 (which closes the
 * inherited COM1 first) and ends; COM1 must still be the parent's alone,
 * in exclusive mode and locked. RK7153_COM1 and RK7153_COM2 name two
 * terminals. Exit status: 0 kept, 1 lost, 2 the test could not run. */
#define _DEFAULT_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rk7153.h"

/* The driver's descriptor on path, or -1. */
static int descriptor_on(const char *path) {
    int found = -1;
    DIR *dir = opendir("/proc/self/fd");
    struct dirent *entry;
    if (dir == NULL)
        return -1;
    while ((entry = readdir(dir)) != NULL) {
        char link[300], target[512];
        ssize_t n;
        snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
        n = readlink(link, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (strcmp(target, path) == 0)
            found = atoi(entry->d_name);
    }
    closedir(dir);
    return found;
}

static int exclusive(int fd) {
    int on = -1;
    return ioctl(fd, TIOCGEXCL, &on) == 0 ? on : -1;
}

/* Whether another open of path can take the lock the driver holds. */
static int lock_free(const char *path) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    int free_now;
    if (fd < 0)
        return -1;
    free_now = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free_now;
}

int main(void) {
    const char *first = getenv("RK7153_COM1");
    int handle = 0, fd, status = 0;
    pid_t child;
    if (first == NULL || rk7153_InitSerial(1, 9600, 0, 0, &handle) != 0) {
        fprintf(stderr, "fork_fixture: cannot open COM1\n");
        return 2;
    }
    fd = descriptor_on(first);
    if (fd < 0 || exclusive(fd) != 1 || lock_free(first) != 0) {
        fprintf(stderr, "fork_fixture: COM1 is not open exclusively and locked\n");
        return 2;
    }
    child = fork();
    if (child == 0) {
        int other = 0;
        int opened = rk7153_InitSerial(2, 9600, 0, 0, &other);
        if (opened == 0)
            rk7153_close(other);
        _exit(opened == 0 ? 0 : 3);
    }
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        fprintf(stderr, "fork_fixture: the child could not open COM2\n");
        return 2;
    }
    if (exclusive(fd) != 1) {
        fprintf(stderr, "fork_fixture: the child cleared COM1's exclusive mode\n");
        return 1;
    }
    if (lock_free(first) != 0) {
        fprintf(stderr, "fork_fixture: the child released COM1's lock\n");
        return 1;
    }
    return rk7153_close(handle) == 0 ? 0 : 2;
}
