#include "platform/sync/AccountSync.h"

#include "platform/sync/DavXml.h"
#include "platform/sync/SecretStore.h"
#include "platform/sync/SyncJournal.h"
#include "platform/sync/SyncState.h"
#include "platform/sync/VdirsyncerConfig.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/store/Calendar.h"
#include "platform/store/VdirLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <tuple>

namespace calsync {

namespace {

QUrl resolved(const QUrl& base, const QString& href) {
    return base.resolved(QUrl(href, QUrl::TolerantMode));
}

QUrl asFolder(QUrl url) {
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/'))) url.setPath(path + QLatin1Char('/'));
    return url;
}

QString readSmallFile(const QString& path) {
    QByteArray bytes;
    QString why;
    if (!foundation::RegularFile::read(path, 4096, &bytes, &why)) return {};
    return QString::fromUtf8(bytes).trimmed();
}

}  // namespace

Discovery Discovery::run(DavClient& client, const QUrl& start) {
    Discovery d;
    auto failWith = [&](const DavResponse& r, const QString& what) {
        d.failure = r.failure;
        d.certificateSha256 = r.certificateSha256;
        d.error = what.isEmpty() ? r.describe() : what;
        return d;
    };
    // The principal: asked of the URL given, then of the well-known place.
    QList<QUrl> candidates{start};
    QUrl wellKnown = start;
    wellKnown.setPath(QStringLiteral("/.well-known/caldav"));
    if (start.path().isEmpty() || start.path() == QLatin1String("/"))
        candidates.prepend(wellKnown);
    else
        candidates.append(wellKnown);
    DavResponse last;
    for (const QUrl& url : candidates) {
        last = client.send(DavRequest::xml("PROPFIND", url, davxml::homePropfind(), "0"));
        if (last.failure != DavResponse::Failure::None &&
            last.failure != DavResponse::Failure::RedirectedElsewhere)
            return failWith(last, {});
        if (last.status != 207) continue;
        QString why;
        const auto ms = davxml::parse(last.body, &why);
        if (!ms) continue;
        for (const DavResource& r : ms->resources) {
            if (const auto* p = r.property(davxml::key(davxml::kCalDav, "calendar-home-set"));
                p && !p->hrefs.isEmpty())
                d.home = resolved(last.url, p->hrefs.first());
            if (const auto* p = r.property(davxml::key(davxml::kDav, "current-user-principal"));
                p && !p->hrefs.isEmpty())
                d.principal = resolved(last.url, p->hrefs.first());
        }
        if (!d.principal.isEmpty() || !d.home.isEmpty()) break;
    }
    if (d.principal.isEmpty() && d.home.isEmpty())
        return failWith(
            last,
            last.status == 207 || last.status == 0
                ? QString()
                : QStringLiteral("no calendar account was found there (%1)").arg(last.describe()));
    if (d.home.isEmpty()) {
        const DavResponse r =
            client.send(DavRequest::xml("PROPFIND", d.principal, davxml::homePropfind(), "0"));
        QString why;
        const auto ms = r.status == 207 ? davxml::parse(r.body, &why) : std::nullopt;
        if (ms)
            for (const DavResource& res : ms->resources)
                if (const auto* p = res.property(davxml::key(davxml::kCalDav, "calendar-home-set"));
                    p && !p->hrefs.isEmpty())
                    d.home = resolved(r.url, p->hrefs.first());
        if (d.home.isEmpty())
            return failWith(r, QStringLiteral("the server names no calendars for this user"));
    }
    d.home = asFolder(d.home);
    const DavResponse list =
        client.send(DavRequest::xml("PROPFIND", d.home, davxml::collectionPropfind(), "1"));
    QString why;
    const auto ms = list.status == 207 ? davxml::parse(list.body, &why) : std::nullopt;
    if (!ms) return failWith(list, list.status == 207 ? why : QString());
    const QString calendarType = davxml::key(davxml::kCalDav, "calendar");
    for (const DavResource& r : ms->resources) {
        const auto* type = r.property(davxml::key(davxml::kDav, "resourcetype"));
        if (!type || !type->children.contains(calendarType)) continue;
        RemoteCalendar c;
        c.url = asFolder(resolved(list.url, r.href));
        if (const auto* p = r.property(davxml::key(davxml::kDav, "displayname")))
            c.displayName = p->text.trimmed();
        if (const auto* p = r.property(davxml::key(davxml::kApple, "calendar-color")))
            c.color = p->text.trimmed();
        if (const auto* p =
                r.property(davxml::key(davxml::kCalDav, "supported-calendar-component-set")))
            c.components = p->components;
        if (const auto* p = r.property(davxml::key(davxml::kCalServer, "getctag")))
            c.tags.ctag = p->text.trimmed();
        if (const auto* p = r.property(davxml::key(davxml::kDav, "sync-token")))
            c.tags.syncToken = p->text.trimmed();
        if (const auto* p = r.property(davxml::key(davxml::kDav, "getetag")))
            c.tags.etag = p->text.trimmed().toUtf8();
        c.tags.known = true;
        if (c.displayName.isEmpty()) c.displayName = QDir(c.url.path()).dirName();
        d.calendars << c;
    }
    d.ok = true;
    return d;
}

AccountSync::AccountSync(Settings settings) : settings_(std::move(settings)) {
    if (settings_.stateFolder.isEmpty()) settings_.stateFolder = SyncState::defaultFolder();
}

QString AccountSync::folderNameFor(const QString& accountId, const QUrl& collection) {
    QString path = collection.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return calstore::VdirLayout::folderNameFor(accountId + QLatin1Char('-') +
                                               path.section(QLatin1Char('/'), -1));
}

namespace {

// How the server took a PROPPATCH of one property: agreed, refused (a
// status of its own, or of the property in its multistatus), or no answer
// to go by (offline, a server error), to be sent again by the next sync.
enum class PatchAnswer { Agreed, Refused, Unknown };

PatchAnswer patchAnswer(const DavResponse& answer, const QString& property, QString* status) {
    *status = answer.describe();
    if (answer.failure != DavResponse::Failure::None || answer.status >= 500 || answer.status == 0)
        return PatchAnswer::Unknown;
    if (answer.status != 207) return answer.ok() ? PatchAnswer::Agreed : PatchAnswer::Refused;
    QString why;
    const auto ms = davxml::parse(answer.body, &why);
    if (!ms) {
        *status = why;
        return PatchAnswer::Unknown;
    }
    for (const DavResource& r : ms->resources) {
        const auto p = r.properties.constFind(property);
        if (p == r.properties.constEnd()) continue;
        if (p->status >= 200 && p->status < 300) return PatchAnswer::Agreed;
        *status = QStringLiteral("%1").arg(p->status);
        return PatchAnswer::Refused;
    }
    return PatchAnswer::Unknown;
}

// What a sync does with a calendar's name or colour (`color`), from the
// server's value, the folder's and the one both sides last agreed on: each
// side's change goes to the other (the server's where both changed).
enum class FieldStep {
    None,   // nothing to do
    Agree,  // both hold the same: it is the one agreed on
    Send,   // changed here: sent to the server
    Take,   // changed there: written here
};

FieldStep fieldStep(const QString& remote, const QString& here, const QString& known, bool color) {
    // A colour is the same whatever its case and its opacity.
    auto same = [&](const QString& a, const QString& b) {
        return color ? a.left(7).compare(b.left(7), Qt::CaseInsensitive) == 0 : a == b;
    };
    if (same(remote, here)) return remote == known ? FieldStep::None : FieldStep::Agree;
    const bool changedHere = !here.isEmpty() && !same(here, known);
    const bool changedThere = !same(remote, known);
    if (changedHere && (!changedThere || remote.isEmpty())) return FieldStep::Send;
    // The server keeps no such property: the folder keeps its own.
    if (remote.isEmpty()) return FieldStep::None;
    return FieldStep::Take;
}

}  // namespace

DavClient::Options AccountSync::clientOptions() const {
    return {settings_.url, settings_.user, settings_.password, settings_.trustedCertificateSha256,
            settings_.timeoutSeconds};
}

void AccountSync::syncMetadata(DavClient& client, const RemoteCalendar& calendar,
                               const QString& folderPath, SyncState::Collection& state,
                               Result& result) {
    // The name and the colour, each from the side that changed it since the
    // last sync (the server's where both did), as for the events.
    struct Field {
        const char* file;
        QString remote;
        QString* known;
        bool color;
    };
    for (Field f : {Field{"displayname", calendar.displayName, &state.displayName, false},
                    Field{"color", calendar.color, &state.color, true}}) {
        const QString path = folderPath + QLatin1Char('/') + QLatin1String(f.file);
        const QString here = readSmallFile(path);
        const FieldStep step = fieldStep(f.remote, here, *f.known, f.color);
        if (step == FieldStep::None) continue;
        if (step == FieldStep::Agree) {
            *f.known = f.remote;
            continue;
        }
        if (step == FieldStep::Send) {
            const auto value = std::optional<QString>(here);
            const DavResponse answer =
                client.send(DavRequest::xml("PROPPATCH", calendar.url,
                                            f.color ? davxml::proppatch(std::nullopt, value)
                                                    : davxml::proppatch(value, std::nullopt),
                                            {}));
            QString status;
            const PatchAnswer took =
                patchAnswer(answer,
                            f.color ? davxml::key(davxml::kApple, "calendar-color")
                                    : davxml::key(davxml::kDav, "displayname"),
                            &status);
            if (took == PatchAnswer::Agreed) {
                *f.known = here;
                continue;
            }
            const QString what = f.color ? QStringLiteral("colour") : QStringLiteral("name");
            result.ok = false;
            if (took == PatchAnswer::Unknown) {
                // Kept here and sent again by the next sync.
                result.errors << QStringLiteral(
                                     "the new %1 of the calendar \"%2\" could not be "
                                     "sent: %3")
                                     .arg(what, calendar.displayName, status);
                if (result.failure == DavResponse::Failure::None) result.failure = answer.failure;
                continue;
            }
            // Refused: the calendar keeps what the server holds, here too,
            // and the window says so (once: the refused value is settled).
            const QString line =
                QStringLiteral("The server refused the new %1 \"%2\" of the calendar \"%3\" (%4).")
                    .arg(what, here, calendar.displayName, status);
            result.refused << line;
            result.errors << line;
            if (f.remote.isEmpty()) {
                // The server keeps no such property: the folder keeps its own.
                *f.known = here;
                continue;
            }
        }
        QString why;
        if (foundation::writeFileAtomically(path, f.remote.toUtf8() + '\n', &why))
            *f.known = f.remote;
    }
}

AccountSync::Change AccountSync::makeCalendar(const QString& displayName, const QString& color,
                                              const QString& notes) {
    Change change;
    DavClient client(clientOptions());
    const Discovery found = Discovery::run(client, settings_.url);
    if (!found.ok) {
        change.error = found.error;
        change.failure = found.failure;
        return change;
    }
    const QUrl url = found.home.resolved(
        QUrl(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/')));
    const DavResponse answer =
        client.send(DavRequest::xml("MKCALENDAR", url, davxml::mkcalendar(displayName, color), {}));
    if (!answer.ok()) {
        change.failure = answer.failure;
        change.error =
            QStringLiteral("the server did not make the calendar: %1").arg(answer.describe());
        return change;
    }
    change.ok = true;
    // Not every server keeps the colour given with the collection: it is
    // then set on its own (and, failing that, by the next sync).
    if (!color.isEmpty()) {
        const DavResponse props =
            client.send(DavRequest::xml("PROPFIND", url, davxml::collectionPropfind(), "0"));
        QString why;
        const auto ms = props.status == 207 ? davxml::parse(props.body, &why) : std::nullopt;
        bool kept = false;
        if (ms)
            for (const DavResource& r : ms->resources)
                if (const auto* p = r.property(davxml::key(davxml::kApple, "calendar-color")))
                    kept = kept || !p->text.trimmed().isEmpty();
        if (!kept)
            client.send(
                DavRequest::xml("PROPPATCH", url, davxml::proppatch(std::nullopt, color), {}));
    }
    // Its folder as a sync makes it, holding what was asked for, so that the
    // calendar shows at once; a folder that cannot be made now is made by
    // the next sync from what the server holds.
    change.folder = folderNameFor(settings_.accountId, url);
    const QString path = settings_.storeRoot + QLatin1Char('/') + change.folder;
    QJsonObject attributes{{QStringLiteral("type"), calstore::CalendarTypeCalendarServer},
                           {QStringLiteral("group"), settings_.accountId}};
    if (!notes.isEmpty()) attributes.insert(QStringLiteral("notes"), notes);
    QString why;
    const bool made =
        QDir().mkpath(path) &&
        foundation::writeFileAtomically(path + QLatin1Char('/') + QStringLiteral("displayname"),
                                        displayName.toUtf8() + '\n', &why) &&
        (color.isEmpty() ||
         foundation::writeFileAtomically(path + QLatin1Char('/') + QStringLiteral("color"),
                                         color.toUtf8() + '\n', &why)) &&
        foundation::writeFileAtomically(
            path + QLatin1Char('/') + calstore::VdirLayout::attributesFileName(),
            QJsonDocument(attributes).toJson(), &why);
    if (!made)
        foundation::log(QStringLiteral("WARNING: the folder of the new calendar %1 could not be "
                                       "made (%2); the next sync makes it")
                            .arg(path, why));
    return change;
}

AccountSync::Change AccountSync::deleteCalendar(const QString& folder) {
    Change change;
    change.folder = folder;
    DavClient client(clientOptions());
    const QString statePath = SyncState::pathFor(settings_.stateFolder, settings_.accountId);
    QString why;
    SyncState state = SyncState::load(statePath, &why);
    if (!why.isEmpty()) {
        change.error = why;
        return change;
    }
    QString key;
    for (auto it = state.collections.cbegin(); it != state.collections.cend(); ++it)
        if (it->folder == folder) key = it.key();
    if (key.isEmpty()) {
        // Never synced, or its state lost: the server's calendars are asked.
        const Discovery found = Discovery::run(client, settings_.url);
        if (!found.ok) {
            change.error = found.error;
            change.failure = found.failure;
            return change;
        }
        for (const RemoteCalendar& c : found.calendars)
            if (folderNameFor(settings_.accountId, c.url) == folder)
                key = c.url.toString(QUrl::FullyEncoded);
        // The server has no such calendar: nothing to delete there.
        change.ok = key.isEmpty();
        if (change.ok) return change;
        state.collections[key].folder = folder;
    }
    const QUrl url(key);
    const QString changedThere = QStringLiteral(
        "it was changed on the server since the last sync; it is kept, and the next sync "
        "brings the changes");
    CollectionSync look(client, url, settings_.storeRoot + QLatin1Char('/') + folder,
                        state.collections[key]);
    QByteArray etag;
    const std::optional<bool> unchanged = look.unchangedThere(&etag);
    if (!unchanged) {
        // Gone on the server already is as good as deleted there.
        const DavResponse there =
            client.send(DavRequest::xml("PROPFIND", url, davxml::etagPropfind(), "0"));
        if (there.status != 404) {
            change.error = look.result().errors.value(0, there.describe());
            change.failure = there.failure;
            return change;
        }
    } else if (!*unchanged) {
        change.error = changedThere;
        return change;
    } else {
        DavRequest request{"DELETE", url, {}, {}};
        if (!etag.isEmpty()) request.headers << Header{"If-Match", etag};
        const DavResponse answer = client.send(request);
        if (answer.status == 412) {
            change.error = changedThere;
            return change;
        }
        if (!answer.ok() && answer.status != 404) {
            change.failure = answer.failure;
            change.error =
                QStringLiteral("the server did not delete it: %1").arg(answer.describe());
            return change;
        }
    }
    change.ok = true;
    state.collections.remove(key);
    if (!state.save(statePath, &why)) foundation::log(QStringLiteral("WARNING: %1").arg(why));
    return change;
}

namespace {

// Whether a sync would find nothing to do in the calendars `synced` of the
// state file at `statePath`, asked without reading the state's items: no
// journal of a sync stopped short, and for each calendar, a state whose tags
// are those the server gives now, with no event sent as new since, its name
// and colour in step on both sides, and its folder holding just the files
// the items were last found in, each with the identity it had then (taken
// well after its last change, so that a change since shows). Adds the
// calendars' folders to `folders` when so.
bool nothingToSync(const QString& statePath, const QString& storeRoot,
                   const QList<RemoteCalendar>& synced, QStringList* folders) {
    const QFileInfo journal(SyncJournal::pathFor(statePath));
    if (journal.exists() || journal.isSymLink()) return false;
    const std::optional<QMap<QString, SyncState::Glance>> glances = SyncState::glance(statePath);
    if (!glances) return false;
    QStringList found;
    for (const RemoteCalendar& calendar : synced) {
        const auto g = glances->constFind(calendar.url.toString(QUrl::FullyEncoded));
        if (g == glances->cend() || g->folder.isEmpty() || g->madeSinceToken || !g->print ||
            !calendar.tags.known || calendar.tags.syncToken != g->syncToken ||
            calendar.tags.ctag != g->ctag || (g->syncToken.isEmpty() && g->ctag.isEmpty()))
            return false;
        const QString folderPath = storeRoot + QLatin1Char('/') + g->folder;
        if (!QFileInfo(folderPath).isDir() ||
            !QFileInfo::exists(folderPath + QLatin1Char('/') +
                               calstore::VdirLayout::attributesFileName()))
            return false;
        for (const auto& [file, remote, known, color] :
             {std::tuple{"displayname", calendar.displayName, g->displayName, false},
              std::tuple{"color", calendar.color, g->color, true}}) {
            const QString here = readSmallFile(folderPath + QLatin1Char('/') + QLatin1String(file));
            if (fieldStep(remote, here, known, color) != FieldStep::None) return false;
        }
        if (SyncState::FolderPrint::of(folderPath) != *g->print) return false;
        found << g->folder;
    }
    *folders << found;
    return true;
}

}  // namespace

AccountSync::Result AccountSync::run(const std::atomic<bool>* cancel) {
    Result result;
    DavClient client(clientOptions());
    const Discovery found = Discovery::run(client, settings_.url);
    if (!found.ok) {
        result.error = found.error;
        result.errors << found.error;
        result.failure = found.failure;
        result.certificateSha256 = found.certificateSha256;
        return result;
    }
    const QString statePath = SyncState::pathFor(settings_.stateFolder, settings_.accountId);
    result.ok = true;
    const VdirsyncerConfig vdirsyncer = VdirsyncerConfig::load(settings_.vdirsyncerConfig.isEmpty()
                                                                   ? VdirsyncerConfig::defaultPath()
                                                                   : settings_.vdirsyncerConfig);
    {
        QList<RemoteCalendar> synced;
        QStringList left;
        for (const RemoteCalendar& calendar : found.calendars) {
            if (!calendar.holdsEvents()) continue;
            if (vdirsyncer.syncs(calendar.url))
                left << calendar.displayName;
            else
                synced << calendar;
        }
        // Nothing changed on either side: the state's items stay unread.
        if (nothingToSync(statePath, settings_.storeRoot, synced, &result.folders)) {
            result.leftToVdirsyncer = left;
            return result;
        }
    }
    QString why;
    SyncState state = SyncState::load(statePath, &why);
    if (!why.isEmpty()) result.errors << why;
    // What the state file holds: a sync that changed nothing leaves it be.
    SyncState saved = state;
    // The events an earlier sync sent before it was stopped short of saving
    // the state: known to the server, so known here too, in the calendars
    // this sync still syncs.
    SyncJournal journal(SyncJournal::pathFor(statePath));
    {
        QSet<QString> synced;
        for (const RemoteCalendar& calendar : found.calendars)
            if (calendar.holdsEvents() && !vdirsyncer.syncs(calendar.url))
                synced.insert(calendar.url.toString(QUrl::FullyEncoded));
        QString unread;
        journal.applyTo(&state, synced, &unread);
        if (!unread.isEmpty()) {
            // Shown in the account's row: the sync goes on.
            const QString line =
                QStringLiteral(
                    "the journal of the last sync could not be read (%1); the events it noted "
                    "are compared by UID with the server's, so none is lost or doubled")
                    .arg(unread);
            foundation::log(QStringLiteral("WARNING: %1").arg(line));
            result.errors << line;
        }
    }
    for (const RemoteCalendar& calendar : found.calendars) {
        if (!calendar.holdsEvents()) continue;
        if (vdirsyncer.syncs(calendar.url)) {
            result.leftToVdirsyncer << calendar.displayName;
            continue;
        }
        if (cancel && cancel->load()) break;
        const QString key = calendar.url.toString(QUrl::FullyEncoded);
        SyncState::Collection& collection = state.collections[key];
        if (collection.folder.isEmpty())
            collection.folder = folderNameFor(settings_.accountId, calendar.url);
        const QString folderPath = settings_.storeRoot + QLatin1Char('/') + collection.folder;
        if (!QFileInfo(folderPath).isDir()) {
            // A folder gone as a whole (removed with its calendar, or a store
            // moved) is no wish to empty the server: the calendar comes back
            // and is matched by UID as on a first sync.
            collection = SyncState::Collection{collection.folder, {}, {}, {}, {}, {}};
        }
        QDir().mkpath(folderPath);
        // The calendar belongs to the account's group in the source list.
        const QString attributes =
            folderPath + QLatin1Char('/') + calstore::VdirLayout::attributesFileName();
        if (!QFileInfo::exists(attributes))
            foundation::writeFileAtomically(
                attributes,
                QJsonDocument(
                    QJsonObject{{QStringLiteral("type"), calstore::CalendarTypeCalendarServer},
                                {QStringLiteral("group"), settings_.accountId}})
                    .toJson());
        syncMetadata(client, calendar, folderPath, collection, result);
        CollectionSync sync(client, calendar.url, folderPath, collection);
        sync.setCancel(cancel);
        sync.setTags(calendar.tags);
        sync.setJournal(&journal, key);
        const CollectionSync::Result r = sync.run();
        result.folders << collection.folder;
        result.downloaded += r.downloaded;
        result.uploaded += r.uploaded;
        result.removedHere += r.removedHere;
        result.removedThere += r.removedThere;
        result.conflictCopies << r.conflictCopies;
        if (!r.ok) {
            result.ok = false;
            result.errors << r.errors;
        }
        // After the files of this calendar, before the next one's.
        if (state != saved) {
            if (!state.save(statePath, &why)) {
                result.ok = false;
                result.errors << why;
                continue;
            }
            saved = state;
        }
        // The state file holds every event the journal names.
        journal.clear();
    }
    if (state == saved) journal.clear();
    if (!result.errors.isEmpty()) result.error = result.errors.first();
    return result;
}

std::optional<AccountSync::Settings> AccountSync::settingsFor(const Account& account,
                                                              const QString& storeRoot,
                                                              const QString& stateFolder,
                                                              QString* why) {
    QString failed;
    const std::optional<QString> password = SecretStore::lookup(account.id, &failed);
    if (!failed.isEmpty()) {
        if (why) *why = failed;
        return std::nullopt;
    }
    Settings s;
    s.accountId = account.id;
    s.url = account.url;
    s.user = account.user;
    s.password = password.value_or(QString());
    s.trustedCertificateSha256 = account.trustedCertificateSha256;
    s.storeRoot = storeRoot;
    s.stateFolder = stateFolder;
    return s;
}

AccountSync::Result AccountSync::syncAccount(const Account& account, const QString& storeRoot,
                                             const QString& stateFolder,
                                             const std::atomic<bool>* cancel) {
    AccountStatus status = AccountList::status(stateFolder, account.id);
    status.state = AccountStatus::State::Syncing;
    AccountList::saveStatus(stateFolder, account.id, status);
    Result result;
    QString why;
    if (const std::optional<Settings> s = settingsFor(account, storeRoot, stateFolder, &why)) {
        result = AccountSync(*s).run(cancel);
    } else {
        result.error = why;
        result.errors << why;
    }
    if (result.ok) {
        status.state = AccountStatus::State::Synced;
        status.lastSynced = QDateTime::currentDateTimeUtc();
        // What went amiss in a sync that still went through (a state or a
        // journal that could not be read) is shown beside it.
        status.error = result.errors.join(QStringLiteral("; "));
    } else {
        status.state = result.failure == DavResponse::Failure::Transport
                           ? AccountStatus::State::Offline
                           : AccountStatus::State::Failed;
        status.error = result.error;
        if (result.failure == DavResponse::Failure::Tls && !result.certificateSha256.isEmpty())
            status.error =
                QStringLiteral("the server's certificate is not trusted (SHA-256 %1): %2")
                    .arg(fingerprintText(result.certificateSha256), result.error);
    }
    AccountList::saveStatus(stateFolder, account.id, status);
    return result;
}

}  // namespace calsync
