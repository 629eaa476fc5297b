#pragma once

#include "platform/sync/SyncState.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace calsync {

// What a sync agreed on with the server since the account's state was last
// saved: each event it sent and each it wrote here from the server, one line
// each, appended and made durable as soon as the file and the server hold it.
//
// The state is saved only after a calendar's files; a sync killed before
// that (or a power loss) would leave events on both sides that the state
// does not know, and the next sync would take each one for a new or changed
// local event and send it again, bringing back an event that another device
// has deleted meanwhile. The next sync reads this journal first and takes
// its entries into the state: the event then counts as agreed with the
// server, the server is asked for it, and an event deleted there goes here
// too.
//
// It lives beside the state file and is kept as safely: the user's alone
// (0600), never written through a link, never opened blocking on what is
// not a regular file. Once the state holding its entries is saved, it goes.
class SyncJournal final {
public:
    struct Entry {
        QString collection;  // the collection's URL, as the state names it
        QString uid;
        QString href;
        QByteArray etag;
        QByteArray text;  // as sent or written here, which both sides now agree on
        // New to one side since the collection's token (sent with
        // If-None-Match: *, or made here from the server's): the next sync
        // asks the server for it, which a listing of changes since that
        // token may leave out once it is gone again.
        bool made = false;

        bool operator==(const Entry&) const = default;
    };

    // The journal of the state file at `statePath`.
    static QString pathFor(const QString& statePath);

    explicit SyncJournal(QString path);
    ~SyncJournal();
    SyncJournal(const SyncJournal&) = delete;
    SyncJournal& operator=(const SyncJournal&) = delete;

    // Every whole entry of the journal at `path`, oldest first; none when
    // there is no journal. A line that is not whole (the program was killed
    // while appending it) is left out. `why` says why a journal that is
    // there could not be read.
    static QList<Entry> read(const QString& path, QString* why = nullptr);

    // Takes the entries of this journal into `state`, those of the
    // collections in `synced` alone (another one is no longer the
    // account's): each event as sent, its base the text sent, and one sent
    // as new marked so that the next sync asks the server for it. Answers
    // how many were taken.
    int applyTo(SyncState* state, const QSet<QString>& synced, QString* why = nullptr);

    // Appends one entry, or several together, and makes them durable
    // (false, with why, when they are not).
    bool append(const Entry& entry, QString* why = nullptr);
    bool append(const QList<Entry>& entries, QString* why = nullptr);

    // Removes the journal: the state saved holds all it told.
    void clear();

private:
    bool openForAppend(QString* why);

    QString path_;
    int fd_ = -1;
    bool maybeThere_ = true;  // false once removed, until the next append
};

}  // namespace calsync
