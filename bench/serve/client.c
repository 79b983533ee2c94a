/* A minimal SCPI raw client for the bench: CLIENTS connections at once, each
 * sending "*IDN?" COUNT times and waiting for its answer line. Prints the
 * median and mean round trip and the total rate of all clients.
 * usage: serve-client LABEL PORT COUNT [CLIENTS] */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Times round trips of a line-based query over loopback TCP, with one thread and one connection
   per client. The main thread sets port, count and times before it starts the clients, which only
   read them. Each client fills its own slice of times, so no lock is needed, and the results are
   read only after the joins. */
static int port, count;
static double *times;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    /* Comparing rather than subtracting keeps differences below 1 ms, which a cast to int would
       turn into 0. */
    return x < y ? -1 : x > y;
}

static void *client(void *arg) {
    /* The argument carries the client's index, not an address: with count 100, client 2 fills
       times[200] to times[299]. */
    double *mine = times + (size_t)(long)arg * (size_t)count;
    struct sockaddr_in a;
    char line[256];
    int s = socket(AF_INET, SOCK_STREAM, 0), on = 1, i;
    struct timeval limit = {30, 0};
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    /* Makes a silent server end recv with an error after 30 s instead of blocking for good. */
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(s, (struct sockaddr *)&a, sizeof a) != 0) {
        perror("serve-client: connect");
        exit(1);
    }
    for (i = 0; i < count; ++i) {
        size_t got = 0;
        double start = now_ms();
        if (send(s, "*IDN?\n", 6, 0) != 6) {
            perror("serve-client: send");
            exit(1);
        }
        /* TCP may deliver the line in pieces; testing got first avoids reading line[-1]. */
        while (got == 0 || line[got - 1] != '\n') {
            ssize_t n = recv(s, line + got, sizeof line - 1 - got, 0);
            /* Zero means the peer closed, negative an error or time-out; an answer reaching 255
               bytes is refused too. */
            if (n <= 0 || got + (size_t)n >= sizeof line - 1) {
                fprintf(stderr, "serve-client: no answer to query %d\n", i);
                exit(1);
            }
            got += (size_t)n;
        }
        mine[i] = now_ms() - start;
    }
    close(s);
    return NULL;
}

int main(int argc, char **argv) {
    const char *label = argc > 1 ? argv[1] : "gateway";
    int clients = argc > 4 ? atoi(argv[4]) : 1, total, i;
    pthread_t threads[64];
    double start, wall, sum = 0.0;
    port = argc > 2 ? atoi(argv[2]) : 5025;
    count = argc > 3 ? atoi(argv[3]) : 100;
    if (count < 1 || count > 100000 || clients < 1 || clients > 64) {
        fprintf(stderr, "usage: serve-client LABEL PORT COUNT [CLIENTS 1-64]\n");
        return 2;
    }
    /* At most 100000 * 64 = 6400000, which fits an int. */
    total = count * clients;
    times = (double *)malloc(sizeof(double) * (size_t)total);
    if (times == NULL)
        return 1;
    start = now_ms();
    for (i = 0; i < clients; ++i)
        pthread_create(&threads[i], NULL, client, (void *)(long)i);
    for (i = 0; i < clients; ++i)
        pthread_join(threads[i], NULL);
    /* Includes thread start and connecting, so the rate does too. */
    wall = now_ms() - start;
    for (i = 0; i < total; ++i)
        sum += times[i];
    qsort(times, (size_t)total, sizeof(double), by_value);
    /* The median is the upper middle value for an even total; 200 queries in 4000 ms give 50.00/s. */
    printf("%-10s %6d queries  median %8.3f ms  mean %8.3f ms  rate %7.2f/s\n", label, total,
           times[total / 2], sum / total, total * 1000.0 / wall);
    free(times);
    return 0;
}
