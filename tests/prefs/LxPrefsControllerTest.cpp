// The preferences window controller: the panes offered and their toolbar, the
// window's frame and size limits for each pane, what panes are told and when,
// a click on the pane shown, the pane remembered in the settings, and the
// alert when no pane can be shown.

#include "PrefsTestSupport.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/View.h"
#include "prefs/LxPrefPaneProtocol.h"
#include "prefs/LxPrefsController.h"

#include <QScopeGuard>
#include <QTimer>

#include <limits>

namespace {

using namespace prefstest;

// A pane of a given size that records what it is told.
class RecordingPane final : public LxPrefPaneProtocol {
public:
    RecordingPane(const QString& id, QSizeF size, QStringList* log, bool vertical = false,
                  bool hasView = true)
        : LxPrefPaneProtocol({id, id, id, id, id, id, id, id, false, vertical}),
          size_(size),
          log_(log),
          hasView_(hasView) {}
    void activated() override { *log_ << paneID() + QStringLiteral(".activated"); }

protected:
    kit::View* makePaneView() override {
        return hasView_ ? new kit::View(QRectF(QPointF(0, 0), size_)) : nullptr;
    }
    void fillControls() override { *log_ << paneID() + QStringLiteral(".willShow"); }
    void writeBack() override { *log_ << paneID() + QStringLiteral(".willClose"); }

private:
    QSizeF size_;
    QStringList* log_;
    bool hasView_;
};

class LxPrefsControllerFixture : public PrefsFixture {
protected:
    void SetUp() override {
        PrefsFixture::SetUp();
        controller = std::make_unique<LxPrefsController>(nullptr);
        add(QStringLiteral("General"), {400, 300});
        add(QStringLiteral("Sources"), {500, 420}, true);
        add(QStringLiteral("YView"), {600, 250});
    }
    void add(const QString& id, QSizeF size, bool vertical = false, bool hasView = true) {
        controller->activatePaneForController(
            std::make_shared<RecordingPane>(id, size, &log, vertical, hasView));
    }
    QStringList toolbarIdentifiers() const {
        QStringList ids;
        kit::Toolbar* toolbar = controller->preferencesWindow()->toolbar();
        if (toolbar)
            for (kit::ToolbarItem* item : toolbar->items()) ids << item->itemIdentifier();
        return ids;
    }

    QStringList log;
    std::unique_ptr<LxPrefsController> controller;
};

TEST_F(LxPrefsControllerFixture, TheOrderKeepsKnownPanesAndTheToolbarNeedsMoreThanOne) {
    controller->showPanes({"YView", "Nothing", "General", "Sources"}, "YView");
    EXPECT_EQ(controller->panesOrder(), QStringList({"YView", "General", "Sources"}));
    EXPECT_EQ(toolbarIdentifiers(), QStringList({"YView", "General", "Sources"}));
    EXPECT_EQ(controller->preferencesWindow()->toolbar()->selectedItemIdentifier(), "YView");

    // IDs of no pane only: nothing is offered and the toolbar stays as it was.
    controller->setPanesOrder({"Nothing", "Else"});
    EXPECT_TRUE(controller->panesOrder().isEmpty());
    EXPECT_EQ(toolbarIdentifiers(), QStringList({"YView", "General", "Sources"}));

    // One pane stands alone, without toolbar.
    controller->showPanes({"YView"}, "YView");
    EXPECT_EQ(controller->preferencesWindow()->toolbar(), nullptr);
    EXPECT_EQ(controller->currentPane()->paneID(), "YView");
}

TEST_F(LxPrefsControllerFixture, TheBuiltInPanesAreRegisteredInTheirOrder) {
    LxPrefsController builtIn;
    EXPECT_EQ(builtIn.panesOrder(),
              QStringList({"General", "Sources", "YView", "WView", "Sync", "Updates"}));
    builtIn.showPanes(builtIn.panesOrder(), "General");
    QStringList ids;
    for (kit::ToolbarItem* item : builtIn.preferencesWindow()->toolbar()->items())
        ids << item->itemIdentifier();
    EXPECT_EQ(ids, builtIn.panesOrder());
    // Each pane's title says once that the window holds the preferences.
    const std::pair<const char*, const char*> titles[] = {
        {"General", "Preferences — General"}, {"Sources", "Preferences — Calendar Sources"},
        {"YView", "Preferences — Year View"}, {"WView", "Preferences — Week View"},
        {"Sync", "Preferences — Sync"},       {"Updates", "Preferences — Updates"}};
    for (const auto& [id, title] : titles) {
        ASSERT_TRUE(builtIn.loadPrefsPaneNamed(QString::fromLatin1(id), true)) << id;
        EXPECT_EQ(builtIn.preferencesWindow()->title(), QString::fromUtf8(title));
    }
    builtIn.preferencesWindow()->close();
}

TEST_F(LxPrefsControllerFixture, ThePaneSizesTheWindowBelowAFixedTopEdge) {
    controller->showPanes({"General", "Sources", "YView"}, "General");
    kit::Window* window = controller->preferencesWindow();
    const double top = window->frame().y() + window->frame().height();
    const double bars = window->frame().height() - window->contentRect().height();

    for (const auto& [id, size, vertical] :
         std::vector<std::tuple<QString, QSizeF, bool>>{{"Sources", {500, 420}, true},
                                                        {"YView", {600, 250}, false},
                                                        {"General", {400, 300}, false}}) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(controller->loadPrefsPaneNamed(id, true));
        const QRectF frame = window->frame();
        EXPECT_DOUBLE_EQ(frame.y() + frame.height(), top);
        EXPECT_DOUBLE_EQ(frame.width(), size.width());
        EXPECT_DOUBLE_EQ(frame.height(), size.height() + bars);
        EXPECT_EQ(window->contentView(), controller->currentPane()->paneView());
        EXPECT_EQ(window->minSize(), frame.size());
        // Only the sources pane grows, and only downwards.
        EXPECT_DOUBLE_EQ(window->maxSize().width(), frame.width());
        EXPECT_DOUBLE_EQ(window->maxSize().height(),
                         vertical ? double(std::numeric_limits<float>::max()) : frame.height());
        EXPECT_EQ(window->title(), QStringLiteral("Preferences — ") + id);
    }
}

// A screen lower than a pane with the window manager's bars: the window keeps
// its bars on the screen and the pane scrolls in it; on a roomy screen again
// the pane is the window's content as before.
TEST_F(LxPrefsControllerFixture, APaneTallerThanTheScreenScrolls) {
    kit::Screen::setFramesForTesting({QRectF(0, 0, 720, 400)});
    const QMargins bars(3, 24, 3, 5);
    kit::Window::setDecorationForTesting(bars);
    const auto restore = qScopeGuard([] {
        kit::Screen::setFramesForTesting({});
        kit::Window::setDecorationForTesting(std::nullopt);
    });
    controller->showPanes({"General", "Sources", "YView"}, "General");
    kit::Window* window = controller->preferencesWindow();
    const QRectF area(bars.left(), bars.bottom(), 720 - bars.left() - bars.right(),
                      400 - bars.top() - bars.bottom());
    for (const QString id : {"Sources", "YView", "Sources", "General"}) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(controller->loadPrefsPaneNamed(id, true));
        const QRectF frame = window->frame();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_LE(window->minSize().height(), area.height());
        kit::View* pane = controller->currentPane()->paneView();
        if (id != QLatin1String("Sources")) {
            EXPECT_EQ(window->contentView(), pane);
            continue;
        }
        // Only the sources pane (420 high) does not fit: it scrolls to its bottom.
        auto* scroller = qobject_cast<kit::ScrollView*>(window->contentView());
        ASSERT_NE(scroller, nullptr);
        EXPECT_EQ(scroller->documentView(), pane);
        EXPECT_LT(scroller->documentVisibleRect().height(), pane->frame().height());
        scroller->scrollDownBy(10000);
        EXPECT_DOUBLE_EQ(scroller->documentVisibleRect().y(), 0);
    }
    // The window closed and opened again shows the pane once more.
    controller->destroyPreferencesWindow();
    kit::Screen::setFramesForTesting({});
    controller->showPanes({"General", "Sources", "YView"}, "Sources");
    EXPECT_EQ(controller->preferencesWindow()->contentView(),
              controller->currentPane()->paneView());
    controller->preferencesWindow()->close();
}

TEST_F(LxPrefsControllerFixture, PanesAreToldWhenTheyShowAndWhenTheyAreLeft) {
    controller->showPanes({"General", "Sources", "YView"}, "Sources");
    // The window opens on General, then the caller's pane follows.
    EXPECT_EQ(log, QStringList({"General.willShow", "General.activated", "General.willClose",
                                "Sources.willShow", "Sources.activated"}));
    log.clear();
    // Again the pane shown: filled and activated again, not left.
    controller->loadPrefsPaneNamed("Sources", true);
    EXPECT_EQ(log, QStringList({"Sources.willShow", "Sources.activated"}));
    log.clear();
    // Closing the window writes back only the pane shown.
    controller->preferencesWindow()->close();
    EXPECT_EQ(log, QStringList({"Sources.willClose"}));
    log.clear();
    // Showing the closed window again does not switch panes.
    controller->showPreferencesWindow();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(controller->currentPane()->paneID(), "Sources");
}

TEST_F(LxPrefsControllerFixture, AClickOnThePaneShownKeepsItsEdits) {
    controller->showPanes({"General", "Sources", "YView"}, "YView");
    log.clear();
    kit::Toolbar* toolbar = controller->preferencesWindow()->toolbar();
    toolbar->itemWithIdentifier("YView")->performAction();
    EXPECT_TRUE(log.isEmpty());
    toolbar->itemWithIdentifier("General")->performAction();
    EXPECT_EQ(log, QStringList({"YView.willClose", "General.willShow", "General.activated"}));
    EXPECT_EQ(toolbar->selectedItemIdentifier(), "General");
}

TEST_F(LxPrefsControllerFixture, ThePaneShownIsRememberedInTheSettings) {
    controller->showPanes({"YView", "Sources"}, "Sources");
    auto& defaults = foundation::Defaults::standard();
    EXPECT_EQ(defaults.stringForKey(LxPrefsController::kSelectedPaneKey), "Sources");
    // Without a General pane the first listed pane that loads is shown first.
    EXPECT_EQ(log.first(), "YView.willShow");
}

TEST_F(LxPrefsControllerFixture, FailedSwitchesChangeNothing) {
    add(QStringLiteral("Broken"), {100, 100}, false, false);
    EXPECT_FALSE(controller->loadPrefsPaneNamed("General", true));  // no window yet
    controller->showPanes({"General", "Broken"}, "General");
    kit::Window* window = controller->preferencesWindow();
    const QRectF frame = window->frame();
    EXPECT_FALSE(controller->loadPrefsPaneNamed("Broken", true));
    EXPECT_FALSE(controller->loadPrefsPaneNamed("Missing", true));
    EXPECT_EQ(controller->currentPane()->paneID(), "General");
    EXPECT_EQ(window->frame(), frame);
    EXPECT_EQ(window->title(), "Preferences — General");
}

TEST_F(LxPrefsControllerFixture, NoPaneThatLoadsGivesAnAlertAndNoWindow) {
    add(QStringLiteral("Broken"), {100, 100}, false, false);
    controller->setPanesOrder({"Broken"});
    QString shown;
    QTimer::singleShot(0, [&] {
        if (kit::ModalSession::modalWindow()) {
            shown = QStringLiteral("alert");
            kit::ModalSession::stopModal();
        }
    });
    controller->showPreferencesWindow();
    EXPECT_EQ(shown, "alert");
    EXPECT_EQ(controller->preferencesWindow(), nullptr);
}

}  // namespace

// The toolbar is built from what the controller answers as its delegate, in
// the display mode it keeps; its height is what it takes above the pane.
TEST_F(LxPrefsControllerFixture, TheToolbarComesFromTheDelegateAnswersAndItsMode) {
    EXPECT_EQ(controller->toolbarDisplayMode(), kit::Toolbar::DisplayMode::IconAndLabel);
    EXPECT_EQ(controller->toolbarSizeMode(), 0);
    EXPECT_FALSE(controller->usesTexturedWindow());
    controller->setToolbarDisplayMode(kit::Toolbar::DisplayMode::IconOnly);
    controller->showPanes({"Sources", "General"}, "General");
    kit::Toolbar* toolbar = controller->preferencesWindow()->toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->displayMode(), kit::Toolbar::DisplayMode::IconOnly);
    const QStringList order({"Sources", "General"});
    EXPECT_EQ(controller->toolbarAllowedItemIdentifiers(toolbar), order);
    EXPECT_EQ(controller->toolbarDefaultItemIdentifiers(toolbar), order);
    EXPECT_EQ(controller->toolbarSelectableItemIdentifiers(toolbar), order);
    EXPECT_EQ(toolbar->selectableItemIdentifiers(), order);
    for (const QString& id : order)
        EXPECT_EQ(
            controller->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(toolbar, id, true),
            toolbar->itemWithIdentifier(id));
    EXPECT_EQ(
        controller->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(toolbar, "YView", true),
        nullptr);
    // Changed while shown, the mode reaches the toolbar at once.
    controller->setToolbarDisplayMode(kit::Toolbar::DisplayMode::LabelOnly);
    EXPECT_EQ(toolbar->displayMode(), kit::Toolbar::DisplayMode::LabelOnly);

    kit::Window* w = controller->preferencesWindow();
    const double height = ToolbarHeightForWindow(w);
    EXPECT_GT(height, 0);
    EXPECT_DOUBLE_EQ(height, w->frame().height() - w->contentView()->frame().height());
    toolbar->setVisible(false);
    EXPECT_EQ(ToolbarHeightForWindow(w), 0);
    EXPECT_EQ(ToolbarHeightForWindow(nullptr), 0);
    controller->showPanes({"General"}, "General");  // one pane: no toolbar
    EXPECT_EQ(ToolbarHeightForWindow(w), 0);
    w->close();
}

// Panes come from the plug-ins of a folder: only files of the extension are
// tried, and a file that is no pane plug-in adds nothing.
TEST_F(LxPrefsControllerFixture, PanesAreLoadedFromThePluginsOfAFolder) {
    const QString folder = dir.file(QStringLiteral("panes"));
    dir.write(QStringLiteral("panes/Broken.preferencePane"), QByteArray("not a plug-in"));
    dir.write(QStringLiteral("panes/Notes.txt"), QByteArray("ignored"));
    auto fromFolder = LxPrefsController::initWithPanesSearchPath(folder);
    EXPECT_EQ(fromFolder->searchPath(), folder);
    EXPECT_EQ(fromFolder->bundleExtension(), QStringLiteral("preferencePane"));
    EXPECT_TRUE(fromFolder->loadedPanes().isEmpty());
    EXPECT_FALSE(fromFolder->activatePane(folder + QStringLiteral("/Broken.preferencePane")));
    EXPECT_FALSE(fromFolder->activatePane(folder + QStringLiteral("/Missing.preferencePane")));

    auto byExtension = LxPrefsController::initWithBundleExtension(QStringLiteral("pane"));
    EXPECT_EQ(byExtension->bundleExtension(), QStringLiteral("pane"));
    EXPECT_TRUE(byExtension->searchPath().endsWith(QStringLiteral("/panes")));
    auto both =
        LxPrefsController::initWithPanesSearchPathBundleExtension(folder, QStringLiteral("txt"));
    EXPECT_EQ(both->bundleExtension(), QStringLiteral("txt"));
    EXPECT_TRUE(both->loadedPanes().isEmpty());
}

// The test plug-in beside the test programs adds its pane: the toolbar offers
// it, and choosing it there shows its view in the window.
TEST_F(LxPrefsControllerFixture, APlugInsPaneIsOfferedInTheToolbarAndShown) {
    const QString folder = QStringLiteral(ZOLT_TEST_PANES_DIR);
    controller = LxPrefsController::initWithPanesSearchPath(folder);
    ASSERT_EQ(controller->loadedPanes(), QStringList({"Plugged"}));
    LxPrefPaneProtocol* plugged = controller->paneWithID("Plugged");
    ASSERT_TRUE(plugged);
    EXPECT_EQ(plugged->paneName(), "Plugged In");
    // Its class is known now: the same file adds nothing again.
    EXPECT_FALSE(controller->activatePane(folder + QStringLiteral("/TestPane.preferencePane")));
    EXPECT_EQ(controller->loadedPanes(), QStringList({"Plugged"}));

    add(QStringLiteral("General"), {400, 300});
    controller->showPanes({"General", "Plugged"}, "General");
    kit::Window* window = controller->preferencesWindow();
    ASSERT_TRUE(window && window->toolbar());
    EXPECT_EQ(toolbarIdentifiers(), QStringList({"General", "Plugged"}));
    kit::ToolbarItem* item = window->toolbar()->itemWithIdentifier("Plugged");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->label(), "Plugged In");
    ASSERT_TRUE(item->performAction());
    EXPECT_EQ(controller->currentPane(), plugged);
    EXPECT_EQ(window->contentView(), plugged->paneView());
    EXPECT_EQ(window->contentRect().size(), QSizeF(432, 168));
    EXPECT_EQ(window->title(), "Preferences — A Pane From A Plug-in");
    EXPECT_EQ(window->toolbar()->selectedItemIdentifier(), "Plugged");
    EXPECT_TRUE(window->isVisible());
    testsupport::saveForInspection(window->widget()->grab().toImage(), "prefs-plugged-pane");
    window->close();
}
