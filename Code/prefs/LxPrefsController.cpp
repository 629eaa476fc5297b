#include "prefs/LxPrefsController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Mnemonics.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "prefs/LxPrefPaneProtocol.h"
#include "prefs/PrefGeneral.h"
#include "prefs/PrefSources.h"
#include "prefs/PrefSync.h"
#include "prefs/PrefUpdate.h"
#include "prefs/PrefWeekView.h"
#include "prefs/PrefYearView.h"
#include "shell/ApplicationKeys.h"

#include <QApplication>
#include <QDir>
#include <QPluginLoader>

#include <limits>

namespace {
// Set lazily by sharedWinController and cleared by the destructor of that instance.
LxPrefsController* PWC_sharedWinController = nullptr;
// The largest float, held as a double, serves as the "no limit" window size.
constexpr double kUnlimited = std::numeric_limits<float>::max();
// Marks the scroller a pane is shown in when the screen is too small for it.
constexpr const char* kPaneScrollerProperty = "zoltPaneScroller";
}  // namespace

LxPrefsController* LxPrefsController::sharedWinController() {
    // Created on first request and never deleted here.
    if (!PWC_sharedWinController) PWC_sharedWinController = new LxPrefsController;
    return PWC_sharedWinController;
}

LxPrefsController* LxPrefsController::existingWinController() {
    // Unlike sharedWinController, this never creates a controller and may return null.
    return PWC_sharedWinController;
}

LxPrefsController::LxPrefsController() : LxPrefsController(nullptr) {
    // The nullptr constructor only subscribes to reloads; the built-in panes come in here. The
    // plug-in factory uses the nullptr constructor alone, so it starts without them.
    registerBuiltInPanes();
}

LxPrefsController::LxPrefsController(std::nullptr_t) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, PrefSync::kConfigurationReloaded, nullptr,
        [this](const foundation::Notification&) { configurationReloaded(); });
}

LxPrefsController::~LxPrefsController() {
    // The observer is removed first, so a reload during teardown cannot reach a half-destroyed
    // controller.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (PWC_sharedWinController == this) PWC_sharedWinController = nullptr;
    destroyPreferencesWindow();
}

void LxPrefsController::registerBuiltInPanes() {
    for (auto make : {&PrefGeneral::preferencePanes, &PrefSources::preferencePanes,
                      &PrefYearView::preferencePanes, &PrefWeekView::preferencePanes,
                      &PrefSync::preferencePanes, &PrefUpdate::preferencePanes}) {
        // Only the first pane each list returns is registered.
        auto panes = make();
        if (!panes.empty()) activatePaneForController(panes.front());
    }
}

void LxPrefsController::debugLog(const QString& message) const {
    // Silent unless debug_ is set.
    if (debug_)
        foundation::log(QStringLiteral("[--- PREFERENCES DEBUG MESSAGE ---]\r%1\r\r").arg(message));
}

void LxPrefsController::activatePaneForController(std::shared_ptr<LxPrefPaneProtocol> pane) {
    if (!pane) return;
    const QString id = pane->paneID();
    // Registering an ID again appends it to the order a second time and replaces the stored pane.
    panesOrder_.append(id);
    preferencePanes_[id] = std::move(pane);
}

QStringList LxPrefsController::loadedPanes() const {
    QStringList ids;
    // Returns the map's iteration order, not panesOrder_.
    for (const auto& [id, pane] : preferencePanes_) ids << id;
    return ids;
}

LxPrefPaneProtocol* LxPrefsController::paneWithID(const QString& paneID) const {
    auto it = preferencePanes_.find(paneID);
    return it == preferencePanes_.end() ? nullptr : it->second.get();
}

void LxPrefsController::setPanesOrder(const QStringList& order) {
    panesOrder_.clear();
    for (const QString& id : order) {
        // Unknown IDs are left out of the order with a debug note, and the toolbar is rebuilt from
        // what remains.
        if (paneWithID(id))
            panesOrder_.append(id);
        else
            debugLog(QStringLiteral("Can't add %1 to the order: there is no such pane").arg(id));
    }
    createPrefsToolbar();
}

void LxPrefsController::createPrefsToolbar() {
    // One item is made per ordered pane; the toolbar then takes the identifiers
    // toolbarDefaultItemIdentifiers gives and looks each one up in this map.
    prefsToolbarItems_.clear();
    for (const QString& id : panesOrder_) {
        LxPrefPaneProtocol* pane = paneWithID(id);
        if (!pane) {
            debugLog(QStringLiteral("No pane for toolbar item %1").arg(id));
            continue;
        }
        auto* item = new kit::ToolbarItem(id);
        item->setLabel(pane->paneName());
        if (const QString tip = pane->paneToolTip(); !tip.isEmpty()) item->setToolTip(tip);
        item->setImage(pane->paneIcon());
        item->setTarget(this);
        item->setAction("prefsToolbarItemClicked");
        prefsToolbarItems_[id] = item;
    }
    auto* toolbar = new kit::Toolbar(QApplication::applicationName() +
                                     QStringLiteral("_Preferences_Toolbar_Identifier"));
    toolbar->setDisplayMode(toolbarDisplayMode_);
    std::vector<kit::ToolbarItem*> items;
    for (const QString& id : toolbarDefaultItemIdentifiers(toolbar))
        if (kit::ToolbarItem* item =
                toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(toolbar, id, true)) {
            toolbar->addItem(item);
            items.push_back(item);
        }
    toolbar->setSelectableItemIdentifiers(toolbarSelectableItemIdentifiers(toolbar));
    if (items.empty() || !prefsWindow_) {
        // No item keeps the window's toolbar; without a window there is nothing to show.
        delete toolbar;
        return;
    }
    // A toolbar appears for two or more items, or for one when alwaysShowsToolbar_ is set. With a
    // single pane the window's old toolbar is removed as well.
    if (items.size() > 1 || alwaysShowsToolbar_) {
        if (currentPane_) toolbar->setSelectedItemIdentifier(currentPane_->paneID());
        prefsWindow_->setToolbar(toolbar);
        prefsToolbar_ = toolbar;
    } else {
        debugLog(QStringLiteral("Only one pane: the window gets no toolbar"));
        prefsWindow_->setToolbar(nullptr);
        prefsToolbar_ = nullptr;
        delete toolbar;
    }
}

kit::ToolbarItem* LxPrefsController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
    kit::Toolbar*, const QString& identifier, bool) const {
    const auto found = prefsToolbarItems_.find(identifier);
    // Null for an identifier with no item, which the loop above then skips.
    return found == prefsToolbarItems_.end() ? nullptr : found->second.data();
}

void LxPrefsController::setToolbarDisplayMode(kit::Toolbar::DisplayMode mode) {
    // The stored mode also applies to every toolbar built later.
    toolbarDisplayMode_ = mode;
    if (prefsToolbar_) prefsToolbar_->setDisplayMode(mode);
}

// Height the visible toolbar takes: frame height minus content height minus any menu bar. For
// example, a frame of 300 with content of 240 and no menu bar gives 60; the result is 0 with no
// window, no toolbar or a hidden toolbar.
double ToolbarHeightForWindow(const kit::Window* window) {
    const kit::Toolbar* toolbar = window ? window->toolbar() : nullptr;
    if (!toolbar || !toolbar->isVisible()) return 0;
    const kit::View* content = window->contentView();
    return window->frame().height() - (content ? content->frame().height() : 0) -
           (window->menuBarWidget() ? window->menuBarWidget()->height() : 0);
}

// -- Panes of plug-ins

std::unique_ptr<LxPrefsController> LxPrefsController::initWithPanesSearchPathBundleExtension(
    const QString& searchPath, const QString& bundleExtension) {
    // Uses the constructor without built-in panes, so this controller holds only plug-in panes.
    auto controller = std::make_unique<LxPrefsController>(nullptr);
    controller->bundleExtension_ =
        bundleExtension.isEmpty() ? QStringLiteral("preferencePane") : bundleExtension;
    controller->searchPath_ =
        searchPath.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/panes")
                             : searchPath;
    const QDir folder(controller->searchPath_);
    // Only regular files with the extension, sorted by name, so plug-ins register in alphabetical
    // file order.
    const QStringList files = folder.entryList(
        {QStringLiteral("*.") + controller->bundleExtension_}, QDir::Files, QDir::Name);
    for (const QString& file : files) controller->activatePane(folder.filePath(file));
    return controller;
}

bool LxPrefsController::activatePane(const QString& path) {
    QPluginLoader loader(path);
    // instance() loads the library and returns its root object, or null with the reason in
    // errorString().
    QObject* root = loader.instance();
    if (!root) {
        debugLog(QStringLiteral("%1 is no plug-in: %2").arg(path, loader.errorString()));
        return false;
    }
    const QString className = QString::fromLatin1(root->metaObject()->className());
    auto* plugin = qobject_cast<LxPrefPanePlugin*>(root);
    // Class names are remembered, so a second file of an already loaded plug-in class adds
    // nothing.
    if (!plugin || pluginClasses_.contains(className)) {
        debugLog(QStringLiteral("%1 adds no panes").arg(path));
        return false;
    }
    pluginClasses_ << className;
    for (const std::shared_ptr<LxPrefPaneProtocol>& pane : plugin->preferencePanes())
        if (pane) activatePaneForController(pane);
    // True even when the plug-in returned only null panes.
    return true;
}

void LxPrefsController::showPreferencesWindow() {
    createPreferencesWindowAndDisplay(true);
}

void LxPrefsController::createPreferencesWindow() {
    // Also shows the window, the same as showPreferencesWindow.
    createPreferencesWindowAndDisplay(true);
}

void LxPrefsController::createPreferencesWindowAndDisplay(bool display) {
    if (prefsWindow_) {
        // An existing window is re-centred only while hidden, and only when alwaysOpensCentered_
        // asks for it.
        if (alwaysOpensCentered_ && !prefsWindow_->isVisible()) prefsWindow_->center();
        prefsWindow_->makeKeyAndOrderFront();
        return;
    }
    // This starting size is replaced by the first pane's frame when that pane loads.
    prefsWindow_ =
        new kit::Window(QRectF(0, 0, 350, 200), kit::Window::Titled | kit::Window::Closable);
    prefsWindow_->setTitle(QStringLiteral("Preferences"));
    prefsWindow_->setDelegate(this);
    prefsWindow_->center();
    ApplicationKeys::closeWithEscape(prefsWindow_);
    // The toolbar is built only now, because createPrefsToolbar discards it while there is no
    // window.
    createPrefsToolbar();

    // The first pane of the order becomes the default for the remembered selection.
    if (!panesOrder_.isEmpty())
        foundation::Defaults::standard().registerDefaults(
            {{kSelectedPaneKey, panesOrder_.first()}});

    const QString general = QStringLiteral("General");
    bool loaded = panesOrder_.contains(general) && loadPrefsPaneNamed(general, false);
    if (!loaded) {
        debugLog(QStringLiteral("Could not load the General pane"));
        for (const QString& id : panesOrder_) {
            if (id == general) continue;
            if ((loaded = loadPrefsPaneNamed(id, false))) break;
        }
    }
    if (!loaded) {
        debugLog(QStringLiteral("No pane could be loaded"));
        // With no loadable pane the empty window is thrown away and the user is told instead.
        destroyPreferencesWindow();
        showNotAvailableAlert();
        return;
    }
    if (display) prefsWindow_->makeKeyAndOrderFront();
}

void LxPrefsController::showNotAvailableAlert() {
    kit::Alert alert;
    alert.setMessageText(QStringLiteral("Preferences"));
    alert.setInformativeText(foundation::formatLocalizedWith(
        QStringLiteral("Preferences are not available for %@."),
        foundation::Bundle::infoValue(QStringLiteral("CFBundleName")).toString()));
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.runModal();
}

void LxPrefsController::destroyPreferencesWindow() {
    if (!prefsWindow_) return;
    kit::Window* window = prefsWindow_;
    // Cleared first, so anything reached during teardown sees no window.
    prefsWindow_ = nullptr;
    // The panes keep their views for the next window.
    window->setDelegate(nullptr);
    // The pane's view, or its scroller, is swapped out for a blank view so it is not deleted with
    // the window.
    if (kit::View* shown = window->contentView(); isPaneView(shownPaneView(shown)))
        dropTakenOut(window->setContentView(new kit::View(QRectF())));
    // No willClose here: the next window starts with no current pane.
    currentPane_ = nullptr;
    delete window;
}

bool LxPrefsController::isPaneView(const kit::View* view) const {
    if (!view) return false;
    for (const auto& [id, pane] : preferencePanes_)
        if (pane->hasView() && pane->paneView() == view) return true;
    return false;
}

kit::View* LxPrefsController::shownPaneView(kit::View* content) {
    auto* scroller = qobject_cast<kit::ScrollView*>(content);
    // Only a scroller marked by loadPrefsPaneNamed stands for its document view; any other view
    // stands for itself.
    return scroller && scroller->property(kPaneScrollerProperty).toBool() ? scroller->documentView()
                                                                          : content;
}

void LxPrefsController::dropTakenOut(kit::View* view) {
    if (!view) return;
    // A pane that scrolled leaves its scroller, which goes.
    if (kit::View* pane = shownPaneView(view); pane != view) {
        // The pane view is detached first, so deleting the scroller leaves it alive for its pane.
        if (pane) pane->removeFromSuperview();
        view->deleteLater();
        return;
    }
    // Pane views stay with their panes; the blank stand-ins go.
    if (!isPaneView(view)) view->deleteLater();
}

bool LxPrefsController::loadPrefsPaneNamed(const QString& paneID, bool display) {
    if (!prefsWindow_) {
        // The beep is the user's only sign that nothing happened.
        QApplication::beep();
        debugLog(QStringLiteral("The preferences window does not exist any more"));
        return false;
    }
    LxPrefPaneProtocol* pane = paneWithID(paneID);
    if (!pane) {
        debugLog(QStringLiteral("There is no pane %1").arg(paneID));
        return false;
    }
    kit::View* view = pane->paneView();
    if (!view) {
        debugLog(QStringLiteral("The view of pane %1 could not be loaded").arg(paneID));
        return false;
    }

    kit::Window* window = prefsWindow_;
    kit::View* old = window->contentView();
    // Reloading the pane already shown keeps its edits and skips its write-back.
    const bool samePane = shownPaneView(old) == view;
    if (!samePane) {
        if (currentPane_) currentPane_->willClose();
    }
    currentPane_ = pane;

    const QRectF oldContent = old ? old->frame() : window->contentRect();
    // Only a displayed switch to another pane shows a blank view of the old size while the window
    // animates.
    if (display && !samePane) {
        // The old pane is gone while the window resizes.
        dropTakenOut(window->setContentView(new kit::View(oldContent)));
    }

    // The new frame keeps the old top edge in bottom-up coordinates. Frame y 100, height 300,
    // content 260 and a pane of 400×350 give y = 100 + (260 − 350) = 10 and height 350 + 40 = 390,
    // so the top stays at 400.
    const QRectF f = window->frame();
    const double c = window->contentRect().height();
    const QRectF p = view->frame();
    // The top edge stays where it is: the window grows or shrinks at the bottom.
    const QRectF whole(f.x(), f.y() + (c - p.height()), p.width(), p.height() + (f.height() - c));
    // On a screen too small for the pane with the window manager's bars, the
    // window takes the height there is and the pane scrolls inside it.
    const QRectF screen = kit::Screen::visibleFrameFor(f);
    const QRectF frame = screen.isEmpty() ? whole
                                          : kit::Screen::fitFrame(whole, QSizeF(0, 0), screen,
                                                                  window->decorationMargins());
    // A fitted frame more than half a unit shorter than wanted counts as too short; the tolerance
    // absorbs rounding.
    const bool scrolls = frame.height() < whole.height() - 0.5;

    // Fills the controls before the view is shown and marks the pane as filled, so its later
    // write-back is allowed.
    pane->willShow();

    // The limits of the pane shown before must not hold the new frame back.
    window->setMinSize(QSizeF(0, 0));
    window->setMaxSize(QSizeF(kUnlimited, kUnlimited));
    // Animates and redraws only when the caller asked to display.
    window->setFrameDisplayAnimate(frame, display, display);
    kit::View* content = view;
    if (scrolls) {
        // A marked scroller that already holds this pane is reused as it is.
        auto* scroller = qobject_cast<kit::ScrollView*>(window->contentView());
        if (!scroller || shownPaneView(scroller) != view) {
            // The pane leaves the window before the scroller takes it.
            if (window->contentView() == view)
                dropTakenOut(window->setContentView(new kit::View(window->contentRect())));
            scroller = new kit::ScrollView(window->contentRect());
            scroller->setProperty(kPaneScrollerProperty, true);
            scroller->setHasVerticalScroller(true);
            scroller->setAutohidesScrollers(true);
            scroller->setDrawsBackground(false);
            if (view->superview()) view->removeFromSuperview();
            scroller->setDocumentView(view);
        }
        content = scroller;
    }
    // The content is swapped only when it differs, and the view handed back goes to dropTakenOut.
    if (window->contentView() != content) dropTakenOut(window->setContentView(content));
    kit::mnemonics::assign(window);

    // Only the sizes a pane allows: the frame as it is now, and unlimited in the
    // directions the pane may grow.
    const QSizeF size = window->frame().size();
    window->setMinSize(size);
    window->setMaxSize(QSizeF(pane->allowsHorizontalResizing() ? kUnlimited : size.width(),
                              pane->allowsVerticalResizing() ? kUnlimited : size.height()));

    // The title says the window holds the preferences, and which pane shows.
    window->setTitle(
        foundation::formatLocalizedWith(foundation::localized(QStringLiteral("prefsWindowTitle"),
                                                              QStringLiteral("Preferences — %@")),
                                        pane->paneDescription()));
    // Stored as the remembered selection.
    foundation::Defaults::standard().setObject(kSelectedPaneKey, paneID);
    if (kit::Toolbar* toolbar = window->toolbar()) toolbar->setSelectedItemIdentifier(paneID);

    // Called last, after the content, limits, title and toolbar selection are in place.
    pane->activated();
    return true;
}

void LxPrefsController::showPanes(const QStringList& order, const QString& paneID) {
    setPanesOrder(order);
    showPreferencesWindow();
    // Opening the window loads General or the first loadable pane, and then the requested pane
    // replaces it.
    loadPrefsPaneNamed(paneID, true);
}

void LxPrefsController::configurationReloaded() {
    // Only a pane that was already filled is refilled; the others fill on their next show.
    if (currentPane_ && currentPane_->gotLoaded()) currentPane_->willShow();
}

void LxPrefsController::prefsToolbarItemClicked(QObject* sender) {
    auto* item = qobject_cast<kit::ToolbarItem*>(sender);
    if (!item) return;
    // The pane shown keeps its edits.
    if (currentPane_ && currentPane_->paneID() == item->itemIdentifier()) return;
    loadPrefsPaneNamed(item->itemIdentifier(), true);
}

void LxPrefsController::windowWillClose(QObject*) {
    // Only the pane shown holds edits; the others were written when they were left.
    if (currentPane_) currentPane_->willClose();
}
