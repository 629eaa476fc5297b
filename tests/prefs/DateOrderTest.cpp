// Every date the windows write follows the date order chosen in the
// preferences, from the moment it is chosen: the event hover, the editor's
// summary, About and the Updates pane.

#include "PrefsTestSupport.h"
#include "data/EventDay.h"
#include "data/ScopedUserCalendar.h"
#include "events/EventConfigController.h"
#include "events/EventHoverView.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "prefs/AboutWinController.h"
#include "prefs/PrefGeneral.h"
#include "prefs/PrefUpdate.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/TestTimes.h"

#include <QComboBox>
#include <QTest>

namespace {

using namespace prefstest;
using testtimes::berlinAt;

class DateOrderFixture : public PrefsFixture {
protected:
    void TearDown() override {
        if (editor) {
            editor->eventWasSaved();  // nothing is kept or undone here
            editor->closeWindow();
            delete editor.data();
        }
        AboutWinController::resetSharedWinControllerForTesting();
        PrefsFixture::TearDown();
    }
    // The build date in digits, in either order.
    static QString buildDate(bool monthFirst) {
        const MyDatePtr built = AppDelegate::appBuildDate();
        if (!built) return QString();
        return monthFirst ? QStringLiteral("%1/%2/%3")
                                .arg(built->monthNum())
                                .arg(built->dayNum())
                                .arg(built->yearNum())
                          : QStringLiteral("%1.%2.%3")
                                .arg(built->dayNum())
                                .arg(built->monthNum())
                                .arg(built->yearNum());
    }

    ScopedUserCalendar calendar{"Europe/Berlin", 2, 4};
    QPointer<EventConfigController> editor;
};

// The choice is made in the General pane by keyboard, as a user makes it; the
// editor and About stay open meanwhile and follow at once.
TEST_F(DateOrderFixture, EveryDateFollowsTheOrderChosenInThePreferences) {
    delegate->awakeFromNib();  // reads the build date
    makeMainWindow();
    setGroupKey(QStringLiteral("AppPref General"), QStringLiteral("Use US Date Format"), true);
    auto event = calstore::Event::event();
    event->setTitle(QStringLiteral("Dentist"));
    event->setStartDate(berlinAt(2026, 12, 8, 10, 0));
    event->setEndDate(berlinAt(2026, 12, 8, 11, 45));
    auto entry = std::make_shared<EventDay>();
    entry->setEvent(event);
    editor = EventConfigController::controllerForEvent(event);
    ASSERT_TRUE(editor);
    editor->showWindow();
    AboutWinController* about = AboutWinController::sharedWinController();
    about->showWindow();
    ASSERT_TRUE(AppDelegate::appBuildDate());

    PrefGeneral general;
    ASSERT_NE(general.paneView(), nullptr);
    general.willShow();
    auto* combo = qobject_cast<QComboBox*>(general.gui_dateFormat->hostedWidget());
    ASSERT_NE(combo, nullptr);
    PrefUpdate updates;
    ASSERT_NE(updates.paneView(), nullptr);

    const struct {
        Qt::Key key;  // from the other choice to this one
        bool monthFirst;
        const char* dates;
    } cases[] = {
        {Qt::Key_Down, false, "Tuesday, 8. December 2026, 10:00 - 11:45"},
        {Qt::Key_Up, true, "Tuesday, December 8, 2026, 10:00 - 11:45"},
        {Qt::Key_Down, false, "Tuesday, 8. December 2026, 10:00 - 11:45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monthFirst ? "month/day" : "day.month");
        combo->setFocus();
        QTest::keyClick(combo, c.key);
        ASSERT_EQ(general.gui_dateFormat->indexOfSelectedItem(), c.monthFirst ? 0 : 1);

        EventHoverView hover(QRectF(0, 0, 300, 200));
        hover.setEvent(entry);
        EXPECT_EQ(hover.datesLine(), QString::fromLatin1(c.dates));
        EXPECT_EQ(editor->gui_datePane->dataForCollapsedState(), QString::fromLatin1(c.dates));
        EXPECT_TRUE(about->gui_version->stringValue().endsWith(QStringLiteral(" - ") +
                                                               buildDate(c.monthFirst)))
            << about->gui_version->stringValue().toStdString();
        updates.willShow();
        EXPECT_TRUE(updates.gui_status->stringValue().endsWith(QStringLiteral(" ") +
                                                               buildDate(c.monthFirst)))
            << updates.gui_status->stringValue().toStdString();
    }
}

}  // namespace
