// The general, updates, year view and week view panes on settings of the test:
// every control filled from its key and written back, times of day kept exactly,
// the update interval normalised, the readers of the settings refreshed, and
// keys written by others while a pane was open kept.

#include "PrefsTestSupport.h"
#include "data/appPref.h"
#include "platform/foundation/UserCalendar.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "prefs/PrefGeneral.h"
#include "prefs/PrefUpdate.h"
#include "prefs/PrefWeekView.h"
#include "prefs/PrefYearView.h"
#include "prefs/PrefsRefresh.h"
#include "shell/DayPopupHooks.h"
#include "shell/EventHoverHooks.h"
#include "support/LoopbackServer.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearPageJobHooks.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTimeZone>

#include <functional>

namespace {

using namespace prefstest;

// Each constant holds the name of one settings group; the tests read and write whole groups by
// these names.
const QString kGeneral = AppDelegate::kGeneral;
const QString kYearView = AppDelegate::kYearView;
const QString kWeekView = AppDelegate::kWeekView;

// Reads the picker's instant in the user calendar's time zone and keeps only the time of day, so
// the comparisons below don't depend on the machine's zone or on the picker's date part.
QTime pickerTime(const kit::DatePicker* picker) {
    return picker->dateValue().toTimeZone(foundation::UserCalendar::current().timeZone()).time();
}

// Keeps the date the picker shows in the user's zone and replaces only its time, so a pane reads
// this exactly as a time of day typed by a user.
void setPickerTime(kit::DatePicker* picker, const QTime& time) {
    const QTimeZone zone = foundation::UserCalendar::current().timeZone();
    picker->setDateValue(QDateTime(picker->dateValue().toTimeZone(zone).date(), time, zone));
}

// The stored single-precision number of a time of day.
double stored(double hours) {
    // A time is kept as hours in single precision, so 8 + 20/60 = 8.3333… becomes the nearest
    // float. Writing and expecting this same rounded value lets the exact equality checks below
    // hold.
    return double(float(hours));
}

// A day popup that notes each refresh of its settings.
class RefreshedDayPopup final : public DayPopupHooks {
public:
    // The list is held by reference, so it must outlive this hook. The fixture's TearDown clears
    // the shared hook before the fixture and its list go away.
    explicit RefreshedDayPopup(QStringList& refreshed) : refreshed_(refreshed) {}
    // The other hooks do nothing. No window is ever reported open, and each key is handed back
    // unchanged, so only updatePreferences leaves a trace.
    bool windowOpen() const override { return false; }
    void showWindowForCellInView(const std::shared_ptr<YearViewCell>&, YearView*) override {}
    void closeWindow(YearView*) override {}
    void reloadData() override {}
    bool scrollNotify(const kit::Event&) override { return false; }
    void originatingViewMoved() override {}
    void loadPreferences() override {}
    void updatePreferences() override { refreshed_ << "dayPopup"; }
    std::optional<kit::Event> keyPressed(const kit::Event& event) override { return event; }

private:
    QStringList& refreshed_;
};

// An event hover that notes each refresh of its settings.
class RefreshedEventHover final : public EventHoverHooks {
public:
    // Holds the fixture's list by reference like the day popup recorder, and only
    // updatePreferences records anything.
    explicit RefreshedEventHover(QStringList& refreshed) : refreshed_(refreshed) {}
    bool windowOpen() const override { return false; }
    void showWindowForEventAtRectInView(const EventDayPtr&, const QRectF&, kit::View*) override {}
    void closeWindow(QObject*) override {}
    bool scrollNotify(const kit::Event&) override { return false; }
    void originatingViewMoved() override {}
    void loadPreferences() override {}
    void updatePreferences() override { refreshed_ << "eventHover"; }

private:
    QStringList& refreshed_;
};

class PrefPanesFixture : public PrefsFixture {
protected:
    // The recorders go in after the base setup, so every refresh a test makes is noted from its
    // first line.
    void SetUp() override {
        PrefsFixture::SetUp();
        recordRefreshes();
    }
    // Each refresh of a window above the panes is noted in `refreshed`.
    void recordRefreshes() {
        // Only the editor's refresh callback is replaced; other services stay as they were
        // installed. The lambda captures this, which is why TearDown resets the services.
        PrefsRefresh::changeServices([this](PrefsRefresh::Services& s) {
            s.eventEditorUpdatePreferences = [this] { refreshed << "editor"; };
        });
        // The shared day popup and event hover are swapped for recorders. A refresh that reaches
        // them adds "dayPopup" or "eventHover" to the list.
        DayPopupHooks::setShared(std::make_shared<RefreshedDayPopup>(refreshed));
        EventHoverHooks::setShared(std::make_shared<RefreshedEventHover>(refreshed));
    }
    void TearDown() override {
        // Every installed service and shared hook is reset to empty before the base teardown. This
        // way no later test calls into a callback that points at this fixture after it is
        // destroyed.
        PrefsRefresh::changeServices([](auto& installed) { installed = {}; });
        YearPageJobHooks::setShared(nullptr);
        DayPopupHooks::setShared(nullptr);
        EventHoverHooks::setShared(nullptr);
        WeekView::changeServices([](auto& installed) { installed = {}; });
        PrefsFixture::TearDown();
    }
    template <typename Pane>
    static void show(Pane& pane) {
        // An ASSERT inside a void helper only leaves show, not the test. A null view therefore
        // stops willShow from running but lets the test go on and fail on its own checks.
        ASSERT_NE(pane.paneView(), nullptr);
        pane.willShow();
    }

    QStringList refreshed;
};

TEST_F(PrefPanesFixture, TheGeneralPaneShowsAndWritesEveryKey) {
    // Each key gets a value the pane must show, chosen so that no control could pass just by
    // sitting at its default.
    setGroupKey(kGeneral, "Use US Date Format", true);
    setGroupKey(kGeneral, "Week Begins on Sunday", false);
    setGroupKey(kGeneral, "Workday Starts At", stored(8 + 20 / 60.0));
    setGroupKey(kGeneral, "Workday Ends At", stored(17.5));
    setGroupKey(kGeneral, "Current Day BackgroundColorTop", "255 0 0 1.000000");
    setGroupKey(kGeneral, "Current Day BackgroundColorBot", "0 255 0 1.000000");
    setGroupKey(kGeneral, "Selection Color", "0 0 255 0.500000");
    setGroupKey(kGeneral, "Antialiase Text Doublestrike", true);
    setGroupKey(kGeneral, "Launch iCal", false);
    setGroupKey(kGeneral, "Show Reminders", true);
    setGroupKey(kGeneral, "Reminder Snooze Minutes", 15);

    PrefGeneral pane;
    show(pane);
    // US format true selects index 0. Week Begins on Sunday false selects index 1, so the
    // week-start list has Sunday first.
    EXPECT_EQ(pane.gui_dateFormat->indexOfSelectedItem(), 0);
    EXPECT_EQ(pane.gui_weekStart->indexOfSelectedItem(), 1);
    // 8.3333 stored hours read back as 8:20. The float rounding must not turn into 8:19.
    EXPECT_EQ(pickerTime(pane.gui_dayStartTime), QTime(8, 20));
    EXPECT_EQ(pickerTime(pane.gui_dayEndTime), QTime(17, 30));
    EXPECT_EQ(pane.gui_todayColorTop->color(), QColor(255, 0, 0));
    EXPECT_EQ(pane.gui_todayColorBot->color(), QColor(0, 255, 0));
    // The colour string ends in 0.500000, so the well's alpha must come back as one half.
    EXPECT_NEAR(pane.gui_selectionColor->color().alphaF(), 0.5, 0.001);
    EXPECT_EQ(pane.gui_textDoubleStrike->state(), kit::Button::On);
    EXPECT_EQ(pane.gui_launchIcal->state(), kit::Button::Off);
    EXPECT_FALSE(pane.gui_launchIcal->title().isEmpty());
    EXPECT_EQ(pane.gui_snoozeLength->selectedTag(), 15);

    // Each control is changed away from its shown value so every write can be told apart from a
    // plain copy. The two checkboxes flip, the first from On to Off and the second from Off to On.
    pane.gui_dateFormat->selectItemAtIndex(1);
    pane.gui_snoozeLength->selectItemWithTag(30);
    pane.gui_weekStart->selectItemAtIndex(0);
    setPickerTime(pane.gui_dayStartTime, QTime(7, 45));
    pane.gui_todayColorTop->setColor(QColor(10, 20, 30));
    pane.gui_textDoubleStrike->performClick();
    pane.gui_launchIcal->performClick();
    pane.willClose();

    // The group is read only after willClose, which is where the pane writes everything that was
    // not already written when it was clicked.
    const QVariantMap general = group(kGeneral);
    EXPECT_EQ(general.value("Use US Date Format").toBool(), false);
    EXPECT_EQ(general.value("Week Begins on Sunday").toBool(), true);
    // 7:45 is written as 7 + 45/60 = 7.75 hours, rounded through float the same way.
    EXPECT_DOUBLE_EQ(general.value("Workday Starts At").toDouble(), stored(7.75));
    EXPECT_DOUBLE_EQ(general.value("Workday Ends At").toDouble(), stored(17.5));
    EXPECT_EQ(general.value("Current Day BackgroundColorTop").toString(), "10 20 30 1.000000");
    // The keys left alone keep their strings exactly, including the alpha of the selection colour.
    EXPECT_EQ(general.value("Current Day BackgroundColorBot").toString(), "0 255 0 1.000000");
    EXPECT_EQ(general.value("Selection Color").toString(), "0 0 255 0.500000");
    EXPECT_EQ(general.value("Antialiase Text Doublestrike").toBool(), false);
    EXPECT_EQ(general.value("Launch iCal").toBool(), true);
    EXPECT_EQ(general.value("Show Reminders").toBool(), false);
    EXPECT_EQ(general.value("Reminder Snooze Minutes").toInt(), 30);
    // The two clicks took effect as they were made, and the close once more.
    EXPECT_EQ(refreshed, QStringList({"editor", "editor", "editor"}));
}

// The alarms new events get: none at first, one of the editor's lengths once
// chosen, and a length written by hand that the pane does not offer stays.
TEST_F(PrefPanesFixture, TheGeneralPaneSetsTheDefaultAlarms) {
    // "none" and the hand-written "-PT7M" are the starting values. The second one matches no
    // length the popup offers.
    setGroupKey(kGeneral, "Default Alarm Timed", "none");
    setGroupKey(kGeneral, "Default Alarm Fullday", "-PT7M");
    PrefGeneral pane;
    show(pane);
    // Both popups show None: one because the key says "none", the other because its length is not
    // on offer.
    EXPECT_EQ(pane.gui_defaultAlarmTimed->titleOfSelectedItem(), QStringLiteral("None"));
    EXPECT_EQ(pane.gui_defaultAlarmFullday->titleOfSelectedItem(), QStringLiteral("None"));
    EXPECT_TRUE(
        pane.gui_defaultAlarmTimed->selectItemWithTitle(QStringLiteral("15 minutes before")));
    pane.willClose();
    QVariantMap general = group(kGeneral);
    EXPECT_EQ(general.value("Default Alarm Timed").toString(), QStringLiteral("-PT15M"));
    // Even though its popup showed None, the full-day key was not rewritten, because that popup
    // was never changed.
    EXPECT_EQ(general.value("Default Alarm Fullday").toString(), QStringLiteral("-PT7M"));

    // A second pane reads back what the first one wrote, so the stored string and the menu title
    // must map both ways.
    PrefGeneral again;
    show(again);
    EXPECT_EQ(again.gui_defaultAlarmTimed->titleOfSelectedItem(),
              QStringLiteral("15 minutes before"));
    EXPECT_TRUE(again.gui_defaultAlarmFullday->selectItemWithTitle(
        QStringLiteral("1 day before at 09:00")));
    again.gui_defaultAlarmTimed->selectItemWithTitle(QStringLiteral("None"));
    again.willClose();
    general = group(kGeneral);
    EXPECT_EQ(general.value("Default Alarm Timed").toString(), QStringLiteral("none"));
    // "1 day before at 09:00" is stored as 15 hours before the day begins: 24 − 9 = 15, giving
    // -PT15H. Setting Timed to None writes back the literal "none".
    EXPECT_EQ(general.value("Default Alarm Fullday").toString(), QStringLiteral("-PT15H"));
}

TEST_F(PrefPanesFixture, OpeningAndClosingKeepsTimesOfDayAndKeysWrittenMeanwhile) {
    // The list holds edge times as well as ordinary ones: 23:59, exactly 24 and 0. Start and end
    // get the same value, so neither can be moved to keep them apart.
    for (double hours : {8 + 20 / 60.0, 9 + 10 / 60.0, 23 + 59 / 60.0, 24.0, 0.0}) {
        SCOPED_TRACE(hours);
        setGroupKey(kGeneral, "Workday Starts At", stored(hours));
        setGroupKey(kGeneral, "Workday Ends At", stored(hours));
        PrefGeneral pane;
        show(pane);
        // Someone else writes the group while the pane is open.
        setGroupKey(kGeneral, "Auto Check Interval", 86400);
        // This key belongs to another group, so closing the general pane must not touch it.
        setGroupKey(kYearView, "Popup Use CalendarColors", false);
        // Closing must write only the pane's own controls. The keys written while the pane was
        // open must survive and must not be replaced by what was read when it was shown.
        pane.willClose();
        EXPECT_EQ(group(kGeneral).value("Workday Starts At").toDouble(), stored(hours));
        EXPECT_EQ(group(kGeneral).value("Workday Ends At").toDouble(), stored(hours));
        EXPECT_EQ(group(kGeneral).value("Auto Check Interval").toInt(), 86400);
        EXPECT_EQ(group(kYearView).value("Popup Use CalendarColors").toBool(), false);
    }
    EXPECT_EQ(PrefGeneral::timeFromHours(stored(8 + 20 / 60.0)), QTime(8, 20));
    // 7.9999 hours is 7 h 59.994 min. The minutes round to 60, so the hour carries over and the
    // result is 8:00, not 7:60.
    EXPECT_EQ(PrefGeneral::timeFromHours(7.9999), QTime(8, 0));  // 60 minutes: the next hour
}

TEST_F(PrefPanesFixture, AViewPaneShowsAndWritesEachKeyOfItsGroupOnly) {
    PrefYearView year;
    PrefWeekView week;
    // The two panes have different types, so each is cast to their shared base. That gives the
    // braced list a single element type to iterate over.
    for (PrefViewPane* pane :
         {static_cast<PrefViewPane*>(&year), static_cast<PrefViewPane*>(&week)}) {
        const QString name = pane == &year ? kYearView : kWeekView;
        const QString other = pane == &year ? kWeekView : kYearView;
        SCOPED_TRACE(name.toStdString());
        QVariantMap values = group(name);
        // Hover Info is taken out of the group. The condition below never puts it back, so the key
        // stays absent, its expected value reads as false, and its box must show off.
        values.remove("Hover Info");  // a key the group lacks shows off
        int n = 0;
        for (const QString& key : pane->checkboxKeys())
            if (values.contains(key) || key != "Hover Info") values.insert(key, (n++ % 2) == 0);
        for (const QString& key : pane->colorKeys())
            values.insert(key, QStringLiteral("%1 40 50 1.000000").arg(n++));
        values.insert("Popup Opens Right", false);
        // The whole group is replaced, so the pane starts from exactly these values. The same key
        // is set to false in the other group to catch writes that land in the wrong group.
        foundation::Defaults::standard().setObject(name, values);
        setGroupKey(other, "Popup Opens Right", false);

        ASSERT_NE(pane->paneView(), nullptr);
        pane->willShow();
        // Popup Opens Right false shows as tag 1. Choosing tag 2 later must write true.
        EXPECT_EQ(pane->gui_infoPopupLocation->selectedTag(), 1);
        for (const QString& key : pane->checkboxKeys()) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(pane->checkboxForKey(key)->state() == kit::Button::On,
                      values.value(key).toBool());
            // Each box is clicked once after its value is checked, so every box must be written as
            // the opposite of its starting value.
            pane->checkboxForKey(key)->performClick();
        }
        for (const QString& key : pane->colorKeys()) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(appPref::colorString(pane->wellForKey(key)->color()), values.value(key));
            pane->wellForKey(key)->setColor(QColor(1, 2, 3));
        }
        pane->gui_infoPopupLocation->selectCellWithTag(2);
        pane->willClose();

        // After close, every checkbox of this group is flipped and every colour is 1 2 3. The same
        // key in the other group still reads false.
        const QVariantMap written = group(name);
        for (const QString& key : pane->checkboxKeys())
            EXPECT_EQ(written.value(key).toBool(), !values.value(key).toBool())
                << key.toStdString();
        for (const QString& key : pane->colorKeys())
            EXPECT_EQ(written.value(key).toString(), "1 2 3 1.000000") << key.toStdString();
        EXPECT_TRUE(written.value("Popup Opens Right").toBool());
        EXPECT_FALSE(group(other).value("Popup Opens Right").toBool());
    }
    // Each click took effect as it was made: only the readers of the pane's
    // own group were told.
    const QSet<QString> told(refreshed.begin(), refreshed.end());
    // The panes are compared as a set because how many times each reader is told is not what is
    // checked here. The editor is missing from the set: view panes never refresh it.
    EXPECT_EQ(told, QSet<QString>({"dayPopup", "eventHover"}));
}

TEST_F(PrefPanesFixture, APaneNeverShownWritesNothing) {
    const QVariantMap before = group(kYearView);
    PrefYearView pane;
    // The view is built but willShow is never called. Closing must then neither write the group
    // nor refresh anything, so controls never filled from the settings can't overwrite them.
    pane.paneView();
    pane.willClose();
    EXPECT_EQ(group(kYearView), before);
    EXPECT_TRUE(refreshed.isEmpty());
}

TEST_F(PrefPanesFixture, ClosingAPaneRefreshesTheViewsOfTheMainWindow) {
    makeMainWindow();
    // The recorders are installed again after the main window exists, and the list is cleared.
    // From here on, only refreshes caused by the panes are counted.
    recordRefreshes();
    auto* week = qobject_cast<WeekView*>(mainWindow->currentWeekView());
    ASSERT_NE(week, nullptr);
    refreshed.clear();

    PrefWeekView weekPane;
    show(weekPane);
    weekPane.checkboxForKey("Weekend Use Color")->setState(kit::Button::On);
    weekPane.wellForKey("Weekend BackgroundColor")->setColor(QColor(200, 10, 10));
    weekPane.willClose();
    // The week view's class-wide settings follow the pane's new switch and colour right after
    // close.
    EXPECT_TRUE(WeekdayView::useWeekendColor());
    EXPECT_EQ(WeekdayView::weekendBGColor().rgb(), QColor(200, 10, 10).rgb());
    // The class operation and the week view's own update each tell the hover.
    EXPECT_EQ(refreshed, QStringList({"eventHover", "eventHover"}));
    refreshed.clear();

    PrefGeneral general;
    show(general);
    setPickerTime(general.gui_dayStartTime, QTime(6, 30));
    general.willClose();
    // 6:30 is written as 6.5 hours, and the weekday view's workday start reads that same stored
    // value.
    EXPECT_DOUBLE_EQ(WeekdayView::workdayStart(), stored(6.5));
    EXPECT_EQ(refreshed, QStringList({"editor", "eventHover"}));
    refreshed.clear();

    // The year pane tells the day popup, and so does the year page it updates.
    PrefYearView yearPane;
    show(yearPane);
    yearPane.willClose();
    EXPECT_EQ(refreshed, QStringList({"dayPopup", "dayPopup"}));
}

// A choice takes effect as it is made, with the pane still open: the settings
// file holds it and the week view follows it.
TEST_F(PrefPanesFixture, AChoiceTakesEffectWhenItIsMade) {
    makeMainWindow();
    setGroupKey(kGeneral, QStringLiteral("Week Begins on Sunday"), true);
    setGroupKey(kGeneral, QStringLiteral("Use US Date Format"), true);
    PrefsRefresh::updateAndRedrawWeekView();
    auto* week = qobject_cast<WeekView*>(mainWindow->currentWeekView());
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(week->weekStartsSunday());
    PrefGeneral general;
    show(general);
    // A key is sent to the focused combo box instead of calling a select method. The choice then
    // goes through the same signal a user's choice would, which is what makes the write happen
    // immediately.
    const auto choose = [](kit::PopUpButton* popUp, Qt::Key key) {
        auto* combo = qobject_cast<QComboBox*>(popUp->hostedWidget());
        ASSERT_NE(combo, nullptr);
        combo->setFocus();
        QTest::keyClick(combo, key);
    };
    // The week starts on Sunday at first, so Down moves the selection to the next entry.
    ASSERT_NO_FATAL_FAILURE(choose(general.gui_weekStart, Qt::Key_Down));  // Monday
    EXPECT_FALSE(group(kGeneral).value(QStringLiteral("Week Begins on Sunday")).toBool());
    // The week view is fetched again after the choice, so the check sees the view as it is after
    // the refresh.
    EXPECT_FALSE(qobject_cast<WeekView*>(mainWindow->currentWeekView())->weekStartsSunday());
    ASSERT_NO_FATAL_FAILURE(choose(general.gui_dateFormat, Qt::Key_Down));  // day.month
    EXPECT_FALSE(group(kGeneral).value(QStringLiteral("Use US Date Format")).toBool());
    EXPECT_FALSE(WeekdayView::useUSformat());
    // A colour and a switch of a view pane, too.
    PrefWeekView weekPane;
    show(weekPane);
    kit::Button* box = weekPane.checkboxForKey("Weekend Use Color");
    // The starting state is read instead of assumed, so the test holds whichever value the
    // settings gave the box.
    const bool was = box->state() == kit::Button::On;
    auto* shown = qobject_cast<QAbstractButton*>(box->hostedWidget());
    ASSERT_NE(shown, nullptr);
    // A real mouse click on the hosted button, not performClick, so the write happens through the
    // user's path while the pane stays open.
    QTest::mouseClick(shown, Qt::LeftButton);
    EXPECT_EQ(WeekdayView::useWeekendColor(), !was);
    EXPECT_EQ(group(kWeekView).value(QStringLiteral("Weekend Use Color")).toBool(), !was);
}

// A workday time typed into its field takes effect as it is typed, with the
// pane still open: the settings file holds it and the week follows it; a
// field left half typed holds the last whole time it showed.
TEST_F(PrefPanesFixture, ATimeTypedIntoItsFieldTakesEffectAsItIsTyped) {
    makeMainWindow();
    setGroupKey(kGeneral, "Workday Starts At", stored(8 + 20 / 60.0));
    PrefGeneral general;
    show(general);
    // The pane view is put into a real window that has keyboard focus, so typed keys reach the
    // time field's editor.
    kit::Window window(QRectF(100, 100, 500, 600));
    window.contentView()->addSubview(general.paneView());
    window.makeKeyAndOrderFront();
    window.widget()->activateWindow();
    ASSERT_TRUE(testsupport::waitUntilFocused(window.widget()));
    ASSERT_TRUE(window.makeFirstResponder(general.gui_dayStartTime));
    auto* edit = qobject_cast<QDateTimeEdit*>(general.gui_dayStartTime->hostedWidget());
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return edit->hasFocus(); }));
    // With the hour section selected, typing "06" replaces the 8 and keeps the 20 minutes. That
    // gives 6:20, stored as 6 + 20/60 hours.
    edit->setSelectedSection(QDateTimeEdit::HourSection);
    QTest::keyClicks(edit, QStringLiteral("06"));
    EXPECT_EQ(pickerTime(general.gui_dayStartTime), QTime(6, 20));
    EXPECT_DOUBLE_EQ(group(kGeneral).value("Workday Starts At").toDouble(), stored(6 + 20 / 60.0));
    EXPECT_DOUBLE_EQ(WeekdayView::workdayStart(), stored(6 + 20 / 60.0));
    // Leaving the field changes nothing more.
    ASSERT_TRUE(window.makeFirstResponder(general.gui_dayEndTime));
    EXPECT_DOUBLE_EQ(group(kGeneral).value("Workday Starts At").toDouble(), stored(6 + 20 / 60.0));
    general.willClose();
}

TEST_F(PrefPanesFixture, UpdateIntervalsAreNormalised) {
    struct Case {
        qint64 in, out;
    };
    for (const Case& c :
         {Case{0, 86400}, Case{3600, 86400}, Case{86400, 86400}, Case{86401, 604800},
          Case{604800, 604800}, Case{604801, 2629800}, Case{99999999, 2629800}})
        EXPECT_EQ(PrefUpdate::normalizedInterval(c.in), c.out) << c.in;
}

TEST_F(PrefPanesFixture, TheUpdatesPaneDrivesTheUpdaterAndItsGroup) {
    // The updater is set up with automatic checks off, automatic downloads on, and an interval of
    // 3000. The pane must reflect each of these.
    foundation::Updater* updater = delegate->sparkleUpdater;
    // A build with an update feed (never loaded here).
    updater->setFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:9/feed.xml")));
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyDownloadsUpdates(true);
    updater->setUpdateCheckInterval(3000);

    PrefUpdate pane;
    show(pane);
    EXPECT_EQ(pane.gui_autoCheck->state(), kit::Button::Off);
    EXPECT_EQ(pane.gui_autoDownload->state(), kit::Button::On);
    // The frequency popup and its label stay hidden while automatic checks are off.
    EXPECT_TRUE(pane.gui_frequency->isHidden());
    EXPECT_TRUE(pane.gui_frequencyLabel->isHidden());
    // 3000 seconds is at most one day, so it is normalised to 86400, and that is the entry shown.
    EXPECT_EQ(pane.gui_frequency->selectedTag(), 86400);
    EXPECT_TRUE(pane.gui_progress->isHidden());
    EXPECT_TRUE(pane.gui_status->stringValue().contains("2.4.1"));

    pane.gui_autoCheck->performClick();
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    EXPECT_FALSE(pane.gui_frequency->isHidden());
    EXPECT_TRUE(group(kGeneral).value("Auto Check Updates").toBool());

    pane.gui_frequency->selectItemWithTag(2629800);
    // The pane's action is called by hand, with no sender, after the selection is made.
    pane.frequencyChanged(nullptr);
    EXPECT_EQ(updater->updateCheckInterval(), 2629800);
    EXPECT_EQ(group(kGeneral).value("Auto Check Interval").toInt(), 2629800);

    pane.gui_autoDownload->performClick();
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
    EXPECT_FALSE(group(kGeneral).value("Auto Download Updates").toBool());

    pane.gui_autoCheck->performClick();
    EXPECT_TRUE(pane.gui_frequency->isHidden());
    EXPECT_TRUE(pane.gui_frequencyLabel->isHidden());
    pane.willClose();
    EXPECT_FALSE(group(kGeneral).value("Auto Check Updates").toBool());
    // The feed URL is cleared again. The next test asserts that the updater starts without one.
    updater->setFeedUrl(QUrl());
}

// A build without an update feed has nothing to check or download by
// itself: the pane offers Check Now alone, whatever the settings hold.
TEST_F(PrefPanesFixture, WithoutAnUpdateFeedThePaneOffersNoAutomaticUpdates) {
    foundation::Updater* updater = delegate->sparkleUpdater;
    // With no feed URL, every automatic option is hidden even though both are switched on in the
    // updater.
    ASSERT_TRUE(updater->feedUrl().isEmpty());
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyDownloadsUpdates(true);
    PrefUpdate pane;
    show(pane);
    EXPECT_TRUE(pane.gui_autoCheck->isHidden());
    EXPECT_TRUE(pane.gui_autoDownload->isHidden());
    EXPECT_TRUE(pane.gui_frequency->isHidden());
    EXPECT_TRUE(pane.gui_frequencyLabel->isHidden());
    EXPECT_FALSE(pane.gui_checkNow->isHidden());
    // Both switches are turned back off so later tests start from the updater's cleared state.
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyDownloadsUpdates(false);
}

TEST_F(PrefPanesFixture, ACheckRunsTheSpinnerUntilTheFeedHasLoaded) {
    PrefUpdate pane;
    show(pane);
    // Check Now shows and animates the spinner right away. The spinner is hidden again once the
    // check ends, and the updater is left with no delegate.
    pane.gui_checkNow->performClick();
    EXPECT_FALSE(pane.gui_progress->isHidden());
    EXPECT_TRUE(pane.gui_progress->isAnimating());
    EXPECT_TRUE(testsupport::waitUntil([&] { return pane.gui_progress->isHidden(); }));
    EXPECT_FALSE(pane.gui_progress->isAnimating());
    EXPECT_EQ(delegate->sparkleUpdater->delegate(), nullptr);
}

TEST_F(PrefPanesFixture, AFeedServerThatNeverAnswersStillStopsTheSpinner) {
    // The local server answers every request with an empty reply. Only the 0.2 second feed timeout
    // can end the check.
    testsupport::LoopbackServer silent([](const QByteArray&) { return QByteArray(); });
    foundation::Updater* updater = delegate->sparkleUpdater;
    updater->setFeedUrl(QUrl(silent.url(QStringLiteral("/feed.xml"))));
    updater->setFeedTimeout(0.2);
    PrefUpdate pane;
    show(pane);
    pane.gui_checkNow->performClick();
    EXPECT_FALSE(pane.gui_progress->isHidden());
    EXPECT_TRUE(testsupport::waitUntil([&] { return pane.gui_progress->isHidden(); }, 20));
    // Exactly one request reached the server, so the check was not retried while the spinner ran.
    EXPECT_EQ(silent.heads.size(), 1);
    EXPECT_EQ(updater->delegate(), nullptr);
    updater->setFeedUrl(QUrl());
    // The default timeout and an empty feed URL are put back for the tests that follow.
    updater->setFeedTimeout(foundation::Updater::kFeedTimeout);
}

}  // namespace

// Every label of the panes built in rows shows its whole text: the label
// column is as wide as its longest label ("Alarm for new full-day events:"
// among them), and the control beside a label begins after it.
TEST_F(PrefPanesFixture, EveryLabelOfThePanesFitsItsText) {
    // Each pane's view tree is walked. A label is a TextField hosting a QLabel that does not wrap
    // and has text.
    const auto check = [](kit::View* root, const char* pane) {
        ASSERT_NE(root, nullptr) << pane;
        int labels = 0;
        // A lambda can't call itself by name, so the recursive walk is kept in a std::function
        // that captures itself by reference.
        std::function<void(kit::View*)> walk = [&](kit::View* view) {
            for (kit::View* child : view->subviews()) {
                walk(child);
                auto* field = qobject_cast<kit::TextField*>(child);
                const auto* label =
                    field ? qobject_cast<const QLabel*>(field->hostedWidget()) : nullptr;
                if (!label || label->wordWrap() || label->text().isEmpty()) continue;
                ++labels;
                // The width the text needs in the label's own font must fit inside the label's
                // frame.
                const double needed = label->fontMetrics().horizontalAdvance(label->text());
                EXPECT_LE(needed, child->frame().width())
                    << pane << ": \"" << label->text().toStdString() << "\" in "
                    << child->frame().width();
                // Nothing lies over the label's text on its right.
                const QRectF text(child->frame().x(), child->frame().y(), needed,
                                  child->frame().height());
                // Only siblings are compared with the label, because their frames share the
                // parent's coordinates. Hidden siblings are skipped since they cover nothing.
                for (kit::View* other : view->subviews()) {
                    if (other == child || other->isHidden()) continue;
                    EXPECT_FALSE(other->frame().intersects(text))
                        << pane << ": \"" << label->text().toStdString() << "\" under a "
                        << other->metaObject()->className() << " at " << other->frame().x() << ","
                        << other->frame().y() << " " << other->frame().width() << "x"
                        << other->frame().height() << "; the label at " << text.x() << ","
                        << text.y() << " " << text.width();
                }
            }
        };
        walk(root);
        // At least one label must be found, so a pane that builds none can't pass by checking
        // nothing.
        EXPECT_GT(labels, 0) << pane;
    };
    PrefGeneral general;
    check(general.paneView(), "General");
    PrefYearView year;
    check(year.paneView(), "Year View");
    PrefWeekView week;
    check(week.paneView(), "Week View");
}
