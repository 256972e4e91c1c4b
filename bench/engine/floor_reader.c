/* The receive floor: takes BYTES from a tty as fast as they come and appends them to OUT,
 * opening, appending and closing the file for every read (FRAME 0) or for every FRAME bytes
 * (FRAME 1: one file append per received byte, as with one-byte records). BYTES 0 reads until
 * the other end goes away.
 *
 *   bench_floor_reader DEVICE OUT BYTES [FRAME]
 */
#include "floor_common.h"

#include <errno.h>
#include <poll.h>
#include <string.h>

static void append(const char* path, const char* bytes, size_t count)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(path);
        exit(1);
    }
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            perror("write");
            exit(1);
        }
        bytes += n;
        count -= (size_t)n;
    }
    close(fd);
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s DEVICE OUT BYTES [FRAME]\n", argv[0]);
        return 2;
    }
    const char* out = argv[2];
    const long long total = atoll(argv[3]);
    const size_t frame = argc > 4 ? (size_t)atol(argv[4]) : 0;
    int fd = floor_open_raw(argv[1]);
    static char buffer[65536];
    long long got = 0;
    while (total == 0 || got < total) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) {
            fprintf(stderr, "floor reader: nothing for 60 s after %lld bytes\n", got);
            return 1;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (total == 0 && (n == 0 || (n < 0 && errno == EIO))) break; /* the feeder is done */
        if (n <= 0) {
            fprintf(stderr, "floor reader: read: %s\n", n < 0 ? strerror(errno) : "end");
            return 1;
        }
        if (frame == 0) {
            append(out, buffer, (size_t)n);
        } else {
            for (ssize_t i = 0; i < n; i += (ssize_t)frame)
                append(out, buffer + i, (size_t)(n - i) < frame ? (size_t)(n - i) : frame);
        }
        got += n;
    }
    close(fd);
    return 0;
}
