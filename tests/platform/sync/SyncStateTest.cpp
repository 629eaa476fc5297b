#include "support/TestSupport.h"

#include "platform/sync/SyncState.h"

#include "platform/store/StoreIndex.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using calsync::SyncState;

namespace {

// Two calendars whose events have agreed texts of every kind: plain, empty,
// none at all, and bytes that are no text.
SyncState sample() {
    SyncState state;
    for (const char* url : {"https://dav.example/cal/a/", "https://dav.example/cal/b/"}) {
        SyncState::Collection& c = state.collections[QString::fromLatin1(url)];
        c.folder =
            QStringLiteral("folder-") + QString::fromLatin1(url).section(QLatin1Char('/'), -2);
        c.syncToken = QStringLiteral("token-1");
        for (int i = 0; i < 5; ++i) {
            const QString uid = QStringLiteral("ev-%1").arg(i);
            SyncState::Item item;
            item.href = c.folder + QLatin1Char('/') + uid + QStringLiteral(".ics");
            item.etag = "\"etag-" + uid.toUtf8() + '"';
            item.file = uid + QStringLiteral(".ics");
            item.stamp.inode = 100 + quint64(i);
            item.stamp.size = 40;
            if (i == 1)
                item.base = QByteArray("");
            else if (i == 2)
                item.base = QByteArray();
            else if (i == 3)
                item.base = QByteArray("\0\xff\r\nBEGIN:VCALENDAR", 19);
            else
                item.base = "BEGIN:VCALENDAR\r\nUID:" + uid.toUtf8() + "\r\nEND:VCALENDAR\r\n" +
                            QByteArray(i * 300, 'x');
            c.items.insert(uid, item);
        }
    }
    return state;
}

// Every agreed text of `state`, as read now.
QMap<QString, QByteArray> textsOf(const SyncState& state) {
    QMap<QString, QByteArray> out;
    for (auto c = state.collections.cbegin(); c != state.collections.cend(); ++c)
        for (auto i = c->items.cbegin(); i != c->items.cend(); ++i)
            out.insert(c.key() + i.key(), i->base.text());
    return out;
}

// Where the agreed texts begin in a state file.
qint64 textsAt(const QByteArray& file) {
    quint64 at = 0;
    std::memcpy(&at, file.constData() + 12, sizeof at);
    return qint64(qFromLittleEndian(at));
}

}  // namespace

TEST(SyncState, ASaveAfterOnlySomeTextsWereReadKeepsEveryText) {
    const testsupport::TempDir dir;
    const QString path = SyncState::pathFor(dir.path(), QStringLiteral("acct"));
    const SyncState written = sample();
    QMap<QString, QByteArray> expected = textsOf(written);
    ASSERT_TRUE(written.save(path));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    // A sync that reads one text, agrees on a new one for another event and
    // leaves all the others where they lie.
    SyncState state = SyncState::load(path);
    ASSERT_EQ(state.collections.size(), 2);
    SyncState::Collection& a = state.collections[QStringLiteral("https://dav.example/cal/a/")];
    EXPECT_FALSE(a.items.value(QStringLiteral("ev-4")).base.isRead());
    EXPECT_EQ(a.items.value(QStringLiteral("ev-4")).base.text(),
              expected.value(QStringLiteral("https://dav.example/cal/a/ev-4")));
    a.items[QStringLiteral("ev-0")].base = QByteArray("agreed now");
    expected[QStringLiteral("https://dav.example/cal/a/ev-0")] = "agreed now";
    EXPECT_FALSE(state == SyncState::load(path));
    ASSERT_TRUE(state.save(path));

    const SyncState again = SyncState::load(path);
    EXPECT_EQ(textsOf(again), expected);
    EXPECT_TRUE(again.collections.value(QStringLiteral("https://dav.example/cal/b/"))
                    .items.value(QStringLiteral("ev-2"))
                    .base.text()
                    .isNull());
    EXPECT_TRUE(again == state);
    // The earlier process's copy still reads the file it read.
    EXPECT_EQ(textsOf(SyncState(state)), expected);
}

// A state file whose texts were cut short or damaged: the events whose text
// is lost have none (and are compared as on a first sync), everything else
// is read as it was, and a save keeps what is left.
TEST(SyncState, ADamagedTextIsLostAloneAndTheRestIsKept) {
    struct Case {
        const char* name;
        // Damages the file's bytes; answers the key of the text it spoiled.
        std::function<QString(QByteArray&)> damage;
    };
    const QString b4 = QStringLiteral("https://dav.example/cal/b/ev-4");
    const QString a0 = QStringLiteral("https://dav.example/cal/a/ev-0");
    const std::vector<Case> cases{
        // The last text is the one of cal/b's ev-4.
        {"cut short",
         [&](QByteArray& f) {
             f.chop(10);
             return b4;
         }},
        {"a byte changed",
         [&](QByteArray& f) {
             f[textsAt(f) + 5] = char(f[textsAt(f) + 5] ^ 0x20);  // cal/a's ev-0 comes first
             return a0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempDir dir;
        const QString path = SyncState::pathFor(dir.path(), QStringLiteral("acct"));
        ASSERT_TRUE(sample().save(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        QMap<QString, QByteArray> expected = textsOf(sample());
        expected[c.damage(bytes)] = QByteArray();
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(testsupport::writeFile(path, bytes));

        QString why;
        const SyncState state = SyncState::load(path, &why);
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        EXPECT_EQ(textsOf(state), expected);
        // Nothing else of the items is lost.
        const SyncState whole = sample();
        for (auto col = whole.collections.cbegin(); col != whole.collections.cend(); ++col)
            for (auto i = col->items.cbegin(); i != col->items.cend(); ++i) {
                const SyncState::Item read =
                    state.collections.value(col.key()).items.value(i.key());
                EXPECT_EQ(read.href, i->href);
                EXPECT_EQ(read.etag, i->etag);
                EXPECT_EQ(read.file, i->file);
            }
        ASSERT_TRUE(state.save(path));
        EXPECT_EQ(textsOf(SyncState::load(path)), expected);
    }
}

// A process keeps what it read of a state file while the file is the same;
// a state another process saved meanwhile (another file in its place) is
// read anew.
TEST(SyncState, AStateSavedByAnotherProcessMeanwhileIsReadAnew) {
    // Identities taken at once vouch for their files.
    struct SettledAtOnce {
        SettledAtOnce() { calstore::detail::StoreIndex::setSettledNsecsForTesting(0); }
        ~SettledAtOnce() { calstore::detail::StoreIndex::setSettledNsecsForTesting(-1); }
        SettledAtOnce(const SettledAtOnce&) = delete;
        SettledAtOnce& operator=(const SettledAtOnce&) = delete;
    } settled;
    const testsupport::TempDir dir;
    const QString path = SyncState::pathFor(dir.path(), QStringLiteral("acct"));
    ASSERT_TRUE(sample().save(path));
    EXPECT_TRUE(SyncState::load(path) == sample());
    EXPECT_TRUE(SyncState::load(path) == sample());

    SyncState other = sample();
    other.collections.first().syncToken = QStringLiteral("token-2");
    other.collections.first().items.first().base = QByteArray("theirs");
    const QString elsewhere = SyncState::pathFor(dir.path(), QStringLiteral("other"));
    ASSERT_TRUE(other.save(elsewhere));
    ASSERT_EQ(
        std::rename(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()),
        0);
    const SyncState read = SyncState::load(path);
    EXPECT_EQ(read.collections.first().syncToken, QStringLiteral("token-2"));
    EXPECT_EQ(textsOf(read), textsOf(other));
}
