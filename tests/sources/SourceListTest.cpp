/*
 * Tests the calendar source list on StoreFixture: how the cell shortens titles and answers hits,
 * which rows exist and may be selected, saved expansion, drag reordering with its saved sequence,
 * drawing and contrast, renaming in place down to the store's files, the menus of rows, of empty
 * space and of the buttons under the list, double click and the hover, and the grip that resizes
 * the column. Tests act as the user does, sending synthesized events through the window or calling
 * controls' actions, and then check the model, the Defaults or the files in the temporary store.
 * Test hooks for drag sessions, popped-up menus, sheets and the hover stand in for the windows the
 * real commands would open. Tests set back the hooks they set; the fixture's TearDown clears the
 * shared sheet and hover hooks.
 */
#include "SourceListFixture.h"
#include "data/Calendar.h"
#include "data/CalendarGroup.h"
#include "data/CalendarSources.h"
#include "data/EventFinder.h"
#include "data/OutlineViewSpacer.h"
#include "data/PrefGroups.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/ContextMenu.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/Event.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Scroller.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/WsSplitView.h"
#include "sources/CalSourceHoverController.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/CalendarSourceTFCell.h"
#include "sources/CalendarSourceView.h"
#include "sources/FindPanelController.h"
#include "support/TestSupport.h"
#include "support/TextContrast.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using foundation::Defaults;
using sourcelisttest::StoreFixture;

namespace {

// --- Cell ----------------------------------------------------------------------------

TEST(CalendarSourceTFCell, TruncationKeepsWholeLettersAndDropsSpacesBeforeTheCut) {
    // Widths below are in the units Font::widthOfString returns for this 11-point system font.
    const kit::TextAttributes attributes(kit::Font::systemFont(11), Qt::black);
    const kit::Font& font = attributes.font;
    // U+2026 is the single-character ellipsis, so removing one QChar from a shortened title leaves
    // exactly the part that was kept.
    const QString ellipsis(QChar(0x2026));
    struct Case {
        QString text;
        QString expectedStart;  // what remains before the ellipsis
    };
    // Each "e" is followed by a combining acute accent, so a cut between the two would leave a
    // bare letter.
    const QString accented = QStringLiteral("Cafe\u0301 Cafe\u0301 Cafe\u0301");
    // Each globe sits outside the Basic Multilingual Plane and is stored as a surrogate pair in
    // QString, so a cut could split one.
    const QString emoji = QStringLiteral("Trip \U0001F30D\U0001F30D\U0001F30D\U0001F30D");
    // Two characters stay, however narrow.
    EXPECT_EQ(CalendarSourceTFCell::truncateString(QStringLiteral("ab"), 1, attributes),
              QStringLiteral("ab"));
    // A text that fits stays.
    EXPECT_EQ(CalendarSourceTFCell::truncateString(QStringLiteral("Home"), 500, attributes),
              QStringLiteral("Home"));
    // Every text is tried at three widths; a text that already fits at a width is skipped, since
    // then no ellipsis is expected.
    for (const QString& text :
         {QStringLiteral("Work   calendar"), accented, emoji, QStringLiteral("abcdefghijkl")}) {
        for (double width : {20.0, 35.0, 50.0}) {
            const QString shown = CalendarSourceTFCell::truncateString(text, width, attributes);
            if (font.widthOfString(text) <= width) continue;
            ASSERT_TRUE(shown.endsWith(ellipsis)) << text.toStdString() << " " << width;
            const QString kept = shown.chopped(1);
            EXPECT_TRUE(text.startsWith(kept));
            // A kept part ending in whitespace means the trailing spaces before the cut were not
            // dropped.
            EXPECT_FALSE(!kept.isEmpty() && kept.back().isSpace()) << shown.toStdString();
            // Never half a surrogate pair or a letter without its accent.
            EXPECT_FALSE(!kept.isEmpty() && kept.back().isHighSurrogate());
            // Only when something was cut off is the first dropped character checked: a low
            // surrogate or a combining accent there would mean the cut fell inside one visible
            // letter.
            if (kept.size() < text.size()) {
                const QChar next = text.at(kept.size());
                EXPECT_FALSE(next.isLowSurrogate());
                EXPECT_NE(next, QChar(0x0301));
            }
            // The kept part alone must fit the width; the ellipsis's own width is not counted in
            // this check.
            EXPECT_LE(font.widthOfString(kept), width) << shown.toStdString();
        }
    }
    // Spaces before the cut go.
    const QString spaced = QStringLiteral("ab    cdefghijklmnop");
    // The width steps one point at a time across every width narrower than the whole text, so some
    // cuts fall inside the run of four spaces.
    for (double w = 5; w < font.widthOfString(spaced); w += 1) {
        const QString kept = CalendarSourceTFCell::truncateString(spaced, w, attributes).chopped(1);
        EXPECT_FALSE(kept.endsWith(' ')) << w;
    }
}

TEST_F(StoreFixture, RowsSpacersAndWhatMayBeSelected) {
    // Row 0 is a spacer, row 1 the local group and the calendars follow, so there are at least
    // four rows.
    ASSERT_GE(outline->numberOfRows(), 4);
    EXPECT_TRUE(sourceItemAs<OutlineViewSpacer>(outline->itemAtRow(0)));
    EXPECT_EQ(outline->rectOfRow(0).height(), CalendarSourceOutlineView::kSpacerHeight);
    EXPECT_EQ(outline->itemAtRow(1), SourceListItemPtr(sources->localGroup()));
    for (const QString& title : {QStringLiteral("Home"), QStringLiteral("Work")})
        EXPECT_GE(rowOf(title), 2) << title.toStdString();
    // Clicks select only calendars and markers.
    window->sendEvent(press(1, 60, 7));
    // The press on row 1, the group's row, selects nothing.
    EXPECT_EQ(outline->selectedRow(), -1);
    outline->selectRow(rowOf(QStringLiteral("Work")));
    EXPECT_EQ(outline->selectedRow(), rowOf(QStringLiteral("Work")));
    // Selecting a row in the outline also sets the sources' selected calendar.
    EXPECT_EQ(sources->selectedCalendar(), sources->calendarWithName(QStringLiteral("Work")));
    // A click below the rows clears the selection.
    const QPointF below = outline->convertPointToView(QPointF(60, 290), nullptr);
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, below));
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, below));
    // The down and up below the last row both reach the outline before the selection is checked.
    EXPECT_EQ(outline->selectedRow(), -1);
}

TEST_F(StoreFixture, FirstLaunchOpensEveryGroupAndLaterLaunchesKeepTheSavedState) {
    const QString name = QStringLiteral("Test Sources");
    // A second outline with its own autosave name; its expansion state goes to the redirected
    // Defaults, so nothing carries over to other tests.
    auto* fresh = new CalendarSourceOutlineView(QRectF(0, 0, 200, 300));
    window->contentView()->addSubview(fresh);
    fresh->setCalendarSources(sources);
    fresh->setAutosaveName(name);
    fresh->setAutosaveExpandedItems(true);
    // With nothing saved under the name yet, the groups open, so Home has a row.
    EXPECT_GE(fresh->rowForItem(sources->calendarWithName(QStringLiteral("Home"))), 0);
    // Collapsing with autosave on records the collapsed group under the name; a new outline with
    // the same name restores it, so Home has no row there (-1).
    fresh->collapseItem(std::static_pointer_cast<void>(SourceListItemPtr(sources->localGroup())));
    auto* again = new CalendarSourceOutlineView(QRectF(0, 0, 200, 300));
    window->contentView()->addSubview(again);
    again->setCalendarSources(sources);
    again->setAutosaveName(name);
    again->setAutosaveExpandedItems(true);
    EXPECT_EQ(again->rowForItem(sources->calendarWithName(QStringLiteral("Home"))), -1);
}

TEST_F(StoreFixture, DragsReorderCalendarsWithinTheirGroupOnly) {
    // The outline is watched before the drag starts, so the driver's moves and drop below are
    // answered by it.
    kit::DragSession::watchQtDrops(outline);
    const QStringList before = sources->localGroup()->elementNames();
    ASSERT_EQ(before.size(), 3);
    // The first and last rows of the local group, taken in the group's own order.
    const int first = rowOf(before.at(0)), last = rowOf(before.at(2));
    const QPointF top = topOf(first);
    // The results stay at 99 unless the driver runs, and then the checks below fail.
    unsigned ontoGroup = 99, onMarkers = 99, dropped = 99;
    // The driver runs during dragRow in place of the user's moves; each moveTo returns the
    // operation the outline offers at that point and drop the one it performs.
    kit::DragSession::setDriverForTesting([&](kit::DragSession& d) {
        ontoGroup = d.moveTo(window.get(), at(1, 60));  // onto a row: refused
        // The last row of the list lies outside the local group, so a calendar may not land there.
        onMarkers = d.moveTo(window.get(), at(outline->numberOfRows() - 1, 60));
        // Dropped just inside the first row's top edge, the last calendar goes before it: names
        // [x0, x1, x2] become [x2, x0, x1].
        d.moveTo(window.get(), top);
        dropped = d.drop();
    });
    dragRow(last, 90, top);
    kit::DragSession::setDriverForTesting({});
    // Nothing is offered over the group's row or outside the group, and the one drop on a valid
    // point is a move.
    EXPECT_EQ(ontoGroup, kit::DragOperation::None);
    EXPECT_EQ(onMarkers, kit::DragOperation::None);
    EXPECT_EQ(dropped, kit::DragOperation::Move);
    EXPECT_EQ(sources->localGroup()->elementNames(),
              QStringList({before.at(2), before.at(0), before.at(1)}));
    // The pressed row was selected; it stays selected on its new row.
    EXPECT_EQ(outline->itemAtRow(outline->selectedRow()),
              SourceListItemPtr(sources->calendarWithName(before.at(2))));
    // The new order is what the settings hold.
    const QVariantMap saved =
        Defaults::standard().dictionaryForKey(CalendarSources::kCalendarsPrefs);
    // Each calendar's index in its group is saved as "Sequence" under its uid, so in the new order
    // the values read 0, 1, 2.
    for (int i = 0; i < 3; ++i) {
        const QString uid = sources->localGroup()->calendars().at(i)->uid();
        EXPECT_EQ(saved.value(uid).toMap().value(QStringLiteral("Sequence")).toInt(), i) << i;
    }
}

TEST_F(StoreFixture, DragsReorderMarkersAmongMarkersOnly) {
    kit::DragSession::watchQtDrops(outline);
    // Three markers added one after another take the last three rows, in the order A, B, C.
    const EMarkerPtr a = addMarker(QStringLiteral("A")), b = addMarker(QStringLiteral("B")),
                     c = addMarker(QStringLiteral("C"));
    const int first = outline->rowForItem(a), last = outline->rowForItem(c);
    // `local` is just inside Home's row, among the calendars, where a marker must not land.
    const QPointF top = topOf(first), local = topOf(rowOf(QStringLiteral("Home")));
    unsigned amongCalendars = 99, dropped = 99;
    kit::DragSession::setDriverForTesting([&](kit::DragSession& d) {
        amongCalendars = d.moveTo(window.get(), local);
        d.moveTo(window.get(), top);
        dropped = d.drop();
    });
    dragRow(last, 95, top);
    kit::DragSession::setDriverForTesting({});
    // Among the calendars no operation is offered; among the markers the drop moves C before A.
    EXPECT_EQ(amongCalendars, kit::DragOperation::None);
    EXPECT_EQ(dropped, kit::DragOperation::Move);
    EXPECT_EQ(sources->markersGroup()->elementNames(),
              QStringList({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    const QVariantMap saved = Defaults::standard().dictionaryForKey(CalendarSources::kMarkersPrefs);
    // The marker settings hold each marker's index under its uID: C 0, A 1, B 2.
    for (const auto& [marker, sequence] : {std::pair{c, 0}, std::pair{a, 1}, std::pair{b, 2}})
        EXPECT_EQ(saved.value(marker->uID()).toMap().value(QStringLiteral("Sequence")).toInt(),
                  sequence);
    // C was pressed to start the drag and keeps the selection on its new row.
    EXPECT_EQ(outline->itemAtRow(outline->selectedRow()), SourceListItemPtr(c));
}

TEST_F(StoreFixture, CheckboxTogglesOncePerPressAndTextIsEditableArea) {
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    const int row = rowOf(QStringLiteral("Work"));
    // The outline's one shared cell; setObjectValue points it at a row's item before each hit
    // test, as drawing that row would.
    CalendarSourceTFCell* cell = outline->sourceCell();
    ASSERT_TRUE(cell);
    cell->setObjectValue(QVariant::fromValue(SourceListItemPtr(work)));
    const QRectF frame = outline->frameOfCellAtColumnRow(0, row);
    // Ten points in lands on the checkbox, 60 on the title, the same places the drawing test
    // samples.
    const double box = frame.x() + 10, text = frame.x() + 60;
    // Work starts shown, its checkbox on.
    ASSERT_TRUE(work->isSelected());
    // A first press numbered 41 on the checkbox returns 5 and hides Work.
    EXPECT_EQ(cell->hitTestForEvent(press(row, box, 41), frame, outline), 5u);
    EXPECT_FALSE(work->isSelected());
    // The same press seen again, a mouse-up and a drag toggle nothing.
    EXPECT_EQ(cell->hitTestForEvent(press(row, box, 41), frame, outline), 5u);
    kit::Event up = kit::Event::mouseEvent(kit::EventType::LeftMouseUp, at(row, box));
    up.setEventNumber(42);
    EXPECT_EQ(cell->hitTestForEvent(up, frame, outline), 5u);
    EXPECT_FALSE(work->isSelected());
    // A press on the title returns 3 and leaves Work hidden.
    EXPECT_EQ(cell->hitTestForEvent(press(row, text, 43), frame, outline), 3u);
    EXPECT_FALSE(work->isSelected());
    // Through the window: a press on the checkbox shows the calendar again.
    window->sendEvent(press(row, box, 44));
    // The window routes the press to the outline, which asks the cell for the row under the point.
    EXPECT_TRUE(work->isSelected());
    // A group row toggles nothing.
    cell->setObjectValue(QVariant::fromValue(SourceListItemPtr(sources->localGroup())));
    const QRectF groupFrame = outline->frameOfCellAtColumnRow(0, 1);
    // With the group as the cell's object a press at the checkbox's place returns 5 and changes no
    // calendar.
    EXPECT_EQ(cell->hitTestForEvent(press(1, groupFrame.x() + 10, 45), groupFrame, outline), 5u);
    EXPECT_TRUE(work->isSelected());
    // The editor covers the title only: past the checkbox, 3 points short.
    cell->setObjectValue(QVariant::fromValue(SourceListItemPtr(work)));
    // For a 200-point-wide frame the editor starts 19 points in and is 200 − 3 − 19 = 178 points
    // wide.
    EXPECT_EQ(cell->editingFrameForCellFrame(frame, outline),
              QRectF(frame.x() + 19, frame.y(), frame.width() - 3 - 19, frame.height()));
    cell->setObjectValue(QVariant::fromValue(SourceListItemPtr(sources->localGroup())));
    // A group row has no editing frame, so it is never edited in place.
    EXPECT_FALSE(cell->editingFrameForCellFrame(groupFrame, outline));
    // A text keeps the row's title; the spacer clears it.
    cell->setObjectValue(QVariant::fromValue(SourceListItemPtr(work)));
    // A plain string as object value does not replace the title the cell took from the row's item.
    cell->setObjectValue(QStringLiteral("Renamed"));
    EXPECT_EQ(cell->title(), QStringLiteral("Work"));
    // Row 0's item is the spacer: the cell has no title and its type is kOther.
    cell->setObjectValue(QVariant::fromValue(outline->itemAtRow(0)));
    EXPECT_EQ(cell->title(), QString());
    EXPECT_EQ(cell->representedObjectType(), CalendarSourceTFCell::kOther);
}

TEST_F(StoreFixture, RenderedRowsShowCheckboxesAndTitles) {
    // Sport is hidden so the picture holds both an unchecked and a checked box.
    sources->calendarWithName(QStringLiteral("Sport"))->setSelected(false);
    const EMarkerPtr marker = addMarker(QStringLiteral("Holiday"));
    // A red marker, so its checkbox is told by red exceeding blue by more than 40.
    marker->setColor(QColor(220, 40, 40));
    outline->selectRow(rowOf(QStringLiteral("Work")));
    outline->reloadData();
    // The rows are reloaded before the drawing so the selection and the marker's colour are in it.
    const QImage image = render();
    testsupport::saveForInspection(image, QStringLiteral("source-list"));
    // Scans the area column by column and stops at the first pixel that passes; the right and
    // bottom edges, cut to whole numbers, are left out.
    auto anyPixel = [&](const QRectF& area, const std::function<bool(const QColor&)>& test) {
        for (int x = int(area.left()); x < int(area.right()); ++x)
            for (int y = int(area.top()); y < int(area.bottom()); ++y)
                if (test(testsupport::pixel(image, x, y))) return true;
        return false;
    };
    // The group's title is in the slate blue of group titles; the marker's
    // checkbox takes its colour.
    const QRectF group = outline->frameOfCellAtColumnRow(0, 1);
    // The area runs from 3 to 60 points into the group's cell, where its title starts; a dark
    // pixel with blue 25 over red counts as the group titles' colour.
    EXPECT_TRUE(anyPixel(group.adjusted(3, 0, -group.width() + 60, 0), [](const QColor& c) {
        return c.lightness() < 140 && c.blue() > c.red() + 25;
    }));
    const QRectF mark = outline->frameOfCellAtColumnRow(0, outline->rowForItem(marker));
    EXPECT_TRUE(anyPixel(QRectF(mark.x(), mark.y(), 18, mark.height()),
                         [](const QColor& c) { return c.red() > c.blue() + 40; }));
    // The checkbox of a shown calendar is tinted; the title area holds dark text.
    const QRectF home = outline->frameOfCellAtColumnRow(0, rowOf(QStringLiteral("Home")));
    bool tinted = false, text = false;
    // The checkbox lies in the first 18 points of the row; a pixel with blue more than 30 over red
    // counts as the calendar's tint.
    for (int x = int(home.x()); x < int(home.x()) + 18; ++x)
        for (int y = int(home.y()); y < int(home.bottom()); ++y) {
            const QColor c = testsupport::pixel(image, x, y);
            tinted |= c.blue() > c.red() + 30;
        }
    // From 22 to 60 points in lies the title; any pixel with lightness under 80 counts as its
    // text.
    for (int x = int(home.x()) + 22; x < int(home.x()) + 60; ++x)
        for (int y = int(home.y()); y < int(home.bottom()); ++y)
            text |= testsupport::pixel(image, x, y).lightness() < 80;
    EXPECT_TRUE(tinted);
    EXPECT_TRUE(text);
}

// The groups' titles ("LOCAL", "MARKERS") read on the list's ground, its
// window key or not, in the light and the dark scheme.
TEST_F(StoreFixture, GroupTitlesReadOnTheListInBothSchemes) {
    addMarker(QStringLiteral("Holiday"));
    outline->reloadData();
    // Four drawings: both schemes, each on the key and the not-key ground.
    for (const bool dark : {false, true})
        for (const QColor& ground :
             {CalendarSourceView::kKeyColor, CalendarSourceView::kNotKeyColor}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            SCOPED_TRACE(ground.name().toStdString());
            kit::ColorScheme::setDark(dark);
            const QImage image = list->renderToImage();
            // RGB32 drops the alpha, so contrast is measured on the list as it shows over the
            // scheme's shade of the ground.
            QImage shown(image.size(), QImage::Format_RGB32);
            shown.fill(kit::ColorScheme::shade(ground));
            QPainter(&shown).drawImage(0, 0, image);
            // Cell frames are in points; the device pixel ratio turns them into image pixels, for
            // example a 90-point strip into 180 pixels at ratio 2.
            const double scale = image.devicePixelRatio();
            int groups = 0;
            for (int row = 0; row < outline->numberOfRows(); ++row) {
                const auto item = kit::outlineItemAs<SourceListItem>(outline->itemAtRow(row));
                if (!sourceItemAs<CalendarGroup>(item)) continue;
                ++groups;
                const QRectF cell = outline->frameOfCellAtColumnRow(0, row);
                // The title strip is at most 90 points wide, enough for the group's title and
                // little else.
                const QRect title(int(cell.x() * scale), int(cell.y() * scale),
                                  int(std::min(90.0, cell.width()) * scale),
                                  int(cell.height() * scale));
                testsupport::saveForInspection(
                    shown.copy(title), QStringLiteral("source-group-%1-%2").arg(row).arg(dark));
                EXPECT_GE(testsupport::frontTextContrast(shown, title), 4.5) << row;
            }
            // At least the local group and, with the marker added above, the markers group are
            // measured.
            EXPECT_GE(groups, 2);
        }
    // The scheme is global; it is set back to light so later tests draw in the light scheme.
    kit::ColorScheme::setDark(false);
}

TEST(CalendarSourceView, BackgroundFollowsMainStateAndGripStops) {
    CalendarSourceView view(QRectF(0, 0, 180, 300));
    // A new view starts as if its window were key.
    EXPECT_EQ(view.backgroundColor(), CalendarSourceView::kKeyColor);
    view.setWindowKeyStatus(false);
    EXPECT_EQ(view.backgroundColor(), CalendarSourceView::kNotKeyColor);
    view.setWindowKeyStatus(true);
    EXPECT_EQ(view.backgroundColor(), CalendarSourceView::kKeyColor);
    // The grip is the top 23 points of the last 15 of a 180-point column, so it starts at 180 − 15
    // = 165.
    EXPECT_EQ(view.gripRect(), QRectF(165, 0, 15, 23));
    // From 180, a change of −500 is held at 155 and +500 at 250, while +20 gives 200 inside the
    // range.
    EXPECT_EQ(CalendarSourceView::clampedWidth(180, -500), 155.0);
    EXPECT_EQ(CalendarSourceView::clampedWidth(180, 500), 250.0);
    EXPECT_EQ(CalendarSourceView::clampedWidth(180, 20), 200.0);
}

// --- Renaming in place ------------------------------------------------------------------

struct LockedTitlesFixture : StoreFixture {
    // Written before SetUp stores the calendars: a subscription and a birthday calendar, whose
    // titles the sources keep locked.
    LockedTitlesFixture() {
        storeCalendars.append(
            {QStringLiteral("feed"), QStringLiteral("Feed"), QStringLiteral("subscription")});
        storeCalendars.append(
            {QStringLiteral("birthdays"), QStringLiteral("Birthdays"), QStringLiteral("birthday")});
    }
    // Edits the row's title in place as the user does, ending with Return.
    bool renameInPlace(const SourceListItemPtr& item, const QString& title) {
        // Selects the row first; false means editing never began, as for a locked title, while a
        // started edit always ends through endEditing, as with Return.
        const int row = outline->rowForItem(item);
        outline->selectRow(row);
        if (!outline->editColumnRow(0, row, nullptr, true) || !outline->currentEditor())
            return false;
        outline->currentEditor()->lineEdit()->setText(title);
        outline->endEditing();
        return true;
    }
    QStringList storedTitles() const {
        QStringList titles;
        // A new Store opened on the same folder, so the titles are those written to disk, not
        // those held in memory.
        auto again = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        for (const auto& calendar : again->calendars()) titles << calendar->title();
        return titles;
    }
};

TEST_F(LockedTitlesFixture, RenamingInPlaceReachesTheStoreAndKeepsTitlesUnique) {
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    ASSERT_TRUE(renameInPlace(work, QStringLiteral("Office")));
    EXPECT_EQ(work->title(), QStringLiteral("Office"));
    EXPECT_TRUE(storedTitles().contains(QStringLiteral("Office")));
    // A title another calendar of the group has is made unique; an empty one changes nothing.
    ASSERT_TRUE(renameInPlace(work, QStringLiteral("Home")));
    // "Home" is taken in the local group, so the rename gives "Home-1".
    EXPECT_EQ(work->title(), QStringLiteral("Home-1"));
    // An empty title is refused: the call returns false and "Home-1" stays.
    EXPECT_FALSE(sources->updateNameOf(work, QString()));
    EXPECT_EQ(work->title(), QStringLiteral("Home-1"));
    // Markers likewise, among markers.
    const EMarkerPtr first = addMarker(QStringLiteral("Holiday")),
                     second = addMarker(QStringLiteral("Trip"));
    ASSERT_TRUE(renameInPlace(second, QStringLiteral("Holiday")));
    // Uniqueness among markers only: "Holiday" is taken by the first marker, so the second becomes
    // "Holiday-1".
    EXPECT_EQ(second->title(), QStringLiteral("Holiday-1"));
    EXPECT_EQ(first->title(), QStringLiteral("Holiday"));
    // Groups are never edited.
    EXPECT_FALSE(outline->shallBeginEditingForObject(sources->localGroup()));
}

// Notes copied from an event and pasted over a name in the list, then Return:
// the name is one line, for a calendar and for a marker alike.
TEST_F(LockedTitlesFixture, SeveralLinesPastedIntoANameInPlaceMakeOneLine) {
    const SourceListItemPtr items[] = {sources->calendarWithName(QStringLiteral("Work")),
                                       addMarker(QStringLiteral("Trip"))};
    // The same steps run for a calendar and for a marker.
    for (const SourceListItemPtr& item : items) {
        const int row = outline->rowForItem(item);
        outline->selectRow(row);
        ASSERT_TRUE(outline->editColumnRow(0, row, nullptr, true));
        ASSERT_TRUE(outline->currentEditor());
        QLineEdit* line = outline->currentEditor()->lineEdit();
        // The pasted text holds a line break and a tab.
        QApplication::clipboard()->setText(QStringLiteral("Team\nlunch\tplan"));
        // Ctrl+V pastes into the line edit and Return ends the edit, both sent as key presses the
        // way typing sends them.
        for (const auto& [k, mods] :
             {std::pair{Qt::Key_V, Qt::KeyboardModifiers(Qt::ControlModifier)},
              std::pair{Qt::Key_Return, Qt::KeyboardModifiers()}}) {
            QKeyEvent press(QEvent::KeyPress, k, mods);
            QApplication::sendEvent(line, &press);
        }
        // Return ended the edit, so no editor is left open.
        EXPECT_FALSE(outline->currentEditor());
    }
    // The line break and the tab each became one space, and the calendar is found by its new title
    // both in the sources and on disk.
    EXPECT_EQ(sources->calendarWithName(QStringLiteral("Team lunch plan")), items[0]);
    EXPECT_TRUE(storedTitles().contains(QStringLiteral("Team lunch plan")));
    EXPECT_EQ(std::static_pointer_cast<EMarker>(items[1])->title(),
              QStringLiteral("Team lunch plan"));
}

// Spaces around a name typed in place are no part of it: spaces alone change
// nothing, and a name with spaces around one another calendar (or marker) has
// is made unique as that name.
TEST_F(LockedTitlesFixture, ANameInPlaceIsTakenWithoutTheSpacesAroundIt) {
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    addMarker(QStringLiteral("Holiday"));
    const EMarkerPtr trip = addMarker(QStringLiteral("Trip"));
    // Spaces alone trim to nothing: editing starts, so renameInPlace returns true, but the titles
    // stay as they were.
    ASSERT_TRUE(renameInPlace(work, QStringLiteral("   ")));
    ASSERT_TRUE(renameInPlace(trip, QStringLiteral("   ")));
    EXPECT_EQ(work->title(), QStringLiteral("Work"));
    EXPECT_EQ(trip->title(), QStringLiteral("Trip"));
    EXPECT_TRUE(storedTitles().contains(QStringLiteral("Work")));

    // " Home " trims to "Home", which is taken, so Work becomes "Home-1" and "Holiday " likewise
    // gives "Holiday-1".
    ASSERT_TRUE(renameInPlace(work, QStringLiteral(" Home ")));
    ASSERT_TRUE(renameInPlace(trip, QStringLiteral("Holiday ")));
    EXPECT_EQ(work->title(), QStringLiteral("Home-1"));
    EXPECT_EQ(trip->title(), QStringLiteral("Holiday-1"));
    // Only the original Home holds that title on disk.
    EXPECT_EQ(storedTitles().count(QStringLiteral("Home")), 1);
}

TEST_F(LockedTitlesFixture, LockedTitlesAndTitlesTheStoreRefusesAreNeverShown) {
    for (const QString& title : {QStringLiteral("Feed"), QStringLiteral("Birthdays")}) {
        const CalendarPtr calendar = sources->calendarWithName(title);
        ASSERT_TRUE(calendar) << title.toStdString();
        // These calendars may belong to groups the fixture did not expand; their group is expanded
        // so they have rows.
        outline->expandItem(
            std::static_pointer_cast<void>(SourceListItemPtr(sources->groupOfCalendar(calendar))));
        ASSERT_GE(outline->rowForItem(calendar), 0) << title.toStdString();
        EXPECT_TRUE(sources->titleIsLocked(calendar));
        // Editing never starts on a locked title, so renameInPlace returns false.
        EXPECT_FALSE(renameInPlace(calendar, QStringLiteral("Mine"))) << title.toStdString();
        // Nor through the model directly.
        EXPECT_FALSE(sources->updateNameOf(calendar, QStringLiteral("Mine")));
        EXPECT_EQ(calendar->title(), title);
    }
    EXPECT_FALSE(storedTitles().contains(QStringLiteral("Mine")));

    // The store cannot write the calendar: it keeps its title, with the store's
    // message as its error.
    const CalendarPtr sport = sources->calendarWithName(QStringLiteral("Sport"));
    // The calendar's folder is replaced by a plain file of the same name, so the store cannot
    // write the new name.
    ASSERT_TRUE(QDir(dir.file(QStringLiteral("store/sport"))).removeRecursively());
    dir.write(QStringLiteral("store/sport"), QByteArrayLiteral("in the way"));
    // The edit itself starts; the store's failure shows on the calendar, not in the return value.
    renameInPlace(sport, QStringLiteral("Running"));
    EXPECT_EQ(sport->title(), QStringLiteral("Sport"));
    EXPECT_FALSE(sport->updateError().isEmpty());
    EXPECT_FALSE(sport->calendarTypeImage().isNull());  // the error badge
}

// A calendar whose colour file another program spelled in lower case: a click
// on the selected calendar that starts editing its title, then the focus going
// elsewhere, writes nothing; a rename writes the name alone, the colour file
// staying the very file it was.
struct RenameFilesFixture : LockedTitlesFixture {
    // Index 1 is Work in the fixture's list, so Work's colour file holds this lower-case text.
    RenameFilesFixture() { storeCalendars[1].color = QStringLiteral("#2a7ab0"); }
    struct Seen {
        QByteArray text;
        // The inode tells a file rewritten in place from one replaced by a new file, even when
        // both hold the same text.
        quint64 inode = 0;
        bool operator==(const Seen&) const = default;
    };
    // Every file of the calendar's folder by name, with its text and identity.
    QMap<QString, Seen> filesOf(const QString& folder) const {
        QMap<QString, Seen> out;
        const QDir d(dir.file(QStringLiteral("store/") + folder));
        // Hidden files are listed too, so no file of the folder escapes the comparison.
        for (const QFileInfo& info : d.entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile f(info.filePath());
            Seen seen;
            if (f.open(QIODevice::ReadOnly)) seen.text = f.readAll();
            struct stat st {};
            // A file stat cannot read keeps inode 0.
            if (::stat(QFile::encodeName(info.filePath()).constData(), &st) == 0)
                seen.inode = st.st_ino;
            out.insert(info.fileName(), seen);
        }
        return out;
    }
};

TEST_F(RenameFilesFixture, AnUnchangedTitleWritesNothingAndARenameTheNameAlone) {
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    const auto before = filesOf(QStringLiteral("work"));
    // The lower-case colour text is the baseline every later comparison holds the folder to.
    ASSERT_EQ(before.value(QStringLiteral("color")).text, QByteArray("#2a7ab0"));

    // The user clicks the selected row's title: editing starts after the
    // double-click time; then the focus goes elsewhere, the title untouched.
    const int row = outline->rowForItem(work);
    outline->selectRow(row);
    const QRectF cell = outline->frameOfCellAtColumnRow(0, row);
    // Event number 61 is new, so the cell treats the press as a fresh one; editing begins only
    // after a delay, hence the wait.
    window->sendEvent(press(row, cell.x() + 60, 61));
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, at(row, cell.x() + 60)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outline->currentEditor() != nullptr; }));
    QLineEdit* line = outline->currentEditor()->lineEdit();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Work"));
    emit line->editingFinished();  // what the focus leaving the field sends
    ASSERT_TRUE(testsupport::waitUntil([&] { return outline->currentEditor() == nullptr; }));
    EXPECT_EQ(work->title(), QStringLiteral("Work"));
    // Same texts and same inodes: no file of the folder was written or replaced.
    EXPECT_EQ(filesOf(QStringLiteral("work")), before);

    // A rename: the name changes, and only its file.
    ASSERT_TRUE(renameInPlace(work, QStringLiteral("Office")));
    const auto after = filesOf(QStringLiteral("work"));
    EXPECT_EQ(after.value(QStringLiteral("displayname")).text, QByteArray("Office"));
    // Takes the map by value and drops the name's file, so everything else, the colour file's
    // inode included, must match the baseline.
    auto others = [](QMap<QString, Seen> files) {
        files.remove(QStringLiteral("displayname"));
        return files;
    };
    EXPECT_EQ(others(after), others(before));
    EXPECT_TRUE(storedTitles().contains(QStringLiteral("Office")));
}

// --- Menus ------------------------------------------------------------------------------

struct MenuFixture : StoreFixture {
    void SetUp() override {
        StoreFixture::SetUp();
        // A source column next to the fixture's list; setSourceView links the outline to it for
        // the commands its menus send.
        view = new CalendarSourceView(QRectF(0, 0, 200, 300));
        window->contentView()->addSubview(view);
        view->setCalendarSources(sources);
        outline->setSourceView(view);
    }
    kit::Menu* rightClick(QPointF point) {
        // The menu is built for the event but not shown; a result that is not a kit::Menu casts to
        // nullptr, which the tests assert against.
        return qobject_cast<kit::Menu*>(
            outline->menuForEvent(kit::Event::mouseEvent(kit::EventType::RightMouseDown, point)));
    }
    static QStringList titles(kit::Menu* menu) {
        // Separators are listed as "-" so whole menus compare as one list of titles.
        QStringList list;
        for (kit::MenuItem* item : menu->itemArray())
            list << (item->isSeparatorItem() ? QStringLiteral("-") : item->title());
        return list;
    }
    CalendarSourceView* view = nullptr;
};

TEST_F(MenuFixture, RightClickSelectsTheRowAndShowsItsMenu) {
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    const EMarkerPtr marker = addMarker(QStringLiteral("Holiday"));

    // A right click on a row selects it before the menu is built.
    kit::Menu* menu = rightClick(at(rowOf(QStringLiteral("Work")), 60));
    EXPECT_EQ(sources->selectedCalendar(), work);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), QStringList({QStringLiteral("Information"), QStringLiteral("Edit..."),
                                         QStringLiteral("-"), QStringLiteral("Purge Events..."),
                                         QStringLiteral("Delete..."), QStringLiteral("-"),
                                         QStringLiteral("Remind of Alarms")}));
    // Every command carries the calendar's uid, by which it finds the calendar when it runs.
    for (kit::MenuItem* item : menu->itemArray())
        if (!item->isSeparatorItem()) {
            EXPECT_EQ(item->representedObject().toString(), work->uid());
        }
    // A writable calendar reminds until its menu turns it off, which its
    // settings keep across a save of the calendars' settings.
    EXPECT_EQ(menu->itemArray().back()->state(), kit::MenuItem::On);
    // Turning Remind off is kept when the calendars' settings are saved, and the next menu built
    // for Work shows it off.
    EXPECT_TRUE(menu->itemArray().back()->performAction());
    sources->saveCalendarConfig();
    const QVariantMap saved =
        foundation::Defaults::standard().dictionaryForKey(QStringLiteral("AppPref Calendars"));
    EXPECT_EQ(saved.value(work->uid()).toMap().value(QStringLiteral("Reminds")), QVariant(false));
    menu = rightClick(at(rowOf(QStringLiteral("Work")), 60));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->itemArray().back()->state(), kit::MenuItem::Off);

    // A group row keeps the selection and its menu.
    menu = rightClick(at(1, 60));
    EXPECT_EQ(sources->selectedCalendar(), work);
    ASSERT_TRUE(menu);
    // The group row's menu still stands for the selected calendar, Work.
    EXPECT_EQ(menu->itemAtIndex(0)->representedObject().toString(), work->uid());

    menu = rightClick(at(outline->rowForItem(marker), 60));
    // A right click on a marker's row selects the marker.
    EXPECT_TRUE(sources->markerIsSelected());
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu).mid(0, 2),
              QStringList({QStringLiteral("Information"), QStringLiteral("Edit...")}));
    EXPECT_TRUE(titles(menu).contains(QStringLiteral("Delete...")));
    EXPECT_EQ(menu->itemAtIndex(0)->representedObject().toString(), marker->uID());

    // Empty space: no selection, and the Add menu with one item per group, each
    // carrying its group.
    menu = rightClick(outline->convertPointToView(QPointF(60, 295), nullptr));
    // A right click below the rows clears the selection.
    EXPECT_EQ(outline->selectedRow(), -1);
    ASSERT_TRUE(menu);
    const QStringList groups = sources->knownCalendarGroupNames();
    ASSERT_FALSE(groups.isEmpty());
    // The Add menu starts with one item per known group, in the sources' order.
    for (int i = 0; i < groups.size(); ++i)
        EXPECT_EQ(MainWindowCtrl::calendarGroupNameForMenuItem(menu->itemAtIndex(i)), groups.at(i));
    EXPECT_TRUE(titles(menu).contains(QStringLiteral("New Marker")));
    EXPECT_TRUE(titles(menu).contains(QStringLiteral("Edit Sources...")));
}

TEST_F(StoreFixture, TheAddButtonShowsTheGroups) {
    auto* column = new CalendarSourceView(QRectF(0, 0, 200, 300));
    window->contentView()->addSubview(column);
    column->setCalendarSources(sources);
    QStringList shown;
    // The handler replaces showing the menu and gathers each item's group; items with no group
    // give empty names, removed below.
    kit::ContextMenu::setHandlerForTesting([&](QMenu* menu, const kit::Event&, kit::View*) {
        if (auto* m = qobject_cast<kit::Menu*>(menu))
            for (kit::MenuItem* item : m->itemArray())
                shown << MainWindowCtrl::calendarGroupNameForMenuItem(item);
    });
    kit::Button* add = column->addButtonView();
    ASSERT_TRUE(add);
    const QPointF centre = add->convertPointToView(add->bounds().center(), nullptr);
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, centre));
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, centre));
    kit::ContextMenu::setHandlerForTesting({});
    shown.removeAll(QString());
    EXPECT_EQ(shown, sources->knownCalendarGroupNames());
}

// The modify button beside "+" pops up the commands for the selected row,
// each enabled as the row allows; its items act on the row they stand for.
TEST_F(MenuFixture, TheModifyButtonOffersTheSelectedRowsCommands) {
    kit::Button* add = view->addButtonView();
    kit::Button* modify = view->modifyButtonView();
    ASSERT_TRUE(add && modify);
    // The modify button sits against the add button's right edge, at the same height.
    EXPECT_EQ(modify->frame().x(), kit::maxX(add->frame()));
    EXPECT_EQ(modify->frame().y(), add->frame().y());
    // A QPointer reads as null if the menu is deleted, instead of dangling.
    QPointer<kit::Menu> shown;
    kit::ContextMenu::setHandlerForTesting([&](QMenu* menu, const kit::Event&, kit::View*) {
        shown = qobject_cast<kit::Menu*>(menu);
    });
    auto press = [&]() -> kit::Menu* {
        // Reset before each press, so a press that shows no menu returns null.
        shown = nullptr;
        const QPointF centre = modify->convertPointToView(modify->bounds().center(), nullptr);
        window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, centre));
        window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, centre));
        return shown;
    };
    auto enabled = [](kit::Menu* menu) {
        QStringList list;
        for (kit::MenuItem* item : menu->itemArray())
            if (!item->isSeparatorItem() && item->isEnabled()) list << item->title();
        return list;
    };
    QStringList sheets;
    // Commands call these hooks instead of opening sheets; TearDown's reset of the shared sheet
    // hooks removes them.
    WatchedSourceSheets& watched = watchSourceSheets();
    watched.calendarSheet = [&](const CalendarPtr& c) { sheets << "edit " + c->title(); };
    watched.purgeSheet = [&](const CalendarPtr& c) { sheets << "purge " + c->title(); };
    watched.calendarDeleteSheet = [&](const CalendarPtr& c) { sheets << "delete " + c->title(); };
    watched.markerSheet = [&](const EMarkerPtr& m) { sheets << "edit " + m->title(); };

    // The list of items is the same for any selection; only which are enabled changes.
    const QStringList all = {
        QStringLiteral("Edit..."),        QStringLiteral("Information"),     QStringLiteral("-"),
        QStringLiteral("Find Events..."), QStringLiteral("Purge Events..."), QStringLiteral("-"),
        QStringLiteral("Delete...")};
    // No row: only Find Events.
    outline->deselectAll();
    kit::Menu* menu = press();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), all);
    EXPECT_EQ(enabled(menu), QStringList({QStringLiteral("Find Events...")}));

    // A calendar: everything, each item standing for the calendar.
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    outline->selectRow(rowOf(QStringLiteral("Work")));
    menu = press();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), all);
    // Five enabled: all seven items less the two separators.
    EXPECT_EQ(enabled(menu).size(), 5);
    EXPECT_EQ(menu->itemAtIndex(0)->representedObject().toString(), work->uid());
    // Indices 0, 4 and 6 of the list above are Edit, Purge and Delete.
    for (int index : {0, 4, 6}) ASSERT_TRUE(menu->itemAtIndex(index)->performAction());
    EXPECT_EQ(sheets, QStringList({QStringLiteral("edit Work"), QStringLiteral("purge Work"),
                                   QStringLiteral("delete Work")}));

    // A marker holds no events to purge.
    const EMarkerPtr marker = addMarker(QStringLiteral("Holiday"));
    outline->selectRow(outline->rowForItem(marker));
    menu = press();
    ASSERT_TRUE(menu);
    // For a marker Purge Events stays disabled; Edit opens the marker's sheet.
    EXPECT_EQ(enabled(menu),
              QStringList({QStringLiteral("Edit..."), QStringLiteral("Information"),
                           QStringLiteral("Find Events..."), QStringLiteral("Delete...")}));
    ASSERT_TRUE(menu->itemAtIndex(0)->performAction());
    EXPECT_EQ(sheets.last(), QStringLiteral("edit Holiday"));
    kit::ContextMenu::setHandlerForTesting({});
}

// Find Events of a calendar's row opens the find panel searching that
// calendar only; Information opens the calendar hover beside the row.
TEST_F(MenuFixture, TheModifyButtonsFindAndInformationOpenTheirPanelsForTheRow) {
    // The panels as the program wires them, gone again after the test.
    YearViewEventLoader::setCalendarSources(sources);
    // The real hover controller's hooks, so Information opens a real hover.
    CalSourceHoverHooks::setShared(CalSourceHoverController::hooks());
    // The destructor runs even when an ASSERT leaves the test early, so the shared panels, hooks
    // and the loader's sources never reach later tests.
    struct Cleanup {
        ~Cleanup() {
            kit::ContextMenu::setHandlerForTesting({});
            FindPanelController::resetSharedWinController();
            CalSourceHoverController::resetSharedWinController();
            CalSourceHoverHooks::setShared(nullptr);
            YearViewEventLoader::setCalendarSources(nullptr);
        }
    } cleanup;
    QPointer<kit::Menu> shown;
    kit::ContextMenu::setHandlerForTesting([&](QMenu* menu, const kit::Event&, kit::View*) {
        shown = qobject_cast<kit::Menu*>(menu);
    });
    // The modify button's item of that title for the row of that calendar.
    auto itemFor = [&](const QString& calendar, const QString& title) -> kit::MenuItem* {
        window->makeKeyAndOrderFront();  // back from the panel opened before
        // Selects the calendar's row, presses the modify button and returns its item of that
        // title, or nullptr if no menu showed or none has the title.
        outline->selectRow(rowOf(calendar));
        shown = nullptr;
        kit::Button* modify = view->modifyButtonView();
        const QPointF centre = modify->convertPointToView(modify->bounds().center(), nullptr);
        window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, centre));
        window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, centre));
        if (shown)
            for (kit::MenuItem* item : shown->itemArray())
                if (item->title() == title) return item;
        return nullptr;
    };

    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    kit::MenuItem* find = itemFor(QStringLiteral("Work"), QStringLiteral("Find Events..."));
    ASSERT_TRUE(find);
    ASSERT_TRUE(find->performAction());
    FindPanelController* panel = FindPanelController::existingWinController();
    ASSERT_TRUE(panel && panel->windowOpen());
    // The filter at index 2 is checked, enabled and set to Work, both by title and by uid.
    EXPECT_EQ(panel->filterCheckbox(2)->state(), kit::Button::On);
    EXPECT_TRUE(panel->filterPopUp(2)->isEnabled());
    EXPECT_EQ(panel->filterPopUp(2)->titleOfSelectedItem(), QStringLiteral("Work"));
    ASSERT_TRUE(panel->filterPopUp(2)->selectedItem());
    EXPECT_EQ(panel->filterPopUp(2)->selectedItem()->representedObject().toString(), work->uid());
    // What the panel searches with, kept for its next opening.
    const QVariantMap options = Defaults::standard().dictionaryForKey(PrefGroups::searchOptions);
    EXPECT_TRUE(options.value(EventFinder::kFilterForCalendar).toBool());
    EXPECT_EQ(options.value(EventFinder::kCalendarUID).toString(), work->uid());
    // The panel is closed so the next press finds the main window key again.
    panel->closeWindow();

    const CalendarPtr home = sources->calendarWithName(QStringLiteral("Home"));
    kit::MenuItem* information = itemFor(QStringLiteral("Home"), QStringLiteral("Information"));
    ASSERT_TRUE(information);
    ASSERT_TRUE(information->performAction());
    CalSourceHoverController* hover = CalSourceHoverController::existingWinController();
    ASSERT_TRUE(hover && hover->windowOpen());
    EXPECT_EQ(hover->calendar(), home);
    EXPECT_EQ(hover->originatingView(), static_cast<kit::View*>(outline));
    // The hover stands beside Home's row in the outline.
    EXPECT_EQ(hover->originatingRect(), outline->rectOfRow(rowOf(QStringLiteral("Home"))));
}

TEST_F(MenuFixture, MenuCommandsReachTheSheetsOfTheRowTheyStandFor) {
    QList<SourceListItemPtr> opened;
    QStringList sheets;
    auto noting = [&](const QString& name) {
        // The name is captured by value since the hook outlives this call; the two lists are
        // captured by reference.
        return [&, name](const CalendarPtr& c) { opened << c, sheets << name; };
    };
    WatchedSourceSheets& watched = watchSourceSheets();
    watched.calendarSheet = noting(QStringLiteral("edit"));
    watched.purgeSheet = noting(QStringLiteral("purge"));
    watched.calendarDeleteSheet = noting(QStringLiteral("delete"));
    watched.birthdaySheet = noting(QStringLiteral("birthdays"));
    watched.markerSheet = [&](const EMarkerPtr& m) {
        opened << m, sheets << QStringLiteral("marker");
    };
    watched.markerDeleteSheet = [&](const EMarkerPtr& m) {
        opened << m, sheets << QStringLiteral("delete marker");
    };
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    const CalendarPtr home = sources->calendarWithName(QStringLiteral("Home"));
    kit::Menu* menu = rightClick(at(rowOf(QStringLiteral("Work")), 60));
    ASSERT_TRUE(menu);
    // The row is found by its UID, whatever its title and the selection became.
    work->setTitle(QStringLiteral("Home"));
    outline->selectRow(outline->rowForItem(home));
    // In the calendar menu listed earlier, indices 1, 3 and 4 are Edit, Purge and Delete.
    for (int index : {1, 3, 4}) ASSERT_TRUE(menu->itemAtIndex(index)->performAction());
    EXPECT_EQ(sheets, QStringList({QStringLiteral("edit"), QStringLiteral("purge"),
                                   QStringLiteral("delete")}));
    EXPECT_EQ(opened, QList<SourceListItemPtr>({work, work, work}));
    // The edit command also makes Work the sources' edited calendar.
    EXPECT_EQ(sources->editedCalendar(), work);

    // A birthday store's menu opens with the birthdays sheet.
    home->setCalendarType(Calendar::kTypeBirthday);
    menu = rightClick(at(outline->rowForItem(home), 60));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), QStringLiteral("Manage Birthdays..."));
    ASSERT_TRUE(menu->itemAtIndex(0)->performAction());
    EXPECT_EQ(sheets.last(), QStringLiteral("birthdays"));

    const EMarkerPtr marker = addMarker(QStringLiteral("Holiday"));
    menu = rightClick(at(outline->rowForItem(marker), 60));
    ASSERT_TRUE(menu);
    // Only Edit and Delete of the marker's menu run, each reaching its marker sheet.
    for (kit::MenuItem* item : menu->itemArray())
        if (item->title() == QStringLiteral("Edit...") ||
            item->title() == QStringLiteral("Delete...")) {
            ASSERT_TRUE(item->performAction());
        }
    EXPECT_EQ(sheets.mid(sheets.size() - 2),
              QStringList({QStringLiteral("marker"), QStringLiteral("delete marker")}));
    EXPECT_EQ(opened.last(), SourceListItemPtr(marker));

    // A row out of sight is not acted on, nor the row selected in its place.
    const auto localGroup =
        std::static_pointer_cast<void>(SourceListItemPtr(sources->localGroup()));
    // Sport's menu is built, then its group collapsed so Sport has no row, and the marker selected
    // in its place.
    menu = rightClick(at(rowOf(QStringLiteral("Sport")), 60));
    ASSERT_TRUE(menu);
    outline->collapseItem(localGroup);
    outline->selectRow(outline->rowForItem(marker));
    menu->itemAtIndex(4)->performAction();  // Delete
    // Delete did nothing: the six sheets are those opened above, three for Work, the birthdays one
    // and two for the marker.
    EXPECT_EQ(sheets.size(), 6);
    // The group opens again so Sport has a row for the next right click.
    outline->expandItem(localGroup);

    // Without the sheets installed the commands do nothing.
    SourceSheetHooks::setShared(nullptr);
    menu = rightClick(at(rowOf(QStringLiteral("Sport")), 60));
    ASSERT_TRUE(menu);
    for (kit::MenuItem* item : menu->itemArray())
        if (!item->isSeparatorItem()) item->performAction();
    // All commands ran with no sheets installed, and none opened anything.
    EXPECT_EQ(opened.size(), 6);
}

TEST_F(MenuFixture, InformationEditAndEditSourcesFromTheWindow) {
    QStringList calls;
    watchCalSourceHover().shownForCalendar = [&](const CalendarPtr& c, const QRectF&,
                                                 SourceListOutline*) {
        calls << QStringLiteral("hover ") + c->title();
    };
    watchSourceSheets().calendarSheet = [&](const CalendarPtr& c) {
        calls << QStringLiteral("sheet ") + c->title();
    };
    // The column is the focus controller of a selected row.
    view->menuCommandInformation(QVariant());
    view->menuCommandEdit(QVariant());
    // With no row selected, neither command reaches its hook.
    EXPECT_TRUE(calls.isEmpty());
    outline->selectRow(rowOf(QStringLiteral("Home")));
    view->menuCommandInformation(QVariant());
    view->menuCommandEdit(QVariant());
    EXPECT_EQ(calls, QStringList({QStringLiteral("hover Home"), QStringLiteral("sheet Home")}));

    // Edit Sources opens the preferences on the single pane "Sources".
    AppDelegate app;
    QStringList panes;
    QString pane;
    // showPreferences is replaced, so Edit Sources records the panes instead of opening the
    // preferences window.
    app.changeServices([&](AppDelegate::Services& s) {
        s.showPreferences = [&](const QStringList& order, const QString& shown) {
            panes = order;
            pane = shown;
        };
    });
    // The same Add menu a right click on empty space shows.
    kit::Menu* add = view->contextMenuForAdd();
    for (kit::MenuItem* item : add->itemArray())
        if (item->title() == QStringLiteral("Edit Sources...")) {
            ASSERT_TRUE(item->performAction());
        }
    EXPECT_EQ(panes, QStringList({QStringLiteral("Sources")}));
    EXPECT_EQ(pane, QStringLiteral("Sources"));
}

TEST_F(MenuFixture, NewCalendarAndMarkerOpenTheirSheetsAndCancelTakesThemAway) {
    const int calendars = sources->localGroup()->count();
    // Without a sheet to finish it nothing is added.
    sources->newCalendar();
    sources->newMarker();
    EXPECT_EQ(sources->localGroup()->count(), calendars);
    EXPECT_EQ(sources->markersGroup()->count(), 0);

    QList<SourceListItemPtr> opened;
    WatchedSourceSheets& watched = watchSourceSheets();
    watched.calendarSheet = [&](const CalendarPtr& c) { opened << c; };
    watched.markerSheet = [&](const EMarkerPtr& m) { opened << m; };
    kit::Menu* add = rightClick(outline->convertPointToView(QPointF(60, 295), nullptr));
    ASSERT_TRUE(add);
    ASSERT_TRUE(add->itemAtIndex(0)->performAction());  // the local group
    ASSERT_EQ(opened.size(), 1);
    const CalendarPtr created = sourceItemAs<Calendar>(opened.at(0));
    ASSERT_TRUE(created);
    // A new calendar is marked new, selected and already in the local group when its sheet opens.
    EXPECT_TRUE(created->isNew());
    EXPECT_EQ(sources->selectedCalendar(), created);
    EXPECT_EQ(sources->localGroup()->count(), calendars + 1);
    // A second new calendar gets the next free title.
    sources->newCalendar();
    ASSERT_EQ(opened.size(), 2);
    // The second new calendar gets the first one's title with "-1", the same uniqueness rule
    // renames use.
    EXPECT_EQ(sourceItemAs<Calendar>(opened.at(1))->title(),
              created->title() + QStringLiteral("-1"));
    // Only the calendar being edited, the second one, is removed, and the selection is cleared.
    sources->removeEditedCalendar();
    EXPECT_EQ(sources->localGroup()->count(), calendars + 1);
    EXPECT_EQ(outline->selectedRow(), -1);

    // The Add menu built earlier still serves for New Marker.
    for (kit::MenuItem* item : add->itemArray())
        if (item->title() == QStringLiteral("New Marker")) {
            ASSERT_TRUE(item->performAction());
        }
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(sources->markersGroup()->count(), 1);
    EXPECT_TRUE(sources->markerIsSelected());
    // Removing the edited marker leaves the markers group empty again.
    sources->removeEditedMarker();
    EXPECT_EQ(sources->markersGroup()->count(), 0);
}

// --- Double click and the hover -----------------------------------------------------------

TEST_F(StoreFixture, DoubleClickActsOnlyOnTheSelectedRow) {
    QList<SourceListItemPtr> hovered, edited;
    QList<QRectF> rects;
    watchCalSourceHover().shownForCalendar = [&](const CalendarPtr& c, const QRectF& r,
                                                 SourceListOutline* o) {
        hovered << c;
        rects << r;
        EXPECT_EQ(o, static_cast<SourceListOutline*>(outline));
    };
    watchSourceSheets().calendarSheet = [&](const CalendarPtr& c) { edited << c; };
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    const int row = rowOf(QStringLiteral("Work"));
    outline->deselectAll();
    // A double click, clicks = 2, on a row not yet selected shows no hover.
    window->sendEvent(press(row, 60, 200, 2));
    EXPECT_TRUE(hovered.isEmpty());
    outline->abortEditing();  // the list's own handling may have opened the editor

    outline->selectRow(row);
    // On the selected row the same double click shows the hover anchored at the row's rect.
    window->sendEvent(press(row, 60, 201, 2));
    EXPECT_EQ(hovered, QList<SourceListItemPtr>({work}));
    EXPECT_EQ(rects.value(0), outline->rectOfRow(row));
    // Until the next press the row is not edited in place.
    EXPECT_FALSE(outline->shallBeginEditingForObject(work));
    // A single press and release on the row lets editing begin again.
    window->sendEvent(press(row, 60, 202));
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, at(row, 60)));
    EXPECT_TRUE(outline->shallBeginEditingForObject(work));

    // With Option held the edit sheet opens instead.
    outline->selectRow(row);
    // Option held: the double click opens the edit sheet and shows no second hover.
    kit::Event option = kit::Event::mouseEvent(kit::EventType::LeftMouseDown, at(row, 60),
                                               kit::ModifierFlags::Option, 2);
    option.setEventNumber(203);
    window->sendEvent(option);
    EXPECT_EQ(edited, QList<SourceListItemPtr>({work}));
    EXPECT_EQ(hovered.size(), 1);
}

TEST_F(StoreFixture, OpenHoverFollowsTheSelectionAndTheScrolling) {
    bool open = false;
    int closed = 0;
    QList<SourceListItemPtr> shown;
    QList<QRectF> anchors;
    WatchedCalSourceHover& hover = watchCalSourceHover();
    // `open` stands for whether the hover is showing; the closed hook sets it back to false.
    hover.open = [&] { return open; };
    hover.closed = [&] { ++closed, open = false; };
    hover.shownForCalendar = [&](const CalendarPtr& c, const QRectF&, SourceListOutline*) {
        shown << c;
    };
    hover.anchored = [&](const QRectF& r) { anchors << r; };
    const CalendarPtr home = sources->calendarWithName(QStringLiteral("Home"));
    const CalendarPtr work = sources->calendarWithName(QStringLiteral("Work"));
    // A closed hover stays closed.
    outline->selectRow(rowOf(QStringLiteral("Home")));
    EXPECT_TRUE(shown.isEmpty());
    open = true;
    outline->selectRow(rowOf(QStringLiteral("Work")));
    EXPECT_EQ(shown, QList<SourceListItemPtr>({work}));
    // It stays beside its row as the list resizes or scrolls.
    outline->setFrame(QRectF(outline->frame().topLeft(), QSizeF(180, 600)));
    ASSERT_FALSE(anchors.isEmpty());
    EXPECT_EQ(anchors.last(), outline->rectOfRow(rowOf(QStringLiteral("Work"))));
    const qsizetype before = anchors.size();
    auto* scroll = qobject_cast<kit::ScrollView*>(list);
    ASSERT_TRUE(scroll && scroll->verticalScroller());
    // Scrolling halfway re-anchors the hover at least once more.
    scroll->verticalScroller()->setDoubleValue(0.5);
    EXPECT_GT(anchors.size(), before);
    // Without a selection it closes.
    outline->deselectAll();
    EXPECT_EQ(closed, 1);
    // Deselecting closed the hover once and showed it for no other calendar.
    EXPECT_EQ(shown.size(), 1);
    (void)home;
}

// The grip drags the split view's divider, and the column with it.
TEST(CalendarSourceView, GripMovesTheDividerBetween155And250) {
    // Counts the live resize starts and ends the column passes on to it.
    struct Sibling final : kit::View {
        int started = 0, ended = 0;
        void viewWillStartLiveResize() override { ++started; }
        void viewDidEndLiveResize() override { ++ended; }
    };
    testsupport::TempDir dir;
    // The split view saves its position to Defaults, so they go to a file in the temporary folder.
    Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
    kit::Window window(QRectF(100, 100, 800, 400));
    auto* split = new WsSplitView(QRectF(0, 0, 800, 400));
    split->setVertical(true);
    window.contentView()->addSubview(split);
    auto* container = new kit::View(QRectF(0, 0, 180, 400));
    auto* sibling = new Sibling;
    // The sibling starts at 181, leaving one point between it and the 180-point container.
    sibling->setFrame(QRectF(181, 0, 619, 400));
    split->addSubview(container);
    split->addSubview(sibling);
    auto* column = new CalendarSourceView(container->bounds());
    column->setAutoresizingMask(kit::View::WidthSizable | kit::View::HeightSizable);
    container->addSubview(column);
    column->setSiblingView(sibling);
    window.makeKeyAndOrderFront();

    const QPointF grip = column->convertPointToView(column->gripRect().center(), nullptr);
    window.sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, grip));
    // Pressing the grip starts a live resize in the sibling.
    EXPECT_EQ(sibling->started, 1);
    // Each drag is measured from the press point: −400 is held at 155, +500 at 250, and +20 gives
    // 180 + 20 = 200.
    for (const auto& [dx, width] :
         {std::pair{-400.0, 155.0}, std::pair{500.0, 250.0}, std::pair{20.0, 200.0}}) {
        window.sendEvent(
            kit::Event::mouseEvent(kit::EventType::LeftMouseDragged, grip + QPointF(dx, 0)));
        EXPECT_NEAR(container->frame().width(), width, 1.0) << dx;
        EXPECT_NEAR(column->frame().width(), width, 1.0) << dx;
    }
    // The name is set before the release, so the release saves the final width of 200.
    split->setPositionAutosaveName(QStringLiteral("Grip Test"));
    window.sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, grip + QPointF(20, 0)));
    EXPECT_EQ(sibling->ended, 1);
    // The position the split view saves is the dragged one.
    auto* again = new WsSplitView(QRectF(0, 0, 800, 400));
    again->setVertical(true);
    again->addSubview(new kit::View(QRectF(0, 0, 180, 400)));
    again->addSubview(new kit::View(QRectF(181, 0, 619, 400)));
    window.contentView()->addSubview(again);
    // A new split view given the same name restores the first view's width of 200.
    ASSERT_TRUE(again->setPositionUsingName(QStringLiteral("Grip Test")));
    EXPECT_NEAR(again->subviews().front()->frame().width(), 200.0, 1.0);
    window.orderOut();
    // Defaults return to their standard file for later tests.
    Defaults::resetStandard();
}

}  // namespace
