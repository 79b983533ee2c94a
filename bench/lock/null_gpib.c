/* A GPIB library that does nothing and succeeds at once, so what the
 * benchmark measures is the driver's own path. Every read returns the text
 * of NULL_GPIB_ANSWER and CR LF, as the instrument ends its answers. */
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define CMPL 0x100

static char answer[128];
static long answer_length = -1;
static long last_count;

EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    (void)board, (void)pad, (void)sad, (void)tmo, (void)eot, (void)eos;
    return 1;
}
EXPORT int ibonl(int ud, int v) {
    (void)ud, (void)v;
    return CMPL;
}
EXPORT int ibpad(int ud, int pad) {
    (void)ud, (void)pad;
    return CMPL;
}
EXPORT int ibeos(int ud, int v) {
    (void)ud, (void)v;
    return CMPL;
}
EXPORT int ibconfig(int ud, int option, int value) {
    (void)ud, (void)option, (void)value;
    return CMPL;
}
EXPORT int ibwrt(int ud, const void *bytes, long count) {
    (void)ud, (void)bytes;
    last_count = count;
    return CMPL;
}
EXPORT int ibrd(int ud, void *buffer, long count) {
    (void)ud;
    if (answer_length < 0) {
        const char *text = getenv("NULL_GPIB_ANSWER");
        if (text == NULL)
            text = "";
        answer_length = (long)strlen(text);
        if (answer_length > (long)sizeof answer - 2)
            answer_length = (long)sizeof answer - 2;
        memcpy(answer, text, (size_t)answer_length);
        memcpy(answer + answer_length, "\r\n", 2);
        answer_length += 2;
    }
    last_count = answer_length < count ? answer_length : count;
    if (last_count > 0)
        memcpy(buffer, answer, (size_t)last_count);
    return CMPL;
}
EXPORT int ThreadIberr(void) {
    return 0;
}
EXPORT long ThreadIbcntl(void) {
    return last_count;
}
