#pragma once

#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/SavePanel.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowController.h"
#include "platform/store/Event.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

// The export of events as .ics files from the window. File › Export… shows a
// sheet on the main window that asks what to export: the calendars checked in
// it (the selected one checked first), into one file or one file per calendar
// named after the calendar, or the events of the days selected in the year
// view. Then the save panel asks for the file (a folder chooser for one file
// per calendar), the files are written away from the window, each whole or
// not at all (a new file renamed over the old), never into the store's own
// folders, and a sheet says how many events went where, or why nothing did.
// The find panel hands its found events here (exportEventsOnWindow). There is
// one controller (sharedWinController). Main thread only.
class IcsExportSheetController final : public kit::WindowController {
    Q_OBJECT

public:
    // What the sheet exports.
    enum Scope : int { kScopeCalendars = 0, kScopeDays = 1 };
    enum Files : int { kOneFile = 0, kFilePerCalendar = 1 };

    static IcsExportSheetController* sharedWinController();
    // Drops the controller; the next sharedWinController makes a new one (tests).
    static void resetSharedWinController();

    IcsExportSheetController();
    ~IcsExportSheetController() override;

    // File › Export…: the sheet on the window (a message when there is
    // nothing to export). Nothing while an export is under way.
    void exportOnWindow(kit::Window* window);
    // The series of these events, each once, into one file the save panel
    // asks for on the window, proposed under `name`.
    void exportEventsOnWindow(const QList<calstore::EventPtr>& events, const QString& name,
                              kit::Window* window);

    Q_INVOKABLE void scopeChanged(QObject* sender = nullptr);
    Q_INVOKABLE void calendarToggled(QObject* sender = nullptr);
    Q_INVOKABLE void cancelPressed(QObject* sender = nullptr);
    Q_INVOKABLE void okPressed(QObject* sender = nullptr);

    // -- The sheet, its controls and state, exposed for tests.
    kit::Window* sheet();
    bool isSheetUp() const;
    bool isBusy() const { return busy_; }
    kit::PopUpButton* scopePopUp() const { return gui_scope; }
    kit::PopUpButton* filesPopUp() const { return gui_files; }
    // The checkbox of the calendar with that UID; null when it is not listed.
    kit::Button* calendarCheckbox(const QString& uid) const;
    int numberOfCalendarCheckboxes() const { return int(gui_checkboxes.size()); }
    kit::TextField* noteLabel() const { return gui_note; }
    kit::Button* exportButton() const { return gui_exportButton; }
    kit::Button* cancelButton() const { return gui_cancelButton; }
    kit::SavePanel* savePanel() const { return savePanel_; }
    kit::OpenPanel* folderPanel() const { return folderPanel_; }
    // The sheet that says what was done (or why nothing was); none when not up.
    kit::Alert* resultAlert() const { return alert_.get(); }

protected:
    kit::Window* loadWindow() override;

private:
    // One file to write: its path and what it holds (the store calendars or
    // the events).
    struct Target {
        QString path;
        QStringList calendarUids;
        QList<calstore::EventPtr> events;
    };
    QStringList checkedCalendarUids() const;
    QList<calstore::EventPtr> eventsOfSelectedDays() const;
    void updateControls();
    void askForFile(const QString& name, const QList<calstore::EventPtr>& events,
                    const QStringList& calendarUids);
    void askForFolder(const QStringList& calendarUids);
    void writeInFolder(const QString& folder, const QStringList& calendarUids);
    void write(const QList<Target>& targets);
    // Why the path may not be written to (inside the store); empty when it may.
    static QString refusal(const QString& path);
    // What the export did, or why it did nothing: a failure wears the
    // warning icon, a plain report the informational one.
    void showAlert(const QString& message, const QString& details,
                   kit::Alert::Style style = kit::Alert::Style::Informational);

    QPointer<kit::Window> host_;
    QPointer<kit::Window> gui_theSheet;
    QPointer<kit::PopUpButton> gui_scope;
    QPointer<kit::PopUpButton> gui_files;
    QPointer<kit::TextField> gui_filesLabel;
    QPointer<kit::ScrollView> gui_calendars;
    QList<QPointer<kit::Button>> gui_checkboxes;
    QStringList checkboxUids_;  // the calendar of each checkbox
    QPointer<kit::TextField> gui_note;
    QPointer<kit::Button> gui_cancelButton;
    QPointer<kit::Button> gui_exportButton;
    QPointer<kit::SavePanel> savePanel_;
    QPointer<kit::OpenPanel> folderPanel_;
    std::unique_ptr<kit::Alert> alert_;
    std::unique_ptr<kit::Alert> replaceAlert_;
    std::vector<QDate> days_;  // the selected days when the sheet came up
    bool busy_ = false;        // from the sheet's Export until the files are written
};
