#pragma once

#include <string>
#include <vector>

// How Zolt's programs hand a start on to one another: the launcher (`zolt`)
// to the command line's program or the window's, the command line's program
// to the window's when it finds no command. The arguments go on unchanged,
// the first too, so that messages and the application's name stay "zolt".
// Plain C++ without Qt: the launcher links nothing else.
class ProgramStart final {
public:
    ProgramStart() = delete;

    // The environment variable that carries the launcher's path to the
    // program it starts, for what that program writes for later starts.
    static constexpr const char* kLauncherVariable = "ZOLT_LAUNCHER";

    // The running program's own path; empty when the system does not say.
    static std::string ownPath();
    // The folder part of `path` ("" for a name without one).
    static std::string folderOf(const std::string& path);

    // Runs the program `name` from the first of `folders` that holds it, in
    // place of this process, with `argv`. Comes back only when none could be
    // started, having said why on standard error; the exit code is then 1.
    static int replaceWith(const std::string& name, const std::vector<std::string>& folders,
                           char** argv);
};
