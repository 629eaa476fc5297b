// Both sides of a calendar account edited at random, round after round, and
// synced by the built program (`zolt --sync`), which is killed now and then in
// the middle of its work (at a chosen request, before the server saw it or
// after the server did it) and then run again to its end. After each sync
// that ended well: the server and the account's folder hold the same events,
// each once, with every change made on either side (where both changed the
// same property the server's value stays and the user's version is a copy),
// and khal lists what the server holds.
//
// The server is edited by "a phone" with plain PUT and DELETE; the folder by
// another program writing its files and by Zolt's own store. Each sequence is
// seeded; the seed and the round are printed with a failure.
// ZOLT_SYNC_SEED=N runs that seed alone (on each server), ZOLT_SYNC_ROUNDS=N
// as many rounds per seed (a longer soak).

#include "support/Khal.h"
#include "support/TestSupport.h"
#include "support/dav/DavServers.h"
#include "support/dav/FaultProxy.h"
#include "support/dav/SecretService.h"

#include "platform/store/IcsDocument.h"
#include "platform/store/Store.h"
#include "platform/sync/IcsMerge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <signal.h>
#include <memory>
#include <ostream>
#include <random>
#include <utility>

namespace {

using calstore::IcsDocument;
using synctest::DavServer;
using synctest::Phone;
using synctest::ServerKind;

// What is compared of an event: per component (the series "", each changed
// occurrence by its RECURRENCE-ID) the properties below, each as its sorted
// lines (parameters and value), as the sync's merge sees them.
using Props = QMap<QByteArray, QByteArray>;
using Event = QMap<QByteArray, Props>;
using Model = QMap<QString, Event>;  // by UID

const QList<QByteArray> kTracked{"SUMMARY",  "LOCATION",     "DESCRIPTION", "X-PHONE-TAG",
                                 "ATTENDEE", "DTSTART",      "RRULE",       "RDATE",
                                 "EXDATE",   "RECURRENCE-ID"};

QByteArray lineOf(const IcsDocument::Property& p) {
    QList<QByteArray> params;
    for (const auto& param : p.parameters) {
        QList<QByteArray> values = param.values;
        std::sort(values.begin(), values.end());
        params << param.name.toUpper() + '=' + values.join(',');
    }
    std::sort(params.begin(), params.end());
    QByteArray value = p.value.trimmed();
    if (p.name == "RRULE") {
        // Servers write a rule's parts in an order of their own.
        QList<QByteArray> parts = value.split(';');
        std::sort(parts.begin(), parts.end());
        value = parts.join(';');
    }
    return params.join(';') + ':' + value;
}

Event eventOf(const QByteArray& text) {
    Event out;
    const IcsDocument doc = IcsDocument::parse(text);
    for (const auto& c : doc.components("VEVENT")) {
        const auto rid = c->property("RECURRENCE-ID");
        Props props;
        for (const QByteArray& name : kTracked) {
            QList<QByteArray> lines;
            for (const auto& p : c->properties(name)) lines << lineOf(*p);
            std::sort(lines.begin(), lines.end());
            if (!lines.isEmpty()) props.insert(name, lines.join('\n'));
        }
        out.insert(rid ? rid->value.trimmed() : QByteArray(), props);
    }
    return out;
}

QString describe(const Event& e) {
    QString out;
    for (auto c = e.begin(); c != e.end(); ++c) {
        out += QStringLiteral("  [%1]\n").arg(QString::fromUtf8(c.key()));
        for (auto p = c->begin(); p != c->end(); ++p)
            out += QStringLiteral("    %1 %2\n")
                       .arg(QString::fromUtf8(p.key()), QString::fromUtf8(p.value()));
    }
    return out;
}

// What one sync should make of an event both sides last agreed on as `base`
// and now hold as `here` and `there`: per component and property, the side
// that changed it; where both changed it differently, the server's (and
// `conflict` is set).
Event merged(const Event& base, const Event& here, const Event& there, bool* conflict) {
    Event out = there;
    QSet<QByteArray> keys;
    for (const auto& k : here.keys()) keys.insert(k);
    for (const auto& k : there.keys()) keys.insert(k);
    for (const QByteArray& key : keys) {
        if (!there.contains(key)) {
            out.insert(key, here.value(key));  // a changed occurrence made here
            continue;
        }
        if (!here.contains(key)) continue;
        const Props b = base.value(key), l = here.value(key), r = there.value(key);
        QSet<QByteArray> names;
        for (const auto& n : l.keys()) names.insert(n);
        for (const auto& n : r.keys()) names.insert(n);
        for (const QByteArray& n : names) {
            const QByteArray lv = l.value(n), rv = r.value(n), bv = b.value(n);
            if (lv == rv || lv == bv) continue;
            if (rv == bv) {
                if (lv.isEmpty())
                    out[key].remove(n);
                else
                    out[key].insert(n, lv);
            } else {
                *conflict = true;
            }
        }
    }
    return out;
}

// The events of a folder: UID -> (file, text); `doubled` gets UIDs held twice.
QMap<QString, std::pair<QString, QByteArray>> folderEvents(const QString& folder,
                                                           QStringList* doubled = nullptr) {
    QMap<QString, std::pair<QString, QByteArray>> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = f.readAll();
        const QString uid = calsync::IcsMerge::uidOf(text);
        if (out.contains(uid) && doubled) *doubled << uid;
        out.insert(uid, {f.fileName(), text});
    }
    return out;
}

QString conflictOf(const QByteArray& text) {
    const IcsDocument doc = IcsDocument::parse(text);
    for (const auto& c : doc.components("VEVENT"))
        if (const auto p = c->property(calsync::IcsMerge::kConflictProperty))
            return IcsDocument::unescapeText(p->value.trimmed());
    return {};
}

const char* kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "TZNAME:CET\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "TZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

struct RunParam {
    ServerKind server;
    unsigned seed;
    int rounds;  // unless ZOLT_SYNC_ROUNDS says otherwise
};

void PrintTo(const RunParam& p, std::ostream* out) {
    *out << synctest::nameOf(p.server) << " seed " << p.seed;
}

class AccountSyncRandomTest : public ::testing::TestWithParam<RunParam> {
protected:
    void SetUp() override {
        if (!keyring_.running()) GTEST_SKIP() << keyring_.skipReason().toStdString();
        if (testsupport::Khal::program().isEmpty()) GTEST_SKIP() << "khal is not installed";
        // A seed of one's own runs in place of the table's first.
        seed_ = GetParam().seed;
        if (qEnvironmentVariableIsSet("ZOLT_SYNC_SEED")) {
            if (seed_ != 1) GTEST_SKIP() << "ZOLT_SYNC_SEED runs one seed";
            seed_ = qEnvironmentVariable("ZOLT_SYNC_SEED").toUInt();
        }
        server_ = std::make_unique<DavServer>(GetParam().server);
        if (!server_->installed()) GTEST_SKIP() << server_->skipReason().toStdString();
        ASSERT_TRUE(server_->running()) << server_->skipReason().toStdString();
        proxy_ =
            std::make_unique<synctest::FaultProxy>(server_->root(), synctest::FaultProxy::Rule{});
        phone_ = std::make_unique<Phone>(*server_, server_->calendar());
        random_.seed(seed_);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = dir_.programEnvironment();
        keyring_.addTo(env);
        return env;
    }
    QString store() const { return dir_.file(QStringLiteral("store")); }
    QString folder() const {
        const QStringList folders = QDir(store()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return folders.size() == 1 ? QDir(store()).filePath(folders.first()) : QString();
    }

    // Runs the program with the proxy's loop going; killed (SIGKILL) at the
    // `killAt`-th request, before the server saw it or once it answered.
    // Answers the exit code, -1 when killed.
    int zolt(const QStringList& args, const QByteArray& input = {}, int killAt = 0,
             bool afterAnswer = false, QString* err = nullptr) {
        QProcess p;
        p.setProcessEnvironment(environment());
        const int first = proxy_->requests;
        // The process to kill, while it runs (the proxy may call on a
        // request's answer later).
        struct Target {
            qint64 pid = 0;
            bool killed = false;
        };
        const auto target = std::make_shared<Target>();
        auto kill = [target] {
            if (target->killed || target->pid <= 0) return;
            target->killed = true;
            ::kill(pid_t(target->pid), SIGKILL);
        };
        proxy_->setRule(
            [this, first, killAt, afterAnswer, kill](const QByteArray&, const QByteArray&) {
                synctest::Fault f;
                if (killAt > 0 && proxy_->requests - first == killAt) {
                    if (afterAnswer)
                        f.after = kill;
                    else
                        f.before = kill;
                }
                return f;
            });
        p.start(QStringLiteral(ZOLT_APP_BINARY), args);
        target->pid = p.processId();
        p.write(input);
        p.closeWriteChannel();
        const bool ended =
            testsupport::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 300);
        target->pid = 0;
        const bool killed = target->killed;
        proxy_->setRule({});
        lastRequests_ = proxy_->requests - first;
        if (!ended) {
            p.kill();
            p.waitForFinished(30000);
            return -2;
        }
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        if (killed) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
    }

    // One of `uids`, by the order they were made in (Zolt's own are random),
    // so that a seed makes the same choices again.
    QString pickUid(QStringList uids) {
        std::sort(uids.begin(), uids.end());
        for (const QString& uid : uids)
            if (!known_.contains(uid)) known_ << uid;
        QStringList ordered;
        for (const QString& uid : known_)
            if (uids.contains(uid)) ordered << uid;
        return ordered.at(pick(int(ordered.size())));
    }
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random_)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    QByteArray fresh(const char* what) {
        return QByteArray(what) + '-' + QByteArray::number(seed_) + '-' +
               QByteArray::number(round_) + '-' + QByteArray::number(++counter_);
    }
    void note(const QString& line) { log_ << QStringLiteral("round %1: %2").arg(round_).arg(line); }

    // A new event of a random kind: single, repeating (weekly, in UTC or in
    // Berlin's time), with extra dates, with X- properties, with attendees
    // that have no name.
    QByteArray newEvent(const QByteArray& uid, const char* side) {
        const int day = 4 + pick(18), hour = 8 + pick(9);
        const QByteArray date = "202701" + QByteArray::number(day).rightJustified(2, '0') + 'T' +
                                QByteArray::number(hour).rightJustified(2, '0') + "0000";
        QByteArray body = "UID:" + uid + "\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:" + fresh(side) +
                          "\r\nDURATION:PT1H\r\n";
        QByteArray zones;
        switch (pick(5)) {
            case 0:
                body += "DTSTART:" + date + "Z\r\n";
                break;
            case 1:
                body += "DTSTART:" + date + "Z\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n";
                break;
            case 2:
                body += "DTSTART;TZID=Europe/Berlin:" + date + "\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n";
                zones = kBerlin;
                break;
            case 3:
                body += "DTSTART:" + date + "Z\r\nRDATE:" + date.left(6) + "28T" + date.mid(9) +
                        "Z\r\n";
                break;
            default:
                body += "DTSTART:" + date + "Z\r\nX-PHONE-TAG:" + fresh("tag") +
                        "\r\nX-OTHER-PROGRAM;X-PARAM=1:kept\r\n";
                break;
        }
        if (chance(0.3))
            body += "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:" + fresh("p") + "@example.org\r\n";
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Random//EN\r\n" + zones +
               "BEGIN:VEVENT\r\n" + body + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    }

    // One change of another program to an event's text: a property of the
    // series or of a changed occurrence, an attendee without a name, a
    // changed occurrence (moved), an occurrence moved again. Even
    // occurrences are changed on the server, odd ones here, so that both
    // sides never make the same one.
    QByteArray edited(const QByteArray& text, const char* side, bool odd) {
        IcsDocument doc = IcsDocument::parse(text);
        const auto calendar = doc.firstCalendar();
        if (!calendar) return text;
        const auto events = calendar->components("VEVENT");
        if (events.isEmpty()) return text;
        IcsDocument::ComponentPtr series;
        for (const auto& c : events)
            if (!c->property("RECURRENCE-ID")) series = c;
        const auto& one = events.at(pick(int(events.size())));
        switch (pick(6)) {
            case 0:
            case 1: {
                static const QByteArray names[] = {"SUMMARY", "LOCATION", "DESCRIPTION",
                                                   "X-PHONE-TAG"};
                const QByteArray name = names[pick(4)];
                one->set(name, fresh(side));
                note(QStringLiteral("%1 %2 of %3")
                         .arg(side, name,
                              QString::fromUtf8(one->property("RECURRENCE-ID")
                                                    ? one->property("RECURRENCE-ID")->value
                                                    : "series")));
                break;
            }
            case 2: {
                auto p = std::make_shared<IcsDocument::Property>();
                p->name = "ATTENDEE";
                p->value = "mailto:" + fresh(side) + "@example.org";
                one->add(p);
                note(QStringLiteral("%1 attendee").arg(side));
                break;
            }
            case 3:
            case 4: {
                // A changed occurrence of a weekly series, two hours later.
                if (!series || !series->property("RRULE")) {
                    one->set("LOCATION", fresh(side));
                    note(QStringLiteral("%1 LOCATION").arg(side));
                    break;
                }
                const auto start = series->property("DTSTART");
                const QByteArray tzid = start->parameterValue("TZID");
                const QDateTime first =
                    QDateTime::fromString(QString::fromLatin1(start->value.trimmed().left(15)),
                                          QStringLiteral("yyyyMMddTHHmmss"));
                QSet<QByteArray> taken;
                for (const auto& c : events)
                    if (const auto rid = c->property("RECURRENCE-ID"))
                        taken.insert(rid->value.trimmed());
                const bool utc = start->value.trimmed().endsWith('Z');
                QByteArray rid;
                for (int i = odd ? 1 : 2; i < 6; i += 2) {
                    const QByteArray at = first.addDays(7 * i)
                                              .toString(QStringLiteral("yyyyMMddTHHmmss"))
                                              .toLatin1() +
                                          (utc ? "Z" : "");
                    if (!taken.contains(at)) {
                        rid = at;
                        break;
                    }
                }
                if (rid.isEmpty()) {
                    one->set("SUMMARY", fresh(side));
                    note(QStringLiteral("%1 SUMMARY").arg(side));
                    break;
                }
                auto c = std::make_shared<IcsDocument::Component>();
                c->name = "VEVENT";
                c->set("UID", series->property("UID")->value);
                c->set("DTSTAMP", "20270101T000000Z");
                QList<IcsDocument::Parameter> zone;
                if (!tzid.isEmpty()) zone << IcsDocument::Parameter{"TZID", {tzid}};
                c->set("RECURRENCE-ID", rid, zone);
                const QByteArray moved = QDateTime::fromString(QString::fromLatin1(rid.left(15)),
                                                               QStringLiteral("yyyyMMddTHHmmss"))
                                             .addSecs(7200)
                                             .toString(QStringLiteral("yyyyMMddTHHmmss"))
                                             .toLatin1() +
                                         (utc ? "Z" : "");
                c->set("DTSTART", moved, zone);
                c->set("DURATION", "PT1H");
                c->set("SUMMARY", fresh(side));
                calendar->addComponent(c);
                note(QStringLiteral("%1 moves the occurrence %2")
                         .arg(side, QString::fromLatin1(rid)));
                break;
            }
            default: {
                // A changed occurrence moved again, else the series' place.
                const auto start = one->property("DTSTART");
                if (!one->property("RECURRENCE-ID")) {
                    one->set("X-PHONE-TAG", fresh(side));
                    note(QStringLiteral("%1 X-PHONE-TAG").arg(side));
                    break;
                }
                const bool utc = start->value.trimmed().endsWith('Z');
                start->value =
                    QDateTime::fromString(QString::fromLatin1(start->value.trimmed().left(15)),
                                          QStringLiteral("yyyyMMddTHHmmss"))
                        .addSecs(1800)
                        .toString(QStringLiteral("yyyyMMddTHHmmss"))
                        .toLatin1() +
                    (utc ? "Z" : "");
                start->changed();
                note(QStringLiteral("%1 moves an occurrence again").arg(side));
                break;
            }
        }
        return doc.serialize();
    }

    // The phone: new events, changed ones, removed ones.
    void editServer() {
        const auto there = phone_->events();
        const int op = there.size() < 3 ? 0 : pick(6);
        if (op == 0) {
            const QByteArray uid = fresh("there");
            ASSERT_TRUE(phone_->put(QString::fromLatin1(uid), newEvent(uid, "there")));
            note(QStringLiteral("there: new %1").arg(QString::fromLatin1(uid)));
            return;
        }
        const QString uid = pickUid(there.keys());
        if (op == 5) {
            ASSERT_TRUE(phone_->remove(uid));
            note(QStringLiteral("there: removes %1").arg(uid));
            return;
        }
        note(QStringLiteral("there: edits %1").arg(uid));
        ASSERT_TRUE(phone_->put(uid, edited(there.value(uid), "there", false)));
    }

    // Another program writing the folder's files, or Zolt's own store.
    void editHere() {
        const auto here = folderEvents(folder());
        const int op = here.size() < 3 ? pick(2) : pick(8);
        if (op == 0) {
            const QByteArray uid = fresh("here");
            ASSERT_TRUE(testsupport::writeFile(
                folder() + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"),
                newEvent(uid, "here")));
            note(QStringLiteral("here: new %1").arg(QString::fromLatin1(uid)));
            return;
        }
        if (op == 1) {
            storeWrite(QString(), 0);
            return;
        }
        const QString uid = pickUid(here.keys());
        if (op == 2) {
            ASSERT_TRUE(QFile::remove(here.value(uid).first));
            note(QStringLiteral("here: removes %1").arg(uid));
            return;
        }
        if (op == 3 || op == 4) {
            storeWrite(uid, op == 3 ? 1 + pick(3) : 4);
            return;
        }
        note(QStringLiteral("here: edits %1").arg(uid));
        ASSERT_TRUE(testsupport::writeFile(here.value(uid).first,
                                           edited(here.value(uid).second, "here", true)));
    }

    // Zolt's own store: a new event (no uid), a new title, place or notes
    // of an event or a whole series (what 1, 2, 3), the event removed (4).
    void storeWrite(const QString& uid, int what) {
        const auto zolt = calstore::Store::openAt(this->store());
        ASSERT_TRUE(zolt);
        const auto calendar = zolt->calendarWithUID(QDir(folder()).dirName());
        ASSERT_TRUE(calendar);
        if (uid.isEmpty()) {
            const auto event = calstore::Event::event();
            event->setCalendar(calendar);
            event->setTitle(QString::fromLatin1(fresh("zolt")));
            const QDateTime start(QDate(2027, 1, 4 + pick(18)), QTime(8 + pick(9), 0), Qt::UTC);
            event->setStartDate(start);
            event->setEndDate(start.addSecs(3600));
            QString why;
            ASSERT_TRUE(zolt->saveEvent(event, calstore::Span::ThisEvent, &why))
                << why.toStdString();
            known_ << event->uid();
            note(QStringLiteral("zolt: new %1").arg(event->uid()));
            return;
        }
        calstore::EventPtr event = zolt->seriesEventWithUID(uid);
        const bool series = bool(event);
        if (!event) event = zolt->eventWithUIDOccurrence(uid, QDateTime());
        ASSERT_TRUE(event) << uid.toStdString();
        const calstore::Span span = series ? calstore::Span::AllEvents : calstore::Span::ThisEvent;
        QString why;
        if (what == 4) {
            ASSERT_TRUE(zolt->removeEvent(event, span, &why)) << why.toStdString();
            note(QStringLiteral("zolt: removes %1").arg(uid));
            return;
        }
        const QString value = QString::fromLatin1(fresh("zolt"));
        const QByteArray before = folderEvents(folder()).value(uid).second;
        if (what == 1) event->setTitle(value);
        if (what == 2) event->setLocation(value);
        if (what == 3) event->setNotes(value);
        ASSERT_TRUE(zolt->saveEvent(event, span, &why)) << why.toStdString();
        note(QStringLiteral("zolt: %1 of %2")
                 .arg(what == 1   ? QStringLiteral("title")
                      : what == 2 ? QStringLiteral("location")
                                  : QStringLiteral("notes"),
                      uid));
        // The store changes what was asked and nothing else (a changed
        // occurrence that held what the series held takes the new value too).
        const QByteArray name = what == 1 ? "SUMMARY" : what == 2 ? "LOCATION" : "DESCRIPTION";
        Event was = eventOf(before), now = eventOf(folderEvents(folder()).value(uid).second);
        ASSERT_EQ(was.keys(), now.keys()) << uid.toStdString();
        for (auto c = was.begin(); c != was.end(); ++c) {
            Props a = *c, b = now.value(c.key());
            if (c.key().isEmpty() || (a.value(name) == was.value({}).value(name) &&
                                      b.value(name) == now.value({}).value(name))) {
                a.remove(name);
                b.remove(name);
            }
            EXPECT_EQ(a, b) << "the store changed more than the " << name.constData() << " of "
                            << uid.toStdString() << "\nbefore:\n"
                            << before.constData();
        }
    }

    // The whole model of both sides after a sync that ended well, checked
    // against what the round's edits should have come to.
    void check(const Model& base, const Model& here, const Model& there) {
        QStringList doubledHere;
        const auto local = folderEvents(folder(), &doubledHere);
        EXPECT_TRUE(doubledHere.isEmpty())
            << "twice in the folder: " << doubledHere.join(u' ').toStdString();
        QStringList doubledThere;
        QMap<QString, QByteArray> remote;
        for (const auto& [href, text] : phone_->listing()) {
            const QString uid = calsync::IcsMerge::uidOf(text);
            if (remote.contains(uid)) doubledThere << uid;
            remote.insert(uid, text);
        }
        EXPECT_TRUE(doubledThere.isEmpty())
            << "twice on the server: " << doubledThere.join(u' ').toStdString();

        // What the edits come to.
        Model expected;
        QMap<QString, Event> copiesOf;  // by the UID a copy is of: what it holds
        QSet<QString> uids;
        for (const auto& k : base.keys()) uids.insert(k);
        for (const auto& k : here.keys()) uids.insert(k);
        for (const auto& k : there.keys()) uids.insert(k);
        for (const QString& uid : uids) {
            const bool b = base.contains(uid), l = here.contains(uid), r = there.contains(uid);
            if (!b) {
                ASSERT_FALSE(l && r) << "made on both sides: " << uid.toStdString();
                expected.insert(uid, l ? here.value(uid) : there.value(uid));
            } else if (!l && !r) {
                continue;
            } else if (!r) {
                // Removed there: back only when changed here.
                if (here.value(uid) != base.value(uid)) expected.insert(uid, here.value(uid));
            } else if (!l) {
                if (there.value(uid) != base.value(uid)) expected.insert(uid, there.value(uid));
            } else {
                bool conflict = false;
                expected.insert(
                    uid, merged(base.value(uid), here.value(uid), there.value(uid), &conflict));
                if (conflict) copiesOf.insert(uid, here.value(uid));
            }
        }
        // The copies made by this sync.
        QMap<QString, QString> copies;  // copy's UID -> original's
        for (auto it = local.begin(); it != local.end(); ++it)
            if (!uids.contains(it.key()) && !conflictOf(it->second).isEmpty())
                copies.insert(it.key(), conflictOf(it->second));
        QStringList madeFor = copies.values();
        std::sort(madeFor.begin(), madeFor.end());
        QStringList wanted = copiesOf.keys();
        EXPECT_EQ(madeFor, wanted) << "conflict copies";
        if (madeFor != wanted)
            for (auto it = copies.begin(); it != copies.end(); ++it)
                ADD_FAILURE() << "the copy " << it.key().toStdString() << ":\n"
                              << local.value(it.key()).second.constData() << "\nhere:\n"
                              << local.value(*it).second.constData() << "\nthere:\n"
                              << remote.value(*it).constData();
        for (auto it = copies.begin(); it != copies.end(); ++it) {
            EXPECT_EQ(eventOf(local.value(it.key()).second), copiesOf.value(*it))
                << "the copy " << it.key().toStdString() << " of " << it->toStdString();
            expected.insert(it.key(), eventOf(local.value(it.key()).second));
        }
        // Known in the order of the UIDs they are copies of.
        QList<std::pair<QString, QString>> byOriginal;
        for (auto it = copies.begin(); it != copies.end(); ++it) byOriginal.append({*it, it.key()});
        std::sort(byOriginal.begin(), byOriginal.end());
        for (const auto& [of, copy] : byOriginal) known_ << copy;

        EXPECT_EQ(QStringList(local.keys()), QStringList(expected.keys())) << "the folder's UIDs";
        EXPECT_EQ(QStringList(remote.keys()), QStringList(expected.keys())) << "the server's UIDs";
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const Event l = eventOf(local.value(it.key()).second);
            const Event r = eventOf(remote.value(it.key()));
            EXPECT_EQ(l, *it) << "here: " << it.key().toStdString() << "\nexpected:\n"
                              << describe(*it).toStdString() << "held:\n"
                              << describe(l).toStdString() << "base:\n"
                              << describe(base.value(it.key())).toStdString();
            EXPECT_EQ(r, *it) << "there: " << it.key().toStdString() << "\nexpected:\n"
                              << describe(*it).toStdString() << "held:\n"
                              << describe(r).toStdString() << "base:\n"
                              << describe(base.value(it.key())).toStdString();
        }
        checkKhal(remote);
    }

    // khal, reading the account's folder, lists what the server holds: each
    // event and changed occurrence by its UID and title, and nothing else.
    void checkKhal(const QMap<QString, QByteArray>& remote) {
        QSet<QString> wanted;
        for (auto it = remote.begin(); it != remote.end(); ++it) {
            const IcsDocument doc = IcsDocument::parse(*it);
            for (const auto& c : doc.components("VEVENT"))
                if (const auto s = c->property("SUMMARY"))
                    wanted.insert(it.key() + QLatin1Char('|') +
                                  IcsDocument::unescapeText(s->value.trimmed()));
        }
        testsupport::Khal khal;
        QString error;
        const QString out = khalList(khal, &error);
        ASSERT_FALSE(out.isEmpty() && !remote.isEmpty()) << error.toStdString();
        QSet<QString> listed;
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.contains(QLatin1Char('|'))) listed.insert(line.trimmed());
        QStringList a = listed.values(), b = wanted.values();
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "khal's list";
    }

    QString khalList(testsupport::Khal& khal, QString* error) {
        return khal.list(folder(), QStringLiteral("2027-01-01"), 90, error,
                         QStringLiteral("{uid}|{title}"));
    }

    Model modelOf(const QMap<QString, QByteArray>& texts) const {
        Model out;
        for (auto it = texts.begin(); it != texts.end(); ++it) out.insert(it.key(), eventOf(*it));
        return out;
    }
    Model localModel() const {
        Model out;
        const auto local = folderEvents(folder());
        for (auto it = local.begin(); it != local.end(); ++it)
            out.insert(it.key(), eventOf(it->second));
        return out;
    }

    synctest::SecretService& keyring_ = synctest::SecretService::shared();
    std::unique_ptr<DavServer> server_;
    std::unique_ptr<synctest::FaultProxy> proxy_;
    std::unique_ptr<Phone> phone_;
    testsupport::TempDir dir_;
    unsigned seed_ = 0;
    std::mt19937 random_;
    int round_ = 0;
    int counter_ = 0;
    int lastRequests_ = 0;
    QStringList log_;
    QStringList known_;  // every UID met, in the order it was made
};

TEST_P(AccountSyncRandomTest, BothSidesEditedAndKilledMidSyncEndTheSame) {
    QElapsedTimer timer;
    timer.start();
    const int rounds = qEnvironmentVariableIsSet("ZOLT_SYNC_ROUNDS")
                           ? qEnvironmentVariableIntValue("ZOLT_SYNC_ROUNDS")
                           : GetParam().rounds;
    QString err;
    ASSERT_EQ(
        zolt({QStringLiteral("--add-account"), proxy_->url().toString(), QStringLiteral("--user"),
              server_->user(), QStringLiteral("--description"), QStringLiteral("Work")},
             server_->password().toUtf8() + '\n', 0, false, &err),
        0)
        << err.toStdString();
    ASSERT_FALSE(folder().isEmpty());
    int requests = std::max(lastRequests_, 8);
    int kills = 0;
    Model base;
    for (round_ = 1; round_ <= rounds && !HasFailure(); ++round_) {
        SCOPED_TRACE(QStringLiteral("seed %1, round %2").arg(seed_).arg(round_).toStdString());
        const int edits = 2 + pick(6);
        for (int i = 0; i < edits; ++i) {
            if (chance(0.5))
                editServer();
            else
                editHere();
            ASSERT_FALSE(HasFatalFailure()) << log_.join(u'\n').toStdString();
        }
        const Model here = localModel();
        const Model there = modelOf(phone_->events());
        // Killed up to twice, at a request of the sync's own, before the
        // server saw it or once it was done there.
        int exit = -1;
        for (int attempt = 0; exit != 0 && attempt < 4; ++attempt) {
            const bool kill = attempt < 2 && chance(0.6);
            const int at = kill ? 1 + pick(requests + 2) : 0;
            const bool after = chance(0.5);
            if (kill)
                note(QStringLiteral("sync killed at request %1 %2")
                         .arg(at)
                         .arg(after ? QStringLiteral("after its answer")
                                    : QStringLiteral("before the server saw it")));
            exit = zolt({QStringLiteral("--sync")}, {}, at, after, &err);
            if (exit == -1) ++kills;
            if (!kill || exit != -1) {
                ASSERT_EQ(exit, 0) << err.toStdString() << log_.join(u'\n').toStdString();
                requests = std::max(lastRequests_, 8);
            }
        }
        check(base, here, there);
        if (HasFailure())
            ADD_FAILURE() << "edits and syncs:\n"
                          << log_.join(u'\n').toStdString() << "\nthe last sync said:\n"
                          << err.toStdString();
        base = modelOf(phone_->events());
    }
    std::printf("[ %s seed %u: %d rounds, %d kills, %.1f s ]\n",
                synctest::nameOf(GetParam().server), seed_, round_ - 1, kills,
                double(timer.elapsed()) / 1000);
}

std::vector<RunParam> params() {
    std::vector<RunParam> out;
    // Seed 5 ran into an event Radicale wrote back in its own order after a
    // killed sync (round 6).
    const std::pair<unsigned, int> seeds[] = {{1, 6}, {2, 6}, {3, 6}, {5, 6}};
    for (ServerKind server : {ServerKind::Radicale, ServerKind::Xandikos})
        for (const auto& [seed, rounds] : seeds) out.push_back({server, seed, rounds});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Seeds, AccountSyncRandomTest, ::testing::ValuesIn(params()),
                         [](const auto& info) {
                             return std::string(synctest::nameOf(info.param.server)) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

}  // namespace
