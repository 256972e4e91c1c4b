/* The round-trip floor: answers every FRAME bytes received on a tty with the same bytes, until
 * the other end goes away.
 *
 *   bench_floor_echo DEVICE [FRAME]
 */
#include "floor_common.h"

#include <errno.h>
#include <poll.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DEVICE [FRAME]\n", argv[0]);
        return 2;
    }
    const size_t frame = argc > 2 ? (size_t)atol(argv[2]) : 16;
    if (frame == 0 || frame > 4096) return 2;
    int fd = floor_open_raw(argv[1]);
    char pending[8192];
    size_t have = 0;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) return 0;
        ssize_t n = read(fd, pending + have, sizeof pending - have);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return 0; /* the feeder closed its end */
        have += (size_t)n;
        size_t done = 0;
        while (have - done >= frame) {
            if (write(fd, pending + done, frame) != (ssize_t)frame) return 1;
            done += frame;
        }
        for (size_t i = 0; done > 0 && i < have - done; ++i)
            pending[i] = pending[done + i];
        have -= done;
    }
}
