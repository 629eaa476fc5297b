#include "platform/sync/CollectionSync.h"

#include "platform/sync/DavXml.h"
#include "platform/sync/IcsMerge.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/store/VdirLayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace calsync {

namespace {

constexpr qint64 kMaxEventBytes = qint64(64) << 20;
// How often one upload is retried after a 412 before the sync gives it up
// for this run.
constexpr int kMaxRetries = 3;

QByteArray sha1(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QString trimmedSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

}  // namespace

CollectionSync::CollectionSync(DavClient& client, QUrl collection, QString folderPath,
                               SyncState::Collection& state)
    : client_(client),
      collection_(std::move(collection)),
      folder_(std::move(folderPath)),
      state_(state) {}

void CollectionSync::fail(const QString& why) {
    result_.ok = false;
    if (!result_.errors.contains(why)) result_.errors << why;
}

QUrl CollectionSync::urlOf(const QString& href) const {
    QUrl url = collection_;
    url.setPath(href, QUrl::DecodedMode);
    url.setQuery(QString());
    return url;
}

// The path of an href as the server wrote it (absolute or not, encoded in
// its own way), so that the same member always has the same name here.
static QString normalHref(const QUrl& collection, const QString& href) {
    const QUrl url = collection.resolved(QUrl(href, QUrl::TolerantMode));
    return url.path(QUrl::FullyDecoded);
}

bool CollectionSync::listRemoteChanges(QStringList* changed, QStringList* removed, QString* token,
                                       QString* ctag) {
    const QString self = trimmedSlash(collection_.path(QUrl::FullyDecoded));
    DavResponse props =
        client_.send(DavRequest::xml("PROPFIND", collection_, davxml::collectionPropfind(), "0"));
    if (props.status != 207) {
        fail(QStringLiteral("the calendar %1 cannot be read: %2")
                 .arg(collection_.toDisplayString(QUrl::RemoveUserInfo), props.describe()));
        return false;
    }
    QString why;
    const auto ms = davxml::parse(props.body, &why);
    if (!ms) {
        fail(why);
        return false;
    }
    for (const DavResource& r : ms->resources) {
        if (const auto* p = r.property(davxml::key(davxml::kCalServer, "getctag")))
            *ctag = p->text.trimmed();
        if (const auto* p = r.property(davxml::key(davxml::kDav, "sync-token")))
            *token = p->text.trimmed();
        if (const auto* p = r.property(davxml::key(davxml::kDav, "getetag")))
            collectionEtag_ = p->text.trimmed().toUtf8();
    }
    // The same tag as before says nothing changed, unless events were sent as
    // new since it was taken: a server whose tag tells the content (Xandikos)
    // gives the old one again once such an event is gone.
    bool madeSince = false;
    for (auto it = state_.items.begin(); it != state_.items.end() && !madeSince; ++it)
        madeSince = it->madeSinceToken;
    if (!madeSince && !state_.syncToken.isEmpty() && *token == state_.syncToken) return true;
    if (!madeSince && token->isEmpty() && !state_.ctag.isEmpty() && *ctag == state_.ctag)
        return true;

    if (!state_.syncToken.isEmpty() && !token->isEmpty()) {
        const DavResponse answer = client_.send(
            DavRequest::xml("REPORT", collection_, davxml::syncCollection(state_.syncToken), "1"));
        const auto delta = answer.status == 207 ? davxml::parse(answer.body, &why) : std::nullopt;
        if (delta) {
            QSet<QString> known, named;
            for (auto it = state_.items.begin(); it != state_.items.end(); ++it)
                known.insert(it->href + QLatin1Char('\n') + QString::fromUtf8(it->etag));
            for (const DavResource& r : delta->resources) {
                const QString href = normalHref(collection_, r.href);
                if (trimmedSlash(href) == self) continue;
                named.insert(href);
                if (r.status == 404) {
                    *removed << href;
                    continue;
                }
                const auto* etag = r.property(davxml::key(davxml::kDav, "getetag"));
                if (etag && known.contains(href + QLatin1Char('\n') + etag->text.trimmed()))
                    continue;  // our own upload coming back
                *changed << href;
            }
            // An event sent as new after the old token, and gone again since,
            // is no change since that token to some servers: it is asked for
            // (and found missing) here.
            for (auto it = state_.items.begin(); it != state_.items.end(); ++it)
                if (it->madeSinceToken && !named.contains(it->href)) *changed << it->href;
            if (!delta->syncToken.isEmpty()) *token = delta->syncToken;
            return true;
        }
        // An expired token (or a server that lost it): every member's ETag.
        foundation::log(
            QStringLiteral("sync-collection of %1 refused (%2); listing all events")
                .arg(collection_.toDisplayString(QUrl::RemoveUserInfo), answer.describe()));
    }

    const DavResponse listing =
        client_.send(DavRequest::xml("PROPFIND", collection_, davxml::etagPropfind(), "1"));
    const auto all = listing.status == 207 ? davxml::parse(listing.body, &why) : std::nullopt;
    if (!all) {
        fail(QStringLiteral("the events of %1 cannot be listed: %2")
                 .arg(collection_.toDisplayString(QUrl::RemoveUserInfo),
                      listing.status == 207 ? why : listing.describe()));
        return false;
    }
    QHash<QString, QByteArray> etags;
    for (auto it = state_.items.begin(); it != state_.items.end(); ++it)
        etags.insert(it->href, it->etag);
    QSet<QString> present;
    for (const DavResource& r : all->resources) {
        const QString href = normalHref(collection_, r.href);
        if (trimmedSlash(href) == self) continue;
        const auto* type = r.property(davxml::key(davxml::kDav, "resourcetype"));
        if (type && type->children.contains(davxml::key(davxml::kDav, "collection"))) continue;
        present.insert(href);
        const auto* etag = r.property(davxml::key(davxml::kDav, "getetag"));
        if (!etag || !etags.contains(href) || etags.value(href) != etag->text.trimmed().toUtf8())
            *changed << href;
    }
    for (auto it = etags.begin(); it != etags.end(); ++it)
        if (!present.contains(it.key())) *removed << it.key();
    return true;
}

void CollectionSync::fetch(const QStringList& hrefs, QMap<QString, Remote>* byUid,
                           QStringList* missing) {
    std::vector<DavRequest> requests;
    std::vector<QStringList> batches;
    for (qsizetype i = 0; i < hrefs.size(); i += kBatch) {
        QStringList batch = hrefs.mid(i, kBatch);
        QStringList encoded;
        for (const QString& h : batch) encoded << urlOf(h).path(QUrl::FullyEncoded);
        requests.push_back(
            DavRequest::xml("REPORT", collection_, davxml::calendarMultiget(encoded), "1"));
        batches.push_back(batch);
    }
    const auto answers = client_.sendAll(requests, kInFlight);
    for (size_t b = 0; b < answers.size(); ++b) {
        QString why;
        const auto ms =
            answers[b].status == 207 ? davxml::parse(answers[b].body, &why) : std::nullopt;
        if (!ms) {
            fail(QStringLiteral("events could not be fetched: %1")
                     .arg(answers[b].status == 207 ? why : answers[b].describe()));
            continue;
        }
        QSet<QString> answered;
        for (const DavResource& r : ms->resources) {
            const QString href = normalHref(collection_, r.href);
            const auto* data = r.property(davxml::key(davxml::kCalDav, "calendar-data"));
            if (!data) {
                if (r.status == 404 ||
                    r.properties.value(davxml::key(davxml::kCalDav, "calendar-data")).status == 404)
                    answered.insert(href), *missing << href;
                continue;
            }
            answered.insert(href);
            const QByteArray text = data->text.toUtf8();
            const QString uid = IcsMerge::uidOf(text);
            if (uid.isEmpty()) {
                fail(QStringLiteral("an event on the server cannot be read (%1)").arg(href));
                continue;
            }
            const auto* etag = r.property(davxml::key(davxml::kDav, "getetag"));
            byUid->insert(uid,
                          Remote{href, etag ? etag->text.trimmed().toUtf8() : QByteArray(), text});
        }
        for (const QString& h : batches[b])
            if (!answered.contains(h)) fail(QStringLiteral("the server did not send %1").arg(h));
    }
}

QMap<QString, CollectionSync::Local> CollectionSync::scanFolder() {
    QMap<QString, Local> out;
    const QDir dir(folder_);
    const QStringList names = dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (foundation::isTemporaryFileName(name)) continue;
        const QString path = dir.filePath(name);
        Local local{path, {}};
        QString why;
        if (!foundation::RegularFile::read(path, kMaxEventBytes, &local.bytes, &why)) continue;
        const QString uid = IcsMerge::uidOf(local.bytes);
        if (uid.isEmpty() || out.contains(uid)) continue;  // not an event, or a second copy
        out.insert(uid, local);
    }
    return out;
}

QString CollectionSync::newFilePath(const QString& uid) const {
    return QDir(folder_).filePath(calstore::VdirLayout::fileNameFor(uid, folder_));
}

QString CollectionSync::newHref(const QString& uid) const {
    QString path = collection_.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path + calstore::VdirLayout::folderNameFor(uid) + QStringLiteral(".ics");
}

bool CollectionSync::writeHere(const QString& path, const QByteArray& text,
                               const QByteArray& expected) {
    QString why;
    const auto done = foundation::replaceFileIfUnchanged(
        path, text, expected.isNull() ? QByteArray() : sha1(expected), &why);
    if (done == foundation::CheckedWrite::Done) return true;
    // Another program wrote the file meanwhile: the next sync settles it.
    if (done == foundation::CheckedWrite::Failed) fail(why);
    return false;
}

std::optional<bool> CollectionSync::unchangedThere(QByteArray* etag) {
    result_ = Result{};
    collectionEtag_.clear();
    QStringList changed, removed;
    QString token, ctag;
    if (!listRemoteChanges(&changed, &removed, &token, &ctag)) return std::nullopt;
    if (etag) *etag = collectionEtag_;
    return changed.isEmpty() && removed.isEmpty();
}

CollectionSync::Result CollectionSync::run() {
    result_ = Result{};
    QDir().mkpath(folder_);
    QStringList changed, removed;
    QString token, ctag;
    if (!listRemoteChanges(&changed, &removed, &token, &ctag)) return result_;
    QMap<QString, Remote> remote;
    QStringList missing;
    if (!changed.isEmpty()) fetch(changed, &remote, &missing);
    if (cancelled()) return result_;
    const bool fetchedAll = result_.ok;
    removed << missing;

    QHash<QString, QString> uidByHref;
    for (auto it = state_.items.begin(); it != state_.items.end(); ++it)
        uidByHref.insert(it->href, it.key());
    QSet<QString> removedThere;
    for (const QString& h : removed)
        if (uidByHref.contains(h)) removedThere.insert(uidByHref.value(h));

    QSet<QString> madeBefore;  // sent as new after the token the state holds
    for (auto it = state_.items.begin(); it != state_.items.end(); ++it)
        if (it->madeSinceToken) madeBefore.insert(it.key());
    madeNow_.clear();
    // Flags stay on until a token taken after the event was sent is kept.
    auto markMade = [&](bool tokenMoved) {
        for (auto it = state_.items.begin(); it != state_.items.end(); ++it)
            it->madeSinceToken =
                madeNow_.contains(it.key()) || (!tokenMoved && madeBefore.contains(it.key()));
    };

    const QMap<QString, Local> local = scanFolder();
    QSet<QString> uids;
    for (const auto& k : local.keys()) uids.insert(k);
    for (const auto& k : state_.items.keys()) uids.insert(k);
    for (const auto& k : remote.keys()) uids.insert(k);
    QStringList ordered = uids.values();
    std::sort(ordered.begin(), ordered.end());
    for (const QString& uid : ordered) {
        if (cancelled()) {
            markMade(false);
            return result_;
        }
        const auto l = local.constFind(uid);
        const auto r = remote.constFind(uid);
        settle(uid, l == local.constEnd() ? nullptr : &*l, r == remote.constEnd() ? nullptr : &*r,
               removedThere.contains(uid) && r == remote.constEnd());
    }
    for (const QString& path : pendingCopies_) {
        QByteArray text;
        QString why;
        if (!foundation::RegularFile::read(path, kMaxEventBytes, &text, &why)) continue;
        upload(IcsMerge::uidOf(text), text, path);
    }
    pendingCopies_.clear();
    // A token moves on only when every change it covers was taken in;
    // otherwise the next sync asks again from the old one.
    if (fetchedAll) {
        state_.syncToken = token;
        state_.ctag = ctag;
    }
    markMade(fetchedAll);
    return result_;
}

void CollectionSync::settle(const QString& uid, const Local* local, const Remote* remote,
                            bool removedThere) {
    const auto known = state_.items.constFind(uid);
    const SyncState::Item* base = known == state_.items.constEnd() ? nullptr : &*known;
    const bool changedHere = local && (!base || local->bytes != base->base);
    const bool removedHere = base && !local;

    if (remote) {
        if (!local) {
            // New on the server, or changed there after it was removed here:
            // a change beats a delete.
            if (writeHere(newFilePath(uid), remote->text, QByteArray())) {
                state_.items.insert(uid, {remote->href, remote->etag, remote->text});
                ++result_.downloaded;
            }
            return;
        }
        if (!changedHere || IcsMerge::sameContent(local->bytes, remote->text)) {
            if (local->bytes == remote->text ||
                writeHere(local->path, remote->text, local->bytes)) {
                state_.items.insert(uid, {remote->href, remote->etag, remote->text});
                if (local->bytes != remote->text) ++result_.downloaded;
            }
            return;
        }
        // Changed on both sides.
        const auto merged =
            IcsMerge::merge(base ? base->base : QByteArray(), local->bytes, remote->text);
        if (merged.conflict) keepConflictCopy(uid, local->bytes);
        if (!writeHere(local->path, merged.text, local->bytes)) return;
        state_.items.insert(uid, {remote->href, remote->etag, remote->text});
        if (IcsMerge::sameContent(merged.text, remote->text)) {
            state_.items[uid].base = merged.text;
            ++result_.downloaded;
            return;
        }
        upload(uid, merged.text, local->path);
        return;
    }
    if (removedThere) {
        if (changedHere) {
            // Changed here after it was removed there: it goes back.
            state_.items.remove(uid);
            upload(uid, local->bytes, local->path);
            return;
        }
        if (local) {
            QString why;
            const auto done =
                foundation::removeFileIfUnchanged(local->path, sha1(local->bytes), &why);
            if (done != foundation::CheckedWrite::Done) {
                if (done == foundation::CheckedWrite::Failed) fail(why);
                return;
            }
            ++result_.removedHere;
        }
        state_.items.remove(uid);
        return;
    }
    if (changedHere) {
        upload(uid, local->bytes, local->path);
        return;
    }
    if (removedHere) removeThere(uid, *base);
}

void CollectionSync::upload(const QString& uid, QByteArray text, const QString& localPath) {
    for (int attempt = 0; attempt <= kMaxRetries; ++attempt) {
        const auto known = state_.items.constFind(uid);
        const bool isNew = known == state_.items.constEnd();
        const QString href = isNew ? newHref(uid) : known->href;
        DavRequest put{
            "PUT", urlOf(href), text, {{"Content-Type", "text/calendar; charset=utf-8"}}};
        if (isNew || known->etag.isEmpty())
            put.headers.append(Header{"If-None-Match", "*"});
        else
            put.headers.append(Header{"If-Match", known->etag});
        const DavResponse answer = client_.send(put);
        if (answer.ok()) {
            state_.items.insert(uid, {href, answer.header("ETag").trimmed(), text});
            if (isNew) madeNow_.insert(uid);
            ++result_.uploaded;
            return;
        }
        if (answer.status != 412) {
            fail(QStringLiteral("an event could not be sent: %1").arg(answer.describe()));
            return;
        }
        // The server's version changed since: fetch it, merge, try again.
        const DavResponse got = client_.send(DavRequest{"GET", urlOf(href), {}, {}});
        if (got.status == 404) {
            // Gone there meanwhile: this change brings it back.
            state_.items.remove(uid);
            continue;
        }
        if (!got.ok()) {
            fail(QStringLiteral("an event could not be fetched: %1").arg(got.describe()));
            return;
        }
        const auto merged = IcsMerge::merge(isNew ? QByteArray() : known->base, text, got.body);
        if (merged.conflict) keepConflictCopy(uid, text);
        if (!localPath.isEmpty() && !writeHere(localPath, merged.text, text)) return;
        state_.items.insert(uid, {href, got.header("ETag").trimmed(), got.body});
        if (IcsMerge::sameContent(merged.text, got.body)) {
            state_.items[uid].base = merged.text;
            return;
        }
        text = merged.text;
    }
    fail(QStringLiteral("an event kept changing on the server while it was sent"));
}

void CollectionSync::removeThere(const QString& uid, SyncState::Item item) {
    DavRequest del{"DELETE", urlOf(item.href), {}, {}};
    if (!item.etag.isEmpty()) del.headers.append(Header{"If-Match", item.etag});
    const DavResponse answer = client_.send(del);
    if (answer.ok() || answer.status == 404) {
        state_.items.remove(uid);
        ++result_.removedThere;
        return;
    }
    if (answer.status != 412) {
        fail(QStringLiteral("an event could not be removed: %1").arg(answer.describe()));
        return;
    }
    // Changed on the server since: a change beats a delete, it comes back here.
    const DavResponse got = client_.send(DavRequest{"GET", urlOf(item.href), {}, {}});
    if (!got.ok()) {
        fail(QStringLiteral("an event could not be fetched: %1").arg(got.describe()));
        return;
    }
    if (writeHere(newFilePath(uid), got.body, QByteArray())) {
        state_.items.insert(uid, {item.href, got.header("ETag").trimmed(), got.body});
        ++result_.downloaded;
    }
}

void CollectionSync::keepConflictCopy(const QString& uid, const QByteArray& localText) {
    const QString copyUid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray copy = IcsMerge::conflictCopy(localText, copyUid, uid);
    const QString path = newFilePath(copyUid);
    if (!writeHere(path, copy, QByteArray())) return;
    foundation::log(QStringLiteral("The event %1 was changed here and on the server; the server's "
                                   "version stays, this one is kept as a copy (%2)")
                        .arg(uid, copyUid));
    result_.conflictCopies << copyUid;
    pendingCopies_ << path;
}

}  // namespace calsync
