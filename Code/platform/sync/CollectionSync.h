#pragma once

#include "platform/sync/DavClient.h"
#include "platform/sync/SyncJournal.h"
#include "platform/sync/SyncState.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <optional>
#include <utility>

namespace calsync {

// Syncs one calendar collection of a server with one calendar folder of the
// store, both ways, on the calling thread (never the main one).
//
// The server's changes are learnt incrementally (sync-collection where the
// collection has a sync token, else its ctag and the members' ETags) and
// fetched in batches of calendar-multiget with several requests in flight.
// A first sync asks for the whole collection in one calendar-query.
// The folder's changes are found by comparing each file with the text both
// sides last agreed on, so that what another program wrote counts as well as
// Zolt's own saves; a file whose identity on disk is still the one recorded
// when it last held that text is not read again (as the store's index does).
// Events are matched by UID. New files are made in batches, durable before
// the state that names them is written.
//
// Nothing is overwritten blindly: uploads go with If-Match (new ones with
// If-None-Match: *), a 412 fetches the server's version, merges and retries;
// an event changed on both sides is merged by property, and where both
// changed the same property the server's value stays and the user's version
// is kept as a copy under a new UID. A change beats a delete on the other
// side. Local files are replaced only while they hold what was read.
class CollectionSync final {
public:
    struct Result {
        bool ok = true;
        QStringList errors;  // one line each, for the account's row
        int downloaded = 0;
        int uploaded = 0;
        int removedHere = 0;
        int removedThere = 0;
        QStringList conflictCopies;  // UIDs of the copies made
    };

    // A collection's change tags as a listing of the calendars found them.
    struct Tags {
        bool known = false;
        QString syncToken;
        QString ctag;
        QByteArray etag;
    };

    CollectionSync(DavClient& client, QUrl collection, QString folderPath,
                   SyncState::Collection& state);

    // How many hrefs one calendar-multiget asks for, and how many requests
    // are open at once.
    static constexpr int kBatch = 500;
    static constexpr int kInFlight = 4;
    // How many new files are made in one go (their bytes made durable
    // together, then named).
    static constexpr int kCreateBatch = 1000;

    // The tags the account's listing of its calendars just gave, taken as
    // this sync's look at the collection (else it asks the server itself).
    void setTags(const Tags& tags) { tags_ = tags; }

    Result run();
    // Whether the server's calendar holds what the last sync left there, its
    // members and their ETags alike (none, with the errors, when the server
    // cannot tell); `etag` gets the collection's own ETag where it has one.
    std::optional<bool> unchangedThere(QByteArray* etag);
    const Result& result() const { return result_; }
    // Stops a running sync between requests (the program quits); what was
    // done stays done, and the state says so.
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // Where each event both sides agree on (sent, or written here) is noted
    // at once, under the collection's name in the state (`key`), until the
    // state is saved.
    void setJournal(SyncJournal* journal, QString key) {
        journal_ = journal;
        journalKey_ = std::move(key);
    }

private:
    struct Remote {
        QString href;
        QByteArray etag;
        QByteArray text;
    };
    struct Local {
        QString path;
        QString name;  // in the folder
        QByteArray bytes;
        calstore::detail::FileStamp stamp;  // when it was read; none when it was not
        // Still the file that held the base when it was last read (its
        // identity says so): unchanged here. Such a file is read only when
        // the server's side needs its bytes.
        bool vouched = false;
    };
    struct NewFile {
        QString uid;
        Remote remote;
    };

    // What changed on the server since the state's tags. `everything`, when
    // given, may be filled instead on a first sync (see fetchEverything).
    bool listRemoteChanges(QStringList* changed, QStringList* removed, QString* token,
                           QString* ctag, QMap<QString, Remote>* everything = nullptr);
    // Every event of the collection with its data, in one request; NO, with
    // nothing taken, when the server does not answer it whole.
    bool fetchEverything(QMap<QString, Remote>* byUid);
    void fetch(const QStringList& hrefs, QMap<QString, Remote>* byUid, QStringList* missing);
    // Every event file of the folder by UID. A file that still has the
    // identity the state recorded for it is taken to hold its base, unread.
    QMap<QString, Local> scanFolder();
    // Reads a vouched file; a file changed since the look at the folder is
    // vouched for no more. NO when it cannot be read (gone meanwhile).
    bool readVouched(Local* local) const;
    // The hrefs of the events whose file changed and whose agreed text the
    // state lost (a damaged state file): their server copies are fetched to
    // compare with, as on a first sync.
    QStringList lostBases(const QMap<QString, Local>& local, const QMap<QString, Remote>& remote,
                          const QSet<QString>& removedThere) const;
    // Makes the new files that wait in newFiles_, in one go.
    void createNewFiles();
    // Records, for each event, its file and that file's identity where
    // this sync read it and found it holding the base.
    void recordFiles(const QMap<QString, Local>& local, const QMap<QString, Local>& reread);
    // Takes `remote` as the text both sides agree on, and notes it in the
    // journal; `made`: new to one side since the collection's token.
    void agree(const QString& uid, const Remote& remote, bool made = false);
    void noteAgreed();
    void settle(const QString& uid, const Local* local, const Remote* remote, bool removedThere);
    // Uploads `text` for the UID (its state as known), merging on a 412.
    void upload(const QString& uid, QByteArray text, const QString& localPath);
    void removeThere(const QString& uid, SyncState::Item item);
    void keepConflictCopy(const QString& uid, const QByteArray& localText);
    bool writeHere(const QString& uid, const QString& path, const QByteArray& text,
                   const QByteArray& expected);
    QString newFilePath(const QString& uid);
    QString newHref(const QString& uid) const;
    QUrl urlOf(const QString& href) const;
    void fail(const QString& why);
    bool cancelled() const { return cancel_ && cancel_->load(); }

    DavClient& client_;
    QUrl collection_;
    QString folder_;
    SyncState::Collection& state_;
    Result result_;
    const std::atomic<bool>* cancel_ = nullptr;
    SyncJournal* journal_ = nullptr;
    QString journalKey_;
    QList<SyncJournal::Entry> unnoted_;  // agreed on, not yet in the journal
    bool batching_ = false;
    QStringList pendingCopies_;  // paths of conflict copies to upload
    QSet<QString> madeNow_;      // UIDs sent as new events by this run
    QByteArray collectionEtag_;  // as the last look at the collection found it
    Tags tags_;
    QSet<QString> vouched_;     // UIDs whose file is vouched for (see Local), not read
    QSet<QString> takenNames_;  // the folder's names, in lower case, once a name is made
    bool namesTaken_ = false;
    QHash<QString, QString> writtenHere_;  // UID -> name of the file this sync wrote
    QList<NewFile> newFiles_;              // to be made
};

}  // namespace calsync
