/*
 * A trace sink that nobody reads costs lines, never a call (Windows):
 *
 *   stalled_trace pipe     the trace into a named pipe whose server reads
 *                          nothing until the calls are done
 *   stalled_trace stderr   the trace to standard error, an anonymous pipe
 *                          read the same way
 *
 * Every call must return; then what came through is read: the call lines and
 * the lines the trace reports lost must make up the calls, the note coming
 * before the last call's line. Prints one line and exits 0 when they do.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "rk7153.h"

#define CALLS 3000 /* far more than a pipe holds */
#define CALL_LINE "rk7153_receive_scpi(0, \"*IDN?\") -> -1"
#define LAST_LINE "rk7153_receive_scpi(0, \"END?\") -> -1"
#define LOST_TEXT " lost: the sink was not taking them"

static DWORD WINAPI make_calls(void *arg) {
    int *wrong = (int *)arg;
    char answer[RK7153_ANSWER_SIZE];
    int i;
    for (i = 0; i < CALLS; ++i)
        if (rk7153_receive_scpi(0, "*IDN?", answer) != -1)
            ++*wrong;
    return 0;
}

static int fail(const char *what) {
    printf("stalled trace: FAIL %s (%lu)\n", what, (unsigned long)GetLastError());
    return 1;
}

int main(int argc, char **argv) {
    HANDLE reader = INVALID_HANDLE_VALUE, writer = INVALID_HANDLE_VALUE, calls;
    int to_stderr, idle, wrong = 0, call_lines = 0, notes = 0, last_seen = 0;
    long lost = 0;
    size_t size = 1 << 20, length = 0;
    char *got, *line, *end, answer[RK7153_ANSWER_SIZE];

    if (argc != 2 || (strcmp(argv[1], "pipe") != 0 && strcmp(argv[1], "stderr") != 0)) {
        fprintf(stderr, "usage: stalled_trace pipe|stderr\n");
        return 2;
    }
    to_stderr = strcmp(argv[1], "stderr") == 0;
    if (to_stderr) {
        if (!CreatePipe(&reader, &writer, NULL, 4096) || !SetStdHandle(STD_ERROR_HANDLE, writer))
            return fail("no pipe for standard error");
        if (rk7153_trace("stderr") != 0)
            return fail("rk7153_trace(\"stderr\")");
    } else {
        char name[64];
        sprintf(name, "\\\\.\\pipe\\rk7153-stalled-%lu", (unsigned long)GetCurrentProcessId());
        reader = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                  4096, 0, NULL);
        if (reader == INVALID_HANDLE_VALUE)
            return fail("no named pipe");
        if (rk7153_trace(name) != 0)
            return fail("rk7153_trace(pipe)");
    }

    calls = CreateThread(NULL, 0, make_calls, &wrong, 0, NULL);
    if (calls == NULL)
        return fail("no thread");
    if (WaitForSingleObject(calls, 20000) != WAIT_OBJECT_0)
        return fail("the calls wait for the trace's reader");
    CloseHandle(calls);
    if (wrong != 0)
        return fail("a call did not return -1");

    /* What went through while nobody read, until no more comes; then the
       last call, whose line must come after the note of the lost ones. */
    got = (char *)malloc(size + 1);
    if (got == NULL)
        return fail("no memory");
    got[0] = '\0';
    for (idle = 0; idle < 50 && length < size;) {
        DWORD available = 0, n = 0;
        if (!PeekNamedPipe(reader, NULL, 0, NULL, &available, NULL))
            return fail("PeekNamedPipe");
        if (available == 0) {
            Sleep(10);
            ++idle;
            continue;
        }
        if (available > size - length)
            available = (DWORD)(size - length);
        if (!ReadFile(reader, got + length, available, &n, NULL))
            return fail("ReadFile");
        length += n;
        idle = 0;
    }
    if (rk7153_receive_scpi(0, "END?", answer) != -1)
        return fail("the last call did not return -1");
    while (length < size) {
        const char *last;
        DWORD n = 0;
        got[length] = '\0';
        if ((last = strstr(got, LAST_LINE)) != NULL && strchr(last, '\n') != NULL)
            break;
        if (!ReadFile(reader, got + length, (DWORD)(size - length), &n, NULL) || n == 0)
            break;
        length += n;
    }
    got[length] = '\0';
    rk7153_trace(NULL);

    for (line = got; *line != '\0'; line = end + 1) {
        const char *note;
        end = strchr(line, '\n');
        if (end == NULL)
            return fail("a line without its end");
        *end = '\0';
        if (last_seen)
            return fail("lines after the last call's");
        if ((note = strstr(line, "] !! ")) != NULL && strstr(line, LOST_TEXT) != NULL) {
            ++notes;
            lost += strtol(note + 5, NULL, 10);
        } else if (strstr(line, CALL_LINE) != NULL) {
            ++call_lines;
        } else if (strstr(line, LAST_LINE) != NULL) {
            last_seen = 1;
        } else {
            printf("stalled trace: unexpected line: %s\n", line);
            return 1;
        }
    }
    if (!last_seen || notes != 1 || lost <= 0 || call_lines + lost != CALLS) {
        printf("stalled trace: FAIL %d calls: %d lines, %ld lost in %d notes, last line %s\n",
               CALLS, call_lines, lost, notes, last_seen ? "seen" : "missing");
        return 1;
    }
    printf("stalled trace (%s): %d calls returned: %d lines, %ld reported lost\n", argv[1], CALLS,
           call_lines, lost);
    return 0;
}
