// A preload library for tests of the built executable: it holds the process's start at one
// file. The first time any thread opens or looks at (lstat) the path named by
// ORVANTA_OPEN_HOLD_PATH, that thread writes "open-hold: held" to standard error and then waits
// until the FIFO named by ORVANTA_OPEN_HOLD_FIFO has been opened for writing and closed again;
// only then does the call go ahead. The other threads run on meanwhile: a test sees the process
// as a slow start does.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> held{false};

void holdAt(const char *path)
{
    const char *at = getenv("ORVANTA_OPEN_HOLD_PATH");
    const char *fifo = getenv("ORVANTA_OPEN_HOLD_FIFO");
    if (!path || !at || !fifo || strcmp(path, at) != 0 || held.exchange(true))
        return;
    static const char line[] = "open-hold: held\n";
    const long written = syscall(SYS_write, 2, line, sizeof line - 1);
    (void)written;
    // Blocks until the test opens the FIFO for writing, then reads until it closes it.
    const long fd = syscall(SYS_openat, AT_FDCWD, fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[64];
    while (syscall(SYS_read, fd, buffer, sizeof buffer) > 0) {
    }
    syscall(SYS_close, fd);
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

#define HOLD_OPEN(name)                                                                            \
    int name(const char *path, int flags, ...)                                                     \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeArgument(flags, arguments);                                        \
        va_end(arguments);                                                                         \
        holdAt(path);                                                                              \
        static const auto call = real<int (*)(const char *, int, ...)>(#name);                     \
        return call(path, flags, mode);                                                            \
    }
#define HOLD_OPENAT(name)                                                                          \
    int name(int dirfd, const char *path, int flags, ...)                                          \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeArgument(flags, arguments);                                        \
        va_end(arguments);                                                                         \
        holdAt(path);                                                                              \
        static const auto call = real<int (*)(int, const char *, int, ...)>(#name);                \
        return call(dirfd, path, flags, mode);                                                     \
    }

#define HOLD_LSTAT(name, Stat)                                                                     \
    int name(const char *path, struct Stat *info) noexcept                                         \
    {                                                                                              \
        holdAt(path);                                                                              \
        static const auto call = real<int (*)(const char *, struct Stat *)>(#name);                \
        return call(path, info);                                                                   \
    }

HOLD_OPEN(open)
HOLD_OPEN(open64)
HOLD_OPENAT(openat)
HOLD_OPENAT(openat64)
HOLD_LSTAT(lstat, stat)
HOLD_LSTAT(lstat64, stat64)

} // extern "C"
