#pragma once

#include "platform/kit/Toolbar.h"
#include "platform/kit/Window.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class LxPrefPaneProtocol;

// The panes a plug-in of the panes folder adds: its root object answers this
// interface (the plug-in's principal class).
class LxPrefPanePlugin {
public:
    virtual ~LxPrefPanePlugin() = default;
    virtual std::vector<std::shared_ptr<LxPrefPaneProtocol>> preferencePanes() = 0;
};
#define LxPrefPanePlugin_iid "org.zolt.LxPrefPanePlugin/1"
Q_DECLARE_INTERFACE(LxPrefPanePlugin, LxPrefPanePlugin_iid)

// The height the window's toolbar takes above its content: 0 when the window
// has no toolbar or it is hidden.
double ToolbarHeightForWindow(const kit::Window* window);

// The one preferences window: a small titled window whose toolbar offers one
// item per listed pane and whose content is the view of the pane shown. The
// six panes are registered at start; callers choose which the toolbar offers,
// show the window and switch it to one pane. The window is resized to each
// pane's view with its top edge held in place; panes are told when they are
// shown and left, and the pane shown writes its settings back when the window
// closes. Main thread only.
class LxPrefsController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kSelectedPaneKey = QStringLiteral("Selected Preferences Pane");

    // The one controller, made with the six panes on first use.
    static LxPrefsController* sharedWinController();
    // The one controller when it was made, else null.
    static LxPrefsController* existingWinController();
    static int version() { return 2; }

    // A controller with the six panes (tests make their own).
    LxPrefsController();
    // A controller with no panes (for tests that register their own).
    explicit LxPrefsController(std::nullptr_t);
    // A controller with the panes of the plug-ins in a folder: the files whose
    // names end in "." and `bundleExtension` ("preferencePane" when empty) in
    // `searchPath` (the folder "panes" beside the program when empty). The program
    // itself uses the built-in panes only.
    static std::unique_ptr<LxPrefsController> initWithPanesSearchPathBundleExtension(
        const QString& searchPath, const QString& bundleExtension);
    static std::unique_ptr<LxPrefsController> initWithPanesSearchPath(const QString& searchPath) {
        return initWithPanesSearchPathBundleExtension(searchPath, QString());
    }
    static std::unique_ptr<LxPrefsController> initWithBundleExtension(const QString& extension) {
        return initWithPanesSearchPathBundleExtension(QString(), extension);
    }
    // Loads one plug-in and registers its panes; false when it is no pane
    // plug-in or its class was loaded already.
    bool activatePane(const QString& path);
    QString bundleExtension() const { return bundleExtension_; }
    QString searchPath() const { return searchPath_; }
    ~LxPrefsController() override;

    // Registers the pane under its ID and lists it last.
    void activatePaneForController(std::shared_ptr<LxPrefPaneProtocol> pane);
    // Lists the panes the toolbar offers; IDs without a pane are dropped.
    void setPanesOrder(const QStringList& order);
    QStringList panesOrder() const { return panesOrder_; }
    QStringList loadedPanes() const;
    LxPrefPaneProtocol* paneWithID(const QString& paneID) const;
    LxPrefPaneProtocol* currentPane() const { return currentPane_; }

    void showPreferencesWindow();
    void createPreferencesWindow();
    // Creates the window when there is none (showing a pane that loads, or the
    // "not available" alert when none does), else brings it forward.
    void createPreferencesWindowAndDisplay(bool display);
    void destroyPreferencesWindow();
    kit::Window* preferencesWindow() const { return prefsWindow_; }

    // Switches the window to the pane; false when there is no window, no such
    // pane, or its view cannot be made.
    bool loadPrefsPaneNamed(const QString& paneID, bool display);
    bool loadPreferencePaneNamed(const QString& paneID) { return loadPrefsPaneNamed(paneID, true); }

    // What every caller does: the panes listed, the window shown, the pane chosen.
    void showPanes(const QStringList& order, const QString& paneID);

    // The settings were read again: the pane shown fills its controls afresh so
    // that closing the window does not write the old values back.
    void configurationReloaded();

    void createPrefsToolbar();
    kit::Toolbar::DisplayMode toolbarDisplayMode() const { return toolbarDisplayMode_; }
    void setToolbarDisplayMode(kit::Toolbar::DisplayMode mode);
    // The kit's toolbar has one size.
    int toolbarSizeMode() const { return toolbarSizeMode_; }
    // Windows here have no textured style.
    bool usesTexturedWindow() const { return usesTexturedWindow_; }

    // -- What the toolbar is built from: the listed panes, each its own item.
    QStringList toolbarAllowedItemIdentifiers(kit::Toolbar*) const { return panesOrder_; }
    QStringList toolbarDefaultItemIdentifiers(kit::Toolbar*) const { return panesOrder_; }
    QStringList toolbarSelectableItemIdentifiers(kit::Toolbar*) const { return panesOrder_; }
    kit::ToolbarItem* toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        kit::Toolbar*, const QString& identifier, bool willBeInserted) const;
    Q_INVOKABLE void prefsToolbarItemClicked(QObject* sender);
    Q_INVOKABLE void windowWillClose(QObject* window);

private:
    void registerBuiltInPanes();
    void debugLog(const QString& message) const;
    void showNotAvailableAlert();
    bool isPaneView(const kit::View* view) const;
    // The pane view a content view shows: itself, or the pane inside the
    // scroller a pane too tall for the screen is shown in.
    static kit::View* shownPaneView(kit::View* content);
    void dropTakenOut(kit::View* view);

    QPointer<kit::Window> prefsWindow_;
    std::map<QString, std::shared_ptr<LxPrefPaneProtocol>> preferencePanes_;
    QStringList panesOrder_;
    LxPrefPaneProtocol* currentPane_ = nullptr;
    QPointer<kit::Toolbar> prefsToolbar_;
    std::map<QString, QPointer<kit::ToolbarItem>> prefsToolbarItems_;
    kit::Toolbar::DisplayMode toolbarDisplayMode_ = kit::Toolbar::DisplayMode::IconAndLabel;
    int toolbarSizeMode_ = 0;
    bool usesTexturedWindow_ = false;
    QString bundleExtension_;
    QString searchPath_;
    QStringList pluginClasses_;
    bool alwaysShowsToolbar_ = false;
    bool alwaysOpensCentered_ = true;
    bool debug_ = false;
};
