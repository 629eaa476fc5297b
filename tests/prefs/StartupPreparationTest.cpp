// Start-up as main() runs it, with what the window needs made ready on other
// threads: the window's buttons still answer assistive tools by their names,
// and the images made ahead are those of the window's own buttons.

#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Action.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Image.h"
#include "platform/kit/StartupPreparation.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"

#include <QAccessible>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class StartupPreparationFixture : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        prepareWorkStore();
        // As main() does once it runs: what the window needs is made ready
        // meanwhile, the accessibility bus looked up among it.
        kit::prepareStartupInBackground(MainWindowCtrl::windowImageNames());
        controller = testsupport::startWiredZolt(delegate);
        ASSERT_TRUE(controller);
    }
    void TearDown() override { closeWiredZolt(); }

    // No session bus to find: the look-up fails at once rather than starting one.
    testsupport::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS",
                               QStringLiteral("unix:path=") + dir.file(QStringLiteral("no-bus"))};
};

TEST_F(StartupPreparationFixture, TheToolbarsButtonsAnswerAssistiveToolsByTheirNames) {
    kit::Toolbar* toolbar = controller->window()->toolbar();
    ASSERT_TRUE(toolbar && toolbar->widget());
    QStringList named;
    for (QToolButton* button : toolbar->widget()->findChildren<QToolButton*>()) {
        if (button->text().isEmpty()) continue;  // the bar's own overflow button
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(iface) << button->text().toStdString();
        EXPECT_EQ(iface->role(), QAccessible::Button) << button->text().toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), button->text());
        named << iface->text(QAccessible::Name);
    }
    for (const char* label :
         {"Today", "Year", "Week", "New Event", "New Calendar", "Find", "Print", "Preferences"})
        EXPECT_TRUE(named.contains(QString::fromLatin1(label))) << label;
    // The window itself is there for them, titled.
    QAccessibleInterface* window =
        QAccessible::queryAccessibleInterface(controller->window()->widget());
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->text(QAccessible::Name).isEmpty());
}

TEST_F(StartupPreparationFixture, TheImagesMadeAheadAreThoseOfTheWindowsButtons) {
    const QStringList prepared = MainWindowCtrl::windowImageNames();
    kit::Toolbar* toolbar = controller->window()->toolbar();
    ASSERT_TRUE(toolbar);
    int buttons = 0;
    for (kit::ToolbarItem* item : toolbar->items()) {
        if (item->image().isNull()) continue;  // a space
        ++buttons;
        EXPECT_TRUE(prepared.contains(item->itemIdentifier()))
            << item->itemIdentifier().toStdString();
    }
    EXPECT_GT(buttons, 0);
    for (const QString& name : prepared)
        EXPECT_FALSE(kit::Image::named(name).isNull()) << name.toStdString();
}

}  // namespace
