// Preloaded into the agent program by the crash tests: kills the process with
// SIGKILL, as a power cut or `kill -9` would, just before a chosen file step.
//
//   PARCELO_KILL_AT="unlink|<part of the path>|<n>"   before the n-th unlink of a matching path
//   PARCELO_KILL_AT="rename|<part of the target>|<n>" before the n-th rename onto a matching path
//   PARCELO_KILL_WHEN_EXISTS=<path>                   count only calls made while this file exists
//
// Only these two calls are watched: libzip renames its finished archive into
// place, SQLite commits a transaction by unlinking its journal, and packaging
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
        const char* spec = std::getenv("PARCELO_KILL_AT");
        if (!spec)
            return t;
        const std::string text(spec);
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

}  // extern "C"
