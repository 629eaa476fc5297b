// The editor edits a repeating event as a whole series: it shows the series'
// own date and time and says so, its repetition pane starts from the series'
// own start as the dates pane moves it, its end date never lies before the
// start, and a rule the store refuses is refused in the window with the
// reason. Driven through the editor's own controls over a real store.

#include "data/MyDate.h"
#include "events/EditorTestSupport.h"
#include "events/MyDatePicker.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MonthGrid.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/TextField.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testtimes::berlinAt;

const QString kZone = QStringLiteral(";TZID=Europe/Berlin:");

// The lines of the file's VEVENTs with that name (a VTIMEZONE's stay out).
QList<QByteArray> eventLinesNamed(const QByteArray& text, const QByteArray& name) {
    QList<QByteArray> out;
    bool inEvent = false;
    for (const QByteArray& line : QByteArray(text).replace("\r\n ", "").split('\n')) {
        const QByteArray l = line.trimmed();
        if (l == "BEGIN:VEVENT") inEvent = true;
        if (l == "END:VEVENT") inEvent = false;
        if (inEvent && (l.startsWith(name + ':') || l.startsWith(name + ';'))) out << l;
    }
    return out;
}

QDate dayOf(const QDateTime& t) {
    const MyDate d(t);
    return QDate(d.yearNum(), d.monthNum(), d.dayNum());
}

class EditorSeriesFixture : public editortest::EventConfigControllerFixture {
protected:
    void SetUp() override {
        EventConfigControllerFixture::SetUp();
        // Mondays at 10:00 from 7 December 2026 to 28 December, as the
        // editor writes an end on a date.
        writeEvent(QStringLiteral("work"), QStringLiteral("weekly"),
                   {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261207T100000"),
                    QStringLiteral("DTEND") + kZone + QStringLiteral("20261207T110000"),
                    QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20261228T225959Z")});
        // Monthly on the 17th, as the editor writes a choice of days.
        for (const char* uid : {"monthly", "monthly2"})
            writeEvent(QStringLiteral("work"), QString::fromLatin1(uid),
                       {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261217T100000"),
                        QStringLiteral("DTEND") + kZone + QStringLiteral("20261217T110000"),
                        QStringLiteral("RRULE:FREQ=MONTHLY;COUNT=6;BYMONTHDAY=17")});
        // Mondays with an extra Saturday (12 December) and 14 December cancelled.
        writeEvent(QStringLiteral("work"), QStringLiteral("extra"),
                   {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261207T100000"),
                    QStringLiteral("DTEND") + kZone + QStringLiteral("20261207T110000"),
                    QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4"),
                    QStringLiteral("RDATE") + kZone + QStringLiteral("20261212T100000"),
                    QStringLiteral("EXDATE") + kZone + QStringLiteral("20261214T100000")});
        // Mondays, the second moved to Tuesday.
        storeFiles.addEvent(
            QStringLiteral("work"), QStringLiteral("moved"),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
            "BEGIN:VEVENT\r\nUID:moved\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Meeting\r\n"
            "DTSTART;TZID=Europe/Berlin:20261207T100000\r\n"
            "DTEND;TZID=Europe/Berlin:20261207T110000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
            "END:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:moved\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Meeting\r\n"
            "RECURRENCE-ID;TZID=Europe/Berlin:20261214T100000\r\n"
            "DTSTART;TZID=Europe/Berlin:20261215T100000\r\n"
            "DTEND;TZID=Europe/Berlin:20261215T110000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        writeEvent(QStringLiteral("work"), QStringLiteral("single"),
                   {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261207T100000"),
                    QStringLiteral("DTEND") + kZone + QStringLiteral("20261207T110000")});
        // A class on Tuesdays and Thursdays, a meeting on the 15th and one on
        // the 30th of each month.
        writeEvent(QStringLiteral("work"), QStringLiteral("class"),
                   {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261201T180000"),
                    QStringLiteral("DTEND") + kZone + QStringLiteral("20261201T193000"),
                    QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TU,TH;COUNT=6")});
        writeEvent(QStringLiteral("work"), QStringLiteral("fifteenth"),
                   {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261215T100000"),
                    QStringLiteral("DTEND") + kZone + QStringLiteral("20261215T110000"),
                    QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20270315T225959Z")});
        writeEvent(QStringLiteral("work"), QStringLiteral("thirtieth"),
                   {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261230T100000"),
                    QStringLiteral("DTEND") + kZone + QStringLiteral("20261230T110000"),
                    QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=30;COUNT=4")});
        // Mondays ending on Thursday 24 December, as another program wrote it.
        writeEvent(QStringLiteral("work"), QStringLiteral("to24"),
                   {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261207T100000"),
                    QStringLiteral("DTEND") + kZone + QStringLiteral("20261207T110000"),
                    QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20261224T225959Z")});
        // Three dates of its own and no rule.
        writeEvent(
            QStringLiteral("work"), QStringLiteral("dates"),
            {QStringLiteral("DTSTART") + kZone + QStringLiteral("20261207T100000"),
             QStringLiteral("DTEND") + kZone + QStringLiteral("20261207T110000"),
             QStringLiteral("RDATE") + kZone + QStringLiteral("20261209T100000,20261211T100000")});
        open();
    }
    QByteArray file(const QString& uid) const {
        return dir.read(QStringLiteral("store/work/%1.ics").arg(uid));
    }
    calstore::EventPtr occurrenceOn(const QString& uid, const QDate& day) const {
        for (const auto& e : eventsWithUID(uid))
            if (dayOf(e->startDate()) == day) return e;
        return nullptr;
    }
    EventConfigController* openOn(const calstore::EventPtr& event) {
        EventConfigController* editor = event ? editorFor(event) : nullptr;
        if (editor) editor->showWindow();
        return editor;
    }
    // A click on a day of a graphical picker, as the user gives it: the
    // month shown first, then the day pressed and released.
    static void clickDay(kit::DatePicker* picker, const QDate& day) {
        kit::MonthGrid* grid = picker->monthGrid();
        ASSERT_NE(grid, nullptr);
        grid->showMonth(day);
        const QRect cell = grid->rectOfDay(day);
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    QStringList startsOf(const QString& uid) const {
        QStringList starts;
        for (const auto& e : eventsWithUID(uid))
            starts << testtimes::inBerlin(e->startDate(), QStringLiteral("ddd yyyy-MM-dd HH:mm"));
        starts.sort();
        return starts;
    }
    static void pickEnding(RecurrenceControls& c, int tag) {
        c.endingStyle->selectCellWithTag(tag);
        c.endingStyle->sendAction();
    }
    static void clickUseDays(RecurrenceControls& c) {
        c.useDays->setState(kit::Button::On);
        c.useDays->sendAction();
    }
    // Saves; answers whether the editor closed (as it does once saved).
    bool save(EventConfigController* editor) {
        editor->saveButton();
        if (editor->windowOpen()) return false;
        made.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
};

// The end date picker offers no day before the start, keeps none, and moves
// along when the start moves past it; the rule saved ends on or after its start.
TEST_F(EditorSeriesFixture, TheEndDateNeverLiesBeforeTheStart) {
    EventConfigController* editor = openOn(stored(QStringLiteral("weekly")));
    ASSERT_NE(editor, nullptr);
    RecurrenceControls& weekly = editor->rpControls(1);
    ASSERT_EQ(weekly.endingStyle->selectedTag(), 3);
    kit::DatePicker* end = weekly.endingDate;
    EXPECT_EQ(dayOf(end->dateValue()), QDate(2026, 12, 28));
    EXPECT_EQ(end->minimumDate(), QDate(2026, 12, 7));

    clickDay(end, QDate(2026, 12, 3));  // before the start: not taken
    EXPECT_EQ(dayOf(end->dateValue()), QDate(2026, 12, 28));
    clickDay(end, QDate(2026, 12, 21));
    EXPECT_EQ(dayOf(end->dateValue()), QDate(2026, 12, 21));

    // The start moved past the end takes the end along.
    clickDay(editor->gui_dpDates, QDate(2027, 1, 5));
    EXPECT_EQ(dayOf(editor->gui_dpDates->dateValue()), QDate(2027, 1, 5));
    EXPECT_EQ(end->minimumDate(), QDate(2027, 1, 5));
    EXPECT_EQ(dayOf(end->dateValue()), QDate(2027, 1, 5));
    clickDay(end, QDate(2027, 1, 4));
    EXPECT_EQ(dayOf(end->dateValue()), QDate(2027, 1, 5));

    ASSERT_TRUE(save(editor)) << editor->gui_warningLabel->stringValue().toStdString();
    const QByteArray text = file(QStringLiteral("weekly"));
    EXPECT_EQ(eventLinesNamed(text, "DTSTART"),
              QList<QByteArray>{"DTSTART;TZID=Europe/Berlin:20270105T100000"});
    EXPECT_EQ(eventLinesNamed(text, "RRULE"),
              QList<QByteArray>{"RRULE:FREQ=WEEKLY;UNTIL=20270105T225959Z"});
    EXPECT_EQ(eventsWithUID(QStringLiteral("weekly")).size(), 1);
}

// A rule the store will not write (here: days that leave out the start) is
// refused in the window with the store's reason, and the file stays as it was.
TEST_F(EditorSeriesFixture, ARefusedRuleSaysWhyInTheWindow) {
    const QByteArray before = file(QStringLiteral("weekly"));
    EventConfigController* editor = openOn(stored(QStringLiteral("weekly")));
    ASSERT_NE(editor, nullptr);
    RecurrenceControls& weekly = editor->rpControls(1);
    clickUseDays(weekly);
    weekly.weekdays->setSelectedForSegment(false, 0);  // Monday, the start's day
    weekly.weekdays->setSelectedForSegment(true, 1);   // Tuesday
    EXPECT_FALSE(save(editor));
    EXPECT_FALSE(editor->gui_warningLabel->isHidden());
    EXPECT_TRUE(editor->gui_warningLabel->stringValue().contains(QLatin1String("start")))
        << editor->gui_warningLabel->stringValue().toStdString();
    EXPECT_TRUE(editor->gui_seriesLabel->isHidden());
    EXPECT_EQ(file(QStringLiteral("weekly")), before);
}

// A monthly event on the 17th moved to the 29th: its days follow the start,
// whether "On certain days" is ticked before or after the move.
TEST_F(EditorSeriesFixture, MonthDaysFollowTheMovedStart) {
    for (const bool tickFirst : {false, true}) {
        SCOPED_TRACE(tickFirst ? "ticked first" : "moved first");
        const QString uid = tickFirst ? QStringLiteral("monthly2") : QStringLiteral("monthly");
        EventConfigController* editor = openOn(stored(uid));
        ASSERT_NE(editor, nullptr);
        RecurrenceControls& monthly = editor->rpControls(2);
        ASSERT_EQ(editor->gui_rpPattern->selectedSegment(), 3);
        const QDate to(2026, 12, 29);
        if (tickFirst) {
            clickUseDays(monthly);
            EXPECT_EQ(monthly.daysList->stringValue(), QStringLiteral("17"));
        }
        clickDay(editor->gui_dpDates, to);
        if (!tickFirst) clickUseDays(monthly);
        EXPECT_EQ(monthly.daysList->stringValue(), QString::number(to.day()));
        ASSERT_TRUE(save(editor)) << editor->gui_warningLabel->stringValue().toStdString();
        const QByteArray text = file(uid);
        EXPECT_EQ(eventLinesNamed(text, "DTSTART").value(0),
                  "DTSTART;TZID=Europe/Berlin:" +
                      to.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T100000");
        EXPECT_TRUE(eventLinesNamed(text, "RRULE")
                        .value(0)
                        .contains("BYMONTHDAY=" + QByteArray::number(to.day())))
            << text.constData();
    }
}

// Opened from the extra Saturday of a Monday series, the pane tells and offers
// Mondays, and a choice of weekdays keeps the series' Mondays and its
// cancelled one.
TEST_F(EditorSeriesFixture, AnExtraDateSeedsThePaneWithTheSeriesStart) {
    EventConfigController* editor =
        openOn(occurrenceOn(QStringLiteral("extra"), QDate(2026, 12, 12)));
    ASSERT_NE(editor, nullptr);
    const QString summary = editor->gui_recurrencePane->dataForCollapsedState();
    EXPECT_TRUE(summary.contains(QLatin1String("Monday"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QLatin1String("Saturday"))) << summary.toStdString();
    RecurrenceControls& weekly = editor->rpControls(1);
    clickUseDays(weekly);
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(weekly.weekdays->isSelectedForSegment(p), p == 0) << "segment " << p;
    ASSERT_TRUE(save(editor)) << editor->gui_warningLabel->stringValue().toStdString();
    const QByteArray text = file(QStringLiteral("extra"));
    EXPECT_TRUE(eventLinesNamed(text, "RRULE").value(0).contains("BYDAY=MO")) << text.constData();
    EXPECT_EQ(eventLinesNamed(text, "EXDATE"),
              QList<QByteArray>{"EXDATE;TZID=Europe/Berlin:20261214T100000"});
    EXPECT_EQ(eventLinesNamed(text, "DTSTART"),
              QList<QByteArray>{"DTSTART;TZID=Europe/Berlin:20261207T100000"});
}

// Opened from the occurrence moved to Tuesday, the editor shows the series'
// own Monday at 10:00 and says it edits the series; a new time moves the
// series, and the moved occurrence keeps its own.
TEST_F(EditorSeriesFixture, AMovedOccurrenceOpensItsSeries) {
    const calstore::EventPtr moved = occurrenceOn(QStringLiteral("moved"), QDate(2026, 12, 15));
    ASSERT_NE(moved, nullptr);
    ASSERT_TRUE(moved->isDetached());
    EventConfigController* editor = openOn(moved);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(dayOf(editor->gui_dpDates->dateValue()), QDate(2026, 12, 7));
    EXPECT_EQ(MyDate(editor->gui_dpStartTime->dateValue()).hourNum(), 10);
    EXPECT_FALSE(editor->gui_seriesLabel->isHidden());
    EXPECT_FALSE(editor->gui_seriesLabel->stringValue().isEmpty());

    editor->gui_dpStartTime->setDateValue(berlinAt(2026, 12, 7, 11, 0));
    editor->gui_dpEndTime->setDateValue(berlinAt(2026, 12, 7, 12, 0));
    ASSERT_TRUE(save(editor)) << editor->gui_warningLabel->stringValue().toStdString();
    QStringList starts;
    for (const auto& e : eventsWithUID(QStringLiteral("moved")))
        starts << testtimes::inBerlin(e->startDate(), QStringLiteral("MM-dd HH:mm"));
    starts.sort();
    EXPECT_EQ(starts, (QStringList{"12-07 11:00", "12-15 10:00", "12-21 11:00", "12-28 11:00"}));
}

// A series moved to another day in the editor moves its days with it: the
// Tuesday and Thursday class to Wednesday and Friday, the meeting on the 15th
// to the 16th, each as many times as before.
TEST_F(EditorSeriesFixture, ASeriesMovedToAnotherDayMovesItsDays) {
    const struct {
        const char* uid;
        QDate to;
        QByteArray rule;
        QStringList starts;
    } cases[] = {
        {"class",
         QDate(2026, 12, 2),
         "RRULE:FREQ=WEEKLY;BYDAY=WE,FR;COUNT=6",
         {"Fri 2026-12-04 18:00", "Fri 2026-12-11 18:00", "Fri 2026-12-18 18:00",
          "Wed 2026-12-02 18:00", "Wed 2026-12-09 18:00", "Wed 2026-12-16 18:00"}},
        {"fifteenth",
         QDate(2026, 12, 16),
         "RRULE:FREQ=MONTHLY;BYMONTHDAY=16;UNTIL=20270316T225959Z",
         {"Sat 2027-01-16 10:00", "Tue 2027-03-16 10:00", "Tue 2027-02-16 10:00",
          "Wed 2026-12-16 10:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        EventConfigController* editor = openOn(stored(QString::fromLatin1(c.uid)));
        ASSERT_NE(editor, nullptr);
        clickDay(editor->gui_dpDates, c.to);
        ASSERT_TRUE(save(editor)) << editor->gui_warningLabel->stringValue().toStdString();
        const QByteArray text = file(QString::fromLatin1(c.uid));
        EXPECT_EQ(eventLinesNamed(text, "RRULE"), QList<QByteArray>{c.rule}) << text.constData();
        QStringList expected = c.starts;
        expected.sort();
        EXPECT_EQ(startsOf(QString::fromLatin1(c.uid)), expected);
    }
}

// A move whose days no rule can say (the 30th past the end of February) is
// refused in the window with the store's reason; the file stays as it was.
TEST_F(EditorSeriesFixture, ADayMoveNoRuleCanSayIsRefusedInTheWindow) {
    const QByteArray before = file(QStringLiteral("thirtieth"));
    EventConfigController* editor = openOn(stored(QStringLiteral("thirtieth")));
    ASSERT_NE(editor, nullptr);
    clickDay(editor->gui_dpDates, QDate(2027, 1, 2));
    EXPECT_FALSE(save(editor));
    EXPECT_FALSE(editor->gui_warningLabel->isHidden());
    const QString warning = editor->gui_warningLabel->stringValue();
    EXPECT_TRUE(warning.contains(QLatin1String("end of a month"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QLatin1String("this occurrence alone"))) << warning.toStdString();
    EXPECT_EQ(file(QStringLiteral("thirtieth")), before);
}

// Save with nothing changed writes nothing: the file keeps its bytes (no new
// DTSTAMP or LAST-MODIFIED), for a series, one opened from an occurrence moved
// on its own, one with extra dates, a single event, and one made in the editor.
TEST_F(EditorSeriesFixture, ASaveThatChangesNothingWritesNothing) {
    auto savedUnchanged = [this](const calstore::EventPtr& event, const QString& uid) {
        SCOPED_TRACE(uid.toStdString());
        const QByteArray before = file(uid);
        ASSERT_FALSE(before.isEmpty());
        EventConfigController* editor = openOn(event);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(save(editor)) << editor->gui_warningLabel->stringValue().toStdString();
        EXPECT_EQ(file(uid), before);
    };
    for (const char* uid : {"weekly", "class", "extra", "dates", "single"})
        savedUnchanged(stored(QString::fromLatin1(uid)), QString::fromLatin1(uid));
    savedUnchanged(occurrenceOn(QStringLiteral("moved"), QDate(2026, 12, 15)),
                   QStringLiteral("moved"));

    // A new event saved in the editor, opened again and saved unchanged.
    auto fresh = calstore::Event::event();
    fresh->setTitle(QStringLiteral("Fresh"));
    fresh->setCalendar(store->calendarWithUID(QStringLiteral("work")));
    fresh->setStartDate(berlinAt(2026, 12, 8, 9, 0));
    fresh->setEndDate(berlinAt(2026, 12, 8, 10, 0));
    ASSERT_TRUE(store->saveEvent(fresh, calstore::Span::AllEvents));
    EventConfigController* editor = openOn(stored(fresh->uid()));
    ASSERT_NE(editor, nullptr);
    editor->gui_title->setStringValue(QStringLiteral("Fresh, renamed"));
    ASSERT_TRUE(save(editor)) << editor->gui_warningLabel->stringValue().toStdString();
    savedUnchanged(stored(fresh->uid()), fresh->uid());
}

// A series of dates of its own (RDATE, no rule) shows them in its Repeat
// pane, not "Does not repeat", and no pattern chosen.
TEST_F(EditorSeriesFixture, DatesOfItsOwnShowInTheRepeatPane) {
    EventConfigController* editor = openOn(stored(QStringLiteral("dates")));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->gui_recurrencePane->dataForCollapsedState(),
              QStringLiteral("On dates of its own"));
    EXPECT_EQ(editor->gui_rpPattern->selectedSegment(), -1);
    EventConfigController* single = openOn(stored(QStringLiteral("single")));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->gui_recurrencePane->dataForCollapsedState(),
              QStringLiteral("Does not repeat"));
}

// The summary of a rule ending on a date names the day of its last
// occurrence, in the date order the user chose.
TEST_F(EditorSeriesFixture, TheSummaryEndsOnTheLastOccurrenceInTheUsersDateOrder) {
    QVariantMap general = foundation::Defaults::standard().dictionaryForKey(PrefGroups::general);
    general.insert(GeneralPrefs::useUSDateFormat.name(), false);
    foundation::Defaults::standard().setObject(PrefGroups::general, general);
    EventConfigController* editor = openOn(stored(QStringLiteral("to24")));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->gui_recurrencePane->dataForCollapsedState(),
              QStringLiteral("Every Monday, ending on 21. Dec 2026"));
}

// A single event says nothing of a series.
TEST_F(EditorSeriesFixture, ASingleEventHasNoSeriesLine) {
    EventConfigController* editor = openOn(stored(QStringLiteral("single")));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->gui_seriesLabel->isHidden());
}

}  // namespace
