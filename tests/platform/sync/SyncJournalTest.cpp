// The journal of events sent since the sync state was saved: what a sync
// killed while appending leaves is read up to the last whole line, later
// lines still count, an entry of a calendar no longer synced is dropped, and
// the file is the user's alone and never written through a link.

#include "support/TestSupport.h"

#include "platform/sync/SyncJournal.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using calsync::SyncJournal;
using calsync::SyncState;

namespace {

const QString kWork = QStringLiteral("https://host/cal/office/");
const QString kGone = QStringLiteral("https://host/cal/gone/");

SyncJournal::Entry entry(const QString& collection, const QString& uid, bool made) {
    return {collection,
            uid,
            QStringLiteral("/cal/x/%1.ics").arg(uid),
            "\"etag-" + uid.toUtf8() + '"',
            "BEGIN:VCALENDAR\r\nUID:" + uid.toUtf8() + "\r\nEND:VCALENDAR\r\n",
            made};
}

TEST(SyncJournalTest, ALineCutShortIsLeftOutAndTheNextStandsApart) {
    testsupport::TempDir dir;
    const QString path = SyncJournal::pathFor(dir.file(QStringLiteral("acct.sync")));
    EXPECT_TRUE(SyncJournal::read(path).isEmpty());
    {
        SyncJournal journal(path);
        ASSERT_TRUE(journal.append(entry(kWork, QStringLiteral("a"), true)));
        ASSERT_TRUE(journal.append(entry(kWork, QStringLiteral("b"), false)));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // Killed while the third line was being written.
    {
        SyncJournal journal(path);
        ASSERT_TRUE(journal.append(entry(kWork, QStringLiteral("c"), true)));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray three = file.readAll();
    file.close();
    ASSERT_TRUE(testsupport::writeFile(path, three.left(whole.size() + 40)));
    EXPECT_EQ(SyncJournal::read(path),
              (QList<SyncJournal::Entry>{entry(kWork, QStringLiteral("a"), true),
                                         entry(kWork, QStringLiteral("b"), false)}));
    // The next sync's entries follow the cut line and are read.
    {
        SyncJournal journal(path);
        ASSERT_TRUE(journal.append(entry(kWork, QStringLiteral("d"), true)));
    }
    EXPECT_EQ(SyncJournal::read(path),
              (QList<SyncJournal::Entry>{entry(kWork, QStringLiteral("a"), true),
                                         entry(kWork, QStringLiteral("b"), false),
                                         entry(kWork, QStringLiteral("d"), true)}));
    // A line damaged in its middle is left out too.
    QByteArray damaged = three;
    damaged[whole.size() - 10] = damaged[whole.size() - 10] == 'A' ? 'B' : 'A';
    ASSERT_TRUE(testsupport::writeFile(path, damaged));
    EXPECT_EQ(SyncJournal::read(path),
              (QList<SyncJournal::Entry>{entry(kWork, QStringLiteral("a"), true),
                                         entry(kWork, QStringLiteral("c"), true)}));
}

TEST(SyncJournalTest, EntriesGoIntoTheStateOfTheCalendarsStillSynced) {
    testsupport::TempDir dir;
    const QString path = SyncJournal::pathFor(dir.file(QStringLiteral("acct.sync")));
    SyncState state;
    SyncState::Item& old = state.collections[kWork].items[QStringLiteral("b")];
    old = SyncState::Item{QStringLiteral("/cal/x/b.ics"), "\"old\"", QByteArray("old text"),
                          QStringLiteral("b.ics"),        {},        false};
    old.stamp.inode = 7;
    SyncJournal journal(path);
    ASSERT_TRUE(journal.append(entry(kWork, QStringLiteral("a"), true)));
    ASSERT_TRUE(journal.append(entry(kWork, QStringLiteral("b"), false)));
    ASSERT_TRUE(journal.append(entry(kGone, QStringLiteral("c"), true)));
    EXPECT_EQ(journal.applyTo(&state, {kWork}), 2);
    EXPECT_FALSE(state.collections.contains(kGone));
    const auto& items = state.collections.value(kWork).items;
    ASSERT_EQ(items.keys(), QStringList({"a", "b"}));
    const SyncJournal::Entry a = entry(kWork, QStringLiteral("a"), true);
    EXPECT_EQ(items.value("a").href, a.href);
    EXPECT_EQ(items.value("a").etag, a.etag);
    EXPECT_EQ(items.value("a").base.text(), a.text);
    EXPECT_TRUE(items.value("a").madeSinceToken);
    // A changed event takes the text sent as its base, and its file is read
    // again (the identity recorded was that of the old text).
    const SyncJournal::Entry b = entry(kWork, QStringLiteral("b"), false);
    EXPECT_EQ(items.value("b").base.text(), b.text);
    EXPECT_EQ(items.value("b").etag, b.etag);
    EXPECT_FALSE(items.value("b").madeSinceToken);
    EXPECT_EQ(items.value("b").stamp.inode, 0u);
    journal.clear();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SyncJournalTest, IsTheUsersAloneAndNeverWrittenThroughALink) {
    testsupport::TempDir dir;
    const QString path = SyncJournal::pathFor(dir.file(QStringLiteral("acct.sync")));
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(testsupport::writeFile(elsewhere, "someone's\n"));
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_TRUE(SyncJournal::read(path).isEmpty());
    SyncJournal journal(path);
    ASSERT_TRUE(journal.append(entry(kWork, QStringLiteral("a"), true)));
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone's\n");
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(SyncJournal::read(path).size(), 1);
}

}  // namespace
