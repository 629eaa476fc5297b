// Writes a store that looks like one person's year, for the README's picture:
// work, family and personal calendars with their regular meetings, lessons and
// appointments, school holidays, trips and vacations, public holidays and
// birthdays. Deterministic for a given year.
//   zolt-demo-store DIR [YEAR]      (YEAR: this year by default)
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

// Writes the demo store under `root`. `count` numbers the series across every calendar, so each
// file name is unique in the whole store. `ok` turns false at the first failed write and stays
// false.
struct Writer {
    QDir root;
    int count = 0;
    bool ok = true;

    // Makes the calendar folder and writes its name and color files, plus a type file when a type
    // is given. The result of mkpath is not checked here; a missing folder makes the following
    // file() writes fail, which clears `ok`.
    void calendar(const QString& folder, const QString& title, const QString& color,
                  const QString& type = QString()) {
        root.mkpath(folder);
        file(folder + QStringLiteral("/displayname"), title.toUtf8());
        file(folder + QStringLiteral("/color"), color.toUtf8());
        if (!type.isEmpty())
            file(folder + QStringLiteral("/zolt-calendar.json"),
                 QStringLiteral("{\"type\": \"%1\"}").arg(type).toUtf8());
    }
    // Because `ok &&` is evaluated first, no further file is even opened once one write has
    // failed. A short write counts as a failure, the same as a failed open.
    void file(const QString& relative, const QByteArray& data) {
        QFile f(root.filePath(relative));
        ok = ok && f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
             f.write(data) == data.size();
    }
    // One series: `when` holds the DTSTART/DTEND lines, `extra` any further ones.
    void event(const QString& folder, const QString& title, const QStringList& when,
               const QStringList& extra = {}) {
        // The pre-increment makes the first uid demo-0001. The number is zero-padded to at least
        // four digits, and a count above 9999 simply grows the field.
        const QString uid =
            QStringLiteral("demo-%1@zolt.example").arg(++count, 4, 10, QLatin1Char('0'));
        // Each series is a complete VCALENDAR with exactly one VEVENT. DTSTAMP is a fixed value,
        // so the output depends only on the year.
        QStringList lines = {QStringLiteral("BEGIN:VCALENDAR"),
                             QStringLiteral("VERSION:2.0"),
                             QStringLiteral("PRODID:-//Zolt//Demo store//EN"),
                             QStringLiteral("BEGIN:VEVENT"),
                             QStringLiteral("UID:") + uid,
                             QStringLiteral("DTSTAMP:20260101T000000Z"),
                             QStringLiteral("SUMMARY:") + title};
        lines += when;
        lines += extra;
        lines += {QStringLiteral("END:VEVENT"), QStringLiteral("END:VCALENDAR")};
        // The file name is the uid up to its '@', for example work/demo-0001.ics.
        file(folder + QLatin1Char('/') + uid.section(QLatin1Char('@'), 0, 0) +
                 QStringLiteral(".ics"),
             (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    void timed(const QString& folder, const QString& title, const QDate& day, int fromMinute,
               int minutes, const QStringList& extra = {}) {
        // No time zone or Z suffix is written, so the times are floating local times. For example,
        // fromMinute 570 gives 09:30, formatted as 20250106T093000.
        const QDateTime start(day, QTime(0, 0).addSecs(fromMinute * 60));
        const QDateTime end = start.addSecs(minutes * 60);
        event(folder, title,
              {QStringLiteral("DTSTART:") + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss")),
               QStringLiteral("DTEND:") + end.toString(QStringLiteral("yyyyMMdd'T'HHmmss"))},
              extra);
    }
    // DTEND is exclusive, so it is the day after the last day. A 3-day event from 16 March ends on
    // 19 March and covers the 16th to the 18th.
    void allDay(const QString& folder, const QString& title, const QDate& first, int days = 1,
                const QStringList& extra = {}) {
        event(folder, title,
              {QStringLiteral("DTSTART;VALUE=DATE:") + first.toString(QStringLiteral("yyyyMMdd")),
               QStringLiteral("DTEND;VALUE=DATE:") +
                   first.addDays(days).toString(QStringLiteral("yyyyMMdd"))},
              extra);
    }
};

// The first `weekday` (1 Monday .. 7 Sunday) on or after `day`.
QDate onOrAfter(QDate day, int weekday) {
    while (day.dayOfWeek() != weekday) day = day.addDays(1);
    return day;
}

// The UNTIL value is the last second of that day, so an occurrence on `day` itself is still
// included.
QString until(const QDate& day) {
    return QStringLiteral(";UNTIL=") + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral("T235959");
}

// Each start date is chosen on the rule's own weekday, so that DTSTART is itself an occurrence.
// Here onOrAfter(jan1.addDays(4), 1) is the first Monday from 5 January on.
void writeYear(Writer& w, int y) {
    const QDate jan1(y, 1, 1), dec31(y, 12, 31);
    // Work: weekly and fortnightly meetings, reviews, a conference, releases.
    w.timed(QStringLiteral("work"), QStringLiteral("Team meeting"), onOrAfter(jan1.addDays(4), 1),
            9 * 60 + 30, 60,
            {QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO") + until(dec31),
             QStringLiteral("LOCATION:Room 2")});
    // The fortnightly rule counts from DTSTART, which is the first Thursday from 8 January on.
    w.timed(QStringLiteral("work"), QStringLiteral("1:1 with Anna"), onOrAfter(jan1.addDays(7), 4),
            14 * 60, 30, {QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TH") + until(dec31)});
    // The first Friday on or after 8 January falls between the 8th and the 14th, so it is
    // January's second Friday and matches BYDAY=2FR.
    w.timed(QStringLiteral("work"), QStringLiteral("Team review"), onOrAfter(jan1.addDays(7), 5),
            10 * 60, 60, {QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=2FR") + until(dec31)});
    // COUNT=4 with INTERVAL=3 gives 14 January, April, July and October.
    w.timed(QStringLiteral("work"), QStringLiteral("Planning"), QDate(y, 1, 14), 13 * 60, 120,
            {QStringLiteral("RRULE:FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=14;COUNT=4")});
    w.allDay(QStringLiteral("work"), QStringLiteral("Conference in Lyon"), QDate(y, 3, 16), 3);
    w.allDay(QStringLiteral("work"), QStringLiteral("Workshop"), QDate(y, 6, 10), 2);
    w.allDay(QStringLiteral("work"), QStringLiteral("Trade fair"), QDate(y, 10, 20), 4);
    for (int m : {2, 5, 9, 11})
        w.allDay(QStringLiteral("work"), QStringLiteral("Release"), QDate(y, m, 25));
    w.timed(QStringLiteral("work"), QStringLiteral("Holiday party"), QDate(y, 12, 11), 18 * 60, 240,
            {QStringLiteral("LOCATION:Canteen")});
    w.timed(QStringLiteral("work"), QStringLiteral("Budget"), QDate(y, 12, 9), 11 * 60, 90);

    // Family: lessons in school terms, school holidays, visits and trips.
    const QDate summerStart(y, 7, 20), summerEnd(y, 8, 30);
    // The EXDATE uses the same 17:00 as DTSTART. This drops exactly the lesson on the first
    // Wednesday of the summer holidays.
    w.timed(QStringLiteral("family"), QStringLiteral("Swimming lessons"),
            onOrAfter(QDate(y, 1, 7), 3), 17 * 60, 45,
            {QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=WE") + until(dec31),
             QStringLiteral("EXDATE;VALUE=DATE-TIME:") +
                 onOrAfter(summerStart, 3).toString(QStringLiteral("yyyyMMdd")) +
                 QStringLiteral("T170000")});
    // The first Sunday on or after 1 January is the year's first Sunday, which matches 1SU.
    w.timed(QStringLiteral("family"), QStringLiteral("Lunch with the parents"), onOrAfter(jan1, 7),
            12 * 60 + 30, 150, {QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=1SU") + until(dec31)});
    w.allDay(QStringLiteral("family"), QStringLiteral("School holidays"), QDate(y, 2, 16), 5);
    w.allDay(QStringLiteral("family"), QStringLiteral("School holidays"), QDate(y, 3, 30), 11);
    // The day count comes from the holiday bounds. 20 July to 30 August is 41 days, so DTEND is 30
    // August, exclusive, and the last holiday day is 29 August.
    w.allDay(QStringLiteral("family"), QStringLiteral("School holidays"), summerStart,
             int(summerStart.daysTo(summerEnd)));
    w.allDay(QStringLiteral("family"), QStringLiteral("School holidays"), QDate(y, 10, 26), 6);
    w.allDay(QStringLiteral("family"), QStringLiteral("School holidays"), QDate(y, 12, 21), 11);
    w.allDay(QStringLiteral("family"), QStringLiteral("Grandma visits"), QDate(y, 5, 1), 4);
    w.allDay(QStringLiteral("family"), QStringLiteral("Christmas market"), QDate(y, 12, 12));
    w.timed(QStringLiteral("family"), QStringLiteral("Parents' evening"), QDate(y, 11, 18), 19 * 60,
            90);
    w.timed(QStringLiteral("family"), QStringLiteral("Nativity play"), QDate(y, 12, 10), 16 * 60,
            60, {QStringLiteral("LOCATION:School hall")});

    // Personal: gym, book club, appointments.
    w.timed(QStringLiteral("personal"), QStringLiteral("Gym"), onOrAfter(jan1.addDays(4), 2),
            7 * 60, 60, {QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TU,FR") + until(dec31)});
    w.timed(QStringLiteral("personal"), QStringLiteral("Book club"), QDate(y, 1, 29), 19 * 60 + 30,
            120, {QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=-1TH") + until(dec31)});
    w.timed(QStringLiteral("personal"), QStringLiteral("Dentist"), QDate(y, 4, 22), 8 * 60, 45);
    w.timed(QStringLiteral("personal"), QStringLiteral("Dentist"), QDate(y, 10, 14), 8 * 60, 45);
    w.timed(QStringLiteral("personal"), QStringLiteral("Car service"), QDate(y, 6, 3), 7 * 60 + 30,
            60);
    w.timed(QStringLiteral("personal"), QStringLiteral("Concert"), QDate(y, 12, 8), 20 * 60, 150);
    w.timed(QStringLiteral("personal"), QStringLiteral("Haircut"), QDate(y, 12, 12), 9 * 60, 45);

    // Vacation: a ski week, two weeks at the sea, the days between the years.
    w.allDay(QStringLiteral("vacation"), QStringLiteral("Ski week"), QDate(y, 2, 14), 9);
    w.allDay(QStringLiteral("vacation"), QStringLiteral("At the sea"), QDate(y, 8, 1), 15);
    w.allDay(QStringLiteral("vacation"), QStringLiteral("Long weekend"), QDate(y, 5, 14), 4);
    w.allDay(QStringLiteral("vacation"), QStringLiteral("Christmas break"), QDate(y, 12, 23), 9);
}

void writeHolidays(Writer& w, int y) {
    // The lambda computes the date of Easter Sunday. Worked for 2024: a=10, b=20, c=24, h=4, l=5,
    // m=0, so month = 123/31 = 3 and day = 123%31+1 = 31, giving 31 March.
    const QDate easter = [y] {  // Western Easter Sunday (anonymous Gregorian algorithm)
        const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
        const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
        const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
        const int m = (a + 11 * h + 22 * l) / 451;
        return QDate(y, (h + l - 7 * m + 114) / 31, (h + l - 7 * m + 114) % 31 + 1);
    }();
    // The movable feasts are offsets from Easter Sunday: Good Friday is -2, Easter Monday +1,
    // Ascension +39 and Whit Monday +50.
    const std::pair<QDate, const char*> holidays[] = {
        {QDate(y, 1, 1), "New Year's Day"},    {easter.addDays(-2), "Good Friday"},
        {easter.addDays(1), "Easter Monday"},  {QDate(y, 5, 1), "Labour Day"},
        {easter.addDays(39), "Ascension Day"}, {easter.addDays(50), "Whit Monday"},
        {QDate(y, 10, 3), "Unity Day"},        {QDate(y, 12, 25), "Christmas Day"},
        {QDate(y, 12, 26), "Boxing Day"}};
    for (const auto& [day, name] : holidays)
        w.allDay(QStringLiteral("holidays"), QString::fromUtf8(name), day);
}

void writeBirthdays(Writer& w) {
    // Each birthday is written once, starting on the birth date, and repeats yearly from there.
    // This is why it is not part of the per-year loop.
    const std::pair<QDate, const char*> birthdays[] = {
        {QDate(1984, 3, 7), "Mum"},    {QDate(1981, 6, 21), "Dad"},  {QDate(2015, 9, 2), "Lena"},
        {QDate(2018, 11, 27), "Max"},  {QDate(1990, 1, 19), "Anna"}, {QDate(1987, 4, 30), "Tom"},
        {QDate(1979, 12, 15), "Sara"}, {QDate(1992, 7, 8), "Jonas"}};
    for (const auto& [born, name] : birthdays)
        w.allDay(QStringLiteral("birthdays"), QString::fromUtf8(name), born, 1,
                 {QStringLiteral("RRULE:FREQ=YEARLY")});
}

}  // namespace

// Exit codes: 2 for bad arguments, 1 when the store could not be made or written, 0 on success.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zolt-demo-store DIR [YEAR]\n");
        return 2;
    }
    // toInt gives 0 for text that is not a number, and the range check below rejects it. argv[2]
    // is read only when it exists, because the current year always passes the check.
    const int year =
        argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt() : QDate::currentDate().year();
    if (year < 1900 || year > 9999) {
        std::fprintf(stderr, "zolt-demo-store: not a year: %s\n", argv[2]);
        return 2;
    }
    Writer w{QDir(QString::fromLocal8Bit(argv[1]))};
    // mkpath(".") creates DIR together with any missing parent folders.
    if (!w.root.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "zolt-demo-store: cannot make %s\n", argv[1]);
        return 1;
    }
    w.calendar(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#1f6fd1"));
    w.calendar(QStringLiteral("family"), QStringLiteral("Family"), QStringLiteral("#2e9e44"));
    w.calendar(QStringLiteral("personal"), QStringLiteral("Personal"), QStringLiteral("#e67e22"));
    w.calendar(QStringLiteral("vacation"), QStringLiteral("Vacation"), QStringLiteral("#8e44ad"));
    w.calendar(QStringLiteral("holidays"), QStringLiteral("Public holidays"),
               QStringLiteral("#d03030"), QStringLiteral("holiday"));
    w.calendar(QStringLiteral("birthdays"), QStringLiteral("Birthdays"), QStringLiteral("#c0398a"),
               QStringLiteral("birthday"));
    // Three years are written, the previous, the given and the next one. The uids keep counting
    // through them, so the same year always yields the same file names.
    for (int y = year - 1; y <= year + 1; ++y) {
        writeYear(w, y);
        writeHolidays(w, y);
    }
    writeBirthdays(w);
    // `ok` is checked only here, after every write has been attempted. A failure earlier on has
    // made every later file() call skip its write.
    if (!w.ok) {
        std::fprintf(stderr, "zolt-demo-store: a file could not be written\n");
        return 1;
    }
    return 0;
}
