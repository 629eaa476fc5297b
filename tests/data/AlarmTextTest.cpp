// An event's alarms in words, and when they go off.
#include "ScopedUserCalendar.h"

#include "data/AlarmText.h"

#include <gtest/gtest.h>

using calstore::Alarm;

namespace {

// Builds an alarm measured from the event's start, or from its end when toEnd is set, as whole
// days plus seconds. For example, relative(-1, -7200) is one day and two hours before. All other
// fields keep Alarm's defaults.
Alarm relative(qint64 days, qint64 seconds, bool toEnd = false) {
    Alarm a;
    a.days = days;
    a.seconds = seconds;
    a.relatedToEnd = toEnd;
    return a;
}

}  // namespace

TEST(AlarmText, WordsTable) {
    ScopedUserCalendar berlin("Europe/Berlin", 2, 4);
    Alarm absolute;
    absolute.kind = Alarm::Kind::Absolute;
    // 06:45 UTC in December is 07:45 in Berlin (UTC+1), which is the clock time the two absolute
    // cases expect in words.
    absolute.at = QDateTime(QDate(2026, 12, 8), QTime(6, 45), Qt::UTC);
    Alarm sound = relative(0, -600);
    sound.action = QStringLiteral("AUDIO");
    Alarm mail = relative(-1, 0);
    mail.action = QStringLiteral("EMAIL");
    Alarm procedure = relative(0, 0);
    procedure.action = QStringLiteral("PROCEDURE");
    Alarm repeated = relative(0, -900);
    repeated.repeat = 2;
    repeated.repeatSeconds = 300;
    Alarm none;
    none.kind = Alarm::Kind::NoTrigger;
    Alarm bad;
    bad.kind = Alarm::Kind::BadTrigger;
    bad.triggerText = QStringLiteral("soon please");
    // A relative offset combined with a problem flag: the words keep the offset and add a note, as
    // the last two cases show.
    Alarm negative = relative(0, -3600);
    negative.problem = Alarm::Problem::RepeatNegative;
    Alarm far = relative(-10950, 0);
    far.problem = Alarm::Problem::FarAway;

    // Each case holds the alarm, whether the event is full-day, the user's date order and the
    // exact expected words. For full-day events the offset counts from midnight at the start, so
    // -15 hours lands at 09:00 the day before. An offset of exactly zero, or one tied to the end,
    // reads as it would for a timed event.
    const struct {
        Alarm alarm;
        bool allDay;
        bool monthFirst;
        const char* words;
    } cases[] = {
        {relative(0, 0), false, false, "at the start"},
        {relative(0, -5 * 60), false, false, "5 minutes before"},
        {relative(0, -15 * 60), false, false, "15 minutes before"},
        {relative(0, -60), false, false, "1 minute before"},
        {relative(0, -3600), false, false, "1 hour before"},
        {relative(0, -5400), false, false, "1 hour 30 minutes before"},
        {relative(-1, 0), false, false, "1 day before"},
        {relative(-2, 0), false, false, "2 days before"},
        {relative(-7, 0), false, false, "1 week before"},
        {relative(-1, -7200), false, false, "1 day 2 hours before"},
        {relative(0, 600), false, false, "10 minutes after the start"},
        {relative(0, 300, true), false, false, "5 minutes after the end"},
        {relative(0, -300, true), false, false, "5 minutes before the end"},
        {relative(0, 0, true), false, false, "at the end"},
        // Full-day events: the day and the time on it.
        {relative(0, -15 * 3600), true, false, "1 day before at 09:00"},
        {relative(-1, -15 * 3600), true, false, "2 days before at 09:00"},
        {relative(0, 9 * 3600), true, false, "on the day at 09:00"},
        {relative(0, 0), true, false, "at the start"},
        {relative(-1, 0), true, false, "1 day before at 00:00"},
        {relative(1, 3600), true, false, "1 day after at 01:00"},
        {relative(0, 300, true), true, false, "5 minutes after the end"},
        // At a time of its own, in the user's date order.
        {absolute, false, false, "at 8 Dec 2026 07:45"},
        {absolute, false, true, "at Dec 8, 2026 07:45"},
        // What other programs write.
        {sound, false, false, "10 minutes before, with a sound"},
        {mail, false, false, "1 day before, by email"},
        {procedure, false, false, "at the start, action PROCEDURE (not carried out)"},
        {repeated, false, false, "15 minutes before, repeated 2 times every 5 minutes"},
        {none, false, false, "an alarm without a time (no TRIGGER)"},
        {bad, false, false, "an alarm with an unreadable time (\"soon please\")"},
        {negative, false, false, "1 hour before (its repetition is not valid and is ignored)"},
        {far, false, false, "10950 days before (more than ten years from the event)"},
    };
    // On failure, prints the expected words beside the actual result, which is computed a second
    // time for the message.
    for (const auto& c : cases)
        EXPECT_EQ(AlarmText::words(c.alarm, c.allDay, c.monthFirst), QString::fromUtf8(c.words))
            << c.words << " got "
            << AlarmText::words(c.alarm, c.allDay, c.monthFirst).toStdString();
}

// The start is 09:00 and the end 10:00. -900 s from the start gives 08:45, and +300 s tied to the
// end gives 10:05.
TEST(AlarmText, TriggerTimes) {
    ScopedUserCalendar berlin("Europe/Berlin", 2, 4);
    const QTimeZone zone("Europe/Berlin");
    const QDateTime start(QDate(2026, 12, 8), QTime(9, 0), zone);
    const QDateTime end(QDate(2026, 12, 8), QTime(10, 0), zone);
    EXPECT_EQ(AlarmText::triggerTime(relative(0, -900), start, end, false),
              QDateTime(QDate(2026, 12, 8), QTime(8, 45), zone));
    EXPECT_EQ(AlarmText::triggerTime(relative(0, 300, true), start, end, false),
              QDateTime(QDate(2026, 12, 8), QTime(10, 5), zone));
    // A full-day event from the local start of its day.
    const QDateTime day(QDate(2026, 12, 8), QTime(0, 0), zone);
    const QDateTime dayEnd(QDate(2026, 12, 8), QTime(23, 59, 59), zone);
    // Midnight of 8 December minus 15 hours gives 09:00 on 7 December, in the event's zone.
    EXPECT_EQ(AlarmText::triggerTime(relative(0, -15 * 3600), day, dayEnd, true),
              QDateTime(QDate(2026, 12, 7), QTime(9, 0), zone));
    Alarm bad;
    bad.kind = Alarm::Kind::BadTrigger;
    // An unreadable trigger yields no time at all.
    EXPECT_FALSE(AlarmText::triggerTime(bad, start, end, false));
    // Invalid start and end times also yield no time, even for a zero offset.
    EXPECT_FALSE(AlarmText::triggerTime(relative(0, 0), QDateTime(), QDateTime(), false));
}

// Every offered length reads back in words without a seconds part.
TEST(AlarmText, PresetsHaveWords) {
    // Runs both preset lists, for timed and full-day events. Each offset becomes a start-relative
    // alarm and must read as non-empty words.
    for (bool allDay : {false, true})
        for (qint64 offset : AlarmText::presetOffsets(allDay)) {
            const QString words = AlarmText::words(Alarm::relativeToStart(offset), allDay, false);
            EXPECT_FALSE(words.isEmpty());
            EXPECT_FALSE(words.contains(QStringLiteral("second"))) << words.toStdString();
        }
}
