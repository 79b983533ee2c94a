/*
 * Calls from several threads at once, built for Linux and for 32-bit Windows
 * from this one file:
 *
 *   threads gpib     eight threads, each on its own address of the GPIB
 *                    library RK7153_GPIB_LIBRARY names, open, set and read
 *                    back their own values, and close, again and again
 *   threads serial   four threads share the serial handle on COM1, each
 *                    reading back its own memory label
 *
 * Prints one line per thread and exits 0 when every call returned what it
 * should.
 */
#include <stdio.h>
#include <string.h>

#include "rk7153.h"

#if defined(_WIN32)
#include <windows.h>
typedef HANDLE thread_t;
#define THREAD_FUNCTION DWORD WINAPI
typedef LPTHREAD_START_ROUTINE thread_body;
/* Both versions return nonzero on success, so run can test them alike; pthread_create itself
   returns 0 on success, hence the comparison there. */
static int thread_start(thread_t *t, thread_body body, void *arg) {
    *t = CreateThread(NULL, 0, body, arg, 0, NULL);
    return *t != NULL;
}
/* A finished thread's handle stays open until it is closed, so the wait comes first and the close
   after it. */
static void thread_join(thread_t t) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}
#else
#include <pthread.h>
typedef pthread_t thread_t;
#define THREAD_FUNCTION void *
typedef void *(*thread_body)(void *);
static int thread_start(thread_t *t, thread_body body, void *arg) {
    return pthread_create(t, NULL, body, arg) == 0;
}
static void thread_join(thread_t t) {
    pthread_join(t, NULL);
}
#endif

/* Sizes both arrays in run, so no caller may ask for more threads than this: gpib uses all 8,
   serial 4. */
#define MAX_THREADS 8
#define GPIB_SESSIONS 4
#define GPIB_ROUNDS 10
#define SERIAL_ROUNDS 25

/* One thread's input and result. Each thread writes only to its own struct and run reads it after
   the join, so no lock is needed. */
struct worker {
    int index;
    int failed;
    char detail[200];
};

static THREAD_FUNCTION gpib_worker(void *arg) {
    struct worker *w = (struct worker *)arg;
    int address = w->index + 1;
    int s, r;
    /* Every loop stops at the first failure, so detail keeps the message of what went wrong first. */
    for (s = 0; s < GPIB_SESSIONS && !w->failed; ++s) {
        int handle = 0;
        int status = rk7153_InitGpib(address, 0, &handle);
        if (status != 0) {
            w->failed = 1;
            sprintf(w->detail, "open returned %d", status);
            break;
        }
        for (r = 0; r < GPIB_ROUNDS && !w->failed; ++r) {
            /* Binary fractions read back exactly. */
            double value = address + 0.125 * (s * GPIB_ROUNDS + r), read = -1.0;
            /* The value differs in each of a thread's 40 rounds, so a stale reading is caught:
               address 3 in session 2, round 4 writes 3 + 0.125 * 24 = 6.0. The smallest value is
               1.0, so the initial -1.0 in read can't match one. */
            int unit = -1;
            int set =
                rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, value, RK7153_MODEL_60V_22MA);
            int get = rk7153_GetConfigOutputStatus(handle, &unit, &read);
            if (set != 0 || get != 0 || unit != RK7153_UNIT_V || read != value) {
                w->failed = 1;
                sprintf(w->detail, "wrote %.6f, read %.6f (set %d, get %d)", value, read, set, get);
            }
        }
        /* Runs after a failed round too, so the handle is given back; its status is recorded only
           if nothing failed earlier. */
        status = rk7153_close(handle);
        if (status != 0 && !w->failed) {
            w->failed = 1;
            sprintf(w->detail, "close returned %d", status);
        }
    }
    return 0;
}

static THREAD_FUNCTION serial_worker(void *arg) {
    struct worker *w = (struct worker *)arg;
    int label_number = w->index + 1, r;
    char expected[32];
    /* Nothing here writes the labels: the instrument must already hold LABEL1 to LABEL4 for the
       four threads to pass. */
    sprintf(expected, "LABEL%d", label_number);
    for (r = 0; r < SERIAL_ROUNDS && !w->failed; ++r) {
        char label[RK7153_ANSWER_SIZE] = "";
        /* The handle is the fixed number 1, so main must have opened port 1 before these threads
           start. */
        int status = rk7153_GetMemoryLabel(1, label_number, label);
        if (status != 0 || strcmp(label, expected) != 0) {
            w->failed = 1;
            /* The precision of 40 keeps a long answer from overrunning detail. */
            sprintf(w->detail, "round %d: read \"%.40s\" (status %d)", r, label, status);
        }
    }
    return 0;
}

static int run(thread_body body, int count) {
    struct worker workers[MAX_THREADS];
    thread_t threads[MAX_THREADS];
    int i, failures = 0;
    for (i = 0; i < count; ++i) {
        /* Zeroing gives failed = 0 and an empty detail; index must be set before the start,
           because the thread reads it at once. */
        memset(&workers[i], 0, sizeof workers[i]);
        workers[i].index = i;
        if (!thread_start(&threads[i], body, &workers[i])) {
            printf("thread %d: not started\n", i);
            return 1;
        }
    }
    for (i = 0; i < count; ++i)
        thread_join(threads[i]);
    for (i = 0; i < count; ++i) {
        printf("thread %d: %s\n", i, workers[i].failed ? workers[i].detail : "ok");
        failures += workers[i].failed;
    }
    return failures != 0;
}

int main(int argc, char **argv) {
    int handle = 0, status, failed;
    if (argc == 2 && strcmp(argv[1], "gpib") == 0)
        return run(gpib_worker, MAX_THREADS);
    if (argc != 2 || strcmp(argv[1], "serial") != 0) {
        fprintf(stderr, "usage: threads gpib|serial\n");
        return 2;
    }
    /* Opened once, ahead of the threads, since serial_worker opens nothing itself. */
    status = rk7153_InitSerial(1, 9600, 0, 0, &handle);
    if (status != 0) {
        printf("serial open returned %d\n", status);
        return 1;
    }
    failed = run(serial_worker, 4);
    status = rk7153_close(handle);
    if (status != 0)
        printf("close returned %d\n", status);
    return failed || status != 0;
}
