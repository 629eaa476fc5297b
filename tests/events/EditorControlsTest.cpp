// The editor's controls as a person works them: times typed into the time
// fields, the monthly choice of an ordinal weekday, the window's size and
// keys, and the collapsed summaries of the panes.

#include "events/EditorTestSupport.h"
#include "events/MyDatePicker.h"
#include "platform/kit/Button.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testtimes::berlinAt;

class EditorControlsFixture : public editortest::EventConfigControllerFixture {
protected:
    void SetUp() override {
        EventConfigControllerFixture::SetUp();
        foundation::Defaults::standard().setObject(
            QStringLiteral("AppPref General"),
            QVariantMap{{QStringLiteral("Week Begins on Sunday"), false}});
        EventConfigController::updatePreferences();
        // 11:30 in Berlin on Wednesday, 13 March 2024.
        writeTimed(QStringLiteral("work"), QStringLiteral("meeting"),
                   QStringLiteral("20240313T103000"), QStringLiteral("20240313T113000"));
        // Days of March 2024 at 9:00 in Berlin, each its own event.
        for (int day : {1, 13, 28, 29, 31})
            writeTimed(QStringLiteral("work"), QStringLiteral("day%1").arg(day),
                       QStringLiteral("202403%1T080000").arg(day, 2, 10, QLatin1Char('0')),
                       QStringLiteral("202403%1T090000").arg(day, 2, 10, QLatin1Char('0')));
        writeEvent(QStringLiteral("work"), QStringLiteral("long"),
                   {QStringLiteral("DTSTART:20240305T080000Z"),
                    QStringLiteral("DTEND:20240305T090000Z"), QStringLiteral("SUMMARY:") + kLong});
        open();
    }
    void TearDown() override {
        kit::Screen::setFramesForTesting({});
        EventConfigControllerFixture::TearDown();
    }
    EventConfigController* openStored(const QString& uid) {
        EventConfigController* editor = editorFor(stored(uid));
        if (editor) editor->showWindow();
        return editor;
    }
    // The start time field, its text line and the editor's window with the
    // keyboard, the dates pane open.
    QDateTimeEdit* startTimeField(EventConfigController* editor) {
        editor->gui_datePane->setCollapsedState(false);
        editor->window()->makeKeyAndOrderFront();
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return editor->window()->widget()->isActiveWindow(); }));
        return editor->gui_dpStartTime->dateTimeEdit();
    }
    // Clicks on the hour or the minutes of a time field, as a person does.
    static void clickSection(QDateTimeEdit* edit, QDateTimeEdit::Section section) {
        QLineEdit* line = edit->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->setCursorPosition(section == QDateTimeEdit::HourSection ? 1 : 4);
        const QPoint between = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        line->setCursorPosition(0);
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, between);
        ASSERT_TRUE(edit->hasFocus());
    }
    static inline const QString kLong = QStringLiteral(
        "Quarterly planning with the regional offices about the budget of the coming year");

    // The occurrences' start days of a stored series.
    QList<QDate> startDays(const QString& uid) const {
        QList<QDate> days;
        for (const auto& e : eventsWithUID(uid))
            days << e->startDate().toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Berlin"))).date();
        return days;
    }
};

// -- Typed times

// A click on the hour or the minutes of the start time field, digits typed
// and Tab, or Up and Down: what the field shows is the time saved.
TEST_F(EditorControlsFixture, ATypedStartTimeIsTheTimeSaved) {
    const struct {
        const char* what;
        QDateTimeEdit::Section section;
        const char* typed;
        Qt::Key then;
        QTime shown;
    } cases[] = {
        {"minutes", QDateTimeEdit::MinuteSection, "45", Qt::Key_Tab, QTime(11, 45)},
        {"hour", QDateTimeEdit::HourSection, "9", Qt::Key_unknown, QTime(9, 30)},
        {"Up on the minutes", QDateTimeEdit::MinuteSection, "", Qt::Key_Up, QTime(11, 31)},
        {"Down on the hour", QDateTimeEdit::HourSection, "", Qt::Key_Down, QTime(10, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EventConfigController* editor = openStored(QStringLiteral("meeting"));
        ASSERT_NE(editor, nullptr);
        QDateTimeEdit* edit = startTimeField(editor);
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(edit->time(), QTime(11, 30));
        // A click between the section's two digits chooses it.
        ASSERT_NO_FATAL_FAILURE(clickSection(edit, c.section));
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        if (c.then != Qt::Key_unknown) QTest::keyClick(QApplication::focusWidget(), c.then);
        EXPECT_EQ(edit->time(), c.shown) << edit->text().toStdString();
        editor->saveButton();
        EXPECT_EQ(stored(QStringLiteral("meeting"))->startDate(),
                  berlinAt(2024, 3, 13, c.shown.hour(), c.shown.minute()));
        // Back to 11:30 for the next case.
        editor = openStored(QStringLiteral("meeting"));
        editor->gui_dpStartTime->setDateValue(berlinAt(2024, 3, 13, 11, 30));
        editor->saveButton();
    }
}

// Set after a time typed into a field puts that time back, not the clock's
// time from before the typing.
TEST_F(EditorControlsFixture, SetAfterATypedTimeKeepsIt) {
    EventConfigController* editor = openStored(QStringLiteral("meeting"));
    ASSERT_NE(editor, nullptr);
    QDateTimeEdit* edit = startTimeField(editor);
    ASSERT_NE(edit, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickSection(edit, QDateTimeEdit::MinuteSection));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("45"));
    ASSERT_EQ(edit->time(), QTime(11, 45));
    editor->gui_dpSetStartTime->performClick();
    EXPECT_EQ(edit->time(), QTime(11, 45)) << edit->text().toStdString();
    editor->saveButton();
    EXPECT_EQ(stored(QStringLiteral("meeting"))->startDate(), berlinAt(2024, 3, 13, 11, 45));
}

// An end typed before the start is not saved: the editor stays open and says
// why, and the stored event keeps both its times; an end after the start
// saves.
TEST_F(EditorControlsFixture, AnEndBeforeTheStartIsRefusedWithItsReason) {
    EventConfigController* editor = openStored(QStringLiteral("meeting"));
    ASSERT_NE(editor, nullptr);
    editor->gui_dpEndTime->setDateValue(berlinAt(2024, 3, 13, 10, 15));
    editor->saveButton();
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_FALSE(editor->gui_warningLabel->isHidden());
    EXPECT_TRUE(editor->gui_warningLabel->stringValue().contains(QStringLiteral("ends before")))
        << editor->gui_warningLabel->stringValue().toStdString();
    // Not on a second press either.
    editor->saveButton();
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_EQ(stored(QStringLiteral("meeting"))->startDate(), berlinAt(2024, 3, 13, 11, 30));
    EXPECT_EQ(stored(QStringLiteral("meeting"))->endDate(), berlinAt(2024, 3, 13, 12, 30));

    editor->gui_dpEndTime->setDateValue(berlinAt(2024, 3, 13, 13, 0));
    editor->saveButton();
    EXPECT_FALSE(editor->windowOpen());
    EXPECT_EQ(stored(QStringLiteral("meeting"))->startDate(), berlinAt(2024, 3, 13, 11, 30));
    EXPECT_EQ(stored(QStringLiteral("meeting"))->endDate(), berlinAt(2024, 3, 13, 13, 0));
}

// A stored event's long title shows from its beginning, with the keyboard in
// the field or not.
TEST_F(EditorControlsFixture, ALongTitleShowsItsBeginning) {
    EventConfigController* editor = openStored(QStringLiteral("long"));
    ASSERT_NE(editor, nullptr);
    QLineEdit* title = editor->gui_title->findChild<QLineEdit*>();
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->text(), kLong);
    ASSERT_GT(title->fontMetrics().horizontalAdvance(kLong), title->width());
    // The text is laid out from where the cursor stands: at its left edge,
    // the first word is in sight.
    const auto showsBeginning = [&] {
        return title->cursorPosition() == 0 &&
               title->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < 12;
    };
    EXPECT_TRUE(showsBeginning());
    editor->window()->makeKeyAndOrderFront();
    editor->gui_title->selectText();
    EXPECT_EQ(title->selectedText(), kLong);
    EXPECT_TRUE(showsBeginning());
}

// -- Monthly on an ordinal weekday

// With the pattern monthly and the days in use, choosing "The" enables the
// ordinal and weekday pop-ups at the start's own place in its month (the
// last for the 29th to the 31st), and the saved rule repeats on the start.
TEST_F(EditorControlsFixture, TheOrdinalWeekdayStartsWhereTheEventStarts) {
    const struct {
        int day;
        int entry;  // of the ordinal pop-up: 0 the first … 5 the last
        const char* byDay;
        QDate next;
    } cases[] = {
        {1, 0, "BYDAY=1FR", QDate(2024, 4, 5)},    {13, 1, "BYDAY=2WE", QDate(2024, 4, 10)},
        {28, 3, "BYDAY=4TH", QDate(2024, 4, 25)},  {29, 5, "BYDAY=-1FR", QDate(2024, 4, 26)},
        {31, 5, "BYDAY=-1SU", QDate(2024, 4, 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const QString uid = QStringLiteral("day%1").arg(c.day);
        EventConfigController* editor = openStored(uid);
        ASSERT_NE(editor, nullptr);
        editor->gui_recurrencePane->setCollapsedState(false);
        editor->gui_rpPattern->setSelectedSegment(3);
        editor->gui_rpPattern->sendAction();
        RecurrenceControls& monthly = editor->rpControls(2);
        monthly.useDays->setState(kit::Button::On);
        monthly.useDays->sendAction();
        monthly.daysType->selectCellWithTag(2);
        monthly.daysType->sendAction();
        EXPECT_TRUE(monthly.numPopup->isEnabled());
        EXPECT_TRUE(monthly.weekdayPopup->isEnabled());
        EXPECT_FALSE(monthly.daysList->isEnabled());
        EXPECT_EQ(monthly.numPopup->indexOfSelectedItem(), c.entry);
        const QDate start(2024, 3, c.day);
        EXPECT_EQ(monthly.weekdayPopup->indexOfSelectedItem(), start.dayOfWeek() - 1);
        editor->saveButton();

        const QByteArray text = dir.read(QStringLiteral("store/work/%1.ics").arg(uid));
        EXPECT_TRUE(text.contains(c.byDay)) << text.constData();
        const QList<QDate> days = startDays(uid);
        ASSERT_GE(days.size(), 2);
        EXPECT_EQ(days.at(0), start);
        EXPECT_EQ(days.at(1), c.next);
    }
}

// Days of the month and "The" switch back and forth, each time with the
// controls of the kind chosen.
TEST_F(EditorControlsFixture, TheDayKindSwitchesBothWays) {
    EventConfigController* editor = openStored(QStringLiteral("day13"));
    editor->gui_recurrencePane->setCollapsedState(false);
    editor->gui_rpPattern->setSelectedSegment(3);
    editor->gui_rpPattern->sendAction();
    RecurrenceControls& monthly = editor->rpControls(2);
    monthly.useDays->setState(kit::Button::On);
    monthly.useDays->sendAction();
    for (int tag : {2, 1, 2, 1}) {
        SCOPED_TRACE(tag);
        monthly.daysType->selectCellWithTag(tag);
        monthly.daysType->sendAction();
        EXPECT_EQ(monthly.numPopup->isEnabled(), tag == 2);
        EXPECT_EQ(monthly.daysList->isEnabled(), tag == 1);
        EXPECT_EQ(monthly.daysList->stringValue(), tag == 1 ? QStringLiteral("13") : QString());
    }
}

// -- The window

// Every pane disclosed on a short screen: the window with the window
// manager's bars stays within the screen's height and its content scrolls to
// show Save's neighbours; the top stays.
TEST_F(EditorControlsFixture, TheWindowIsNeverTallerThanTheScreen) {
    kit::Screen::setFramesForTesting({QRectF(0, 0, 1200, 600)});
    const auto restore = qScopeGuard([] { kit::Window::setDecorationForTesting(std::nullopt); });
    const struct {
        const char* what;
        QMargins bars;
        const char* uid;
    } cases[] = {{"no bars", QMargins(), "meeting"},
                 {"title bar and borders", QMargins(4, 24, 4, 5), "day13"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::Window::setDecorationForTesting(c.bars);
        EventConfigController* editor = openStored(QString::fromLatin1(c.uid));
        kit::Window* w = editor->window();
        const double collapsedHeight = w->frame().height();
        for (CollapsablePanel* pane : editor->panes()) pane->setCollapsedState(false);
        const QRectF f = w->frame();
        EXPECT_GE(f.y(), c.bars.bottom());
        EXPECT_LE(kit::maxY(f) + c.bars.top(), 600);
        EXPECT_GT(editor->gui_sheet->frame().height(), f.height());
        // The buttons stay in sight under the scrolling sheet.
        EXPECT_GE(editor->gui_saveButton->frame().y(), 0);
        EXPECT_LT(editor->gui_saveButton->frame().y(), editor->gui_sheetScrollView->frame().y());
        // The panes opened below the title leave it in sight; the sheet
        // scrolls to its bottom: the notes pane comes into sight.
        kit::ScrollView* scroll = editor->gui_sheetScrollView;
        const QRectF title =
            editor->gui_sheet->convertRectFromView(editor->gui_title->bounds(), editor->gui_title);
        EXPECT_TRUE(scroll->documentVisibleRect().contains(title));
        scroll->scrollDownBy(10000);
        const QRectF seen = scroll->documentVisibleRect();
        EXPECT_TRUE(seen.contains(editor->gui_notesPane->frame().center()));
        testsupport::saveForInspection(w->widget()->grab().toImage(),
                                       QStringLiteral("editor-scrolled-to-notes"));
        // Collapsed again, the window is its old size.
        for (CollapsablePanel* pane : editor->panes()) pane->setCollapsedState(true);
        EXPECT_EQ(w->frame().height(), collapsedHeight);
        editor->closeWindow();
    }
}

// On a screen lower than the editor, the window opens as high as the screen
// allows and shows its top: the title, not the buttons' neighbours.
TEST_F(EditorControlsFixture, AnEditorOnALowScreenOpensAtItsTitle) {
    kit::Screen::setFramesForTesting({QRectF(0, 0, 1200, 200)});
    EventConfigController* editor = openStored(QStringLiteral("meeting"));
    kit::Window* w = editor->window();
    EXPECT_LE(w->frame().height(), 200);
    kit::ScrollView* scroll = editor->gui_sheetScrollView;
    EXPECT_LT(scroll->documentVisibleRect().height(), editor->gui_sheet->frame().height());
    const QRectF title =
        editor->gui_sheet->convertRectFromView(editor->gui_title->bounds(), editor->gui_title);
    const QRectF seen = scroll->documentVisibleRect();
    EXPECT_TRUE(seen.contains(title))
        << "sees " << seen.y() << "+" << seen.height() << ", title at " << title.y() << " of "
        << editor->gui_sheet->frame().height();
}

// Disclosing a pane on a roomy screen grows the window below its top edge.
TEST_F(EditorControlsFixture, TheWindowGrowsWithItsPanesBelowItsTop) {
    kit::Screen::setFramesForTesting({QRectF(0, 0, 1600, 1200)});
    EventConfigController* editor = openStored(QStringLiteral("meeting"));
    kit::Window* w = editor->window();
    const QRectF before = w->frame();
    editor->gui_notesPane->setCollapsedState(false);
    const QRectF after = w->frame();
    EXPECT_EQ(kit::maxY(after), kit::maxY(before));
    EXPECT_EQ(after.height(),
              before.height() + editor->gui_notesPane->contentView()->frame().height() + 1);
    EXPECT_EQ(editor->gui_sheet->frame().height(), editor->gui_sheetScrollView->frame().height());
}

// A second editor opens beside the first, not over it.
TEST_F(EditorControlsFixture, ASecondEditorIsOffsetFromTheFirst) {
    EventConfigController* first = openStored(QStringLiteral("meeting"));
    EventConfigController* second = openStored(QStringLiteral("day13"));
    EventConfigController* third = openStored(QStringLiteral("day28"));
    const QRectF a = first->window()->frame(), b = second->window()->frame(),
                 c = third->window()->frame();
    EXPECT_GT(b.x(), a.x());
    EXPECT_LT(kit::maxY(b), kit::maxY(a));
    EXPECT_GT(c.x(), b.x());
    EXPECT_LT(kit::maxY(c), kit::maxY(b));
}

// Ctrl+W closes the editor as its close button does; Escape leaves it open.
TEST_F(EditorControlsFixture, CtrlWClosesTheEditorAndEscapeDoesNot) {
    EventConfigController* editor = openStored(QStringLiteral("meeting"));
    kit::Window* w = editor->window();
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(testsupport::waitUntil([&] { return w->widget()->isActiveWindow(); }));
    w->makeFirstResponder(editor->gui_title);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(editor->windowOpen());
    EXPECT_FALSE(w->isVisible());
}

// -- Collapsed summaries

// Notes of several lines show their first line, cut with an ellipsis.
TEST_F(EditorControlsFixture, CollapsedNotesShowTheirFirstLine) {
    EventConfigController* editor = openStored(QStringLiteral("meeting"));
    const struct {
        QString notes, shown;
    } cases[] = {
        {QStringLiteral("Bring the slides\nand the minutes"), QStringLiteral("Bring the slides…")},
        {QStringLiteral("One line"), QStringLiteral("One line")},
        {QStringLiteral("\n  \nafter empty lines"), QStringLiteral("after empty lines")},
        {QStringLiteral("Trailing lines\n\n"), QStringLiteral("Trailing lines")},
        {QStringLiteral("Windows lines\r\nsecond"), QStringLiteral("Windows lines…")},
    };
    for (const auto& c : cases) {
        editor->gui_npNotes->setString(c.notes);
        editor->npUpdatePaneText();
        EXPECT_EQ(editor->gui_notesPane->dataForCollapsedState(), c.shown);
    }
}

}  // namespace
