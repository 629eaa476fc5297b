#pragma once

#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowController.h"
#include "platform/store/IcsImport.h"

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>

// The import of .ics files from the window: a file chooser, then a sheet on
// the main window that shows what the files hold before anything is written
// (the number of events, the first titles and dates, what cannot be imported
// and why, how many are in the target already) and asks for the target among
// the writable calendars and what an event already there does. The files are
// read and written in background jobs, with progress and Cancel (which writes
// nothing); a sheet then says what was done. There is one controller
// (sharedWinController). Main thread only.
class IcsImportSheetController final : public kit::WindowController {
    Q_OBJECT

public:
    static IcsImportSheetController* sharedWinController();
    // Drops the controller; the next sharedWinController makes a new one (tests).
    static void resetSharedWinController();

    IcsImportSheetController();
    ~IcsImportSheetController() override;

    // File › Import…: the file chooser as a sheet on the window, then the import.
    void chooseFilesOnWindow(kit::Window* window);
    // Reads the files and shows the sheet; the calendar with that UID is the
    // first choice of target when it can take events (else the selected one).
    // Nothing while an import is under way.
    void importFilesOnWindow(const QStringList& paths, const QString& calendarUid,
                             kit::Window* window);

    Q_INVOKABLE void targetChanged(QObject* sender = nullptr);
    Q_INVOKABLE void cancelPressed(QObject* sender = nullptr);
    Q_INVOKABLE void okPressed(QObject* sender = nullptr);

    // -- The sheet, its controls and state, exposed for tests.
    kit::Window* sheet();
    bool isSheetUp() const;
    bool isBusy() const { return busy_; }
    kit::OpenPanel* openPanel() const { return panel_; }
    kit::TextField* headlineLabel() const { return gui_headline; }
    kit::TextField* contentsLabel() const { return gui_contents; }
    kit::TextField* alreadyLabel() const { return gui_already; }
    kit::PopUpButton* targetPopUp() const { return gui_target; }
    kit::PopUpButton* duplicatePopUp() const { return gui_duplicates; }
    kit::PopUpButton* cancellationPopUp() const { return gui_cancellations; }
    kit::ProgressIndicator* progress() const { return gui_progress; }
    kit::Button* cancelButton() const { return gui_cancelButton; }
    kit::Button* importButton() const { return gui_importButton; }
    // The sheet that says what was done (or why nothing was); none when not up.
    kit::Alert* resultAlert() const { return alert_.get(); }

protected:
    kit::Window* loadWindow() override;

private:
    void showFiles(const QList<calstore::ImportFile>& files, const QString& calendarUid);
    void showResult(const calstore::ImportResult& result);
    // What the import did, or why it did nothing: a failure wears the
    // warning icon, a plain report the informational one.
    void showAlert(const QString& message, const QString& details,
                   kit::Alert::Style style = kit::Alert::Style::Informational);
    void showWritten(qint64 done, qint64 total);
    QString targetUid() const;

    QPointer<kit::Window> host_;
    QPointer<kit::OpenPanel> panel_;
    QPointer<kit::Window> gui_theSheet;
    QPointer<kit::TextField> gui_headline;
    QPointer<kit::TextField> gui_contents;
    QPointer<kit::TextField> gui_already;
    QPointer<kit::PopUpButton> gui_target;
    QPointer<kit::PopUpButton> gui_duplicates;
    QPointer<kit::TextField> gui_cancellationsLabel;
    QPointer<kit::PopUpButton> gui_cancellations;
    QPointer<kit::ProgressIndicator> gui_progress;
    QPointer<kit::Button> gui_cancelButton;
    QPointer<kit::Button> gui_importButton;
    std::unique_ptr<kit::Alert> alert_;
    QList<calstore::ImportFile> files_;
    QList<calstore::ImportEvent> events_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool busy_ = false;  // reading or writing
    bool writing_ = false;
};
