#pragma once

#include <QString>

#include <optional>

// The command line's own answers: --help and --version are answered on the
// terminal before any window system is needed, and a mistyped option is
// reported. Arguments meant for the GUI toolkit (-platform, -style, …) are
// left to it.
class CommandLine final {
public:
    // Answers --help or --version (or reports a mistake) when the command line
    // asks for it, and gives the exit code; nothing when the program goes on.
    static std::optional<int> answer(int argc, char** argv);

    // How the program runs when it goes on: the window, or only the reminders
    // (--reminders); and the event a reminder's "Open" asks the window to show
    // (its UID and occurrence, as the reminders pass it). A service the
    // background preference started (--from-preference) ends with that
    // preference's autostart entry.
    struct Start {
        bool remindersOnly = false;
        bool remindersFromPreference = false;
        QString showEvent;
    };
    static Start start(int argc, char** argv);
};
