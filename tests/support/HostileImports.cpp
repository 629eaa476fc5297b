/*
 * Builds the files an import must refuse, each paired with the reason its refusal message names
 * after the path. Three are written as regular files through the add helper, while the named pipe
 * and the dangling link are made with system calls and only their paths recorded. releasePipe lets
 * a reader stuck opening the pipe go on.
 */
#include "support/HostileImports.h"

#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

std::vector<HostileImport> makeHostileImports(const TempDir& dir) {
    std::vector<HostileImport> out;
    auto add = [&](const QString& name, const QByteArray& text, const QString& reason) {
        dir.write(name, text);
        out.push_back({dir.file(name), reason});
    };
    QStringList nested = {QStringLiteral("DTSTART:20260310T100000Z"),
                          QStringLiteral("SUMMARY:Nested")};
    // 100,000 BEGIN:VALARM lines before as many END:VALARM lines nest the alarms 100,000 deep, far
    // past the 16 the reason cites.
    for (int i = 0; i < 100000; ++i) nested << QStringLiteral("BEGIN:VALARM");
    for (int i = 0; i < 100000; ++i) nested << QStringLiteral("END:VALARM");
    add(QStringLiteral("nested.ics"), eventFile(QStringLiteral("nested@example.org"), nested),
        QStringLiteral(": \"Nested\" nests its components more than 16 deep"));

    // add would write a regular file, so the pipe is made with mkfifo and pushed by hand.
    const QString pipe = dir.file(QStringLiteral("pipe.ics"));
    ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
    out.push_back(
        {pipe, QStringLiteral(" cannot be read: it is a named pipe, not a regular file")});

    // Line ends of a single CR make the file one line.
    QByteArray oneLine =
        eventFile(QStringLiteral("line@example.org"),
                  {QStringLiteral("DTSTART:20260310T100000Z"),
                   QStringLiteral("SUMMARY:") + QString(2 << 20, QLatin1Char('x'))});
    oneLine.replace("\r\n", "\r");
    add(QStringLiteral("oneline.ics"), oneLine,
        QStringLiteral(" has a line longer than 1 MiB (line 1)"));

    // "Long" repeated 100,000 times is 400,000 characters; the reason quotes only the first 60,
    // then an ellipsis.
    const QString title = QStringLiteral("Long").repeated(100000);
    add(QStringLiteral("title.ics"),
        eventFile(QStringLiteral("title@example.org"),
                  {QStringLiteral("DTSTART;TZID=Mars/Olympus:20260310T100000"),
                   QStringLiteral("SUMMARY:") + title}),
        QStringLiteral(": \"%1\u2026\" names the time zone \"Mars/Olympus\"").arg(title.left(60)));

    const QString dangling = dir.file(QStringLiteral("dangling.ics"));
    // gone.ics is never written, so the link points at nothing.
    QFile::link(dir.file(QStringLiteral("gone.ics")), dangling);
    out.push_back({dangling, QStringLiteral(" cannot be read: it is a link to \"%1\", which does "
                                            "not exist")
                                 .arg(dir.file(QStringLiteral("gone.ics")))});
    return out;
}

void releasePipe(const QString& path) {
    // Opening the write end without blocking completes a reader's blocking open, and closing it at
    // once gives that reader end of file; with no reader the open fails and nothing is closed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

}  // namespace testsupport
