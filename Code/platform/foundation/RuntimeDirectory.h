#pragma once

#include <QString>

namespace foundation {

// The folder for the user's sockets and other files of one session
// ($XDG_RUNTIME_DIR). A start outside a desktop session (cron, runuser) has
// none; the libraries then fall back to a folder of their own and print a
// warning on the terminal. Before they look, the program names that folder
// itself: $TMPDIR/runtime-<user>, only the user's, made when missing.
class RuntimeDirectory final {
public:
    RuntimeDirectory() = delete;

    // Sets $XDG_RUNTIME_DIR to the fallback folder when it is unset or
    // empty, and answers the folder in use. A fallback that is not a folder
    // of the user's own, closed to others (a link, another user's, open to
    // the group), is left alone: the variable stays unset, and an empty text
    // comes back. Call it before the application object is made.
    static QString ensure();
    static QString fallbackPath();
};

}  // namespace foundation
