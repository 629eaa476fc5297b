#pragma once

#include "platform/store/Calendar.h"
#include "platform/store/Group.h"
#include "platform/store/Keeping.h"
#include "platform/store/ManagedGroup.h"
#include "platform/store/Series.h"
#include "platform/store/SeriesReader.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct stat;

namespace calstore::detail {

// A file a store keeping only the series with alarms did not keep (see
// Keeping): its UID and its identity on disk, enough to notice that it
// changed and must be read again. Small, as a store has tens of thousands.
struct SetAside {
    QString uid;  // null for a file named after its UID ("<uid>.ics")
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNsecs = 0;
    qint64 changedNsecs = 0;
    bool task = false;  // a to-do, not an event series

    SetAside() = default;
    SetAside(const QString& name, const QString& uid, const FileStamp& stamp, bool task);
    // The UID of the series (task) the file named `name` held.
    QString uidIn(const QString& name) const;
    bool sameIdentity(const FileStamp& stamp) const;
    // The identity as a stamp (no hash).
    FileStamp stamp() const;
    bool operator==(const SetAside& o) const = default;
};

// The files of one folder set aside, by their names in the folder. Held in
// parts by name, each shared between readings until one of its files changes:
// a look at the files that finds a few changed copies the parts they fall in,
// never the whole table of a folder of tens of thousands of files.
class SetAsideTable {
public:
    using Part = QHash<QString, SetAside>;
    static constexpr size_t kParts = 64;

    bool isEmpty() const { return size_ == 0; }
    qsizetype size() const { return size_; }
    // The file of that name (and the name as the table holds it); none when
    // it is not in the table. Valid until the table's part changes.
    struct Entry {
        const QString* name = nullptr;
        const SetAside* file = nullptr;
        explicit operator bool() const { return file != nullptr; }
    };
    Entry find(const QString& name) const;
    bool contains(const QString& name) const { return bool(find(name)); }
    // Adds or replaces; answers the entry as held now.
    Entry insert(const QString& name, const SetAside& file);
    void remove(const QString& name);
    // Calls fn(name, file) for every file.
    template <typename Fn>
    void forEach(Fn&& fn) const {
        for (const auto& part : parts_)
            if (part)
                for (auto it = part->cbegin(); it != part->cend(); ++it) fn(it.key(), it.value());
    }
    // Calls fn(name, file) for every file of this table that `before` does
    // not hold as it is, and for every file of `before` this table does not
    // hold; parts the two share are passed over.
    template <typename Fn>
    void forEachChange(const SetAsideTable& before, Fn&& fn) const {
        for (size_t i = 0; i < kParts; ++i) {
            const Part* now = parts_[i].get();
            const Part* was = before.parts_[i].get();
            if (now == was) continue;
            if (now)
                for (auto it = now->cbegin(); it != now->cend(); ++it) {
                    const auto same = was ? was->constFind(it.key()) : Part::const_iterator();
                    if (!was || same == was->cend() || !(*same == *it)) fn(it.key(), it.value());
                }
            if (was)
                for (auto it = was->cbegin(); it != was->cend(); ++it)
                    if (!now || !now->contains(it.key())) fn(it.key(), it.value());
        }
    }

    // How many of its parts this table does not share with `other`.
    size_t partsApart(const SetAsideTable& other) const {
        size_t apart = 0;
        for (size_t i = 0; i < kParts; ++i) apart += parts_[i] != other.parts_[i] ? 1 : 0;
        return apart;
    }

private:
    static size_t partOf(const QString& name);
    // The part of that name, this table's own from now on.
    Part& ownPart(size_t index);
    std::array<std::shared_ptr<Part>, kParts> parts_;
    qsizetype size_ = 0;
};

// One calendar folder as read: the calendar's values and its series (or tasks).
struct CalendarFolder {
    Calendar calendar;
    QString path;
    QJsonObject attributes;  // our attributes file as read, unknown keys included
    QString groupUid;        // the account group the calendar belongs to
    std::vector<std::shared_ptr<const Series>> series;  // by UID
    std::vector<std::shared_ptr<const TaskRecord>> tasks;
    QHash<QString, std::shared_ptr<const Series>> seriesByUid;
    QHash<QString, std::shared_ptr<const TaskRecord>> tasksByUid;
    // The files a store keeping only the series with alarms did not keep, by
    // their names in the folder; always empty in a store keeping all.
    SetAsideTable setAside;
    // Files that could not be used, as they were then: a rescan warns again
    // only when one of them changes.
    QHash<QString, FileStamp> skipped;
    // Why each of them was skipped, in words that follow its name ("it is not
    // an iCalendar file").
    QHash<QString, QString> skippedWhy;
    // Those of them skipped only because they hold events while our attributes
    // declare the calendar a task list ("items": "tasks"). Read again once the
    // declared kind changes.
    QSet<QString> skippedForKind;
    // Those of them skipped for what they hold (read, not only listed), with
    // whether their bytes hold an event and a to-do: when the calendar's kind
    // is settled again they count as a reading would count them, and once
    // that kind changes they are read again as of the new kind.
    struct ReadContent {
        bool event = false;
        bool todo = false;
    };
    QHash<QString, ReadContent> skippedRead;
    // What the user is told about them (empty when none): the calendar, the
    // files and the attributes file that hides them.
    QString kindNotice;
    // The SHA-1 of each metadata file as read ("displayname", "color", the
    // attributes file); none for a file that was missing.
    QHash<QString, QByteArray> metaHashes;
    // What the reading warned of each usable file (by path) without skipping
    // it; none for most. Said again when a later start takes the file from the
    // store's index instead of reading it.
    QHash<QString, QStringList> notes;
    // Made from the store's index (StoreIndex), not from the files: a reading
    // that takes its files over tells what they were told of when read.
    bool fromIndex = false;

    // Whether our attributes say what the calendar holds (events or tasks);
    // without that, only its files tell.
    bool declaresItems() const;
    // Rebuilds the ordered lists from the maps.
    void sortLists();
    // Adds or replaces one series (task) by its UID, keeping the lists in order.
    void putSeries(const std::shared_ptr<const Series>& series);
    void removeSeries(const QString& uid);
    void putTask(const std::shared_ptr<const TaskRecord>& task);
    void removeTask(const QString& uid);
    // Lists the file as unusable for `why`, logging it when `tell`.
    void skip(const QString& path, const FileStamp& stamp, const QString& why, bool tell = true);
};

// One account group with what only the managed-object layer shows of it.
struct GroupRecord {
    Group group;
    ManagedGroup::Principal principal;
};

// Everything the store knows, as one immutable value. Queries take the current
// snapshot and read it without locks; changes build a new one and swap it in.
struct StoreSnapshot {
    QString root;
    std::vector<std::shared_ptr<const CalendarFolder>> calendars;  // in the store's order
    QHash<QString, int> calendarIndex;                             // uid -> position in `calendars`
    QStringList skippedFiles;
    // The skipped files the user is told of one by one (those hidden only by
    // their calendar's declared kind have the kind notice), path -> why, as in
    // CalendarFolder::skippedWhy.
    QMap<QString, QString> unreadableFiles;
    // Problems that hide events, in words for the user, for the window to show
    // (the terminal has the details): folders of calendars that lie one level
    // too deep (as found when the folders were listed), then each calendar's
    // kindNotice.
    QStringList folderNotices;
    QStringList notices;
    std::vector<GroupRecord> groups;  // the local group first
    QJsonObject groupsFile;           // the groups file as read

    const CalendarFolder* calendar(const QString& uid) const {
        auto it = calendarIndex.constFind(uid);
        return it == calendarIndex.constEnd() ? nullptr : calendars[size_t(*it)].get();
    }
    const GroupRecord* group(const QString& uid) const;

    // Makes whole the writes that were cut off under `root` (see StoreIntent) and
    // clears the temporary files that interrupted writes left, once they are
    // older than kStaleTemporarySeconds. At open and at every rescan.
    static void tidy(const QString& root);
    static constexpr qint64 kStaleTemporarySeconds = 600;

    // Reads every calendar folder under `root`; a missing root is an empty store.
    // Files that cannot be used are logged ("WARNING: ...") and listed, never touched.
    static std::shared_ptr<const StoreSnapshot> load(const QString& root,
                                                     Keeping keeping = Keeping::AllSeries);

    // Reads one calendar folder. Files whose identity on disk matches what
    // `previous` read are taken over from it without reading them again.
    // With Keeping::SeriesWithAlarms each file is read and parsed on its own
    // and let go at once unless its series has an alarm (see SetAside), a
    // part of the folder's files at a time, so that the files of a folder are
    // never all held at once, listed, read or parsed.
    static std::shared_ptr<CalendarFolder> loadFolder(const QString& path,
                                                      const CalendarFolder* previous,
                                                      Keeping keeping = Keeping::AllSeries);

    // The two halves of loadFolder: the calendar's own values (title, colour,
    // attributes, group) from its small files, then its events or tasks. With
    // `kindKnown` the calendar keeps whether it holds tasks as it is.
    static std::shared_ptr<CalendarFolder> loadFolderSettings(const QString& path);
    static void loadFolderItems(CalendarFolder& folder, const CalendarFolder* previous,
                                bool kindKnown = false, Keeping keeping = Keeping::AllSeries);
    // Keeping only the series with alarms, a folder is read a part of its
    // files at a time (this many by name; 0 restores the default), so that
    // the identities, read buffers and parsed items of a large folder's files
    // are never all held at once.
    static void setLeanChunkFilesForTesting(size_t files);
    static constexpr size_t kLeanChunkFiles = 2048;
    // Whether a store keeping only the series with alarms keeps this one: its
    // master or an occurrence changed on its own has an alarm.
    static bool keeps(const Series& series);
    // For a folder whose attributes do not say: whether it is a task list, as
    // loadFolder decides it (files holding to-dos and none holding events),
    // looking no further than the first file with an event.
    static bool holdsOnlyTasks(const QString& path);
    // The folder's kindNotice, from its skippedForKind.
    static QString kindNoticeOf(const CalendarFolder& folder);

    // The calendar folders under `root`, by name; a missing root has none. A
    // folder that holds no calendar files of its own but folders that do (a
    // folder per account, as some sync set-ups make them) is no calendar: it
    // is left out, logged, and named in `notices` with the layout that is read.
    static QStringList calendarFolderPaths(const QString& root, QStringList* notices = nullptr);

    // A snapshot of these folders: sorted into the store's order, with the
    // skipped files listed and the groups worked out.
    // `folderNotices` are those calendarFolderPaths gave.
    static std::shared_ptr<StoreSnapshot> assemble(
        const QString& root, std::vector<std::shared_ptr<const CalendarFolder>> folders,
        const QJsonObject& groupsFile, const QStringList& folderNotices = {});

    // The file of our own calendar attributes inside each calendar folder, a JSON
    // object other vdir tools ignore: "type" (the calendar's type text), "notes",
    // "order" (its place among the calendars), "items" ("events" or "tasks";
    // without it a folder holding only to-dos is a task list) and "group" (the
    // UID of its account group; without it, the group its type belongs to).
    static QString attributesFileName();
    // The file of the account groups' details at the root, a JSON object
    // {"groups": [{"uid", "type", "title", "serverURL", "externalServerURL",
    // "email", "fullName", "principalURL", "calendarHomePushKey",
    // "defaultCalendarPath", "calendarHomePath", "remote", "renameable"}]}.
    static QString groupsFileName();
    static QJsonObject readGroupsFile(const QString& root);
    // The group a calendar of that type belongs to when its attributes name none.
    static QString defaultGroupUid(const QString& calendarType);

    // The version of a calendar folder's own files (title, colour, attributes)
    // from their hashes as `metaHashes` holds them.
    static QByteArray metaVersion(const QHash<QString, QByteArray>& metaHashes);
    // The hashes of those files as they are on disk now.
    static QHash<QString, QByteArray> readMetaHashes(const QString& path);

    // The identity of a file on disk (no hash); NO when it does not exist.
    static bool identityOf(const QString& path, FileStamp* stamp);
    // The same from a file's status, taken now.
    static FileStamp stampFrom(const struct stat& status);
    // The calendar files of a folder ("*.ics" in any case, not hidden) as the
    // store's look at a folder takes them, in the order of their names: one
    // reading of the folder, and each file's identity (a link's target's)
    // asked relative to it. `visit` gets each readable regular file's name
    // and stamp; entries that are none, or whose name is not UTF-8, are left
    // out. NO, with `why`, when the folder cannot be listed.
    static bool forEachCalendarFile(
        const QString& folder,
        const std::function<void(const QByteArray& name, const FileStamp& stamp)>& visit,
        QString* why);
    // The bytes of a file with their complete stamp; NO when it cannot be read.
    static bool readFile(const QString& path, QByteArray* bytes, FileStamp* stamp);
};

}  // namespace calstore::detail
