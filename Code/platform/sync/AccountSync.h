#pragma once

#include "platform/sync/AccountList.h"
#include "platform/sync/CollectionSync.h"
#include "platform/sync/DavClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <optional>

namespace calsync {

// A calendar collection as the server describes it.
struct RemoteCalendar {
    QUrl url;
    QString displayName;
    QString color;           // as the server gives it (#RRGGBB or #RRGGBBAA)
    QStringList components;  // VEVENT, VTODO ...; empty when the server does not say
    // Its change tags as the listing gave them (empty where the server has
    // none): a sync that starts from this listing need not ask again.
    CollectionSync::Tags tags;
    // Whether it holds events: a collection of tasks only is not synced.
    bool holdsEvents() const {
        return components.isEmpty() || components.contains(QStringLiteral("VEVENT"));
    }
};

// An account's calendars, found from a server URL and a user name alone:
// the URL itself, else RFC 6764's /.well-known/caldav, then the user's
// principal and its calendar home.
struct Discovery {
    bool ok = false;
    QString error;
    DavResponse::Failure failure = DavResponse::Failure::None;
    QByteArray certificateSha256;  // of a certificate the system does not trust
    QUrl principal;
    QUrl home;
    QList<RemoteCalendar> calendars;

    static Discovery run(DavClient& client, const QUrl& start);
};

// Syncs all the event calendars of one account with their folders in the
// store at `storeRoot`: each collection is a folder named and coloured as on
// the server (its "displayname" and "color" files, as other vdir tools
// write them), its state kept in the account's state file.
class AccountSync final {
public:
    struct Settings {
        QString accountId;  // names the state file and the folders
        QUrl url;
        QString user;
        QString password;
        QByteArray trustedCertificateSha256;
        QString storeRoot;
        QString stateFolder;  // SyncState::defaultFolder() unless a test says otherwise
        double timeoutSeconds = 30;
        // The vdirsyncer configuration whose calendars are left to it
        // (VdirsyncerConfig::defaultPath() when empty).
        QString vdirsyncerConfig;
    };
    struct Result {
        bool ok = false;
        QString error;  // the first failure, in words for the account's row
        QStringList errors;
        DavResponse::Failure failure = DavResponse::Failure::None;
        QByteArray certificateSha256;
        int downloaded = 0;
        int uploaded = 0;
        int removedHere = 0;
        int removedThere = 0;
        QStringList conflictCopies;
        QStringList folders;           // the store folders of the account's calendars
        QStringList leftToVdirsyncer;  // names of calendars vdirsyncer syncs already
        // A calendar's new name or colour that the server refused, in words
        // for the window; the folder holds what the server kept.
        QStringList refused;
    };
    // What a change of the account's calendars on the server came to.
    struct Change {
        bool ok = false;
        QString error;  // in words for the window
        DavResponse::Failure failure = DavResponse::Failure::None;
        QString folder;  // the store folder of the calendar made or deleted
    };

    explicit AccountSync(Settings settings);
    // Runs once, on the calling thread (never the main one).
    Result run(const std::atomic<bool>* cancel = nullptr);

    // Makes a calendar of events on the server (MKCALENDAR in the calendar
    // home, with its name and colour) and then its folder in the store,
    // holding the same name, colour and notes; the next sync settles it.
    // Nothing is made here when the server refuses.
    Change makeCalendar(const QString& displayName, const QString& color, const QString& notes);
    // Deletes the calendar of that store folder on the server, only while
    // the server's calendar holds what the last sync left there (a change
    // there beats the delete) and with If-Match where it has an ETag. The
    // sync state forgets it once the server agreed, or had it no more; the
    // folder is the caller's to remove then, never before.
    Change deleteCalendar(const QString& folder);

    // The settings of a set-up account, with its password from the Secret
    // Service; none, with the reason, when that cannot be asked.
    static std::optional<Settings> settingsFor(const Account& account, const QString& storeRoot,
                                               const QString& stateFolder, QString* why);

    // Syncs a set-up account once with its password from the Secret Service,
    // telling its status (syncing, then synced, offline or failed with why)
    // in the account's status file as it goes.
    static Result syncAccount(const Account& account, const QString& storeRoot,
                              const QString& stateFolder,
                              const std::atomic<bool>* cancel = nullptr);

    // The folder a collection of this account gets in the store.
    static QString folderNameFor(const QString& accountId, const QUrl& collection);

private:
    void syncMetadata(DavClient& client, const RemoteCalendar& calendar, const QString& folderPath,
                      SyncState::Collection& state, Result& result);
    DavClient::Options clientOptions() const;

    Settings settings_;
};

}  // namespace calsync
