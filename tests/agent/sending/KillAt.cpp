// Preloaded into the agent program by the crash tests: kills the process with
// SIGKILL, as a power cut or `kill -9` would, just before a chosen file step.
//
//   PARCELO_KILL_AT="unlink|<part of the path>|<n>"   before the n-th unlink of a matching path
//   PARCELO_KILL_AT="rename|<part of the target>|<n>" before the n-th rename onto a matching path
//                                                     (rename, or renameat2 as QFile::rename uses it)
//   PARCELO_KILL_AT="write|<part of the path>|<n>"    before the n-th write into a matching file
//   PARCELO_KILL_WHEN_EXISTS=<path>                   count only calls made while this file exists
//
// libzip renames its finished archive into place, SQLite commits a transaction
// by writing it into its write-ahead log (Parcelo.db-wal), and packaging
// deletes a packed file with unlink.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Target {
    std::string call;
    std::string path;
    int nth = 0;
    std::string whenExists;
};

const Target& target()
{
    static const Target parsed = [] {
        Target t;
        const char* request = std::getenv("PARCELO_KILL_AT");
        if (!request)
            return t;
        const std::string text(request);
        const size_t first = text.find('|');
        const size_t second = text.rfind('|');
        if (first == std::string::npos || second == first)
            return t;
        t.call = text.substr(0, first);
        t.path = text.substr(first + 1, second - first - 1);
        t.nth = std::atoi(text.c_str() + second + 1);
        if (const char* exists = std::getenv("PARCELO_KILL_WHEN_EXISTS"))
            t.whenExists = exists;
        return t;
    }();
    return parsed;
}

void killBefore(const char* call, const char* path)
{
    static int seen = 0;
    const Target& t = target();
    if (t.nth <= 0 || t.call != call || !path || !std::strstr(path, t.path.c_str()))
        return;
    if (!t.whenExists.empty() && ::access(t.whenExists.c_str(), F_OK) != 0)
        return;
    if (++seen == t.nth)
        ::kill(::getpid(), SIGKILL);
}

// The path an open file descriptor refers to, looked up only when writes are watched.
void killBeforeWrite(int fd)
{
    if (target().call != "write")
        return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    killBefore("write", path);
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int unlink(const char* path)
{
    killBefore("unlink", path);
    static const auto next = real<int (*)(const char*)>("unlink");
    return next(path);
}

int rename(const char* from, const char* to)
{
    killBefore("rename", to);
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    killBefore("rename", to);
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return next(fromDir, from, toDir, to, flags);
}

ssize_t write(int fd, const void* data, size_t size)
{
    killBeforeWrite(fd);
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    killBeforeWrite(fd);
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    killBeforeWrite(fd);
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return next(fd, data, size, offset);
}

}  // extern "C"
