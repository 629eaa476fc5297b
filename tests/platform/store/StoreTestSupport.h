#pragma once

// Helpers shared by the store's tests: calendar files, a store folder, and a
// fixed time zone.

#include "platform/foundation/UserCalendar.h"
#include "platform/store/Store.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/TestTimes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace storetest {

using testsupport::calendarText;
using testsupport::eventFile;
using testsupport::vevent;
using testtimes::berlinAt;
using testtimes::inZone;

// A store folder in a temporary directory.
class StoreDir {
public:
    // A calendar folder titled as the folder unless a title is given.
    void addCalendar(const QString& folder, const QString& title = QString(),
                     const QString& color = QString()) {
        store.addCalendar(folder, title.isEmpty() ? folder : title, color);
    }
    void write(const QString& folder, const QString& file, const QByteArray& data) {
        store.write(folder, file, data);
    }
    calstore::StorePtr open() const { return calstore::Store::openAt(dir.path()); }
    QString path(const QString& relative) const { return dir.file(relative); }
    // The calendar files of a folder by name, and everything in it.
    QStringList files(const QString& folder) const {
        return QDir(dir.file(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The text of the one file of the folder that holds the UID; empty when none does.
    QByteArray textOf(const QString& folder, const QString& uid) const {
        for (const QString& name : files(folder)) {
            if (!name.endsWith(QStringLiteral(".ics"))) continue;
            const QByteArray text = dir.read(folder + QLatin1Char('/') + name);
            if (text.contains("\nUID:" + uid.toUtf8() + "\r\n") ||
                text.contains("\nUID:" + uid.toUtf8() + "\n"))
                return text;
        }
        return {};
    }

    testsupport::TempDir dir;
    testsupport::StoreBuilder store{dir.path()};
};

// Fixes the store's zone (the user's calendar) to Berlin for the test.
class BerlinFixture : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::UserCalendar::setCurrent(
            foundation::UserCalendar(QTimeZone("Europe/Berlin"), 2, 4));
    }
    void TearDown() override { foundation::UserCalendar::resetCurrentToSystem(); }
};

// All occurrences of every calendar in [from, to).
inline QList<calstore::EventPtr> query(const calstore::StorePtr& store, const QDateTime& from,
                                       const QDateTime& to, const QString& uid = QString()) {
    const auto calendars = store->calendars();
    const auto predicate =
        uid.isEmpty()
            ? calstore::Store::eventPredicateWithStartDateEndDateCalendars(from, to, calendars)
            : calstore::Store::eventPredicateWithStartDateEndDateUIDCalendars(from, to, uid,
                                                                              calendars);
    return store->eventsWithPredicate(predicate);
}

// The titles of a query's events, in the order given.
inline QStringList titlesOf(const QList<calstore::EventPtr>& events) {
    QStringList out;
    for (const auto& e : events) out << e->title();
    return out;
}

}  // namespace storetest
