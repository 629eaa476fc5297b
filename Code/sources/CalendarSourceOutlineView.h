#pragma once

#include "data/SourceListItem.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/Scroller.h"
#include "shell/SourceOutline.h"
#include "sources/CalendarSourceView.h"

#include <QPointer>
#include <QVariant>

#include <memory>

class CalendarSources;
class CalendarSourceTFCell;

// The list of calendar groups, calendars and markers in the main window's side
// column. The model root (CalendarSources) answers its rows through this
// view's data source, which stands on the model: rows and heights, what may be
// selected, tooltips, the saved expansion by group short name, and the
// reordering drags of calendars within their group and of markers among
// markers. Main thread only.
class CalendarSourceOutlineView final : public kit::OutlineView, public SourceOutline {
    Q_OBJECT

public:
    static inline const QString kCalendarDragType = QStringLiteral("CalendarSources Calendar");
    static inline const QString kMarkerDragType = QStringLiteral("CalendarSources Marker");
    // Files dragged from another program; .ics files dropped on a calendar are imported.
    static inline const QString kFileListType = QStringLiteral("text/uri-list");
    static constexpr double kSpacerHeight = 5.0;

    explicit CalendarSourceOutlineView(const QRectF& frame = QRectF());
    ~CalendarSourceOutlineView() override;

    void setAutosaveName(const QString& name) override { kit::OutlineView::setAutosaveName(name); }
    // Without a saved expansion (a first launch) every group opens.
    void setAutosaveExpandedItems(bool on) override;
    std::shared_ptr<CalendarSources> calendarSources() const { return sources_; }
    // The model root as the rows' data source and delegate.
    void setCalendarSources(const std::shared_ptr<CalendarSources>& sources) override;
    // The side column that supplies the context menus.
    void setSourceView(CalendarSourceView* view) { sourceView_ = view; }

    // SourceListOutline
    int selectedRow() const override { return kit::OutlineView::selectedRow(); }
    SourceListItemPtr itemAtRow(int row) const override;
    int rowForItem(const SourceListItemPtr& item) const override;
    void selectRow(int row) override { kit::OutlineView::selectRow(row, false); }
    void reloadData() override { kit::OutlineView::reloadData(); }

    QRectF rectOfSourceRow(int row) const override;
    void expandSourceItem(const SourceListItemPtr& item) override;
    void deselectAllRows() override { deselectAll(); }

    // The cell redraws a row it toggled.
    void reloadSourceItem(const SourceListItemPtr& item);
    // Asked by the cell before in-place editing: calendars whose title the store
    // keeps are not renamed here, nor a row just double-clicked.
    bool shallBeginEditingForObject(const SourceListItemPtr& item);
    // The open hover follows the selected row when the list scrolls or resizes.
    void viewFrameChanged();

    CalendarSourceTFCell* sourceCell() const;

    void mouseDown(const kit::Event& event) override;
    // The arrows select the row above or below, as a click on it does; Space
    // switches the selected calendar or marker on or off, as a click on its
    // checkbox does.
    void keyDown(const kit::Event& event) override;
    QMenu* menuForEvent(const kit::Event& event) override;
    // Makes the selected calendar or marker what the main window's Information
    // and Edit act on (a click on the row already selected changes no
    // selection, yet the user turned back to the list).
    void claimSelectionFocus();

protected:
    void textDidEndEditing(const QString& text, int column, int row) override;

private:
    class Source;
    std::unique_ptr<Source> source_;
    std::shared_ptr<CalendarSources> sources_;
    QPointer<CalendarSourceView> sourceView_;
    SourceListItemPtr objInEditing_;
    bool entryDoubleClickOp_ = false;
};

// The list's vertical scroller: the open hover follows the list as it scrolls.
class CalendarSourceScroller final : public kit::Scroller {
    Q_OBJECT

public:
    explicit CalendarSourceScroller(CalendarSourceOutlineView* list) : olView_(list) {}
    void setDoubleValue(double value) override;

private:
    QPointer<CalendarSourceOutlineView> olView_;
};
