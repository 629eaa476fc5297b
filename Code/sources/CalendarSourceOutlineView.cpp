/*
 * Shows the side list of calendar groups, calendars and markers as a kit outline. A private Source
 * object is both the outline's data source and its delegate. It reads rows from the
 * CalendarSources model held in sources_, which setCalendarSources must supply before any row
 * appears. The outer view handles clicks, keys, context menus and in-place renaming, and pushes
 * the selected calendar or marker to the main window and to the open hover. A reordering drag
 * stores the dragged item in Source::dragged_ when it starts; validating and accepting the drop
 * read it back, move the item within its group under the model lock, then save the order.
 */
#include "sources/CalendarSourceOutlineView.h"

#include "data/CalSourceHoverHooks.h"
#include "data/Calendar.h"
#include "data/CalendarGroup.h"
#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "data/OutlineViewSpacer.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/kit/DraggingInfo.h"
#include "platform/kit/Event.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/Window.h"
#include "shell/MainWindowCtrl.h"
#include "sources/AccountGroupMenu.h"
#include "sources/CalendarSourceTFCell.h"
#include "sources/CalendarSourceView.h"
#include "sources/IcsImportSheetController.h"
#include "sources/SubscriptionSheetController.h"

#include <QUrl>

namespace {

// Outline items are the source-list items themselves, with their type erased; asSource and
// asOutline convert between the two forms of one pointer.
SourceListItemPtr asSource(const kit::OutlineItem& item) {
    return kit::outlineItemAs<SourceListItem>(item);
}

// The outline keeps the same object it was given, so rowForItem and expandItem can find a row
// again from the item.
kit::OutlineItem asOutline(const SourceListItemPtr& item) {
    return std::static_pointer_cast<void>(item);
}

// Only calendars and markers can be selected, edited in place, dragged, or become the window's
// current object; groups and spacers never can.
bool isCalendarOrMarker(const SourceListItemPtr& item) {
    return sourceItemAs<Calendar>(item) || sourceItemAs<EMarker>(item);
}

}  // namespace

// The model root seen as the outline's data source and delegate.
class CalendarSourceOutlineView::Source final : public kit::OutlineViewDataSource,
                                                public kit::OutlineViewDelegate {
public:
    // owner_ is the view that owns this Source through source_, so it outlives every callback.
    explicit Source(CalendarSourceOutlineView* owner) : owner_(owner) {}

    CalendarSources* model() const { return owner_->sources_.get(); }

    // A null item stands for the root, whose children are the model's top-level list. A group
    // answers with its own count; any other item is a leaf. Without a model the list is empty.
    int outlineViewNumberOfChildrenOfItem(kit::OutlineView*,
                                          const kit::OutlineItem& item) override {
        if (!model()) return 0;
        if (!item) return int(model()->listOfSources().size());
        if (auto group = sourceItemAs<CalendarGroup>(asSource(item))) return group->count();
        return 0;
    }
    // Builds the same list the count came from and gives a null item for an out-of-range index,
    // e.g. index 3 of a group with three elements.
    kit::OutlineItem outlineViewChildOfItem(kit::OutlineView*, int index,
                                            const kit::OutlineItem& item) override {
        if (!model()) return {};
        QList<SourceListItemPtr> list;
        if (!item)
            list = model()->listOfSources();
        else if (auto group = sourceItemAs<CalendarGroup>(asSource(item)))
            list = group->elements();
        return index >= 0 && index < list.size() ? asOutline(list.at(index)) : kit::OutlineItem();
    }
    // Only groups show a disclosure triangle.
    bool outlineViewIsItemExpandable(kit::OutlineView*, const kit::OutlineItem& item) override {
        return sourceItemAs<CalendarGroup>(asSource(item)) != nullptr;
    }
    // The cell gets the whole item rather than a string; CalendarSourceTFCell::setObjectValue
    // takes its kind and title from it.
    QVariant outlineViewObjectValueForTableColumnByItem(kit::OutlineView*, kit::TableColumn*,
                                                        const kit::OutlineItem& item) override {
        return QVariant::fromValue(asSource(item));
    }
    // Expanded groups are kept by their short name.
    QVariant outlineViewPersistentObjectForItem(kit::OutlineView*,
                                                const kit::OutlineItem& item) override {
        if (auto group = sourceItemAs<CalendarGroup>(asSource(item))) return group->shortName();
        return {};
    }
    // Searches the top-level groups and, through calendarGroupWithName, the groups inside them. A
    // saved value that is not a string, or a name no longer present, gives no item.
    kit::OutlineItem outlineViewItemForPersistentObject(kit::OutlineView*,
                                                        const QVariant& object) override {
        if (!model() || object.metaType() != QMetaType::fromType<QString>()) return {};
        const QString name = object.toString();
        for (const SourceListItemPtr& item : model()->listOfSources()) {
            auto group = sourceItemAs<CalendarGroup>(item);
            if (!group) continue;
            if (group->shortName() == name) return asOutline(group);
            if (auto inner = group->calendarGroupWithName(name)) return asOutline(inner);
        }
        return {};
    }

    bool outlineViewShouldSelectItem(kit::OutlineView*, const kit::OutlineItem& item) override {
        return isCalendarOrMarker(asSource(item));
    }
    bool outlineViewShouldEditTableColumnItem(kit::OutlineView*, kit::TableColumn*,
                                              const kit::OutlineItem& item) override {
        return isCalendarOrMarker(asSource(item));
    }
    // Spacer rows get kSpacerHeight (5 points); every other row gets the list's row height, which
    // the constructor sets to 18.
    double outlineViewHeightOfRowByItem(kit::OutlineView* outline,
                                        const kit::OutlineItem& item) override {
        if (sourceItemAs<OutlineViewSpacer>(asSource(item))) return kSpacerHeight;
        return outline->rowHeight();
    }
    // A subscribed calendar shows its subscription's status; any other calendar, and any marker,
    // shows its notes; groups and spacers show nothing.
    QString outlineViewToolTipForCellRectTableColumnItemMouseLocation(kit::OutlineView*, kit::Cell&,
                                                                      const QRectF&,
                                                                      kit::TableColumn*,
                                                                      const kit::OutlineItem& item,
                                                                      const QPointF&) override {
        const SourceListItemPtr row = asSource(item);
        if (auto calendar = sourceItemAs<Calendar>(row)) {
            // A subscription's row tells how its last refresh went.
            if (const auto subscription =
                    SubscriptionSheetController::subscriptionOfCalendar(calendar->uid()))
                return SubscriptionSheetController::statusText(*subscription);
            return calendar->notes();
        }
        if (auto marker = sourceItemAs<EMarker>(row)) return marker->notes();
        return {};
    }
    // The selected calendar or marker is what Information and Edit act on; an
    // open hover follows it and closes with the selection.
    void outlineViewSelectionDidChange(kit::OutlineView*) override {
        const int row = owner_->selectedRow();
        const SourceListItemPtr item = owner_->itemAtRow(row);
        // With no main window nothing is told. When the selection is a group, a spacer or nothing,
        // the current object is cleared, so Information and Edit have nothing to act on.
        if (MainWindowCtrl* window = MainWindowCtrl::existingWinController()) {
            if (isCalendarOrMarker(item))
                window->setCurrentGlobalObjectWithController(QVariant::fromValue(item),
                                                             owner_->sourceView_.data());
            else
                window->setCurrentGlobalObjectWithController(QVariant(), nullptr);
        }
        // The hover is only moved or closed here, never opened. A group or spacer row leaves it
        // where it is.
        CalSourceHoverHooks* hover = CalSourceHoverHooks::shared();
        if (!hover || !hover->windowOpen()) return;
        if (!item)
            hover->closeWindow();
        else if (auto calendar = sourceItemAs<Calendar>(item))
            hover->showForCalendar(calendar, owner_->rectOfSourceRow(row), owner_);
        else if (auto marker = sourceItemAs<EMarker>(item))
            hover->showForMarker(marker, owner_->rectOfSourceRow(row), owner_);
    }

    // -- Reordering drags
    bool outlineViewWriteItemsToPasteboard(kit::OutlineView*,
                                           const std::vector<kit::OutlineItem>& items,
                                           kit::Pasteboard& board) override {
        // Only the first dragged item counts, and groups and spacers cannot be dragged. The
        // pasteboard carries just the type with empty data, while the item itself stays in
        // dragged_, so a reordering drop can only come from this list.
        if (items.empty()) return false;
        const SourceListItemPtr first = asSource(items.front());
        QString type;
        if (sourceItemAs<Calendar>(first))
            type = kCalendarDragType;
        else if (sourceItemAs<EMarker>(first))
            type = kMarkerDragType;
        else
            return false;
        dragged_ = first;
        board.declareTypes({type}, owner_);
        board.setData(QByteArray(), type);
        return true;
    }
    unsigned outlineViewValidateDropProposedItemProposedChildIndex(kit::OutlineView*,
                                                                   const kit::DraggingInfo& info,
                                                                   const kit::OutlineItem& proposed,
                                                                   int childIndex) override {
        // File drags are checked first and get Copy only when dropped onto a calendar row that
        // takes events.
        if (!icsFiles(info).isEmpty())
            return calendarTakingFiles(proposed, childIndex) ? kit::DragOperation::Copy
                                                             : kit::DragOperation::None;
        // Otherwise only this list's own drag, dropped between rows (childIndex 0 or more), inside
        // the dragged item's own group gets Move. For example, a calendar dropped into another
        // account's group is refused.
        if (info.draggingSource() != owner_ || childIndex < 0) return kit::DragOperation::None;
        return groupTakingDragged() == asSource(proposed) && groupTakingDragged()
                   ? kit::DragOperation::Move
                   : kit::DragOperation::None;
    }
    bool outlineViewAcceptDropItemChildIndex(kit::OutlineView*, const kit::DraggingInfo& info,
                                             const kit::OutlineItem& proposed,
                                             int childIndex) override {
        // .ics files dropped on a calendar are imported into it, through the
        // import sheet.
        if (const QStringList files = icsFiles(info); !files.isEmpty()) {
            const CalendarPtr calendar = calendarTakingFiles(proposed, childIndex);
            if (!calendar) return false;
            IcsImportSheetController::sharedWinController()->importFilesOnWindow(
                files, calendar->uid(), owner_->window());
            return true;
        }
        // Without a dragged item or a model there is nothing to move. A negative from means the
        // dragged item is no longer in its group.
        const CalendarGroupPtr group = groupTakingDragged();
        if (!group || !model()) return false;
        const int from = group->indexOfItem(dragged_);
        if (from < 0) return false;
        // The selection is remembered as an item, not a row, because the move shifts rows; its row
        // is looked up again after the reload.
        const SourceListItemPtr selected = owner_->itemAtRow(owner_->selectedRow());
        {
            // The lock is held only for the move itself; it is released before the reload and the
            // save.
            foundation::Guard guard(model()->lock());
            group->moveObjectFromIndexToIndex(from, childIndex);
        }
        owner_->reloadData();
        if (selected) owner_->selectRow(owner_->rowForItem(selected));
        // Calendar order and marker order are stored apart, so only the one that changed is saved.
        if (sourceItemAs<Calendar>(dragged_))
            model()->saveCalendarConfig();
        else
            model()->saveMarkerConfig();
        return true;
    }

private:
    // The local .ics files a drag from another program carries.
    static QStringList icsFiles(const kit::DraggingInfo& info) {
        // Reads the text/uri-list one URL per line; trimming removes the line-ending characters.
        // Non-local URLs and other extensions are skipped, and the suffix test ignores case, so
        // "Trip.ICS" passes.
        const auto board = info.draggingPasteboard();
        if (!board || !board->hasType(kFileListType)) return {};
        QStringList files;
        for (const QString& line : board->stringForType(kFileListType).split(QLatin1Char('\n'))) {
            const QUrl url(line.trimmed());
            if (url.isLocalFile() &&
                url.toLocalFile().endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive))
                files << url.toLocalFile();
        }
        return files;
    }
    // The calendar a drop of files on the row goes into: one that takes events.
    static CalendarPtr calendarTakingFiles(const kit::OutlineItem& proposed, int childIndex) {
        // A childIndex of 0 or more means the drop falls between rows, so it is not into any
        // calendar; only a drop on the row itself (index -1) counts.
        if (childIndex >= 0) return nullptr;
        const CalendarPtr calendar = sourceItemAs<Calendar>(asSource(proposed));
        return calendar && calendar->takesEvents() ? calendar : nullptr;
    }

    // The group a drop of the dragged row may go into: a calendar's own group,
    // the markers group for a marker.
    CalendarGroupPtr groupTakingDragged() const {
        // Without a model, or when the dragged item is neither a calendar nor a marker, no group
        // takes the drop, and validation refuses it.
        if (!model()) return nullptr;
        if (auto calendar = sourceItemAs<Calendar>(dragged_))
            return model()->groupOfCalendar(calendar);
        if (sourceItemAs<EMarker>(dragged_)) return model()->markersGroup();
        return nullptr;
    }

    CalendarSourceOutlineView* owner_;
    SourceListItemPtr dragged_;
};

// Builds one column as wide as the frame, whose data cell is a CalendarSourceTFCell parented to
// this view. It allows local Move drags and accepts both reordering types and file lists.
// Frame-change notifications call viewFrameChanged, so the hover follows resizing.
CalendarSourceOutlineView::CalendarSourceOutlineView(const QRectF& frame)
    : kit::OutlineView(frame), source_(std::make_unique<Source>(this)) {
    setRowHeight(18);
    setIntercellSpacing(QSizeF(0, 0));
    setAccessibleName(
        foundation::localized(QStringLiteral("calendarListName"), QStringLiteral("Calendars")));
    kit::TableColumn* column = addTableColumn(QStringLiteral("sources"), frame.width());
    auto cell = std::make_unique<CalendarSourceTFCell>();
    cell->setParent(this);
    column->setDataCell(std::move(cell));
    setDraggingSourceOperationMaskForLocal(kit::DragOperation::Move, true);
    registerForDraggedTypes({kCalendarDragType, kMarkerDragType, kFileListType});
    setPostsFrameChangedNotifications(true);
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kit::View::frameDidChangeNotification(), this,
        [this](const foundation::Notification&) { viewFrameChanged(); });
}

// source_ is destroyed only after this body, so the base drops its pointers to it first and never
// keeps one to a freed Source.
CalendarSourceOutlineView::~CalendarSourceOutlineView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    kit::OutlineView::setDataSource(nullptr);
    kit::OutlineView::setDelegate(nullptr);
}

// The model is stored before Source is installed, so any query the base makes through Source finds
// it.
void CalendarSourceOutlineView::setCalendarSources(
    const std::shared_ptr<CalendarSources>& sources) {
    sources_ = sources;
    kit::OutlineView::setDelegate(source_.get());
    kit::OutlineView::setDataSource(source_.get());
}

void CalendarSourceOutlineView::setAutosaveExpandedItems(bool on) {
    // Checks for a stored expansion under this autosave name before calling the base setter. All
    // top-level groups are expanded only when autosave is being turned on, none is stored and a
    // model is set. Groups inside groups are not expanded here.
    const bool saved =
        !autosaveName().isEmpty() && foundation::Defaults::standard()
                                         .objectForKey(expandedItemsDefaultsKey(autosaveName()))
                                         .isValid();
    kit::OutlineView::setAutosaveExpandedItems(on);
    if (!on || saved || !sources_) return;
    for (const SourceListItemPtr& item : sources_->listOfSources())
        if (sourceItemAs<CalendarGroup>(item)) expandItem(asOutline(item));
}

// The column's data cell is the CalendarSourceTFCell the constructor installed, hence the static
// cast.
CalendarSourceTFCell* CalendarSourceOutlineView::sourceCell() const {
    kit::TableColumn* column = outlineTableColumn();
    return column ? static_cast<CalendarSourceTFCell*>(column->dataCell()) : nullptr;
}

// Rows out of range, including -1 for no selection, give null instead of reaching the base.
SourceListItemPtr CalendarSourceOutlineView::itemAtRow(int row) const {
    if (row < 0 || row >= numberOfRows()) return nullptr;
    return asSource(kit::OutlineView::itemAtRow(row));
}

int CalendarSourceOutlineView::rowForItem(const SourceListItemPtr& item) const {
    return item ? kit::OutlineView::rowForItem(asOutline(item)) : -1;
}

void CalendarSourceOutlineView::reloadSourceItem(const SourceListItemPtr& item) {
    if (item) reloadItem(asOutline(item));
    setNeedsDisplay();
}

// Also remembers the item so textDidEndEditing knows what to rename. It refuses right after a
// double-click on the selected row, which mouseDown flags, because that click opens the entry
// instead.
bool CalendarSourceOutlineView::shallBeginEditingForObject(const SourceListItemPtr& item) {
    if (!isCalendarOrMarker(item)) return false;
    if (auto calendar = sourceItemAs<Calendar>(item))
        if (!sources_ || sources_->titleIsLocked(calendar)) return false;
    objInEditing_ = item;
    return !entryDoubleClickOp_;
}

// The text is read before the base ends the editing and reloads the row.
void CalendarSourceOutlineView::textDidEndEditing(const QString& text, int, int) {
    if (kit::Window* w = window()) w->makeFirstResponder(this);
    // objInEditing_ is the item recorded by shallBeginEditingForObject; the model applies the new
    // name.
    if (objInEditing_ && sources_) sources_->updateNameOf(objInEditing_, text);
    reloadData();
}

// No row (-1) or a vanished row gives an empty rectangle rather than asking the base.
QRectF CalendarSourceOutlineView::rectOfSourceRow(int row) const {
    if (row < 0 || row >= numberOfRows()) return QRectF();
    return rectOfRow(row);
}

void CalendarSourceOutlineView::expandSourceItem(const SourceListItemPtr& item) {
    if (item && rowForItem(item) >= 0) expandItem(asOutline(item));
}

// Acts only when a row is selected and the hover is already open.
void CalendarSourceOutlineView::viewFrameChanged() {
    const int row = selectedRow();
    if (row < 0) return;
    CalSourceHoverHooks* hover = CalSourceHoverHooks::shared();
    if (hover && hover->windowOpen()) hover->updateAnchor(rectOfSourceRow(row));
}

void CalendarSourceOutlineView::mouseDown(const kit::Event& event) {
    // The double-click flag is cleared on every click, so it blocks editing only for the click
    // that set it.
    entryDoubleClickOp_ = false;
    if (kit::Window* w = window()) w->makeFirstResponder(this);
    // The point is converted from window coordinates to the list's own.
    const int row = rowAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    // A single click below the last row clears the selection.
    if (event.clickCount() == 1 && row < 0) deselectAll();
    // A double-click on the row already selected opens its entry, passing whether Option was held,
    // and skips the base, so no renaming starts.
    if (event.clickCount() == 2 && row >= 0 && row == selectedRow()) {
        entryDoubleClickOp_ = true;
        if (sources_)
            sources_->entryDoubleClick(event.modifierFlags() & kit::ModifierFlags::Option);
        return;
    }
    // alive guards against this view being destroyed while the base handles the click.
    QPointer<CalendarSourceOutlineView> alive(this);
    kit::OutlineView::mouseDown(event);
    // Focus is claimed only when the click landed on the row that ended up selected.
    if (alive && event.clickCount() == 1 && row >= 0 && row == selectedRow()) claimSelectionFocus();
}

void CalendarSourceOutlineView::keyDown(const kit::Event& event) {
    switch (event.keyCode()) {
        // The cell is shared by all rows and holds whichever item it was last given, so it is
        // loaded with the selected item before toggling.
        case kit::KeyCodes::Space: {
            const SourceListItemPtr item = itemAtRow(selectedRow());
            CalendarSourceTFCell* cell = sourceCell();
            if (!isCalendarOrMarker(item) || !cell) return;
            cell->setObjectValue(QVariant::fromValue(item));
            cell->toggleSelection();
            reloadSourceItem(item);
            return;
        }
        // After the base moves the selection, the new row becomes the window's current object, as
        // a click would make it.
        case kit::KeyCodes::UpArrow:
        case kit::KeyCodes::DownArrow: {
            QPointer<CalendarSourceOutlineView> alive(this);
            kit::OutlineView::keyDown(event);
            if (alive && selectedRow() >= 0) claimSelectionFocus();
            return;
        }
        default:
            kit::OutlineView::keyDown(event);
    }
}

// Does nothing without the main window or when a group, spacer or nothing is selected; unlike a
// selection change, it never clears the current object.
void CalendarSourceOutlineView::claimSelectionFocus() {
    const SourceListItemPtr item = itemAtRow(selectedRow());
    MainWindowCtrl* window = MainWindowCtrl::existingWinController();
    if (!window || !isCalendarOrMarker(item)) return;
    window->setCurrentGlobalObjectWithController(QVariant::fromValue(item), sourceView_.data());
}

// A right-click selects a calendar or marker under the pointer, clears the selection in empty
// space, and leaves the selection alone on a group row.
QMenu* CalendarSourceOutlineView::menuForEvent(const kit::Event& event) {
    if (kit::Window* w = window()) w->makeFirstResponder(this);
    const int row = rowAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    if (row < 0)
        deselectAll();
    else if (isCalendarOrMarker(itemAtRow(row)))
        selectRow(row);
    CalendarSourceView* view = sourceView_;
    if (!view) return nullptr;
    // A group row gets its own menu from AccountGroupMenu when that returns one. Otherwise the
    // menu follows the selection: the add menu for none, the calendar or marker menu for those,
    // and none for a selected group.
    if (row >= 0 && sources_)
        if (kit::Menu* menu = AccountGroupMenu::menuForGroup(
                *sources_, sourceItemAs<CalendarGroup>(itemAtRow(row))))
            return menu;
    const SourceListItemPtr selected = itemAtRow(selectedRow());
    if (!selected) return view->contextMenuForAdd();
    if (sourceItemAs<Calendar>(selected)) return view->contextMenuForModCal();
    if (sourceItemAs<EMarker>(selected)) return view->contextMenuForModMrk();
    return nullptr;
}

// Scrolling moves the rows, so the hover's anchor is recomputed after each new scroll value.
void CalendarSourceScroller::setDoubleValue(double value) {
    kit::Scroller::setDoubleValue(value);
    if (olView_) olView_->viewFrameChanged();
}
