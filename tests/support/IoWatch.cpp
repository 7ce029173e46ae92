// A preload library for tests of the built executable: it notes, in the file named by
// ORVANTA_IO_WATCH_LOG, every file the process opens for writing or creates, renames, links or
// removes, every network address it connects or sends to, and every host name it looks up.
// The test then checks the process stayed inside its private folders and on loopback.
//
// One line per event: "write <path>", "connect <address>:<port>", "sendto <address>:<port>",
// "resolve <name>". Relative paths are made absolute against the working or given folder.
// The notes are written with raw system calls, so noting never notes itself.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void note(const char *kind, const char *detail)
{
    const char *log = getenv("ORVANTA_IO_WATCH_LOG");
    if (!log || !*log)
        return;
    char line[PATH_MAX + 128];
    const int length = snprintf(line, sizeof line, "%s %s\n", kind, detail);
    if (length <= 0)
        return;
    const long fd = syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const long ignored = syscall(SYS_write, fd, line, size_t(length) < sizeof line ? size_t(length) : sizeof line - 1);
    (void)ignored;
    syscall(SYS_close, fd);
}

// `path` as an absolute path: relative ones against `dirfd` (AT_FDCWD: the working folder).
void notePath(const char *kind, int dirfd, const char *path)
{
    if (!path)
        return;
    if (path[0] == '/') {
        note(kind, path);
        return;
    }
    char base[PATH_MAX] = {0};
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            strcpy(base, "?");
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t length = readlink(link, base, sizeof base - 1);
        if (length <= 0)
            strcpy(base, "?");
        else
            base[length] = 0;
    }
    char full[2 * PATH_MAX + 2];
    snprintf(full, sizeof full, "%s/%s", base, path);
    note(kind, full);
}

bool writes(int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

bool writes(const char *mode)
{
    return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

void noteAddress(const char *kind, const struct sockaddr *address)
{
    if (!address)
        return;
    char text[INET6_ADDRSTRLEN + 16] = {0};
    char host[INET6_ADDRSTRLEN] = {0};
    if (address->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        snprintf(text, sizeof text, "%s:%u", host, unsigned(ntohs(in->sin_port)));
    } else if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        snprintf(text, sizeof text, "[%s]:%u", host, unsigned(ntohs(in6->sin6_port)));
    } else {
        return;   // local sockets stay on this machine
    }
    note(kind, text);
}

template<typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

// The 64-bit names are the same calls; each pair is written once.
#define WATCH_OPEN(name)                                                                           \
    int name(const char *path, int flags, ...)                                                     \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeArgument(flags, arguments);                                        \
        va_end(arguments);                                                                         \
        if (writes(flags))                                                                         \
            notePath("write", AT_FDCWD, path);                                                     \
        static const auto call = real<int (*)(const char *, int, ...)>(#name);                     \
        return call(path, flags, mode);                                                            \
    }
#define WATCH_OPENAT(name)                                                                         \
    int name(int dirfd, const char *path, int flags, ...)                                          \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeArgument(flags, arguments);                                        \
        va_end(arguments);                                                                         \
        if (writes(flags))                                                                         \
            notePath("write", dirfd, path);                                                        \
        static const auto call = real<int (*)(int, const char *, int, ...)>(#name);                \
        return call(dirfd, path, flags, mode);                                                     \
    }
#define WATCH_CREAT(name)                                                                          \
    int name(const char *path, mode_t mode)                                                        \
    {                                                                                              \
        notePath("write", AT_FDCWD, path);                                                         \
        static const auto call = real<int (*)(const char *, mode_t)>(#name);                       \
        return call(path, mode);                                                                   \
    }
#define WATCH_FOPEN(name)                                                                          \
    FILE *name(const char *path, const char *mode)                                                 \
    {                                                                                              \
        if (writes(mode))                                                                          \
            notePath("write", AT_FDCWD, path);                                                     \
        static const auto call = real<FILE *(*)(const char *, const char *)>(#name);               \
        return call(path, mode);                                                                   \
    }

WATCH_OPEN(open)
WATCH_OPEN(open64)
WATCH_OPENAT(openat)
WATCH_OPENAT(openat64)
WATCH_CREAT(creat)
WATCH_CREAT(creat64)
WATCH_FOPEN(fopen)
WATCH_FOPEN(fopen64)

int mkdir(const char *path, mode_t mode)
{
    notePath("write", AT_FDCWD, path);
    static const auto call = real<int (*)(const char *, mode_t)>("mkdir");
    return call(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    notePath("write", dirfd, path);
    static const auto call = real<int (*)(int, const char *, mode_t)>("mkdirat");
    return call(dirfd, path, mode);
}

int rename(const char *from, const char *to)
{
    notePath("write", AT_FDCWD, from);
    notePath("write", AT_FDCWD, to);
    static const auto call = real<int (*)(const char *, const char *)>("rename");
    return call(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    notePath("write", fromfd, from);
    notePath("write", tofd, to);
    static const auto call = real<int (*)(int, const char *, int, const char *)>("renameat");
    return call(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    notePath("write", fromfd, from);
    notePath("write", tofd, to);
    static const auto call = real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return call(fromfd, from, tofd, to, flags);
}

int link(const char *from, const char *to)
{
    notePath("write", AT_FDCWD, to);
    static const auto call = real<int (*)(const char *, const char *)>("link");
    return call(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    notePath("write", tofd, to);
    static const auto call = real<int (*)(int, const char *, int, const char *, int)>("linkat");
    return call(fromfd, from, tofd, to, flags);
}

int symlink(const char *target, const char *path)
{
    notePath("write", AT_FDCWD, path);
    static const auto call = real<int (*)(const char *, const char *)>("symlink");
    return call(target, path);
}

int symlinkat(const char *target, int dirfd, const char *path)
{
    notePath("write", dirfd, path);
    static const auto call = real<int (*)(const char *, int, const char *)>("symlinkat");
    return call(target, dirfd, path);
}

int unlink(const char *path)
{
    notePath("write", AT_FDCWD, path);
    static const auto call = real<int (*)(const char *)>("unlink");
    return call(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    notePath("write", dirfd, path);
    static const auto call = real<int (*)(int, const char *, int)>("unlinkat");
    return call(dirfd, path, flags);
}

int rmdir(const char *path)
{
    notePath("write", AT_FDCWD, path);
    static const auto call = real<int (*)(const char *)>("rmdir");
    return call(path);
}

int truncate(const char *path, off_t length)
{
    notePath("write", AT_FDCWD, path);
    static const auto call = real<int (*)(const char *, off_t)>("truncate");
    return call(path, length);
}

int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    noteAddress("connect", address);
    static const auto call = real<int (*)(int, const struct sockaddr *, socklen_t)>("connect");
    return call(fd, address, length);
}

ssize_t sendto(int fd, const void *buffer, size_t size, int flags, const struct sockaddr *address, socklen_t length)
{
    noteAddress("sendto", address);
    static const auto call = real<ssize_t (*)(int, const void *, size_t, int, const struct sockaddr *, socklen_t)>("sendto");
    return call(fd, buffer, size, flags, address, length);
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **result)
{
    if (node)
        note("resolve", node);
    static const auto call = real<int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **)>("getaddrinfo");
    return call(node, service, hints, result);
}

} // extern "C"
