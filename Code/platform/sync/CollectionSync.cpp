#include "platform/sync/CollectionSync.h"

#include "platform/sync/DavXml.h"
#include "platform/sync/IcsMerge.h"
#include "platform/sync/SyncJournal.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/store/StoreIndex.h"
#include "platform/store/StoreSnapshot.h"
#include "platform/store/VdirLayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <dirent.h>
#include <sys/stat.h>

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
                                       QString* ctag, QMap<QString, Remote>* everything) {
    const QString self = trimmedSlash(collection_.path(QUrl::FullyDecoded));
    QString why;
    if (tags_.known) {
        *token = tags_.syncToken;
        *ctag = tags_.ctag;
        collectionEtag_ = tags_.etag;
    } else {
        DavResponse props = client_.send(
            DavRequest::xml("PROPFIND", collection_, davxml::collectionPropfind(), "0"));
        if (props.status != 207) {
            fail(QStringLiteral("the calendar %1 cannot be read: %2")
                     .arg(collection_.toDisplayString(QUrl::RemoveUserInfo), props.describe()));
            return false;
        }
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
    }
    // The same tag as before says nothing changed, unless events were sent as
    // new since it was taken: a server whose tag tells the content (Xandikos)
    // gives the old one again once such an event is gone.
    bool madeSince = false;
    for (auto it = state_.items.cbegin(); it != state_.items.cend() && !madeSince; ++it)
        madeSince = it->madeSinceToken;
    if (!madeSince && !state_.syncToken.isEmpty() && *token == state_.syncToken) return true;
    if (!madeSince && token->isEmpty() && !state_.ctag.isEmpty() && *ctag == state_.ctag)
        return true;

    // Nothing known yet: every member is to be fetched, so all of them are
    // asked for at once. The tags were taken before, so a change made
    // meanwhile comes again with the next sync's changes since them.
    if (everything && state_.items.isEmpty() && state_.syncToken.isEmpty() &&
        fetchEverything(everything))
        return true;

    QHash<QString, QByteArray> etags;
    for (auto it = state_.items.cbegin(); it != state_.items.cend(); ++it)
        etags.insert(it->href, it->etag);
    // A listing of every member, against what the state knows.
    auto takeListing = [&](const Multistatus& all) {
        QSet<QString> present;
        for (const DavResource& r : all.resources) {
            const QString href = normalHref(collection_, r.href);
            if (trimmedSlash(href) == self || href.endsWith(QLatin1Char('/')) || r.status == 404)
                continue;
            const auto* type = r.property(davxml::key(davxml::kDav, "resourcetype"));
            if (type && type->children.contains(davxml::key(davxml::kDav, "collection"))) continue;
            present.insert(href);
            const auto* etag = r.property(davxml::key(davxml::kDav, "getetag"));
            if (!etag || !etags.contains(href) ||
                etags.value(href) != etag->text.trimmed().toUtf8())
                *changed << href;
        }
        for (auto it = etags.cbegin(); it != etags.cend(); ++it)
            if (!present.contains(it.key())) *removed << it.key();
    };

    if (!token->isEmpty()) {
        // The changes since the last token; on a first sync, or when the
        // server no longer knows that token, every member from no token at
        // all: one request, and the new token with it.
        QStringList from{state_.syncToken};
        if (!state_.syncToken.isEmpty()) from << QString();
        for (const QString& since : std::as_const(from)) {
            const DavResponse answer = client_.send(
                DavRequest::xml("REPORT", collection_, davxml::syncCollection(since), "1"));
            if (answer.failure != DavResponse::Failure::None) {
                // No answer at all: another request would fare no better.
                fail(
                    QStringLiteral("the events of %1 cannot be listed: %2")
                        .arg(collection_.toDisplayString(QUrl::RemoveUserInfo), answer.describe()));
                return false;
            }
            const auto delta =
                answer.status == 207 ? davxml::parse(answer.body, &why) : std::nullopt;
            if (!delta) {
                foundation::log(QStringLiteral("sync-collection of %1 refused (%2)")
                                    .arg(collection_.toDisplayString(QUrl::RemoveUserInfo),
                                         answer.status == 207 ? why : answer.describe()));
                continue;
            }
            if (since.isEmpty()) {
                takeListing(*delta);
            } else {
                QSet<QString> known, named;
                for (auto it = state_.items.cbegin(); it != state_.items.cend(); ++it)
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
                // An event sent as new after the old token, and gone again
                // since, is no change since that token to some servers: it is
                // asked for (and found missing) here.
                for (auto it = state_.items.cbegin(); it != state_.items.cend(); ++it)
                    if (it->madeSinceToken && !named.contains(it->href)) *changed << it->href;
            }
            if (!delta->syncToken.isEmpty()) *token = delta->syncToken;
            return true;
        }
    }

    // Every member's ETag.
    const DavResponse listing =
        client_.send(DavRequest::xml("PROPFIND", collection_, davxml::etagPropfind(), "1"));
    const auto all = listing.status == 207 ? davxml::parse(listing.body, &why) : std::nullopt;
    if (!all) {
        fail(QStringLiteral("the events of %1 cannot be listed: %2")
                 .arg(collection_.toDisplayString(QUrl::RemoveUserInfo),
                      listing.status == 207 ? why : listing.describe()));
        return false;
    }
    takeListing(*all);
    return true;
}

bool CollectionSync::fetchEverything(QMap<QString, Remote>* byUid) {
    // One request where the usual way makes a listing and then a
    // calendar-multiget per batch: a server that reads its folder for each
    // request (Radicale) answers the whole collection in a third of the time
    // the listing alone takes.
    const DavResponse answer =
        client_.send(DavRequest::xml("REPORT", collection_, davxml::calendarQueryOfAll(), "1"));
    const QString where = collection_.toDisplayString(QUrl::RemoveUserInfo);
    auto refused = [&](const QString& why) {
        foundation::log(
            QStringLiteral("the events of %1 are fetched in batches: %2").arg(where, why));
        return false;
    };
    if (cancelled()) return true;  // with nothing: the sync ends here
    QString why;
    const auto all = answer.status == 207 ? davxml::parse(answer.body, &why) : std::nullopt;
    if (!all) return refused(answer.status == 207 ? why : answer.describe());
    const QString self = trimmedSlash(collection_.path(QUrl::FullyDecoded));
    QMap<QString, Remote> out;
    QStringList unreadable;
    for (const DavResource& r : all->resources) {
        const QString href = normalHref(collection_, r.href);
        if (trimmedSlash(href) == self || href.endsWith(QLatin1Char('/'))) {
            // 507: more matches than the server answers at once.
            if (r.status >= 300) return refused(QStringLiteral("the answer was cut short"));
            continue;
        }
        const auto* data = r.property(davxml::key(davxml::kCalDav, "calendar-data"));
        if (!data) return refused(QStringLiteral("no data for %1").arg(href));
        const QByteArray text = data->text.toUtf8();
        const QString uid = IcsMerge::uidOf(text);
        if (uid.isEmpty()) {
            unreadable << href;
            continue;
        }
        const auto* etag = r.property(davxml::key(davxml::kDav, "getetag"));
        out.insert(uid, Remote{href, etag ? etag->text.trimmed().toUtf8() : QByteArray(), text});
    }
    for (const QString& href : std::as_const(unreadable))
        fail(QStringLiteral("an event on the server cannot be read (%1)").arg(href));
    *byUid = std::move(out);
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
    // Each answer is read as it comes, while the next ones are on their way.
    client_.sendAll(requests, kInFlight, [&](size_t b, DavResponse& answer) {
        QString why;
        const auto ms = answer.status == 207 ? davxml::parse(answer.body, &why) : std::nullopt;
        answer.body = QByteArray();
        if (!ms) {
            fail(QStringLiteral("events could not be fetched: %1")
                     .arg(answer.status == 207 ? why : answer.describe()));
            return;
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
    });
}

QMap<QString, CollectionSync::Local> CollectionSync::scanFolder() {
    using calstore::detail::FileStamp;
    using calstore::detail::StoreIndex;
    using calstore::detail::StoreSnapshot;
    QMap<QString, Local> out;
    vouched_.clear();
    vouched_.reserve(state_.items.size());
    takenNames_.clear();
    namesTaken_ = false;
    // The item whose file has that name: mostly the one whose UID the name
    // is made of, else found among all.
    QHash<QString, QString> uidOfFile;
    auto itemOf = [&](const QString& name) {
        auto item = state_.items.constFind(name.chopped(4));
        if (item != state_.items.cend() && item->file == name) return item;
        if (uidOfFile.isEmpty())
            for (auto it = state_.items.cbegin(); it != state_.items.cend(); ++it)
                if (!it->file.isEmpty()) uidOfFile.insert(it->file, it.key());
        const auto uid = uidOfFile.constFind(name);
        return uid == uidOfFile.cend() ? state_.items.cend() : state_.items.constFind(*uid);
    };
    QString why;
    // Hidden files (temporary ones among them) hold no events.
    StoreSnapshot::forEachCalendarFile(
        folder_,
        [&](const QByteArray& bytes, const FileStamp& stamp) {
            const QString name = QString::fromUtf8(bytes);
            if (const auto item = itemOf(name); item != state_.items.cend() &&
                                                stamp.sameIdentity(item->stamp) &&
                                                StoreIndex::isSettled(item->stamp)) {
                // Still the file that held the base when it was last read:
                // not read (nor kept) here.
                if (!out.contains(item.key())) vouched_.insert(item.key());
                return;
            }
            // Its identity is taken before its bytes are read: a change made
            // meanwhile shows as another identity next time.
            Local local{folder_ + QLatin1Char('/') + name, name, {}, stamp, false};
            if (!foundation::RegularFile::read(local.path, kMaxEventBytes, &local.bytes, &why))
                return;
            const QString uid = IcsMerge::uidOf(local.bytes);
            // Not an event, or a second copy.
            if (uid.isEmpty() || out.contains(uid) || vouched_.contains(uid)) return;
            out.insert(uid, local);
        },
        &why);
    return out;
}

bool CollectionSync::readVouched(Local* local) const {
    local->path = folder_ + QLatin1Char('/') + local->name;
    struct stat info {};
    QString why;
    if (!foundation::RegularFile::read(local->path, kMaxEventBytes, &local->bytes, &why, &info))
        return false;
    const calstore::detail::FileStamp now = calstore::detail::StoreSnapshot::stampFrom(info);
    if (!now.sameIdentity(local->stamp)) {
        local->vouched = false;
        local->stamp = now;
    }
    return true;
}

QStringList CollectionSync::lostBases(const QMap<QString, Local>& local,
                                      const QMap<QString, Remote>& remote,
                                      const QSet<QString>& removedThere) const {
    QStringList hrefs;
    for (auto l = local.cbegin(); l != local.cend(); ++l) {
        if (l->vouched || remote.contains(l.key()) || removedThere.contains(l.key())) continue;
        const auto known = state_.items.constFind(l.key());
        if (known != state_.items.cend() && !known->base.matches(l->bytes) &&
            known->base.text().isNull())
            hrefs << known->href;
    }
    return hrefs;
}

void CollectionSync::recordFiles(const QMap<QString, Local>& local,
                                 const QMap<QString, Local>& reread) {
    using calstore::detail::FileStamp;
    using calstore::detail::StoreIndex;
    // Walked in a copy: a change to the items may move them elsewhere.
    const QMap<QString, SyncState::Item> items = state_.items;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        QString file;
        FileStamp stamp;
        if (const auto w = writtenHere_.constFind(it.key()); w != writtenHere_.constEnd()) {
            // Written just now: read again next time, once it has settled.
            file = *w;
        } else {
            const Local* l = nullptr;
            if (const auto again = reread.constFind(it.key()); again != reread.cend())
                l = &*again;
            else if (vouched_.contains(it.key()))
                continue;  // a vouched file left unread was left alone, and so was its item
            else if (const auto read = local.constFind(it.key()); read != local.cend())
                l = &*read;
            if (l && it->base.matches(l->bytes)) {
                file = l->name;
                if (StoreIndex::isSettled(l->stamp)) stamp = l->stamp;
            }
        }
        if (file == it->file && stamp.sameIdentity(it->stamp) &&
            stamp.seenNsecs == it->stamp.seenNsecs)
            continue;
        SyncState::Item& item = state_.items[it.key()];
        item.file = file;
        item.stamp = stamp;
    }
}

QString CollectionSync::newFilePath(const QString& uid) {
    if (!namesTaken_) {
        // Every name of the folder, its hidden ones too.
        if (DIR* dir = ::opendir(QFile::encodeName(folder_).constData())) {
            while (const dirent* entry = ::readdir(dir))
                takenNames_.insert(QFile::decodeName(entry->d_name).toLower());
            ::closedir(dir);
        }
        namesTaken_ = true;
    }
    const QString name = calstore::VdirLayout::fileNameAmong(uid, takenNames_);
    takenNames_.insert(name.toLower());
    return folder_ + QLatin1Char('/') + name;
}

void CollectionSync::agree(const QString& uid, const Remote& remote, bool made) {
    state_.items.insert(uid, SyncState::Item{remote.href, remote.etag, remote.text, {}, {}});
    // Noted as soon as the file holds it (the state is saved only after the
    // calendar's files): should the sync die before that, the next one knows
    // what both sides agreed on, takes neither the file for a new event nor
    // the file's text for a change, and another device's delete meanwhile
    // stays a delete.
    if (!journal_) return;
    unnoted_.append({journalKey_, uid, remote.href, remote.etag, remote.text, made});
    if (!batching_) noteAgreed();
}

void CollectionSync::noteAgreed() {
    if (unnoted_.isEmpty()) return;
    QString why;
    if (!journal_->append(unnoted_, &why))
        foundation::log(QStringLiteral("WARNING: what a sync agreed on is not noted: %1").arg(why));
    unnoted_.clear();
}

void CollectionSync::createNewFiles() {
    if (newFiles_.isEmpty()) return;
    QList<QPair<QString, QByteArray>> files;
    files.reserve(newFiles_.size());
    for (const NewFile& f : std::as_const(newFiles_))
        files.append({newFilePath(f.uid), f.remote.text});
    QStringList created;
    QString why;
    const auto done = foundation::createFiles(
        files, &created, [this] { return cancelled(); }, {}, &why);
    // The files are durable now; they are noted together.
    batching_ = true;
    for (qsizetype i = 0; i < newFiles_.size(); ++i) {
        const NewFile& f = newFiles_.at(i);
        if (i < created.size()) {
            writtenHere_.insert(f.uid, QFileInfo(files.at(i).first).fileName());
        } else if (done == foundation::CheckedWrite::Failed ||
                   !writeHere(f.uid, files.at(i).first, f.remote.text, QByteArray())) {
            // A file in the way (another program made one meanwhile) is
            // settled by the next sync.
            continue;
        }
        agree(f.uid, f.remote, true);
        ++result_.downloaded;
    }
    batching_ = false;
    noteAgreed();
    if (done == foundation::CheckedWrite::Failed && !cancelled()) fail(why);
    newFiles_.clear();
}

QString CollectionSync::newHref(const QString& uid) const {
    QString path = collection_.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path + calstore::VdirLayout::folderNameFor(uid) + QStringLiteral(".ics");
}

bool CollectionSync::writeHere(const QString& uid, const QString& path, const QByteArray& text,
                               const QByteArray& expected) {
    QString why;
    const auto done = foundation::replaceFileIfUnchanged(
        path, text, expected.isNull() ? QByteArray() : sha1(expected), &why);
    if (done == foundation::CheckedWrite::Done) {
        writtenHere_.insert(uid, QFileInfo(path).fileName());
        return true;
    }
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
    writtenHere_.clear();
    newFiles_.clear();
    QDir().mkpath(folder_);
    QStringList changed, removed;
    QString token, ctag;
    QMap<QString, Remote> remote;
    if (!listRemoteChanges(&changed, &removed, &token, &ctag, &remote)) return result_;
    QStringList missing;
    if (!changed.isEmpty()) fetch(changed, &remote, &missing);
    if (cancelled()) return result_;
    const bool fetchedAll = result_.ok;
    removed << missing;

    QSet<QString> removedThere;
    if (!removed.isEmpty()) {
        QHash<QString, QString> uidByHref;
        for (auto it = state_.items.cbegin(); it != state_.items.cend(); ++it)
            uidByHref.insert(it->href, it.key());
        for (const QString& h : std::as_const(removed))
            if (uidByHref.contains(h)) removedThere.insert(uidByHref.value(h));
    }

    QSet<QString> madeBefore;  // sent as new after the token the state holds
    for (auto it = state_.items.cbegin(); it != state_.items.cend(); ++it)
        if (it->madeSinceToken) madeBefore.insert(it.key());
    madeNow_.clear();
    // Flags stay on until a token taken after the event was sent is kept.
    // (Items are changed only where the flag does: a state shared with the
    // one read is not copied for nothing.)
    auto markMade = [&](bool tokenMoved) {
        const QMap<QString, SyncState::Item> items = state_.items;
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            const bool made =
                madeNow_.contains(it.key()) || (!tokenMoved && madeBefore.contains(it.key()));
            if (it->madeSinceToken != made) state_.items[it.key()].madeSinceToken = made;
        }
    };

    const QMap<QString, Local> local = scanFolder();
    QMap<QString, Local> reread;  // vouched files read after all
    if (const QStringList unsure = lostBases(local, remote, removedThere); !unsure.isEmpty()) {
        QMap<QString, Remote> theirs;
        QStringList gone;  // (sent again, as changes here)
        fetch(unsure, &theirs, &gone);
        if (cancelled()) return result_;
        for (auto t = theirs.cbegin(); t != theirs.cend(); ++t) {
            // Still what both sides agreed on there (its ETag says so): a
            // file that differs from it holds a change made here.
            const auto known = state_.items.constFind(t.key());
            if (known != state_.items.cend() && !t->etag.isEmpty() && t->etag == known->etag &&
                !IcsMerge::sameContent(local.value(t.key()).bytes, t->text))
                continue;
            remote.insert(t.key(), *t);
        }
    }
    // Every UID of the three sides once, in order: the three are sorted by
    // UID, and settling changes the state's items, so its UIDs are taken first.
    const QStringList known = state_.items.keys();
    auto k = known.cbegin();
    auto l = local.constBegin();
    auto r = remote.constBegin();
    while (k != known.cend() || l != local.constEnd() || r != remote.constEnd()) {
        if (cancelled()) {
            markMade(false);
            return result_;
        }
        QString uid;
        if (k != known.cend()) uid = *k;
        if (l != local.constEnd() && (uid.isNull() || l.key() < uid)) uid = l.key();
        if (r != remote.constEnd() && (uid.isNull() || r.key() < uid)) uid = r.key();
        const Local* here = nullptr;
        const Remote* there = nullptr;
        if (k != known.cend() && *k == uid) ++k;
        if (l != local.constEnd() && l.key() == uid) here = &*l++;
        if (r != remote.constEnd() && r.key() == uid) there = &*r++;
        const bool goneThere = !there && removedThere.contains(uid);
        if (!here && vouched_.contains(uid)) {
            // Unchanged here: only a change there needs its bytes.
            if (!there && !goneThere) continue;
            const SyncState::Item& item = *state_.items.constFind(uid);
            Local file{{}, item.file, {}, item.stamp, true};
            if (readVouched(&file)) here = &*reread.insert(uid, file);
        }
        settle(uid, here, there, goneThere);
    }
    createNewFiles();
    for (const QString& path : pendingCopies_) {
        QByteArray text;
        QString why;
        if (!foundation::RegularFile::read(path, kMaxEventBytes, &text, &why)) continue;
        upload(IcsMerge::uidOf(text), text, path);
    }
    pendingCopies_.clear();
    recordFiles(local, reread);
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
    const bool changedHere =
        local && !local->vouched && (!base || !base->base.matches(local->bytes));
    const bool removedHere = base && !local;

    if (remote) {
        if (!local) {
            // New on the server, or changed there after it was removed here:
            // a change beats a delete. Made with the others of its batch.
            newFiles_.append(NewFile{uid, *remote});
            if (newFiles_.size() >= kCreateBatch) createNewFiles();
            return;
        }
        if (!changedHere || IcsMerge::sameContent(local->bytes, remote->text)) {
            if (local->bytes == remote->text ||
                writeHere(uid, local->path, remote->text, local->bytes)) {
                agree(uid, *remote);
                if (local->bytes != remote->text) ++result_.downloaded;
            }
            return;
        }
        // Changed on both sides.
        const auto merged =
            IcsMerge::merge(base ? base->base.text() : QByteArray(), local->bytes, remote->text);
        if (merged.conflict) keepConflictCopy(uid, local->bytes);
        if (!writeHere(uid, local->path, merged.text, local->bytes)) return;
        agree(uid, *remote);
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
            agree(uid, Remote{href, answer.header("ETag").trimmed(), text}, isNew);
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
        const auto merged =
            IcsMerge::merge(isNew ? QByteArray() : known->base.text(), text, got.body);
        if (merged.conflict) keepConflictCopy(uid, text);
        if (!localPath.isEmpty() && !writeHere(uid, localPath, merged.text, text)) return;
        agree(uid, Remote{href, got.header("ETag").trimmed(), got.body});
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
    if (writeHere(uid, newFilePath(uid), got.body, QByteArray())) {
        agree(uid, Remote{item.href, got.header("ETag").trimmed(), got.body});
        ++result_.downloaded;
    }
}

void CollectionSync::keepConflictCopy(const QString& uid, const QByteArray& localText) {
    const QString copyUid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray copy = IcsMerge::conflictCopy(localText, copyUid, uid);
    const QString path = newFilePath(copyUid);
    if (!writeHere(copyUid, path, copy, QByteArray())) return;
    foundation::log(QStringLiteral("The event %1 was changed here and on the server; the server's "
                                   "version stays, this one is kept as a copy (%2)")
                        .arg(uid, copyUid));
    result_.conflictCopies << copyUid;
    pendingCopies_ << path;
}

}  // namespace calsync
