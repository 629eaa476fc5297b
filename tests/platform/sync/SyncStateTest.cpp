#include "support/TestSupport.h"

#include "platform/sync/SyncState.h"

#include "platform/store/StoreIndex.h"
#include "platform/store/StoreSnapshot.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// Waits until the file system's clock has moved past the last change of
// every file in `folder`: a change made now shows in the file's change time.
bool pastTheClockTickOf(const QString& folder) {
    qint64 last = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        struct stat st {};
        if (::stat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) != 0)
            return false;
        last = std::max(last, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
    }
    return testsupport::waitUntil(
        [&] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
            return qint64(now.tv_sec) * 1000000000 + now.tv_nsec > last;
        },
        10);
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

// A state file of the earlier format (no glances before its items) is read
// whole, offers no glance (a sync then reads it all), and is saved in the
// new one.
TEST(SyncState, AStateOfTheEarlierFormatStillLoads) {
    const testsupport::TempDir dir;
    const QString path = SyncState::pathFor(dir.path(), QStringLiteral("acct"));
    ASSERT_TRUE(sample().save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    file.close();
    // The same state as the earlier version wrote it: its header had no
    // place of the items, which followed it.
    quint64 itemsAt = 0;
    std::memcpy(&itemsAt, now.constData() + 20, sizeof itemsAt);
    itemsAt = qFromLittleEndian(itemsAt);
    ASSERT_GT(qsizetype(itemsAt), 28);
    ASSERT_LT(qsizetype(itemsAt), textsAt(now));
    QByteArray earlier = now.left(8);
    const quint32 version = qToLittleEndian(quint32(3));
    earlier.append(reinterpret_cast<const char*>(&version), 4);
    const quint64 texts = qToLittleEndian(quint64(textsAt(now) - qint64(itemsAt) + 20));
    earlier.append(reinterpret_cast<const char*>(&texts), 8);
    earlier.append(now.mid(qsizetype(itemsAt)));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(testsupport::writeFile(path, earlier));

    QString why;
    const SyncState read = SyncState::load(path, &why);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_TRUE(read == sample());
    EXPECT_EQ(textsOf(read), textsOf(sample()));
    EXPECT_FALSE(SyncState::glance(path).has_value());
    ASSERT_TRUE(read.save(path));
    EXPECT_TRUE(SyncState::load(path) == sample());
    const auto glances = SyncState::glance(path);
    ASSERT_TRUE(glances.has_value());
    EXPECT_EQ(glances->keys(), sample().collections.keys());
}

// The glance of each calendar, read without the items: its tags and names,
// whether an event was sent as new since the token, and the print of the
// folder its items were last found in, which only items whose files were
// all vouched for have.
TEST(SyncState, AGlanceTellsTheTagsAndThePrintOfTheFolder) {
    const testsupport::TempDir dir;
    const QString path = SyncState::pathFor(dir.path(), QStringLiteral("acct"));
    const QString a = QStringLiteral("https://dav.example/cal/a/");
    const QString b = QStringLiteral("https://dav.example/cal/b/");
    SyncState state = sample();
    // Cal a's files were found well after their last change; one of cal b's
    // was found too soon after it, and another event was sent as new.
    for (const QString& url : {a, b})
        for (SyncState::Item& item : state.collections[url].items) {
            item.stamp.modifiedNsecs = item.stamp.changedNsecs = 1000;
            item.stamp.seenNsecs = 1000 + calstore::detail::StoreIndex::kSettledNsecs;
        }
    state.collections[b].items[QStringLiteral("ev-2")].stamp.seenNsecs = 1001;
    state.collections[b].items[QStringLiteral("ev-3")].madeSinceToken = true;
    state.collections[a].ctag = QStringLiteral("ctag-a");
    state.collections[a].displayName = QStringLiteral("Work");
    state.collections[a].color = QStringLiteral("#FF8800");
    ASSERT_TRUE(state.save(path));

    const auto glances = SyncState::glance(path);
    ASSERT_TRUE(glances.has_value());
    ASSERT_EQ(glances->keys(), (QStringList{a, b}));
    const SyncState::Glance& ga = glances->value(a);
    EXPECT_EQ(ga.folder, state.collections[a].folder);
    EXPECT_EQ(ga.syncToken, QStringLiteral("token-1"));
    EXPECT_EQ(ga.ctag, QStringLiteral("ctag-a"));
    EXPECT_EQ(ga.displayName, QStringLiteral("Work"));
    EXPECT_EQ(ga.color, QStringLiteral("#FF8800"));
    EXPECT_FALSE(ga.madeSinceToken);
    ASSERT_TRUE(ga.print.has_value());
    EXPECT_EQ(ga.print, SyncState::FolderPrint::ofItems(state.collections[a]));
    EXPECT_EQ(ga.print->files, 5U);
    const SyncState::Glance& gb = glances->value(b);
    EXPECT_TRUE(gb.madeSinceToken);
    EXPECT_FALSE(gb.print.has_value());
}

// The print of a folder changes with any file's name or identity, and with
// a file more or less; it is the same whatever the order it is taken in.
TEST(SyncState, AFolderPrintChangesWithAnyFile) {
    const testsupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("cal"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"a.ics", "b.ics", "c.ics"})
        ASSERT_TRUE(testsupport::writeFile(folder + QLatin1Char('/') + QLatin1String(name),
                                           "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"));
    const auto before = SyncState::FolderPrint::of(folder);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->files, 3U);
    EXPECT_EQ(SyncState::FolderPrint::of(folder), before);
    // The items that name the same files with the same identities.
    SyncState::Collection c;
    for (const char* name : {"c.ics", "a.ics", "b.ics"}) {
        SyncState::Item& item = c.items[QString::fromLatin1(name).chopped(4)];
        item.file = QString::fromLatin1(name);
        QByteArray bytes;
        ASSERT_TRUE(calstore::detail::StoreSnapshot::readFile(folder + QLatin1Char('/') + item.file,
                                                              &bytes, &item.stamp));
        item.stamp.seenNsecs = std::max(item.stamp.modifiedNsecs, item.stamp.changedNsecs) +
                               calstore::detail::StoreIndex::kSettledNsecs;
    }
    EXPECT_EQ(SyncState::FolderPrint::ofItems(c), before);

    struct Case {
        const char* name;
        std::function<bool(const QString&)> change;
    };
    const std::vector<Case> cases{
        {"a byte changed in place, the times kept",
         [](const QString& f) {
             const QString path = f + QStringLiteral("/b.ics");
             struct stat was {};
             if (::stat(QFile::encodeName(path).constData(), &was) != 0) return false;
             QFile file(path);
             if (!file.open(QIODevice::ReadWrite) || !file.seek(6) || file.write("X") != 1)
                 return false;
             file.close();
             const timespec times[2] = {was.st_atim, was.st_mtim};
             return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
         }},
        {"a file added",
         [](const QString& f) {
             return testsupport::writeFile(f + QStringLiteral("/d.ics"), "BEGIN:VCALENDAR\r\n");
         }},
        {"a file removed", [](const QString& f) { return QFile::remove(f + "/c.ics"); }},
        {"a file renamed",
         [](const QString& f) { return QFile::rename(f + "/a.ics", f + "/e.ics"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(copy));
        for (const char* name : {"a.ics", "b.ics", "c.ics"})
            ASSERT_TRUE(testsupport::writeFile(copy + QLatin1Char('/') + QLatin1String(name),
                                               "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"));
        const auto was = SyncState::FolderPrint::of(copy);
        ASSERT_TRUE(was.has_value());
        ASSERT_TRUE(pastTheClockTickOf(copy));
        ASSERT_TRUE(c.change(copy));
        EXPECT_NE(SyncState::FolderPrint::of(copy), was);
    }
}
