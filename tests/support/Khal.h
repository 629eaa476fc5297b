#pragma once
// khal's view of a calendar folder of the store, as a user of both programs
// sees it: `khal list` with a configuration and a cache of the test's own.

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testsupport {

class Khal final {
public:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("khal")); }

    // `khal list FROM DAYS` of the folder (times in UTC), each event in
    // `format` when given (khal's --format); empty with the reason in `error`
    // when khal failed.
    QString list(const QString& folder, const QString& from, int days, QString* error = nullptr,
                 const QString& format = {}) const {
        const QString config =
            QStringLiteral(
                "[calendars]\n[[feed]]\npath = %1\ntype = calendar\n[locale]\n"
                "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                "default_timezone = UTC\nlocal_timezone = UTC\n")
                .arg(folder);
        home_.write(QStringLiteral("config"), config.toUtf8());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.file(QStringLiteral("data")));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        // Whatever locale the test set for itself: one that Python knows.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        QStringList args{QStringLiteral("-c"), home_.file(QStringLiteral("config")),
                         QStringLiteral("list")};
        if (!format.isEmpty()) args << QStringLiteral("--format") << format;
        p.start(program(), args << from << QStringLiteral("%1d").arg(days));
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            if (error) *error = QString::fromUtf8(p.readAllStandardError());
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    TempDir home_;
};

}  // namespace testsupport
