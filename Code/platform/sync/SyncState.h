#pragma once

#include "platform/store/Series.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace calsync {

// What a sync knows of one account since its last run: per calendar, the
// server's change tags and, per event, where it lives on the server, its ETag
// and the text both sides last agreed on (the base of a three-way merge).
//
// Kept outside the store, under $XDG_STATE_HOME, one file per account (our
// own binary format, quick to read), written atomically with mode 0600 and
// only after the files it describes: a sync killed midway leaves the
// previous state, and the next sync finds the files already in place and
// settles them.
struct SyncState {
    // Where the agreed texts of a state read from its file lie (defined in
    // SyncState.cpp).
    class Source;

    // The text both sides last agreed on for an event. A state read from its
    // file holds only where that text lies there (the texts are most of the
    // file and a sync with nothing changed needs none of them): it is read
    // when asked for, and checked against its checksum.
    class BaseText {
    public:
        BaseText() = default;
        // NOLINTNEXTLINE(google-explicit-constructor): a text is a base
        BaseText(QByteArray text) : text_(std::move(text)) {}

        // The text; null when there is none, or when the state file no
        // longer holds it whole (damaged, cut short): the sync then compares
        // the event as on a first sync.
        QByteArray text() const;
        // Whether the text is `bytes`, reading it only when its length and
        // checksum say it may be.
        bool matches(const QByteArray& bytes) const;
        // Whether the text is at hand rather than in the state file.
        bool isRead() const { return !source_; }
        // The text of `length` bytes (-1: none) at `offset` of the texts of
        // `source`, with that checksum (SyncState::load).
        static BaseText inFile(std::shared_ptr<const Source> source, qint64 offset, qint64 length,
                               quint64 check);

        bool operator==(const BaseText& o) const;

    private:
        friend struct SyncState;
        QByteArray text_;
        std::shared_ptr<const Source> source_;
        qint64 offset_ = 0;
        qint64 length_ = -1;  // -1: none
        quint64 check_ = 0;
    };

    struct Item {
        QString href;
        QByteArray etag;
        BaseText base;
        // The file in the calendar's folder (its name) that held the base
        // when it was last read, and its identity on disk then. While the
        // file keeps that identity and the stamp was taken well after the
        // file's last change (StoreIndex::isSettled), it still holds the
        // base and need not be read again. An item without a stamp (zeros)
        // has its file read.
        QString file;
        calstore::detail::FileStamp stamp;
        // Sent as a new event after the collection's sync token was taken:
        // the server's changes since that token may leave it out altogether
        // once it is gone again, so the next sync asks for it itself.
        bool madeSinceToken = false;

        bool operator==(const Item& o) const {
            return href == o.href && etag == o.etag && base == o.base && file == o.file &&
                   stamp.sameIdentity(o.stamp) && stamp.seenNsecs == o.stamp.seenNsecs &&
                   madeSinceToken == o.madeSinceToken;
        }
    };
    struct Collection {
        QString folder;  // the store's calendar folder
        QString syncToken;
        QString ctag;
        QString displayName;  // as both sides last agreed
        QString color;
        QMap<QString, Item> items;  // by UID

        bool operator==(const Collection&) const = default;
    };
    QMap<QString, Collection> collections;  // by the collection's URL

    // The calendar files of a folder, each by its name and identity on disk,
    // in a few bytes: while the folder keeps every file it had, each with
    // its identity, and gains none, its print stays the same.
    struct FolderPrint {
        quint64 files = 0;
        quint64 sum = 0;  // of each file's checksum
        quint64 mix = 0;  // of another function of it

        void add(const QByteArray& name, const calstore::detail::FileStamp& stamp);
        // The calendar files of the folder at `path` as they are now (as a
        // sync's look at the folder finds them); none when it cannot be listed.
        static std::optional<FolderPrint> of(const QString& path);
        // The folder as the items of `collection` last found it: each item's
        // file with the identity it had when it was found holding the base.
        // None when an item's file was not vouched for then (no file or no
        // stamp, or a stamp taken too soon after the file's last change).
        static std::optional<FolderPrint> ofItems(const Collection& collection);

        bool operator==(const FolderPrint&) const = default;
    };

    // What a sync needs of a calendar to find that nothing changed on either
    // side, read from the state file without its items.
    struct Glance {
        QString folder;
        QString syncToken;
        QString ctag;
        QString displayName;
        QString color;
        // Some event was sent as new since the token was taken.
        bool madeSinceToken = false;
        // FolderPrint::ofItems of the collection as saved.
        std::optional<FolderPrint> print;
    };
    // The glance of each calendar of the state file at `path`, by URL. None
    // when there is no such file, when it cannot be read, or when an earlier
    // version wrote it: a full load then settles it (and says why).
    static std::optional<QMap<QString, Glance>> glance(const QString& path);

    bool operator==(const SyncState&) const = default;

    // $XDG_STATE_HOME/zolt/accounts (else ~/.local/state/zolt/accounts).
    static QString defaultFolder();
    // The account's state file in `folder`.
    static QString pathFor(const QString& folder, const QString& accountId);

    // Reads the file; a missing one is an empty state. A file that cannot be
    // read is an empty state too, and says so in `why`: the next sync then
    // compares everything by UID and loses nothing.
    // A missing file is read from the JSON state earlier versions kept beside
    // it, which the first save then removes.
    // The agreed texts stay in the file and are read when asked for; a
    // process that loaded the file before, while the file keeps its identity
    // on disk (another process saving it gives it another), gets its copy of
    // what it read then without reading it again.
    static SyncState load(const QString& path, QString* why = nullptr);
    // Writes every agreed text, those never read included.
    bool save(const QString& path, QString* why = nullptr) const;
    // Removes the account's state, in either form.
    static void remove(const QString& path);
};

}  // namespace calsync
