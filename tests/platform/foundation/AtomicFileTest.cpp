#include "platform/foundation/AtomicFile.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace foundation;

TEST(AtomicFile, WritesAndReplaces) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("sub/a.txt"));
    ASSERT_TRUE(writeFileAtomically(path, "one"));
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_EQ(dir.read(QStringLiteral("sub/a.txt")), "two");
    // No temporary files are left behind.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden).size(),
              1);
}

TEST(AtomicFile, InterruptedWriteLeavesTheOldFileIntact) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("a.txt"));
    ASSERT_TRUE(writeFileAtomically(path, "old contents"));
    testhooks::interruptNextAtomicWrite();
    QString error;
    EXPECT_FALSE(writeFileAtomically(path, "new", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("a.txt")), "old contents");
}

TEST(AtomicFile, ReportsAFolderThatCannotBeWritten) {
    QString error;
    EXPECT_FALSE(writeFileAtomically(QStringLiteral("/proc/zolt-no/such"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AtomicFile, WritesThroughASymbolicLink) {
    // Settings and calendar files kept elsewhere and linked in: the target gets
    // the data and the link stays a link.
    testsupport::TempDir dir;
    ASSERT_TRUE(writeFileAtomically(dir.file(QStringLiteral("real/settings.plist")), "old"));
    const QString link = dir.file(QStringLiteral("settings.plist"));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/settings.plist"), link));
    ASSERT_TRUE(writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("real/settings.plist")), "new");
    ASSERT_EQ(replaceFileIfUnchanged(link, "newer",
                                     QCryptographicHash::hash("new", QCryptographicHash::Sha1)),
              CheckedWrite::Done);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("real/settings.plist")), "newer");
}

// A file Zolt makes for itself is the user's alone and never written through
// what another program put at its path; a file shared with others is written
// through a link, but never over a device or a named pipe (as root, a link to
// /dev/zero made the device a regular file).
TEST(AtomicFile, APrivateFileIsTheUsersAloneAndNothingButAFileIsReplaced) {
    for (const testsupport::Planted planted : testsupport::kPlantedCases) {
        SCOPED_TRACE(testsupport::plantedName(planted));
        testsupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("own/index"));
        EXPECT_EQ(
            testsupport::ownFileProblem(planted, path, dir.file(QStringLiteral("aside")),
                                        [&] { return writePrivateFileAtomically(path, "mine"); }),
            QString());
    }
    testsupport::TempDir dir;
    const QByteArray pipe = QFile::encodeName(dir.file(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    const QString link = dir.file(QStringLiteral("export.ics"));
    ASSERT_TRUE(QFile::link(QFile::decodeName(pipe), link));
    for (const QString& path : {link, QFile::decodeName(pipe)}) {
        QString error;
        EXPECT_FALSE(writeFileAtomically(path, "text", &error));
        EXPECT_TRUE(error.contains(QStringLiteral("named pipe"))) << error.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(AtomicFile, CheckedWritesLeaveAFileChangedMeanwhile) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("a.ics"));
    auto sha1 = [](const QByteArray& b) {
        return QCryptographicHash::hash(b, QCryptographicHash::Sha1);
    };
    ASSERT_TRUE(writeFileAtomically(path, "read"));
    struct Case {
        const char* name;
        bool remove;
        QByteArray foreign;  // written by another program in the window; empty: none
        CheckedWrite expected;
        QByteArray after;
    };
    const Case cases[] = {
        {"replace, untouched", false, {}, CheckedWrite::Done, "mine"},
        {"replace, changed in the window", false, "theirs", CheckedWrite::Conflict, "theirs"},
        {"remove, untouched", true, {}, CheckedWrite::Done, {}},
        {"remove, changed in the window", true, "theirs", CheckedWrite::Conflict, "theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(path, "read"));
        testhooks::setBeforeReplaceHook([&](const QString& target) {
            if (!c.foreign.isEmpty()) {
                ASSERT_TRUE(writeFileAtomically(target, c.foreign));
            }
        });
        const CheckedWrite result = c.remove ? removeFileIfUnchanged(path, sha1("read"))
                                             : replaceFileIfUnchanged(path, "mine", sha1("read"));
        testhooks::setBeforeReplaceHook({});
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(QFileInfo::exists(path), !c.after.isEmpty());
        if (!c.after.isEmpty()) {
            EXPECT_EQ(dir.read(QStringLiteral("a.ics")), c.after);
        }
        // Nothing is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  c.after.isEmpty() ? 0 : 1);
    }
    // A file changed before the write starts, and a new file over one that appeared.
    ASSERT_TRUE(writeFileAtomically(path, "theirs"));
    EXPECT_EQ(replaceFileIfUnchanged(path, "mine", sha1("read")), CheckedWrite::Conflict);
    EXPECT_EQ(replaceFileIfUnchanged(path, "mine", QByteArray()), CheckedWrite::Conflict);
    EXPECT_EQ(dir.read(QStringLiteral("a.ics")), "theirs");
}

TEST(AtomicFile, ClearsOnlyStaleTemporaryFilesOfItsOwn) {
    testsupport::TempDir dir;
    const QStringList names = {QStringLiteral(".a.ics.tmp-Ab12Cd"), QStringLiteral(".a.ics.tmp-x"),
                               QStringLiteral("a.ics.tmp-Ab12Cd"),
                               QStringLiteral(".a.ics.conflict-Ab12Cd")};
    for (const QString& n : names) ASSERT_TRUE(dir.write(n, "x"));
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path(), 3600), 0);  // all fresh
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path(), -1), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file(names[0])));
    for (int i = 1; i < names.size(); ++i) EXPECT_TRUE(QFileInfo::exists(dir.file(names[i])));
}

// Many new files at once: all are made, with their bytes and no temporary file
// left; a file in the way stops it there, never written over, and those made
// before it are named for the caller to undo; a cancel leaves nothing new.
TEST(AtomicFile, CreatesManyNewFilesButNoneOverAnother) {
    testsupport::TempDir dir;
    const QList<QPair<QString, QByteArray>> files = {{dir.file(QStringLiteral("a.ics")), "A"},
                                                     {dir.file(QStringLiteral("b.ics")), "B"},
                                                     {dir.file(QStringLiteral("c.ics")), "C"}};
    QStringList created;
    ASSERT_EQ(createFiles(files, &created, {}, {}), CheckedWrite::Done);
    EXPECT_EQ(created.size(), 3);
    EXPECT_EQ(dir.read(QStringLiteral("b.ics")), "B");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    testsupport::TempDir other;
    ASSERT_TRUE(other.write(QStringLiteral("b.ics"), "theirs"));
    QList<QPair<QString, QByteArray>> again;
    for (const auto& [path, data] : files)
        again.append({other.file(QFileInfo(path).fileName()), data});
    created.clear();
    QString error;
    EXPECT_EQ(createFiles(again, &created, {}, {}, &error), CheckedWrite::Conflict);
    EXPECT_TRUE(error.contains(QStringLiteral("in the way"))) << error.toStdString();
    EXPECT_EQ(created, QStringList{other.file(QStringLiteral("a.ics"))});
    EXPECT_EQ(other.read(QStringLiteral("b.ics")), "theirs");
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a.ics"), QStringLiteral("b.ics")}));

    testsupport::TempDir cancelled;
    QList<QPair<QString, QByteArray>> third;
    for (const auto& [path, data] : files)
        third.append({cancelled.file(QFileInfo(path).fileName()), data});
    created.clear();
    EXPECT_EQ(createFiles(third, &created, [] { return true; }, {}), CheckedWrite::Failed);
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(QDir(cancelled.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Cancelled while the files take their names: those named are listed for
    // the caller to undo, and no temporary file of the others stays behind.
    testsupport::TempDir midway;
    QList<QPair<QString, QByteArray>> fourth;
    for (const auto& [path, data] : files)
        fourth.append({midway.file(QFileInfo(path).fileName()), data});
    created.clear();
    int asked = 0;
    EXPECT_EQ(createFiles(fourth, &created, [&] { return ++asked > int(files.size()) + 1; }, {}),
              CheckedWrite::Failed);
    EXPECT_EQ(created, QStringList{midway.file(QStringLiteral("a.ics"))});
    EXPECT_EQ(QDir(midway.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.ics")});
    EXPECT_EQ(QFileInfo(midway.file(QStringLiteral("a.ics"))).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                  QFileDevice::ReadOther);
}
