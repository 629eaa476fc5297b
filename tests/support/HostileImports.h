#pragma once

// Files an import must refuse, from the command line and the window alike,
// without crashing, hanging or flooding its messages.

#include <QString>

#include <vector>

namespace testsupport {

class TempDir;

struct HostileImport {
    QString path;
    // The reason it is refused for, as the message names it after the path.
    QString reason;
};

// Components nested 100,000 deep, a named pipe, a file of one line of 2 MiB,
// an event whose title of 400,000 characters is quoted cut to a line, and a
// link to nothing; made in `dir`.
std::vector<HostileImport> makeHostileImports(const TempDir& dir);

// Lets a reader blocked in opening the named pipe go on (to fail, not hang).
void releasePipe(const QString& path);

}  // namespace testsupport
