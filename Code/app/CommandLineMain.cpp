// The command line's program: Zolt's commands (--import, --export, --sync,
// --accounts, …), --help and --version, with no window system's libraries
// linked, so that a script's run costs only what the command does. A start
// without a command goes on as the window's program.
#include "app/CommandLine.h"
#include "app/ProgramStart.h"

#include "platform/foundation/Memory.h"

#include <optional>

int main(int argc, char** argv) {
    foundation::returnLargeBlocksWhenFreed();
    if (const std::optional<int> exitCode = CommandLine::answer(argc, argv)) return *exitCode;
    return ProgramStart::replaceWith("zolt-window",
                                     {ProgramStart::folderOf(ProgramStart::ownPath())}, argv);
}
