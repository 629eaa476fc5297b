#pragma once

// Instants and dates for tests. The tests' user calendar is Berlin's, whatever
// the process's zone.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

namespace testtimes {

inline QTimeZone berlin() {
    return QTimeZone(QByteArrayLiteral("Europe/Berlin"));
}

// A wall-clock time in Berlin.
inline QDateTime berlinAt(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), berlin());
}

// "HH:mm" of a day in Berlin; hours from 24 on run into the next day.
inline QDateTime berlinAt(const QDate& day, const char* hhmm) {
    const QStringList parts = QString::fromLatin1(hhmm).split(QLatin1Char(':'));
    const int hour = parts.value(0).toInt(), minute = parts.value(1).toInt();
    return QDateTime(day.addDays(hour / 24), QTime(hour % 24, minute), berlin());
}

// A time in UTC.
inline QDateTime utcAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The instant in a zone, by default "yyyy-MM-dd HH:mm:ss" in Berlin.
inline QString inZone(const QDateTime& t, const char* zone = "Europe/Berlin",
                      const QString& format = QStringLiteral("yyyy-MM-dd HH:mm:ss")) {
    return t.toTimeZone(QTimeZone(QByteArray(zone))).toString(format);
}
inline QString inBerlin(const QDateTime& t,
                        const QString& format = QStringLiteral("yyyy-MM-dd HH:mm:ss")) {
    return inZone(t, "Europe/Berlin", format);
}

// The instant as an iCalendar UTC time, "yyyyMMddTHHmmssZ".
inline QString icalUtc(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

}  // namespace testtimes
