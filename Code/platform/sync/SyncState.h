#pragma once

#include "platform/store/Series.h"

#include <QByteArray>
#include <QMap>
#include <QString>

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
    struct Item {
        QString href;
        QByteArray etag;
        QByteArray base;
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
    static SyncState load(const QString& path, QString* why = nullptr);
    bool save(const QString& path, QString* why = nullptr) const;
    // Removes the account's state, in either form.
    static void remove(const QString& path);
};

}  // namespace calsync
