/*
 * Runs the about window: a name and a version line, credits loaded as HTML, and an update check
 * showing a spinner and a result label. The shared instance sits in a function-local static
 * pointer. The first constructed controller registers itself there, and its destructor clears it.
 * loadWindow builds the widgets and keeps QPointers to them. showWindow resets them each time the
 * window is shown. The update button calls PrefUpdate::startUpdateCheck, and the updater's
 * callback updaterDidFinishLoadingAppcast hands the fetched feed to PrefUpdate::endUpdateCheck
 * with the same spinner and label.
 */
#include "prefs/AboutWinController.h"

#include "data/DateTexts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/kit/Button.h"
#include "platform/kit/Font.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "prefs/PrefUpdate.h"
#include "shell/AppDelegate.h"
#include "shell/ApplicationKeys.h"

#include <QRegularExpression>

namespace {

// A reference is returned so callers can both read the slot and assign to it.
AboutWinController*& sharedInstance() {
    static AboutWinController* shared = nullptr;
    return shared;
}

}  // namespace

// Only the first controller becomes shared. Later ones are not registered, and their destructors
// leave the slot alone.
AboutWinController::AboutWinController() {
    if (!sharedInstance()) sharedInstance() = this;
}

AboutWinController::~AboutWinController() {
    // The controller detaches from the updater only while it is still that updater's delegate, so
    // a delegate set by other code stays in place.
    if (foundation::Updater* u = updater(); u && u->delegate() == this) u->setDelegate(nullptr);
    if (sharedInstance() == this) sharedInstance() = nullptr;
    delete window();
}

AboutWinController* AboutWinController::sharedWinController() {
    // The result of new is not kept, because the constructor stores itself in the slot, which is
    // read back on the next line.
    if (!sharedInstance()) new AboutWinController;
    AboutWinController* shared = sharedInstance();
    shared->window();
    return shared;
}

void AboutWinController::resetSharedWinControllerForTesting() {
    // The destructor clears the slot, so the next sharedWinController builds a fresh controller.
    // When there is no instance, this deletes a null pointer and does nothing.
    delete sharedInstance();
}

foundation::Updater* AboutWinController::updater() {
    AppDelegate* app = AppDelegate::obj();
    return app ? app->sparkleUpdater : nullptr;
}

kit::Window* AboutWinController::loadWindow() {
    // The frames count y up from the bottom edge. For example, the credits span y 92 to 310, below
    // the version line at 322, and the button spans 16 to 44.
    const double width = 420, height = 400;
    auto* window = new kit::Window(QRectF(0, 0, width, height));
    ApplicationKeys::closeWithEscape(window);
    window->setTitle(
        foundation::localized(QStringLiteral("aboutWindowTitle"), QStringLiteral("About Zolt")));
    kit::View* content = window->contentView();

    auto* name = kit::TextField::labelWithString(QStringLiteral("Zolt"),
                                                 QRectF(20, height - 52, width - 40, 32));
    name->setTextFont(kit::Font::boldSystemFont(22));
    name->setAlignment(kit::TextAlignment::Center);
    content->addSubview(name);
    gui_version =
        kit::TextField::labelWithString(QString(), QRectF(20, height - 78, width - 40, 20));
    gui_version->setAlignment(kit::TextAlignment::Center);
    content->addSubview(gui_version);

    gui_scrollview = new kit::ScrollView(QRectF(20, 92, width - 40, height - 182));
    gui_scrollview->setHasVerticalScroller(true);
    gui_textview = new kit::TextView(QRectF(0, 0, width - 40, height - 182));
    gui_textview->setEditable(false);
    gui_textview->setSelectable(true);
    gui_textview->setAccessibleName(
        foundation::localized(QStringLiteral("aboutCredits"), QStringLiteral("Credits")));
    gui_scrollview->setDocumentView(gui_textview);
    content->addSubview(gui_scrollview);

    gui_checkUpdates = new kit::Button(QRectF(width - 200, 16, 180, 28));
    gui_checkUpdates->setTitle(foundation::localized(QStringLiteral("aboutCheckForUpdates"),
                                                     QStringLiteral("Check for Updates\u2026")));
    gui_checkUpdates->setActionHandler([this](QObject* s) { checkForUpdates(s); });
    content->addSubview(gui_checkUpdates);
    gui_progress = new kit::ProgressIndicator(QRectF(20, 24, 120, 12));
    gui_progress->setIndeterminate(true);
    content->addSubview(gui_progress);
    // What the last check found out, between the credits and the button.
    gui_checkResult = kit::TextField::labelWithString(QString(), QRectF(20, 52, width - 40, 34));
    gui_checkResult->setWraps(true);
    gui_checkResult->setTextFont(kit::Font::systemFont(kit::Font::smallSystemFontSize()));
    content->addSubview(gui_checkResult);
    return window;
}

QString AboutWinController::stringFromVersionString(const QString& version) {
    // Reads "major.minor.build" from the start; reading stops at the first
    // part that does not fit, and what was not read counts as 0.
    static const QRegularExpression parts(QStringLiteral(R"(^\s*(\d+)(?:\.(\d+)(?:\.(\d+))?)?)"));
    // "2.1" captures 2 and 1, and the third capture is empty, so toInt gives 0 and the result is
    // "2.1.0". " 3.4.5-beta" gives "3.4.5", and "v2" does not match, so it gives "0.0.0".
    int numbers[3] = {0, 0, 0};
    const auto match = parts.match(version);
    if (match.hasMatch())
        for (int i = 0; i < 3; ++i) numbers[i] = match.captured(i + 1).toInt();
    return QStringLiteral("%1.%2.%3").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

QString AboutWinController::stringFromMyDate(const MyDate& date) {
    return DateTexts::numericDate(QDate(date.yearNum(), date.monthNum(), date.dayNum()));
}

void AboutWinController::showVersionLine() {
    if (!gui_version) return;
    const MyDatePtr built = AppDelegate::appBuildDate();
    // Without a build date, the date slot in the template stays empty.
    const QString dateText = built ? stringFromMyDate(*built) : QString();
    const QString versionText = stringFromVersionString(AppDelegate::appVersion());
    gui_version->setStringValue(foundation::formatLocalizedWith(
        foundation::localized(QStringLiteral("appVersionAndBuildDateTemplate"),
                              QStringLiteral("%@ - %@")),
        versionText, dateText));
}

void AboutWinController::updatePreferences() {
    // Only an existing shared controller is refreshed. None is created here.
    if (AboutWinController* about = sharedInstance()) about->showVersionLine();
}

void AboutWinController::showWindow(QObject* sender) {
    kit::Window* w = window();
    // With no window there is nothing to reset or show.
    if (!w) return;
    showVersionLine();
    gui_progress->stopAnimation();
    gui_progress->setHidden(true);
    gui_checkResult->setStringValue(QString());
    // The credits are read from the bundle again on every showing.
    gui_textview->setHtml(QString::fromUtf8(
        foundation::Bundle::resourceData(QStringLiteral("Credits"), QStringLiteral("html"))));
    gui_scrollview->setScrollerStyle(kit::Scroller::Style::Overlay);
    w->center();
    kit::WindowController::showWindow(sender);
}

void AboutWinController::checkForUpdates(QObject*) {
    // The spinner and result label are passed along with this, the object the destructor detaches
    // from the updater's delegate.
    PrefUpdate::startUpdateCheck(gui_progress, gui_checkResult, this);
}

void AboutWinController::updaterDidFinishLoadingAppcast(foundation::Updater* u,
                                                        const QByteArray& feed) {
    // The same two widgets are passed here as to startUpdateCheck. Because they are QPointers, any
    // widget already deleted arrives as null.
    PrefUpdate::endUpdateCheck(gui_progress, gui_checkResult, u, this, feed);
}
