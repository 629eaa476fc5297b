/*
 * Finds the running program's own path through /proc/self/exe, takes the folder part of a path,
 * and replaces this process with a named program, trying each given folder in turn. replaceWith
 * comes back only after every execv has failed; it then prints one line on standard error and
 * answers 1.
 */
#include "app/ProgramStart.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <limits.h>
#include <unistd.h>

std::string ProgramStart::ownPath() {
    char path[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink does not end the text with a null, and a result that fills the whole buffer may be
    // cut short, so either case answers empty.
    if (size <= 0 || size_t(size) >= sizeof path) return {};
    return std::string(path, size_t(size));
}

std::string ProgramStart::folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/zolt" gives "/" rather than an empty folder; "a/b/zolt" gives "a/b".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int ProgramStart::replaceWith(const std::string& name, const std::vector<std::string>& folders,
                              char** argv) {
    // The reason given is the first that is not a missing file: a program
    // that is there but cannot run says more than one that is not there.
    std::string tried;
    int reason = ENOENT;
    std::string reasonPath;
    for (const std::string& folder : folders) {
        // When ownPath was empty, the launcher's folders are both empty, so nothing is tried and
        // reasonPath stays empty, which selects the "folder unknown" message.
        if (folder.empty()) continue;
        const std::string path = folder + "/" + name;
        ::execv(path.c_str(), argv);
        // errno is saved at once, before the string work below can change it.
        const int error = errno;
        tried += (tried.empty() ? "" : ", ") + path;
        // The first path tried always sets the reason; a later one replaces it only when the kept
        // reason is ENOENT and its own is not. For example, ENOENT then EACCES reports EACCES with
        // the second path.
        if (reasonPath.empty() || (reason == ENOENT && error != ENOENT)) {
            reason = error;
            reasonPath = path;
        }
    }
    if (reasonPath.empty())
        std::fprintf(stderr, "zolt: cannot start %s: the folder of this program is unknown\n",
                     name.c_str());
    else if (reason == ENOENT)
        std::fprintf(stderr, "zolt: cannot start %s: %s (looked for %s)\n", name.c_str(),
                     std::strerror(reason), tried.c_str());
    else
        std::fprintf(stderr, "zolt: cannot start %s: %s\n", reasonPath.c_str(),
                     std::strerror(reason));
    return 1;
}
