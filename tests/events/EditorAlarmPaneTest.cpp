// The editor's alarm pane: it shows every alarm of the event in words, and a
// save through it rewrites only the alarms the user changed; what other
// programs wrote stays in the file byte for byte.

#include "events/EditorTestSupport.h"
#include "platform/kit/Button.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QByteArray kAlarms =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Other//Client//EN\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:alarms\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "SUMMARY:Review\r\n"
    "DTSTART:20261208T080000Z\r\n"
    "DTEND:20261208T090000Z\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Review\r\n"
    "TRIGGER:-PT15M\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "X-EVOLUTION-ALARM-UID:4f2a\r\n"
    "TRIGGER;RELATED=END:PT5M\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Wrap up\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:AUDIO\r\n"
    "TRIGGER;VALUE=DATE-TIME:20261208T064500Z\r\n"
    "REPEAT:2\r\n"
    "DURATION:PT5M\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:EMAIL\r\n"
    "TRIGGER:-P1D\r\n"
    "SUMMARY:Tomorrow\r\n"
    "DESCRIPTION:Review tomorrow\r\n"
    "ATTENDEE:mailto:ann@example.com\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "TRIGGER:soon please\n"
    "DESCRIPTION:unreadable\n"
    "END:VALARM\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Lines that every save stamps anew.
QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> out;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.startsWith("DTSTAMP") && !line.startsWith("LAST-MODIFIED") &&
            !line.startsWith("SEQUENCE"))
            out << line;
    return out;
}

QStringList shownWords(const EventConfigController* editor) {
    QStringList out;
    for (const kit::PopUpButton* p : editor->gui_alpChoices) out << p->titleOfSelectedItem();
    return out;
}

// Chooses an item of the pop-up in its open list, as a user does: the item is
// made current there and Return takes it.
void choose(kit::PopUpButton* popUp, const QString& title) {
    const int index = popUp->indexOfItemWithTitle(title);
    ASSERT_GE(index, 0) << title.toStdString();
    QComboBox* combo = popUp->comboBox();
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    list->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(popUp->titleOfSelectedItem(), title);
}

class EditorAlarmPaneFixture : public editortest::EventConfigControllerFixture {
protected:
    void SetUp() override {
        EventConfigControllerFixture::SetUp();
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("alarms"), kAlarms);
        writeTimed(QStringLiteral("work"), QStringLiteral("plain"),
                   QStringLiteral("20261208T080000"), QStringLiteral("20261208T090000"));
        open();
    }
    QByteArray file(const QString& uid) const {
        return dir.read(QStringLiteral("store/work/%1.ics").arg(uid));
    }
    EventConfigController* openEditor(const QString& uid) {
        EventConfigController* editor = editorFor(stored(uid));
        if (editor) editor->showWindow();
        return editor;
    }
    void save(EventConfigController* editor) {
        editor->gui_saveButton->performClick();
        EXPECT_FALSE(editor->windowOpen()) << editor->gui_warningLabel->stringValue().toStdString();
        made.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

TEST_F(EditorAlarmPaneFixture, ShowsEveryAlarmInWords) {
    EventConfigController* editor = openEditor(QStringLiteral("alarms"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(shownWords(editor),
              (QStringList{
                  QStringLiteral("15 minutes before"),
                  QStringLiteral("5 minutes after the end"),
                  QStringLiteral("at Dec 8, 2026 07:45, with a sound, repeated 2 times every 5 "
                                 "minutes"),
                  QStringLiteral("1 day before, by email"),
                  QStringLiteral("an alarm with an unreadable time (\"soon please\")"),
              }));
    EXPECT_FALSE(editor->gui_alarmIcon->isHidden());
    EXPECT_FALSE(editor->hasUnsavedEdits());
    // Collapsed, the pane names them in one line.
    EXPECT_TRUE(editor->gui_alarmPane->dataForCollapsedState().startsWith(
        QStringLiteral("15 minutes before, 5 minutes after the end")));
    // An event without alarms shows none, and no icon.
    EventConfigController* plain = openEditor(QStringLiteral("plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->gui_alpChoices.isEmpty());
    EXPECT_TRUE(plain->gui_alarmIcon->isHidden());
}

// One alarm changed, one removed, one added with a custom length: the file is
// the old one line for line but for those three.
TEST_F(EditorAlarmPaneFixture, SavesOnlyTheAlarmsTheUserChanged) {
    EventConfigController* editor = openEditor(QStringLiteral("alarms"));
    ASSERT_NE(editor, nullptr);
    choose(editor->gui_alpChoices[0], QStringLiteral("30 minutes before"));
    EXPECT_TRUE(editor->hasUnsavedEdits());
    editor->gui_alpRemoves[3]->performClick();
    ASSERT_EQ(editor->gui_alpChoices.size(), 4);
    editor->gui_alpAdd->performClick();
    ASSERT_EQ(editor->gui_alpChoices.size(), 5);
    EXPECT_EQ(editor->gui_alpChoices[4]->titleOfSelectedItem(),
              QStringLiteral("15 minutes before"));
    choose(editor->gui_alpChoices[4], QStringLiteral("Custom…"));
    EXPECT_EQ(editor->customAlarmRow(), 4);
    ASSERT_FALSE(editor->gui_alpCustomSet->isHidden());
    editor->gui_alpCustomAmount->setStringValue(QStringLiteral("2"));
    editor->gui_alpCustomUnit->selectItemWithTitle(QStringLiteral("hours"));
    editor->gui_alpCustomDirection->selectItemWithTitle(QStringLiteral("before the start"));
    editor->gui_alpCustomSet->performClick();
    EXPECT_EQ(editor->customAlarmRow(), -1);
    EXPECT_TRUE(editor->gui_alpCustomSet->isHidden());
    EXPECT_EQ(shownWords(editor).at(0), QStringLiteral("30 minutes before"));
    EXPECT_EQ(shownWords(editor).at(4), QStringLiteral("2 hours before"));
    save(editor);

    QList<QByteArray> expected = linesOf(kAlarms);
    expected[expected.indexOf("TRIGGER:-PT15M\r")] = "TRIGGER:-PT30M\r";
    expected.remove(expected.indexOf("ACTION:EMAIL\r") - 1, 7);
    const qsizetype end = expected.indexOf("END:VEVENT\r");
    const QList<QByteArray> added{"BEGIN:VALARM\r", "ACTION:DISPLAY\r", "DESCRIPTION:Review\r",
                                  "TRIGGER:-PT2H\r", "END:VALARM\r"};
    for (qsizetype i = 0; i < added.size(); ++i) expected.insert(end + i, added[i]);
    const QByteArray text = file(QStringLiteral("alarms"));
    EXPECT_EQ(linesOf(text), expected) << text.toStdString();
}

// A save of other fields leaves every alarm as it was written, byte for byte.
TEST_F(EditorAlarmPaneFixture, AnUntouchedPaneKeepsEveryAlarm) {
    EventConfigController* editor = openEditor(QStringLiteral("alarms"));
    ASSERT_NE(editor, nullptr);
    editor->gui_title->setStringValue(QStringLiteral("Review, moved"));
    save(editor);
    const QByteArray text = file(QStringLiteral("alarms"));
    const qsizetype from = kAlarms.indexOf("BEGIN:VALARM");
    const qsizetype to = kAlarms.lastIndexOf("END:VALARM\n") + 11;
    EXPECT_TRUE(text.contains(kAlarms.mid(from, to - from))) << text.toStdString();
    EXPECT_TRUE(text.contains("SUMMARY:Review\\, moved\r\n"));
}

// Removing every alarm takes them from the file and the icon from the header;
// an alarm added to an event without any brings the icon.
TEST_F(EditorAlarmPaneFixture, TheHeaderIconFollowsTheAlarms) {
    EventConfigController* editor = openEditor(QStringLiteral("alarms"));
    ASSERT_NE(editor, nullptr);
    while (!editor->gui_alpRemoves.isEmpty()) editor->gui_alpRemoves.front()->performClick();
    EXPECT_TRUE(editor->gui_alarmIcon->isHidden());
    save(editor);
    EXPECT_FALSE(file(QStringLiteral("alarms")).contains("VALARM"));

    EventConfigController* plain = openEditor(QStringLiteral("plain"));
    ASSERT_NE(plain, nullptr);
    plain->gui_alpAdd->performClick();
    EXPECT_FALSE(plain->gui_alarmIcon->isHidden());
    // The repetition icon, when shown, stands left of the alarm icon.
    EXPECT_LT(plain->gui_recurrenceIcon->frame().x(), plain->gui_alarmIcon->frame().x());
    save(plain);
    const QByteArray text = file(QStringLiteral("plain"));
    EXPECT_TRUE(text.contains("BEGIN:VALARM\r\nACTION:DISPLAY\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("TRIGGER:-PT15M\r\n")) << text.toStdString();
}

// A custom length that is no whole number in range is refused with a message
// in the window, and the alarm stays as it was.
TEST_F(EditorAlarmPaneFixture, ABadCustomLengthIsRefusedInTheWindow) {
    EventConfigController* editor = openEditor(QStringLiteral("alarms"));
    ASSERT_NE(editor, nullptr);
    for (const char* typed : {"", "abc", "-5", "100000", "1.5"}) {
        choose(editor->gui_alpChoices[0], QStringLiteral("Custom…"));
        editor->gui_alpCustomAmount->setStringValue(QString::fromLatin1(typed));
        editor->gui_alpCustomSet->performClick();
        EXPECT_FALSE(editor->gui_warningLabel->isHidden()) << typed;
        EXPECT_TRUE(editor->gui_warningLabel->stringValue().contains(QStringLiteral("9999")))
            << typed;
        EXPECT_EQ(editor->workingAlarms().at(0).offset(), -15 * 60) << typed;
    }
    EXPECT_FALSE(editor->hasUnsavedEdits());
}
