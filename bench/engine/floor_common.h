/* What both floor programs share: opening the device end of a pseudo-terminal as a port would
 * (raw bytes, non-blocking) and telling the feeder that the reader is ready. */
#ifndef QUELLMAR_BENCH_FLOOR_COMMON_H
#define QUELLMAR_BENCH_FLOOR_COMMON_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

/* The byte a reader sends once it is set up; the feeder starts when it sees it. */
#define FLOOR_READY_BYTE 0x55

static int floor_open_raw(const char* path)
{
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        perror(path);
        exit(1);
    }
    struct termios tio;
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    tcflush(fd, TCIOFLUSH);
    const unsigned char ready = FLOOR_READY_BYTE;
    if (write(fd, &ready, 1) != 1) {
        perror("ready byte");
        exit(1);
    }
    return fd;
}

#endif
