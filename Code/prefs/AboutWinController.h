#pragma once

#include "data/MyDate.h"
#include "platform/foundation/Updater.h"
#include "platform/kit/WindowController.h"

#include <QPointer>
#include <QString>

namespace kit {
class Button;
class ProgressIndicator;
class ScrollView;
class TextField;
class TextView;
}  // namespace kit

// The about window: the version and build date in one line, the credits, and
// a button that asks the updater for a newer version with a spinner while it
// looks. One instance for the application. Main thread only.
class AboutWinController final : public kit::WindowController, public foundation::UpdaterDelegate {
    Q_OBJECT
public:
    AboutWinController();
    ~AboutWinController() override;

    static AboutWinController* sharedWinController();
    static void resetSharedWinControllerForTesting();

    void showWindow(QObject* sender = nullptr) override;
    // The version line written anew in the date order now set (when the
    // window exists).
    static void updatePreferences();

    // The version as the build names it everywhere (the command line's
    // --version, the metainfo): "2.1.357" -> "2.1.357", "2.1" -> "2.1.0";
    // missing parts read as 0.
    static QString stringFromVersionString(const QString& version);
    // The build date in the user's date order (month/day/year or
    // day.month.year, no leading zeros).
    static QString stringFromMyDate(const MyDate& date);

    void checkForUpdates(QObject* sender);
    void updaterDidFinishLoadingAppcast(foundation::Updater* updater,
                                        const QByteArray& feed) override;

    QPointer<kit::TextField> gui_version;
    QPointer<kit::ProgressIndicator> gui_progress;
    QPointer<kit::Button> gui_checkUpdates;
    QPointer<kit::ScrollView> gui_scrollview;
    QPointer<kit::TextView> gui_textview;
    // What the last update check found out.
    QPointer<kit::TextField> gui_checkResult;

protected:
    kit::Window* loadWindow() override;

private:
    static foundation::Updater* updater();
    void showVersionLine();
};
