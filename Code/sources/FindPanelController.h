#pragma once

#include "data/Calendar.h"
#include "data/EventDay.h"
#include "data/EventFinder.h"
#include "data/appPref.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowController.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class EventHoverController;
namespace foundation {
class ManualClock;
class Timer;
}  // namespace foundation
namespace kit {
class Event;
}

// The find panel: a window of its own in which the user types a search text,
// chooses the search mode, the event fields searched and up to three
// filters, and gets the list of matching events, which opens the event hover
// and deletes the selected events. It drives the shared EventFinder and
// hears its hits. There is one controller (sharedWinController).
//
// Main thread only, except the deletion's store writes.
class FindPanelController final : public kit::WindowController,
                                  public EventFinderController,
                                  public kit::TableViewDataSource,
                                  public kit::TableViewDelegate {
    Q_OBJECT

public:
    // Seconds after a change notification until the search runs again.
    static constexpr double kReSearchDelay = 0.8;
    // Seconds of quiet in the search field after which what was typed is searched.
    static constexpr double kTypingPause = 0.25;
    // The height the options pane grows by for the date range of a full search.
    static constexpr float kDateRowsHeight = 20;

    static FindPanelController* sharedWinController();
    static FindPanelController* existingWinController();
    static void resetSharedWinController();  // tests

    FindPanelController();
    ~FindPanelController() override;

    Q_INVOKABLE void showWindow(QObject* sender = nullptr) override;
    // Opens the panel searching that calendar only: its filter on, with the
    // calendar chosen (and kept for the next opening).
    void showWindowForCalendar(const CalendarPtr& calendar);
    bool windowOpen() const { return _windowIsOpen; }
    Q_INVOKABLE void closeWindow(QObject* sender = nullptr);

    // The search request of the search field, and the decision it takes.
    // Return searches at once.
    Q_INVOKABLE void findEnterPressed(QObject* sender = nullptr);
    void find(const QString& text);
    // Typing in the search field searches what it holds after a pause of
    // kTypingPause; until then the list's rows belong to the text before, and
    // they are neither selected nor deleted.
    Q_INVOKABLE void controlTextDidChange(QObject* sender = nullptr);
    bool typingPauseRunning() const;
    bool listIsStale() const { return listStale_; }
    // The clock the typing pause counts on; null (the default) for the event
    // loop's. Tests step a manual one.
    void setTypingClock(foundation::ManualClock* clock);
    // The clock the searches again after a change count on; null (the
    // default) for the event loop's. Tests step a manual one.
    void setReSearchClock(foundation::ManualClock* clock);

    Q_INVOKABLE void searchModeChanged(QObject* sender);
    Q_INVOKABLE void searchFieldChanged(QObject* sender);
    Q_INVOKABLE void searchFilterChanged(QObject* sender);
    Q_INVOKABLE void searchDatesChanged(QObject* sender);
    QString textForOptions();

    // EventFinderController
    void searchFoundEvent(const EventDayPtr& eventDay) override;
    void searchFoundEvents(const std::vector<EventDayPtr>& eventDays) override;
    void invalidateFoundEvent(const EventDayPtr& eventDay) override;
    void invalidateFoundEvents(const std::vector<EventDayPtr>& eventDays) override;
    // Takes the gathered withdrawn hits out of the list, in one pass.
    void applyWithdrawals();
    void searchComplete() override;

    // Results table
    int numberOfRowsInTableView(kit::TableView* table) override;
    QVariant tableViewObjectValueForTableColumnRow(kit::TableView* table, kit::TableColumn* column,
                                                   int row) override;
    bool tableViewShouldEditTableColumnRow(kit::TableView*, kit::TableColumn*, int) override {
        return false;
    }
    void tableViewSelectionDidChange(kit::TableView* table) override;
    Q_INVOKABLE void doubleClick(QObject* sender = nullptr);
    // Each scroll of the list (from FindPanelScroller), and each move of the window.
    void viewFrameChanged(QObject* sender = nullptr);
    // Window delegate.
    Q_INVOKABLE void windowDidMove(QObject* window = nullptr);
    // The window was resized (by the user, step by step): the list takes the
    // new size of its clip view and the hover its row's new place.
    Q_INVOKABLE void windowDidResize(QObject* window = nullptr);
    Q_INVOKABLE void windowWillClose(QObject* window = nullptr);
    // The Delete and Forward Delete keys with a selection open the delete sheet.
    bool handleKeyDown(int keyCode);
    void keyDown(const kit::Event& event) override;

    // Export… writes the found events, each series once and as stored, into
    // one .ics file (through the export of the window). Enabled while the list
    // holds the hits of the text in the field.
    Q_INVOKABLE void exportPressed(QObject* sender = nullptr);

    // Deletion of the selected found events.
    Q_INVOKABLE void deletePressed(QObject* sender = nullptr);
    void openDeleteSheet();
    Q_INVOKABLE void cancelDeletePressed(QObject* sender = nullptr);
    Q_INVOKABLE void okDeletePressed(QObject* sender = nullptr);

    // How one found event is removed from the store (YearViewEventLoader's
    // deleteEvent by default; tests inject failures). Any thread.
    using EventDeleter = std::function<bool(const EventDayPtr&)>;
    void setEventDeleter(EventDeleter deleter) { deleter_ = std::move(deleter); }

    // The row's anchor for the hover, in the table's coordinates.
    QRectF anchorRectOfRow(int row) const;
    // The day of `start` as the date-order preference writes it.
    static QString dateText(const QDateTime& start, bool monthFirst);
    // The preferences changed: the results show their dates afresh.
    void updatePreferences();

    // -- The results, the search state and the controls, exposed for tests.
    const std::vector<EventDayPtr>& results() const { return results_; }
    QString searchString() const { return searchString_; }
    bool searchOptionsChanged() const { return searchOptionsChanged_; }
    appPref& prefs() { return prefs_; }
    int searchRequests() const { return searchRequests_; }
    bool deleteSheetOpen() const { return deleteSheetOpen_; }
    int failedDeletions() const { return failedDeletions_; }
    bool deleting() const { return deleting_; }
    kit::TextField* searchField() const { return gui_searchText; }
    CollapsablePanel* optionsPane() const { return gui_optionsPane; }
    kit::Matrix* modeMatrix() const { return gui_smode; }
    kit::DatePicker* fromDate() const { return gui_fromDate; }
    kit::DatePicker* toDate() const { return gui_toDate; }
    kit::Button* fieldCheckbox(int index) const;   // 0 title .. 4 uid
    kit::Button* filterCheckbox(int index) const;  // 0 type, 1 recurrence, 2 calendar
    kit::PopUpButton* filterPopUp(int index) const;
    kit::TableView* resultsTable() const { return gui_resultsTable; }
    kit::ScrollView* resultsScrollView() const { return gui_resultsScrollView; }
    kit::TextField* footer() const { return gui_footer; }
    kit::ProgressIndicator* progress() const { return gui_progress; }
    kit::Button* deleteButton() const { return gui_deleteButton; }
    kit::Button* exportButton() const { return gui_exportButton; }
    kit::Window* deleteSheet() const { return gui_deleteSheet; }
    kit::TextField* deleteText() const { return gui_deleteText; }
    kit::Button* okDeleteButton() const { return gui_okDelete; }
    kit::Button* cancelDeleteButton() const { return gui_cancelDelete; }
    QImage typeImage(const EventDayPtr& eventDay) const;

protected:
    kit::Window* loadWindow() override;

private:
    void awakeFromNib();
    void readOptions();
    void setupEntries();
    void writeOptions();
    void eventDataChanged();
    void setFullModeControls(bool full);
    void showHoverForSelectedRow(bool scroll);
    // The event hover open from this list and the selected row it follows;
    // without a selected row the hover is closed and null is answered.
    EventHoverController* followingHover(int& row);
    void performDelete(const std::vector<EventDayPtr>& entries);
    void updateDeleteProgress(const EventDayPtr& entry, bool deleted);
    // A series left the store: the entry and every other occurrence of its
    // UID in that calendar (in any calendar when `calendarUid` is empty) leave
    // the list at once, the selection keeps its other rows, and the hover
    // opened from the list closes when it shows that series.
    void dropSeries(const EventDayPtr& entry, const QString& uid, const QString& calendarUid);
    // The delete sheet names the events that could not be deleted; its OK
    // closes it.
    void reportNotDeleted();
    void deleteDidEndSheet();
    void reloadTable();
    void updateExportButton();

    QPointer<kit::TextField> gui_searchText;
    QPointer<CollapsablePanel> gui_optionsPane;
    QPointer<kit::Matrix> gui_smode;
    QPointer<kit::TextField> gui_fromLabel, gui_toLabel;
    QPointer<kit::DatePicker> gui_fromDate, gui_toDate;
    QPointer<kit::Button> gui_sfieldTitle, gui_sfieldLocation, gui_sfieldAttendees, gui_sfieldNotes,
        gui_sfieldUid;
    QPointer<kit::Button> gui_sfilterType, gui_sfilterRecurrence, gui_sfilterCalendar;
    QPointer<kit::PopUpButton> gui_sfilterTypeSelect, gui_sfilterRecurrenceSelect,
        gui_sfilterCalendarSelect;
    QPointer<kit::ScrollView> gui_resultsScrollView;
    QPointer<kit::TableView> gui_resultsTable;
    QPointer<kit::TextField> gui_footer;
    QPointer<kit::ProgressIndicator> gui_progress;
    QPointer<kit::Button> gui_deleteButton;
    QPointer<kit::Button> gui_exportButton;
    QPointer<kit::Window> gui_deleteSheet;
    QPointer<kit::TextField> gui_deleteText;
    QPointer<kit::Button> gui_cancelDelete, gui_okDelete;
    QPointer<kit::ProgressIndicator> gui_deleteProgress;

    bool _windowIsOpen = false;
    QImage typeImgMark, typeImgNote, typeImgHoliday, typeImgBirthday, typeImgEvent;
    appPref prefs_;
    std::shared_ptr<EventFinder> finder_;
    QString searchString_;
    std::vector<EventDayPtr> results_;
    // Withdrawn hits not yet taken out of results_, and whether a turn of the
    // event loop is asked to take them out.
    std::vector<EventDayPtr> withdrawing_;
    bool withdrawalQueued_ = false;
    bool searchOptionsChanged_ = true;
    bool deleteSheetOpen_ = false;
    bool deleting_ = false;  // from OK until the last entry's update
    int deleteProgress_ = 0;
    int failedDeletions_ = 0;
    QStringList notDeleted_;          // the titles of the entries the last deletion left
    bool reportingFailures_ = false;  // the delete sheet names them
    std::vector<int> selection_;
    int searchRequests_ = 0;
    foundation::ManualClock* typingClock_ = nullptr;
    std::unique_ptr<foundation::Timer> typingPause_;
    foundation::ManualClock* reSearchClock_ = nullptr;
    // One per change waiting to search again; one that has fired is used again.
    std::vector<std::unique_ptr<foundation::Timer>> reSearches_;
    // The field's text differs from the one the list was found for.
    bool listStale_ = false;
    EventDeleter deleter_;
};
