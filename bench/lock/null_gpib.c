/* A GPIB library that does nothing and succeeds at once, so what the
 * benchmark measures is the driver's own path. */
#define EXPORT __attribute__((visibility("default")))
#define CMPL 0x100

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
    (void)ud, (void)bytes, (void)count;
    return CMPL;
}
EXPORT int ibrd(int ud, void *buffer, long count) {
    (void)ud, (void)buffer, (void)count;
    return CMPL;
}
EXPORT int ThreadIberr(void) {
    return 0;
}
EXPORT long ThreadIbcntl(void) {
    return 0;
}
