// Zolt's launcher, the `zolt` that desktops and scripts start. The command
// line's commands go to a program that links no window system's libraries
// (loading them would cost every script's run tens of milliseconds), the rest
// to the window's program. The choice only spares work: the command line's
// program hands a start without a command on to the window's, and the
// window's answers every command itself.
#include "app/ProgramStart.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The command line's own options: the commands, help and version, and the
// options the commands take, so that a mistake in those is reported by the
// same program. The toolkit's options (-platform, -name, -sync, …) are
// spelled with one dash and are none of them.
bool isCommandLineOption(std::string_view arg) {
    static constexpr std::string_view kLongOptions[] = {
        "help",           "help-all",    "version", "import",      "export",   "calendar",
        "on-duplicate",   "add-account", "user",    "description", "accounts", "sync",
        "remove-account", "subscribe",   "name",    "every"};
    if (arg == "-h" || arg == "-v" || arg == "-?") return true;
    if (!arg.starts_with("--")) return false;
    const std::string_view name = arg.substr(2, arg.find('=') - 2);
    return std::find(std::begin(kLongOptions), std::end(kLongOptions), name) !=
           std::end(kLongOptions);
}

}  // namespace

int main(int argc, char** argv) {
    bool command = false;
    // After "--" every argument is a plain one.
    for (int i = 1; i < argc && !command && std::string_view(argv[i]) != "--"; ++i)
        command = isCommandLineOption(argv[i]);
    // The window writes this program's path, not its own, for later starts
    // (the reminder service's autostart entry).
    const std::string self = ProgramStart::ownPath();
    if (!self.empty()) ::setenv(ProgramStart::kLauncherVariable, self.c_str(), 1);
    // Beside this program in the build, in the library folder once installed.
    const std::string folder = ProgramStart::folderOf(self);
    const std::vector<std::string> folders = {
        folder, folder.empty() ? std::string() : folder + "/" ZOLT_PROGRAMS_FROM_LAUNCHER};
    return ProgramStart::replaceWith(command ? "zolt-cli" : "zolt-window", folders, argv);
}
