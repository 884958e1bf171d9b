/* The least a durable in-place MP3 tag edit can cost: read the ID3v2 tag region at the start
 * of FILE, write it back over itself with one pwrite, and fsync the file. No journal, no
 * parsing beyond the tag header. Usage: pwrite_fsync_limit FILE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int fd = open(argv[1], O_RDWR);
    unsigned char header[10];
    if (fd < 0 || pread(fd, header, 10, 0) != 10) return 1;
    size_t size = 10 + ((size_t)(header[6] & 0x7F) << 21 | (size_t)(header[7] & 0x7F) << 14 |
                        (size_t)(header[8] & 0x7F) << 7 | (size_t)(header[9] & 0x7F));
    unsigned char* region = malloc(size);
    if (!region || pread(fd, region, size, 0) != (ssize_t)size) return 1;
    if (pwrite(fd, region, size, 0) != (ssize_t)size || fsync(fd) != 0) return 1;
    free(region);
    return close(fd) != 0;
}
