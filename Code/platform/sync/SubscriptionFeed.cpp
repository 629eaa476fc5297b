/*
 * Downloads a subscribed calendar over HTTP and mirrors its events into a store folder, one .ics
 * file per UID. refresh takes a subscription from the list, marks it syncing, fetches with the
 * stored ETag and Last-Modified, applies the result and records the outcome through
 * SubscriptionList::update. fetch turns the answer into a Feed, refusing failures, web pages and
 * damaged calendars; apply compares each event with the file holding its UID, writes what changed,
 * updates the name, colour and attributes files and removes files whose UID is no longer
 * published. A folder that does not exist yet is built under a hidden name and renamed into place
 * at the end.
 */
#include "platform/sync/SubscriptionFeed.h"

#include "platform/sync/IcsMerge.h"
#include "platform/sync/SecretStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Rgba.h"
#include "platform/store/Calendar.h"
#include "platform/store/IcsDocument.h"
#include "platform/store/VdirLayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <cstdio>

namespace calsync {

namespace {

using Doc = calstore::IcsDocument;

// The hash of the bytes read lets a file be removed only while it still holds them.
QByteArray sha1(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// Whether an answer is a web page (a login or an error page) rather than a
// calendar.
bool isWebPage(const DavResponse& answer) {
    // A type such as "text/html; charset=utf-8" counts as a page.
    if (answer.header("Content-Type").toLower().contains("html")) return true;
    // Only the first 512 bytes, trimmed and lowercased, are checked; an XML start is refused as
    // well.
    const QByteArray start = answer.body.left(512).trimmed().toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html") ||
           start.startsWith("<?xml");
}

// The colour of a calendar property as the store's colour file holds it:
// "#RRGGBB" (a trailing opacity ignored) or a CSS colour name.
QString colorOf(const QString& value) {
    QString text = value.trimmed();
    // A 9-character "#RRGGBBAA" is cut to "#RRGGBB", e.g. "#FF8800CC" becomes "#FF8800"; anything
    // Rgba cannot read gives an empty colour.
    if (text.startsWith(QLatin1Char('#')) && text.size() == 9) text.truncate(7);
    const std::optional<foundation::Rgba> color = foundation::Rgba::fromText(text);
    return color ? color->hexRgb() : QString();
}

// The name and colour the calendar gives itself: its own properties, outside
// its events, unfolded as they are read.
void readCalendarProperties(const QByteArray& body, Feed& feed) {
    // BEGIN raises depth and END lowers it, so after the first BEGIN depth is 1 and nested
    // components sit deeper; properties are taken only at 1.
    int depth = 0;
    QByteArray line;
    QString apple, plain;
    auto take = [&](const QByteArray& content) {
        // BEGIN and END are tested on the first 32 characters, uppercased.
        const QByteArray upper = content.left(32).toUpper();
        if (upper.startsWith("BEGIN:")) {
            ++depth;
            return;
        }
        if (upper.startsWith("END:")) {
            --depth;
            return;
        }
        if (depth != 1) return;
        const qsizetype colon = content.indexOf(':');
        if (colon < 0) return;
        QByteArray name = content.left(colon);
        // Parameters are cut from the name, so "X-WR-CALNAME;VALUE=TEXT:Club" is read as
        // X-WR-CALNAME with the value "Club".
        if (const qsizetype semicolon = name.indexOf(';'); semicolon >= 0) name.truncate(semicolon);
        name = name.trimmed().toUpper();
        const QString value = Doc::unescapeText(content.mid(colon + 1).trimmed());
        // For each property the first occurrence wins.
        if (name == "X-WR-CALNAME" && feed.name.isEmpty()) feed.name = value.simplified();
        if (name == "X-APPLE-CALENDAR-COLOR" && apple.isEmpty()) apple = colorOf(value);
        if (name == "COLOR" && plain.isEmpty()) plain = colorOf(value);
    };
    qsizetype at = 0;
    while (at < body.size()) {
        qsizetype end = body.indexOf('\n', at);
        if (end < 0) end = body.size();
        QByteArray piece = body.mid(at, end - at);
        if (piece.endsWith('\r')) piece.chop(1);
        // A line starting with a space or tab continues the previous one; it is joined only at
        // calendar level, the only lines take keeps.
        if (!piece.isEmpty() && (piece[0] == ' ' || piece[0] == '\t')) {
            if (depth == 1) line += piece.mid(1);
        } else {
            if (!line.isEmpty()) take(line);
            line = piece;
        }
        at = end + 1;
    }
    // The last held line has no following line to flush it.
    if (!line.isEmpty()) take(line);
    // The Apple colour is preferred over COLOR.
    feed.color = apple.isEmpty() ? plain : apple;
}

// A whole calendar with no events in it (a club between its seasons): no
// reason to refuse it.
bool isEmptyCalendar(const QByteArray& body) {
    // Complete means a VCALENDAR whose END was read; with no VEVENT in it, fetch excuses the
    // import's problem.
    const Doc doc = Doc::parse(body);
    const auto calendar = doc.firstCalendar();
    return calendar && !calendar->endRaw.isEmpty() && doc.components("VEVENT").isEmpty();
}

// The event without its alarms.
QByteArray withoutAlarms(const QByteArray& text) {
    // A text without a VALARM is returned as it is, without parsing and serializing.
    if (!text.toUpper().contains("BEGIN:VALARM")) return text;
    Doc doc = Doc::parse(text);
    for (const auto& event : doc.components("VEVENT"))
        for (const auto& alarm : event->components("VALARM")) event->removeComponent(alarm);
    return doc.serialize();
}

// The text without its stamps, which a publisher may renew at every download
// of an event that did not change.
QByteArray withoutStamps(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    bool skipping = false;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        // The end includes the newline, so kept lines are copied unchanged.
        end = end < 0 ? text.size() : end + 1;
        // A continuation keeps the previous line's choice, so a folded DTSTAMP is dropped whole.
        const bool continuation = text[at] == ' ' || text[at] == '\t';
        if (!continuation)
            skipping =
                text.mid(at, 8).toUpper() == "DTSTAMP:" || text.mid(at, 8).toUpper() == "DTSTAMP;";
        if (!skipping) out.append(text.constData() + at, end - at);
        at = end;
    }
    return out;
}

// Whether the event in its file is the one the feed gives now.
bool sameEvent(const QByteArray& held, const QByteArray& now) {
    // The byte comparison first spares building two copies when nothing changed.
    return held == now || withoutStamps(held) == withoutStamps(now);
}

QString readSideFile(const QString& path) {
    QByteArray bytes;
    QString why;
    // Up to 4096 bytes; a missing or unreadable file reads as empty text.
    if (!foundation::RegularFile::read(path, 4096, &bytes, &why)) return {};
    return QString::fromUtf8(bytes).trimmed();
}

// Writes a side file (name, colour) unless it holds the text already.
bool writeSideFile(const QString& path, const QString& text, QString* why) {
    // An unchanged file is left untouched; since a missing file reads as empty, empty text never
    // creates one.
    if (readSideFile(path) == text) return true;
    return foundation::writeFileAtomically(path, text.toUtf8() + '\n', why);
}

QString countedEvents(int n) {
    return n == 1 ? QStringLiteral("1 event") : QStringLiteral("%1 events").arg(n);
}

}  // namespace

Feed SubscriptionFeed::fetch(const Request& r) {
    Feed feed;
    DavClient::Options options;
    options.origin = r.url;
    options.user = r.user;
    options.password = r.password;
    options.timeoutSeconds = r.timeoutSeconds;
    options.deadlineSeconds = r.deadlineSeconds;
    options.maxBodyBytes = r.maxBytes;
    // Redirects to other origins are followed, and the answer's movedTo says where it ended.
    options.followRedirectsElsewhere = true;
    DavClient client(options);
    DavRequest request{"GET", r.url, {}, {{"Accept", "text/calendar, */*;q=0.5"}}};
    // With a stored ETag or Last-Modified the request is conditional, so an unchanged calendar can
    // answer 304.
    if (!r.etag.isEmpty()) request.headers.append(Header{"If-None-Match", r.etag});
    if (!r.lastModified.isEmpty())
        request.headers.append(Header{"If-Modified-Since", r.lastModified});
    const DavResponse answer = client.send(request);
    feed.failure = answer.failure;
    if (answer.failure == DavResponse::Failure::TooLarge) {
        // Integer MiB: a maxBytes of 33554432 prints 32.
        feed.error = QStringLiteral("the calendar is larger than %1 MiB, more than Zolt takes")
                         .arg(r.maxBytes / (1024 * 1024));
        return feed;
    }
    if (answer.failure != DavResponse::Failure::None) {
        feed.error = answer.describe();
        return feed;
    }
    feed.etag = answer.header("ETag").trimmed();
    feed.lastModified = answer.header("Last-Modified").trimmed();
    if (answer.status == 304) {
        feed.ok = true;
        feed.notModified = true;
        feed.movedTo = answer.movedTo;
        // A 304 without validators keeps the ones sent, so the next request stays conditional.
        if (feed.etag.isEmpty()) feed.etag = r.etag;
        if (feed.lastModified.isEmpty()) feed.lastModified = r.lastModified;
        return feed;
    }
    if (answer.status == 404 || answer.status == 410) {
        feed.error = QStringLiteral("there is no calendar at this address (the server answered %1)")
                         .arg(answer.status);
        return feed;
    }
    if (answer.status != 200) {
        feed.error = answer.describe();
        return feed;
    }
    if (isWebPage(answer)) {
        feed.error = QStringLiteral("the address gives a web page, not a calendar");
        return feed;
    }
    const calstore::ImportFile file = calstore::IcsImport::readText(answer.body, QString());
    // A problem with the whole file is refused unless the body is a complete calendar with no
    // events.
    if (!file.problem.isEmpty() && !isEmptyCalendar(answer.body)) {
        feed.error = QStringLiteral("what the address gives %1").arg(file.problem);
        return feed;
    }
    // A calendar cut off or with broken lines between its events may have
    // lost events on the way: the last good version stays whole.
    if (!file.damage.isEmpty()) {
        feed.error = QStringLiteral("what the address gives %1").arg(file.damage.first());
        return feed;
    }
    readCalendarProperties(answer.body, feed);
    bool allMade = true;
    for (const calstore::ImportEvent& e : file.events) {
        // A cancellation is neither kept nor listed broken, so apply removes a file still holding
        // its UID.
        if (e.cancellation) continue;
        // The UID of an event that cannot be read is kept aside, so apply leaves its last file in
        // place.
        if (!e.problem.isEmpty()) {
            feed.brokenUids << e.uid;
            feed.problems << QStringLiteral("%1 %2").arg(calstore::IcsImport::quotedTitle(e.title),
                                                         e.problem);
            continue;
        }
        allMade = allMade && e.uidMade;
        feed.events << e;
    }
    // True only when there is at least one event and every one had its UID made by the import.
    feed.uidsMade = allMade && !feed.events.isEmpty();
    feed.movedTo = answer.movedTo;
    feed.ok = true;
    return feed;
}

SubscriptionFeed::Applied SubscriptionFeed::apply(const Feed& feed, const QString& folderPath,
                                                  const QString& name, const QString& color,
                                                  bool alarms, const std::atomic<bool>* cancel) {
    Applied out;
    const QFileInfo target(folderPath);
    // A new calendar is made aside and appears whole.
    const bool fresh = !target.isDir();
    const QString folder = fresh ? target.absolutePath() + QStringLiteral("/.") +
                                       target.fileName() + QStringLiteral(".new-") +
                                       QUuid::createUuid().toString(QUuid::Id128).left(8)
                                 : folderPath;
    // Only a fresh folder is removed on failure; in an existing one, files already written stay.
    auto fail = [&](const QString& why) {
        out.error = why;
        if (fresh) QDir(folder).removeRecursively();
        return out;
    };
    if (fresh && !QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the folder %1").arg(folderPath));

    struct Held {
        QString path;
        QByteArray bytes;
    };
    QHash<QString, Held> held;
    const QDir dir(folder);
    // Each readable .ics file is indexed by its UID; files without one are ignored, and for a
    // repeated UID the last file read wins.
    for (const QString& file : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
        Held h{dir.filePath(file), {}};
        QString why;
        if (!foundation::RegularFile::read(h.path, calstore::IcsImport::kMaxFileBytes, &h.bytes,
                                           &why))
            continue;
        const QString uid = IcsMerge::uidOf(h.bytes);
        if (!uid.isEmpty()) held.insert(uid, h);
    }

    // Names in use are tracked lowercased, so a new file name cannot clash by case.
    QSet<QString> taken = calstore::VdirLayout::namesInFolder(folder);
    // Starting from the broken UIDs keeps their files out of the removal below.
    QSet<QString> kept(feed.brokenUids.begin(), feed.brokenUids.end());
    for (const calstore::ImportEvent& e : feed.events) {
        // Checked before each event; a cancel mid-way leaves the events written so far.
        if (cancel && cancel->load()) return fail(QStringLiteral("the refresh was cancelled"));
        kept.insert(e.uid);
        const QByteArray text = alarms ? e.text : withoutAlarms(e.text);
        const auto at = held.constFind(e.uid);
        // An event equal apart from DTSTAMP lines is left as it is.
        if (at != held.constEnd() && sameEvent(at->bytes, text)) {
            ++out.unchanged;
            continue;
        }
        QString path;
        if (at != held.constEnd()) {
            path = at->path;
        } else {
            // A new event gets a file named from its UID among the taken names, then its own name
            // is taken.
            const QString file = calstore::VdirLayout::fileNameAmong(e.uid, taken);
            taken.insert(file.toLower());
            path = dir.filePath(file);
        }
        QString why;
        if (!foundation::writeFileAtomically(path, text, &why)) return fail(why);
        // Counted as changed when it replaced a held file, else added.
        ++(at != held.constEnd() ? out.changed : out.added);
    }

    QString why;
    if (!writeSideFile(dir.filePath(QStringLiteral("displayname")), name, &why)) return fail(why);
    // An empty colour leaves any colour file as it is.
    if (!color.isEmpty() && !writeSideFile(dir.filePath(QStringLiteral("color")), color, &why))
        return fail(why);
    const QString attributes = dir.filePath(calstore::VdirLayout::attributesFileName());
    // Written only when missing, so an existing attributes file is never overwritten.
    if (!QFileInfo::exists(attributes) &&
        !foundation::writeFileAtomically(
            attributes,
            QJsonDocument(QJsonObject{{QStringLiteral("type"), calstore::CalendarTypeSubscription}})
                .toJson(),
            &why))
        return fail(why);

    // The new versions are in; what the calendar no longer publishes goes.
    for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
        if (kept.contains(it.key())) continue;
        // A file edited since it was read is not removed; a failed removal is neither counted nor
        // an error.
        if (foundation::removeFileIfUnchanged(it->path, sha1(it->bytes), &why) ==
            foundation::CheckedWrite::Done)
            ++out.removed;
    }
    // The whole hidden folder takes its final name in one rename; a failed rename removes it
    // through fail.
    if (fresh && std::rename(QFile::encodeName(folder).constData(),
                             QFile::encodeName(folderPath).constData()) != 0)
        return fail(QStringLiteral("cannot make the folder %1").arg(folderPath));
    out.ok = true;
    return out;
}

SubscriptionFeed::Result SubscriptionFeed::refresh(const QString& listPath, const QString& id,
                                                   const QString& storeRoot,
                                                   const std::atomic<bool>* cancel) {
    QString why;
    // Any entry with the ID is refreshed even if load also reported a reason.
    for (const Subscription& s : SubscriptionList::load(listPath, &why))
        if (s.id == id) return refresh(listPath, s, storeRoot, cancel);
    Result out;
    // Without a load reason, the ID is simply not in the list.
    out.error = why.isEmpty() ? QStringLiteral("there is no such subscription") : why;
    return out;
}

SubscriptionFeed::Result SubscriptionFeed::refresh(const QString& listPath,
                                                   const Subscription& subscription,
                                                   const QString& storeRoot,
                                                   const std::atomic<bool>* cancel) {
    Result out;
    const QString id = subscription.id;
    // A subscription tied to another store is not touched.
    if (!subscription.belongsTo(storeRoot)) {
        out.error = QStringLiteral("it belongs to the store at %1").arg(subscription.storeRoot);
        return out;
    }
    const QString folderPath = storeRoot + QLatin1Char('/') + subscription.folder;
    // Its calendar, once made, was removed (in the window, or by hand):
    // the subscription goes with it rather than bring it back.
    if (subscription.status.lastSynced.isValid() && !QFileInfo(folderPath).isDir()) {
        SubscriptionList::remove(listPath, id);
        if (!subscription.user.isEmpty()) SecretStore::remove(id, nullptr);
        out.error = QStringLiteral("its calendar was removed, and the subscription with it");
        return out;
    }
    // Syncing is recorded before fetching; both updates do nothing when the entry left the list
    // meanwhile.
    SubscriptionList::update(
        listPath, id, [](Subscription& s) { s.status.state = AccountStatus::State::Syncing; });
    // Writes the outcome into the entry as the file holds it then, and returns out; a transport
    // failure is Offline, any other failure Failed.
    auto finish = [&](const Feed& feed) {
        SubscriptionList::update(listPath, id, [&](Subscription& s) {
            if (!out.ok) {
                s.status.state = feed.failure == DavResponse::Failure::Transport
                                     ? AccountStatus::State::Offline
                                     : AccountStatus::State::Failed;
                s.status.error = out.error;
                return;
            }
            s.status.state = AccountStatus::State::Synced;
            s.status.lastSynced = QDateTime::currentDateTimeUtc();
            s.status.error.clear();
            // A password stays with the origin it was given for: an address
            // moved to another one keeps its old one.
            if (feed.movedTo.isValid() &&
                (s.user.isEmpty() || DavClient::sameOrigin(feed.movedTo, s.url)))
                s.url = feed.movedTo;
            s.etag = feed.etag;
            s.lastModified = feed.lastModified;
            // After a 304 the name, colour and note keep their last values.
            if (out.notModified) return;
            s.feedColor = feed.color;
            if (!s.namedByUser)
                s.name = feed.name.isEmpty() ? SubscriptionList::nameFromAddress(s.url) : feed.name;
            QStringList notes;
            if (feed.uidsMade)
                notes << QStringLiteral(
                    "the calendar gives its events no UIDs: they are told apart by their "
                    "content, so an event it changes is removed and added anew");
            if (!feed.problems.isEmpty())
                notes << QStringLiteral("%1 of it cannot be read and kept its last version: %2")
                             .arg(countedEvents(int(feed.problems.size())), feed.problems.first());
            // Joined with "; "; no notes clears an earlier note.
            s.note = notes.join(QStringLiteral("; "));
        });
        return out;
    };

    Request request;
    request.url = subscription.url;
    request.user = subscription.user;
    if (!subscription.user.isEmpty()) {
        QString why;
        const std::optional<QString> password = SecretStore::lookup(id, &why);
        // A password store that cannot be reached ends the refresh; no stored password sends an
        // empty one.
        if (!why.isEmpty()) {
            out.error = why;
            return finish(Feed{});
        }
        request.password = password.value_or(QString());
    }
    // Without its folder (never made yet), the calendar is fetched whole.
    if (QFileInfo(folderPath).isDir()) {
        request.etag = subscription.etag;
        request.lastModified = subscription.lastModified;
    }
    const Feed feed = fetch(request);
    if (!feed.ok) {
        out.error = feed.error;
        return finish(feed);
    }
    if (feed.notModified) {
        out.ok = true;
        out.notModified = true;
        return finish(feed);
    }
    // A user's name, or a feed without one, keeps the stored name or falls back to the host;
    // otherwise the feed's name is used.
    const QString name =
        subscription.namedByUser || feed.name.isEmpty()
            ? (subscription.name.isEmpty() ? SubscriptionList::nameFromAddress(subscription.url)
                                           : subscription.name)
            : feed.name;
    // The feed's colour when it changed there (or the folder is new): a
    // colour the user gave the calendar since stays otherwise.
    const QString color = feed.color != subscription.feedColor || !QFileInfo(folderPath).isDir()
                              ? feed.color
                              : QString();
    out.applied = apply(feed, folderPath, name, color, subscription.alarms, cancel);
    // The number of events the feed gave, set even when apply failed.
    out.events = int(feed.events.size());
    if (!out.applied.ok) {
        out.error = out.applied.error;
        return finish(feed);
    }
    out.ok = true;
    return finish(feed);
}

}  // namespace calsync
