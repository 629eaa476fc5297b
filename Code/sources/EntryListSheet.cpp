/*
 * Gives the birthday and holiday list sheets their shared machinery: building the sheet, reading
 * typed day-and-month dates, editing table cells, adding and removing rows, taking rows from a
 * loading thread, and writing the result to the event store. A load is tagged with the number that
 * beginLoad returns, and rows reach rows_ on the main thread only while that number is still
 * current. On OK, writeAndEnd removes deleted rows first, then saves each changed row, moving the
 * year pages along with every store change that succeeds. The rows that failed are collected in
 * unwritten_ and unremoved_ and named in an alert after the sheet ends. Test hooks can inject
 * store refusals and pause the loading thread.
 */
#include "sources/EntryListSheet.h"

#include "data/CalendarSources.h"
#include "data/MyEventStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/AttributedString.h"
#include "platform/kit/Event.h"
#include "platform/kit/Font.h"
#include "platform/kit/Image.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableColumn.h"
#include "platform/store/StoreError.h"
#include "shell/HoverPanels.h"
#include "sources/SourceSheetBuilder.h"

#include <QDate>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace {

// Key codes compared with kit::Event::keyCode() in keyDown: space adds a row, and either delete
// code removes the selected rows.
constexpr int kKeySpace = 49;
constexpr int kKeyDelete = 51;
constexpr int kKeyForwardDelete = 117;

// Test hooks shared by all sheets and threads; the mutex guards both functions, which may be set
// from a test while a loading thread reads them.
struct Hooks {
    std::mutex mutex;
    std::function<bool(bool, const calstore::EventPtr&)> fault;
    std::function<void()> load;
};

Hooks& hooks() {
    // Function-local static, built on first use by either the setters or the readers.
    static Hooks made;
    return made;
}

bool injectedFault(bool saving, const calstore::EventPtr& event) {
    // The function is copied out under the lock and called after it is released, so a fault
    // callback may itself set hooks without deadlocking.
    std::function<bool(bool, const calstore::EventPtr&)> fault;
    {
        std::lock_guard lock(hooks().mutex);
        fault = hooks().fault;
    }
    // With no fault installed this is false, and the real store call goes ahead.
    return fault && fault(saving, event);
}

// Reads an integer as a scanner does: blanks first, then an optional sign and
// digits. Nothing is taken when there are no digits.
bool scanInt(const QString& text, int& at, int& value) {
    // Works on a copy of the position: on failure `at` is left untouched, so the caller's scan
    // stays where it was.
    int i = at;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    // A sign followed by no digits ("-x") still fails below, because `digits` is taken after the
    // sign.
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    const int digits = i;
    qint64 number = 0;
    while (i < text.size() && text.at(i).isDigit()) {
        // Anything this long is out of range anyway; it must not overflow.
        if (number < 1000000) number = number * 10 + text.at(i).digitValue();
        ++i;
    }
    if (i == digits) return false;
    value = int(negative ? -number : number);
    at = i;
    return true;
}

// Moves past the separator only when it is there; otherwise `at` stays put, and the next scanInt
// skips the blanks itself.
void skipSeparator(const QString& text, int& at, QChar separator) {
    int i = at;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    if (i < text.size() && text.at(i) == separator) at = i + 1;
}

// dayOf and monthOf give the day and month that removeFromPages passes to the year pages for an
// event's start.
int dayOf(const calstore::EventPtr& event) {
    return MyDate::dateWithNSDate(event->startDate())->dayNum();
}

int monthOf(const calstore::EventPtr& event) {
    return MyDate::dateWithNSDate(event->startDate())->monthNum();
}

}  // namespace

namespace testhooks {

// An empty function clears the fault, because injectedFault tests it before calling.
void setEntryStoreFault(std::function<bool(bool, const calstore::EventPtr&)> fails) {
    std::lock_guard lock(hooks().mutex);
    hooks().fault = std::move(fails);
}

void setEntryLoadHook(std::function<void()> hook) {
    std::lock_guard lock(hooks().mutex);
    hooks().load = std::move(hook);
}

}  // namespace testhooks

EntryListSheet::~EntryListSheet() {
    // Rows still on their way from a loading thread find no load to join.
    ++load_;
    sourcesheets::endIfUp(gui_sheet);
    // failureAlert_ is a QPointer, so an alert already deleted through deleteLater is not deleted
    // a second time.
    if (failureAlert_) delete failureAlert_;
    if (gui_table) {
        // Detaches the table from this object so it cannot call the data source or delegate after
        // destruction.
        gui_table->setDataSource(nullptr);
        gui_table->setDelegate(nullptr);
    }
}

// --- Reading typed dates ------------------------------------------------------------

bool EntryListSheet::dayAndMonthFromString(const QString& text, bool monthFirst, int* day,
                                           int* month) {
    // Trace for "24.12" read day first: first=24, the '.' is skipped, second=12, so month=12 and
    // day=24, which passes. "12 24" read month first also passes, because the separator is
    // optional and blanks are skipped.
    int at = 0;
    int first = 0, second = 0;
    // A missing number becomes 0, which the range check then rejects: "7" alone gives second=0 and
    // false.
    if (!scanInt(text, at, first)) first = 0;
    skipSeparator(text, at, monthFirst ? u'/' : u'.');
    if (!scanInt(text, at, second)) second = 0;
    *month = monthFirst ? first : second;
    *day = monthFirst ? second : first;
    return *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31;
}

MyDatePtr EntryListSheet::dateFromStringInYear(const QString& text, bool monthFirst, int year) {
    int day = 0, month = 0;
    if (!dayAndMonthFromString(text, monthFirst, &day, &month)) return nullptr;
    // A day past the end of its month does not exist in that year.
    if (!QDate::isValid(year, month, day)) return nullptr;
    return MyDate::dateWithDayMonthYear(day, month, year);
}

MyDatePtr EntryListSheet::dateFromString(const QString& text) const {
    // The order comes from `language`, captured in buildSheet: month first for US English, day
    // first otherwise.
    const bool monthFirst = foundation::isUSEnglishLocale(language);
    int day = 0, month = 0;
    // The text is parsed twice, first to get the day and month that yearForDayAndMonth needs, then
    // again in the year it chose.
    if (!dayAndMonthFromString(text, monthFirst, &day, &month)) return nullptr;
    return dateFromStringInYear(text, monthFirst, yearForDayAndMonth(day, month));
}

// --- The sheet ------------------------------------------------------------------------

kit::Window* EntryListSheet::buildSheet(const QString& picture, double topSpace,
                                        const char* addAction, const char* removeAction) {
    using sourcesheets::button;
    // The locale is captured once, when the sheet is built, and dateFromString reads it on every
    // edit.
    language = foundation::localeIdentifier();
    // Positions count up from the bottom of the window, so the picture and heading are placed at
    // kHeight minus their offsets.
    auto* sheet = new kit::Window(QRectF(0, 0, kWidth, kHeight), kit::Window::Titled);
    kit::View* content = sheet->contentView();
    const double pictureSize = sourcesheets::kPictureSize;
    gui_image =
        new kit::ImageView(QRectF(20, kHeight - 20 - pictureSize, pictureSize, pictureSize));
    gui_image->setImage(kit::Image::named(picture, QSizeF(pictureSize, pictureSize)));
    content->addSubview(gui_image);
    gui_heading =
        kit::TextField::labelWithString(QString(), QRectF(100, kHeight - 44, kWidth - 120, 22));
    gui_heading->setTextFont(kit::Font::boldSystemFont(kit::Font::systemFontSize()));
    content->addSubview(gui_heading);

    // The table fills the space from y=92 up to below the taller of the picture and `topSpace`.
    // With a maximum of 64, for example, tableTop = 440 - 20 - 64 - 10 = 346, giving a table 254
    // high.
    const double tableTop = kHeight - 20 - std::max(pictureSize, topSpace) - 10;
    const double tableBottom = 92;
    gui_scrollView =
        new kit::ScrollView(QRectF(20, tableBottom, kWidth - 40, tableTop - tableBottom));
    gui_scrollView->setHasVerticalScroller(true);
    gui_table = new kit::TableView(QRectF(0, 0, kWidth - 40, tableTop - tableBottom));
    gui_table->setAllowsMultipleSelection(true);
    gui_table->setUsesAlternatingRowBackgroundColors(true);
    gui_table->addTableColumn(kDateColumn, 90);
    // The name column takes the width left over: 420 - 40 - 90 - 20 = 270.
    gui_table->addTableColumn(nameColumn(), kWidth - 40 - 90 - 20);
    gui_table->setDataSource(this);
    gui_table->setDelegate(this);
    gui_scrollView->setDocumentView(gui_table);
    content->addSubview(gui_scrollView);

    gui_addButton =
        button(content, QStringLiteral("+"), QString(), QRectF(20, 60, 28, 24), this, addAction);
    gui_delButton = button(content, QStringLiteral("\u2212"), QString(), QRectF(50, 60, 28, 24),
                           this, removeAction);
    gui_countText = kit::TextField::labelWithString(QString(), QRectF(90, 62, kWidth - 110, 20));
    gui_countText->setAlignment(kit::TextAlignment::Right);
    content->addSubview(gui_countText);
    // One label shows the warning for both a bad date and an empty name; showWarning replaces its
    // text.
    gui_dateWarning = kit::TextField::labelWithString(
        foundation::localized(QStringLiteral("entrySheetNoSuchDate")),
        QRectF(90, 40, kWidth - 110, 20));
    gui_dateWarning->setAlignment(kit::TextAlignment::Right);
    gui_dateWarning->setTextColor(QColor(190, 0, 0));
    gui_dateWarning->setHidden(true);
    content->addSubview(gui_dateWarning);

    gui_progressLabel = kit::TextField::labelWithString(
        foundation::localized(QStringLiteral("entrySheetProgressLabel")), QRectF(20, 18, 80, 20));
    content->addSubview(gui_progressLabel);
    gui_progress = new kit::ProgressIndicator(QRectF(100, 20, kWidth - 340, 16));
    content->addSubview(gui_progress);
    const sourcesheets::Buttons buttons = sourcesheets::bottomButtons(content, kWidth, this);
    // The shared bottom buttons include a help button, which these sheets hide.
    buttons.help->setHidden(true);
    gui_okButton = buttons.ok;
    gui_cancelButton = buttons.cancel;
    gui_sheet = sheet;
    return sheet;
}

bool EntryListSheet::isSheetUp() const {
    return sourcesheets::isUp(gui_sheet);
}

bool EntryListSheet::prepareOpening(const CalendarPtr& calendar, kit::Window* host,
                                    const std::shared_ptr<CalendarSources>& sources,
                                    const YearPages& pages) {
    // Refuses when there is no calendar or host, when the sheet has not been built (no window), or
    // when it is already up.
    if (!calendar || !host || !window() || isSheetUp()) return false;
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    calendar_ = calendar;
    calendarSources = sources;
    pages_ = pages;
    // The results of any earlier opening are forgotten here; rows_ itself is emptied later, by
    // beginLoad.
    removed_.clear();
    unwritten_.clear();
    unremoved_.clear();
    return true;
}

bool EntryListSheet::beginSheetOn(kit::Window* host) {
    // On failure only a log line is written; the caller decides what else to do.
    if (kit::Sheet::beginSheet(gui_sheet, host)) return true;
    foundation::log(
        QStringLiteral("oops, the %1 list sheet could not be shown").arg(kindOfEntry()));
    return false;
}

void EntryListSheet::reloadTable() {
    if (gui_table) gui_table->reloadData();
}

void EntryListSheet::showLoadingState() {
    loading_ = true;
    gui_dateWarning->setHidden(true);
    gui_table->deselectAll();
    // OK and Cancel stay disabled while rows are still arriving, so a partial list cannot be
    // written or the load abandoned mid-way.
    gui_okButton->setEnabled(false);
    gui_cancelButton->setEnabled(false);
    gui_addButton->setHidden(true);
    gui_delButton->setHidden(true);
    gui_progressLabel->setHidden(false);
    gui_progress->setHidden(false);
    gui_progress->setIndeterminate(true);
    gui_progress->startAnimation();
}

void EntryListSheet::showEditingState(bool showAddRemove) {
    loading_ = false;
    gui_progress->stopAnimation();
    gui_progress->setHidden(true);
    gui_progressLabel->setHidden(true);
    // Reloads before the add and remove buttons are shown, so the table matches rows_ once editing
    // begins.
    reloadTable();
    gui_addButton->setHidden(!showAddRemove);
    gui_delButton->setHidden(!showAddRemove);
    gui_okButton->setEnabled(true);
    gui_cancelButton->setEnabled(true);
}

// --- Loading --------------------------------------------------------------------------

int EntryListSheet::beginLoad() {
    // Emptying the rows and advancing load_ together makes any step still queued from an older
    // load drop its row.
    rows_.clear();
    reloadTable();
    return ++load_;
}

void EntryListSheet::handToMain(const QPointer<EntryListSheet>& sheet, int load, MainStep fn) {
    // The QPointer becomes null if the sheet is destroyed before the step runs; a load number that
    // no longer matches means a newer load or the destructor has taken over.
    foundation::onMain([sheet, load, fn = std::move(fn)] {
        if (sheet && sheet->load_ == load) fn(sheet.data());
    });
}

QList<calstore::EventPtr> EntryListSheet::queryEvents(const calstore::CalendarPtr& calendar,
                                                      const QDateTime& from, const QDateTime& to,
                                                      const QString& what) {
    // A store refusal, like a null calendar, yields an empty list, so the caller cannot tell a
    // failure from a range with no events.
    if (!calendar) return {};
    try {
        return MyEventStore::eventsWithPredicate(
            MyEventStore::eventPredicateWithStartDateEndDateCalendars(from, to, {calendar}));
    } catch (const calstore::StoreError& error) {
        foundation::log(QStringLiteral("ERROR: querying %1 calendar failed with exception %2")
                            .arg(what, error.reason()));
    }
    return {};
}

void EntryListSheet::handLoadedRows(const QPointer<EntryListSheet>& sheet, int load,
                                    const QList<calstore::EventPtr>& events) {
    for (const calstore::EventPtr& event : events) {
        // Rows are built on the loading thread but only touch rows_ inside the main-thread step.
        auto row = std::make_shared<Birthday>();
        row->setDate(MyDate::dateWithNSDate(event->startDate())->timeIntervalSince1970());
        row->setTitle(event->title());
        row->setEvent(event);
        // Each event becomes its own main-thread step, and each step re-sorts the row into place
        // and refreshes the table and counter.
        handToMain(sheet, load, [row](EntryListSheet* s) { s->insertSorted(row); });
    }
}

void EntryListSheet::runLoadHook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(hooks().mutex);
        // Copied under the lock and run outside it, so a test hook that blocks on the loading
        // thread holds no mutex.
        hook = hooks().load;
    }
    if (hook) hook();
}

void EntryListSheet::sortRows() {
    // A stable sort keeps rows that compare equal in their current order.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const BirthdayPtr& a, const BirthdayPtr& b) { return a->compare(*b) < 0; });
}

void EntryListSheet::insertSorted(const BirthdayPtr& row) {
    // upper_bound places the new row after any rows equal to it, so equal rows keep their arrival
    // order, consistent with sortRows.
    const auto place = std::upper_bound(
        rows_.begin(), rows_.end(), row,
        [](const BirthdayPtr& a, const BirthdayPtr& b) { return a->compare(*b) < 0; });
    rows_.insert(place, row);
    reloadTable();
    refreshCounter();
}

// --- The table ------------------------------------------------------------------------

int EntryListSheet::numberOfRowsInTableView(kit::TableView*) {
    return int(rows_.size());
}

QVariant EntryListSheet::tableViewObjectValueForTableColumnRow(kit::TableView*,
                                                               kit::TableColumn* column, int row) {
    // Out-of-range rows and unknown columns give an empty QVariant, which the table shows as
    // blank.
    if (!column || row < 0 || row >= rows_.size()) return {};
    const Birthday& entry = *rows_.at(row);
    QString text;
    if (column->identifier() == kDateColumn)
        text = dateTextOfRow(entry);
    else if (column->identifier() == nameColumn())
        text = entry.title();
    else
        return {};
    // Grey rows get the same text wrapped in a 60% grey attributed string; all other rows get
    // plain text.
    if (!isGreyRow(entry)) return text;
    kit::TextAttributes grey;
    grey.color = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f);
    return QVariant::fromValue(kit::AttributedString(text, grey));
}

bool EntryListSheet::tableViewShouldEditTableColumnRow(kit::TableView*, kit::TableColumn*, int) {
    return !isReadOnly();
}

bool EntryListSheet::takeTypedDate(Birthday& row, const MyDate& date) {
    // Only the day and month count: the year of a row is not compared.
    const MyDatePtr old = MyDate::dateWithTimeIntervalSince1970(row.date());
    // Example: a row on 24 December 1990 with "24.12" typed gives false, so the row is not marked
    // changed.
    if (old->dayNum() == date.dayNum() && old->monthNum() == date.monthNum()) return false;
    row.setDate(date.timeIntervalSince1970());
    return true;
}

void EntryListSheet::tableViewSetObjectValueForTableColumnRow(kit::TableView*,
                                                              const QVariant& value,
                                                              kit::TableColumn* column, int row) {
    // Read-only sheets ignore every edit, on top of tableViewShouldEditTableColumnRow refusing to
    // open the cell.
    if (isReadOnly() || !column || row < 0 || row >= rows_.size()) return;
    const BirthdayPtr entry = rows_.at(row);
    const QString text = value.toString();
    if (column->identifier() == nameColumn()) {
        // A name of only spaces is no name: refused with a word, and typed again.
        const QString name = text.trimmed();
        // Passing nullptr hides the warning, so a valid name clears a warning left by an earlier
        // refusal.
        showWarning(name.isEmpty() ? "entrySheetNoName" : nullptr);
        if (name.isEmpty()) {
            // The edit is reopened on a later turn, because the table is still finishing the
            // current edit.
            editCellLater(nameColumn(), entry);
            return;
        }
        // An unchanged name leaves the row's changed flag as it was.
        if (name == entry->title()) return;
        entry->setTitle(name);
        entry->setIsChanged(true);
        return;
    }
    if (column->identifier() != kDateColumn) return;
    const MyDatePtr date = dateFromString(text);
    // A date that does not exist is refused with a word, and typed again.
    showWarning(date ? nullptr : "entrySheetNoSuchDate");
    if (!date) {
        editCellLater(kDateColumn, entry);
        return;
    }
    if (takeTypedDate(*entry, *date)) {
        entry->setIsChanged(true);
        // Deselects before sorting because the rows' indices shift, and then selects the row at
        // its new index.
        gui_table->deselectAll();
        sortRows();
        reloadTable();
        selectAndShow(indexOfRow(entry));
        refreshCounter();
    }
    // Whether or not the date changed, editing moves on to the name cell of the same row.
    editCellLater(nameColumn(), entry);
}

void EntryListSheet::showWarning(const char* key) {
    if (key) gui_dateWarning->setStringValue(foundation::localized(QString::fromLatin1(key)));
    gui_dateWarning->setHidden(!key);
}

void EntryListSheet::editCellLater(const QString& column, const BirthdayPtr& row) {
    // Using `this` as the timer's context drops the call if the sheet is destroyed first. The row
    // is looked up again when the timer fires, because a sort may have moved it or a removal taken
    // it out.
    QTimer::singleShot(0, this, [this, column, row] {
        const int index = indexOfRow(row);
        if (!gui_table || index < 0 || !isSheetUp()) return;
        gui_table->editColumnRow(gui_table->columnWithIdentifier(column), index, nullptr, true);
    });
}

void EntryListSheet::selectAndShow(int index) {
    if (index < 0) return;
    gui_table->scrollRowToVisible(index);
    gui_table->selectRow(index);
}

// --- Adding, removing and keys --------------------------------------------------------

void EntryListSheet::newEntry() {
    if (isReadOnly() || !gui_table) return;
    const BirthdayPtr row = makeNewRow();
    // The row is appended and then sorted into place, so its index is read back afterwards instead
    // of assumed to be last.
    rows_.append(row);
    gui_table->deselectAll();
    sortRows();
    reloadTable();
    refreshCounter();
    const int index = indexOfRow(row);
    gui_table->scrollRowToVisible(index);
    gui_table->selectRow(index);
    gui_table->editColumnRow(gui_table->columnWithIdentifier(kDateColumn), index, nullptr, true);
}

void EntryListSheet::removeEntries() {
    if (isReadOnly() || !gui_table) return;
    // Aborting drops any text being typed, so a half-edited cell cannot write into a row being
    // removed.
    gui_table->abortEditing();
    const std::vector<int> selected = gui_table->selectedRowIndexes();
    QList<BirthdayPtr> moved;
    // Rows are collected first and removed by pointer, since removing by index would shift the
    // later indices; indices out of range are skipped.
    for (int index : selected)
        if (index >= 0 && index < rows_.size()) moved << rows_.at(index);
    for (const BirthdayPtr& row : moved) rows_.removeOne(row);
    // Removed rows are kept in removed_, which removedRows() exposes.
    removed_ << moved;
    gui_table->deselectAll();
    reloadTable();
    refreshCounter();
}

void EntryListSheet::keyDown(const kit::Event& event) {
    // A read-only sheet swallows every key, including the ones the base class would otherwise
    // handle.
    if (isReadOnly()) return;
    switch (event.keyCode()) {
        case kKeySpace:
            newEntry();
            return;
        case kKeyDelete:
        case kKeyForwardDelete:
            removeEntries();
            return;
        default:
            kit::WindowController::keyDown(event);
    }
}

// --- Writing --------------------------------------------------------------------------

void EntryListSheet::cancelPressed(QObject*) {
    if (!isSheetUp()) return;
    // Aborting rather than ending the edit discards whatever is being typed; nothing is written on
    // Cancel.
    gui_table->abortEditing();
    gui_table->deselectAll();
    endSheet();
}

void EntryListSheet::deselectAndHideButtons() {
    // What is being typed counts.
    gui_table->endEditing();
    gui_table->deselectAll();
    gui_addButton->setHidden(true);
    gui_delButton->setHidden(true);
}

void EntryListSheet::endSheet() {
    sourcesheets::endIfUp(gui_sheet);
}

CalendarPtr EntryListSheet::pageCalendar() const {
    // Falls back to calendar_ when the sources object is gone or does not know the UID; calendar_
    // must not be null.
    if (const auto sources = calendarSources.lock())
        if (CalendarPtr known = sources->calendarWithUID(calendar_->uid())) return known;
    return calendar_;
}

calstore::EventPtr EntryListSheet::entryEventForRow(const Birthday& row) const {
    const MyDatePtr day = MyDate::dateWithTimeIntervalSince1970(row.date());
    auto event = calstore::Event::event();
    // A null calendar_ yields an event with no calendar.
    event->setCalendar(calendar_ ? calendar_->calendar() : nullptr);
    event->setTitle(row.title());
    event->setIsAllDay(true);
    // The store keeps an all-day event's end inside its last day.
    event->setStartDate(day->startOfDay()->nsDate());
    event->setEndDate(day->endOfDay()->nsDate());
    return event;
}

bool EntryListSheet::saveEntryEvent(const calstore::EventPtr& event, calstore::Span span) {
    const QString kind = kindOfEntry();
    try {
        QString error;
        // An injected fault counts as a refusal and skips the store call. A false result and a
        // thrown StoreError are both logged and both give false.
        if (!injectedFault(true, event) && MyEventStore::saveEventSpanError(event, span, &error))
            return true;
        foundation::log(QStringLiteral("ERROR: updating %1 event failed!").arg(kind));
    } catch (const calstore::StoreError& error) {
        foundation::log(QStringLiteral("ERROR: updating %1 event failed with exception %2")
                            .arg(kind, error.reason()));
    }
    return false;
}

bool EntryListSheet::removeEntryEvent(const calstore::EventPtr& event, calstore::Span span) {
    const QString kind = kindOfEntry();
    try {
        QString error;
        // Same pattern as saveEntryEvent, with `saving` passed to the fault hook as false.
        if (!injectedFault(false, event) && MyEventStore::removeEventSpanError(event, span, &error))
            return true;
        foundation::log(QStringLiteral("ERROR: deleting %1 event failed!").arg(kind));
    } catch (const calstore::StoreError& error) {
        foundation::log(QStringLiteral("ERROR: deleting %1 event failed with exception %2")
                            .arg(kind, error.reason()));
    }
    return false;
}

void EntryListSheet::addToPages(const calstore::EventPtr& event) {
    const CalendarPtr calendar = pageCalendar();
    const MyDatePtr start = MyDate::dateWithNSDate(event->startDate());
    for (const YearViewTargetPtr& page : pagesShowing(*start)) {
        if (!page) continue;
        // 29 February is the last day of February in a common year.
        const int day =
            std::min(start->dayNum(), QDate(page->year(), start->monthNum(), 1).daysInMonth());
        page->threadedAddEventFromCalendarForDayInMonthInFullLoading(event, calendar, day,
                                                                     start->monthNum(), false);
    }
}

void EntryListSheet::removeFromPages(const calstore::EventPtr& event, calstore::Span span) {
    // One occurrence leaves the page of its year only; the other years keep
    // theirs, as the store does.
    const int year = MyDate::dateWithNSDate(event->startDate())->yearNum();
    // With a span other than ThisEvent, every page that exists drops the UID.
    for (const YearViewTargetPtr& page : {pages_.current, pages_.following, pages_.preceding})
        if (page && (span != calstore::Span::ThisEvent || page->year() == year))
            page->threadedRemoveEventUIDFromDayInMonth(event->uid(), dayOf(event), monthOf(event));
}

void EntryListSheet::countDone(int done, int total) {
    // writeAndEnd calls this only when total > 0; 3 of 4 done sets the bar to 75.
    gui_progress->setDoubleValue(double(done) / double(total) * 100.0);
    // The writing holds the main thread: the bar is drawn at once.
    gui_progress->display();
}

void EntryListSheet::writeAndEnd(const QList<BirthdayPtr>& toWrite,
                                 const QList<BirthdayPtr>& toDelete) {
    unwritten_.clear();
    unremoved_.clear();
    const int total = int(toWrite.size() + toDelete.size());
    // With nothing to write, the sheet ends at once: no progress bar, no page redraw and no alert.
    if (total == 0) {
        endSheet();
        return;
    }
    gui_progressLabel->setHidden(false);
    gui_progress->setHidden(false);
    gui_progress->setIndeterminate(false);
    gui_progress->setDoubleValue(0);
    gui_progress->display();
    int done = 0;

    // Removals run before writes. A row with no stored event still counts as done on the bar, but
    // nothing is removed for it.
    for (const BirthdayPtr& row : toDelete) {
        if (const calstore::EventPtr event = row->event()) {
            const calstore::Span span = removalSpanFor(event);
            if (removeEntryEvent(event, span))
                removeFromPages(event, span);
            else
                unremoved_ << row->title();
        }
        countDone(++done, total);
    }

    for (const BirthdayPtr& row : toWrite) {
        const calstore::EventPtr old = row->event();
        // An entry changed where it is stored: one write, the same UID.
        if (const calstore::EventPtr changed = old ? changedEventForRow(*row) : nullptr) {
            // A changed event keeps its UID, so the pages drop the old series and show the changed
            // one.
            if (saveEntryEvent(changed, calstore::Span::AllEvents)) {
                removeFromPages(old, calstore::Span::AllEvents);
                addToPages(changed);
            } else {
                unwritten_ << row->title();
            }
            countDone(++done, total);
            continue;
        }
        // The new entry goes in before the old one goes out, so that a refusal
        // of the store leaves the old entry rather than none.
        const calstore::EventPtr fresh = entryEventForRow(*row);
        // The removal span is chosen before the save so that the old event is judged as it stood.
        const calstore::Span oldSpan = old ? removalSpanFor(old) : calstore::Span::AllEvents;
        // The new event is saved with span ThisEvent; failure leaves the old event in the store
        // and on the pages untouched.
        if (!saveEntryEvent(fresh, calstore::Span::ThisEvent)) {
            unwritten_ << row->title();
        } else if (!old) {
            addToPages(fresh);
        } else if (removeEntryEvent(old, oldSpan)) {
            removeFromPages(old, oldSpan);
            addToPages(fresh);
        } else {
            // The old entry stays: the new one goes again, or the entry
            // would be there twice.
            foundation::log(QStringLiteral("  the old %1 entry stays; taking the new one back")
                                .arg(kindOfEntry()),
                            foundation::LogLevel::Critical);
            // If the take-back also fails, the store holds both events, so the fresh one is added
            // to the pages to match what is stored.
            if (!removeEntryEvent(fresh, calstore::Span::AllEvents)) addToPages(fresh);
            unwritten_ << row->title();
        }
        countDone(++done, total);
    }

    // Only the page on screen gets a visible redraw; the other two are updated offscreen.
    if (pages_.current) pages_.current->threadedUpdateView();
    if (pages_.following) pages_.following->threadedUpdateViewOffscreen();
    if (pages_.preceding) pages_.preceding->threadedUpdateViewOffscreen();
    gui_progress->stopAnimation();
    // The host is read before endSheet, while the sheet still has a parent, so the alert has a
    // window to attach to.
    kit::Window* host = kit::Sheet::sheetParent(gui_sheet);
    endSheet();
    reportFailures(host);
}

void EntryListSheet::reportFailures(kit::Window* host) {
    if (unwritten_.isEmpty() && unremoved_.isEmpty()) return;
    QStringList lines;
    if (!unwritten_.isEmpty())
        lines << foundation::localized(QStringLiteral("entrySheetNotWritten")) +
                     QStringLiteral(" ") + unwritten_.join(QStringLiteral(", "));
    if (!unremoved_.isEmpty())
        lines << foundation::localized(QStringLiteral("entrySheetNotRemoved")) +
                     QStringLiteral(" ") + unremoved_.join(QStringLiteral(", "));
    // Any earlier alert is deleted first, so failureAlert_ always refers to the latest one.
    if (failureAlert_) delete failureAlert_;
    auto* alert = new kit::Alert();
    // Parenting the alert to this sheet means it goes with the sheet if the completion handler
    // never runs.
    alert->setParent(this);
    alert->setMessageText(foundation::localized(QStringLiteral("entrySheetFailureMessage")));
    alert->setInformativeText(lines.join(QLatin1Char('\n')));
    failureAlert_ = alert;
    const QPointer<kit::Alert> shown = alert;
    // The handler deletes the alert once it closes; the QPointer guards against it being deleted
    // already. Without a host, or if the alert cannot be shown, the failures are only logged.
    if (!host || !alert->beginSheetModalForWindow(host, [shown](int) {
            if (shown) shown->deleteLater();
        }))
        foundation::log(QStringLiteral("ERROR: %1 entries not written: %2")
                            .arg(kindOfEntry(), alert->informativeText()));
}
