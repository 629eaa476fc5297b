// What assistive tools see of the kit's tables and outlines, asked through
// QAccessible as a screen reader asks: one child per row with its name, role,
// selected state and, for a checkbox cell, its checked state.
#include "TableTestViews.h"

#include "platform/kit/AccessibleElement.h"
#include "platform/kit/Cell.h"
#include "platform/kit/TableColumn.h"

#include <QAccessible>

#include <gtest/gtest.h>

using namespace kit;
using namespace kittest;

namespace {

// The children of `view` that stand for its elements (not its subviews).
std::vector<QAccessibleInterface*> elementsOf(QWidget* view) {
    // Only children without a backing QObject are gathered, because those stand for rows, while
    // children with an object are the table's subviews; the order of the accessible children is
    // kept.
    std::vector<QAccessibleInterface*> out;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    // A view with no accessible interface yields an empty list, so callers' size checks fail
    // instead of crashing.
    if (!iface) return out;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i); child && !child->object())
            out.push_back(child);
    return out;
}

// A checkbox column: ticked when the row's value is 1.
class TickCell final : public Cell {
public:
    // Empty text keeps the checkbox out of the row's name, so a row is named by its title alone
    // ("Work", not a tick label).
    QString accessibleText() const override { return QString(); }
    std::optional<bool> accessibleCheckedState() const override {
        // Any value is returned, false included, so each row of this column reports itself
        // checkable; the tick is read from the cell's current object value.
        return objectValue().toInt() == 1;
    }
};

// Rows of (shown, title), as the sheets' lists with a checkbox column have them.
struct TickSource final : TableViewDataSource {
    std::vector<std::pair<int, QString>> rows = {
        {1, QStringLiteral("Work")}, {0, QStringLiteral("Family")}, {1, QStringLiteral("Gym")}};
    int numberOfRowsInTableView(TableView*) override { return int(rows.size()); }
    QVariant tableViewObjectValueForTableColumnRow(TableView*, TableColumn* column,
                                                   int row) override {
        const auto& r = rows[size_t(row)];
        // The "shown" column gets the int flag (1 or 0) and every other column gets the title.
        return column->identifier() == QLatin1String("shown") ? QVariant(r.first)
                                                              : QVariant(r.second);
    }
};

}  // namespace

TEST(Accessibility, ATablesRowsAreNamedAfterTheirCellsAndFollowTheSelection) {
    NamesSource source(3);
    auto* table = new TableView(QRectF(0, 0, 300, 100));
    table->setRowHeight(18);
    table->addTableColumn(QStringLiteral("date"), 80);
    table->addTableColumn(QStringLiteral("who"), 100);
    table->setDataSource(&source);
    table->setDelegate(&source);
    TableWindow scene(table);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Table);
    auto rows = elementsOf(table);
    ASSERT_EQ(rows.size(), 3u);
    // A row's name joins its cells' texts with ", " in column order: the date column first, then
    // the who column.
    EXPECT_EQ(rows[0]->text(QAccessible::Name), QStringLiteral("1.1., Name 0"));
    EXPECT_EQ(rows[2]->text(QAccessible::Name), QStringLiteral("3.3., Name 2"));
    EXPECT_EQ(rows[1]->role(), QAccessible::Row);
    EXPECT_EQ(rows[1]->parent(), iface);
    // Row 1 of 3 is the second-to-last child, so the row elements sit after all subview children,
    // at the end of the child list.
    EXPECT_EQ(iface->indexOfChild(rows[1]), iface->childCount() - 2);
    EXPECT_FALSE(rows[1]->state().checkable);
    EXPECT_FALSE(rows[1]->state().selected);
    table->selectRow(1);
    EXPECT_TRUE(rows[1]->state().selected);
    EXPECT_FALSE(rows[0]->state().selected);
    // The row lies where it is drawn: the second row below the first.
    EXPECT_GT(rows[1]->rect().top(), rows[0]->rect().top());
    EXPECT_EQ(rows[1]->rect().height(), rows[0]->rect().height());

    // A row that went away is no longer a child.
    source.names.pop_back();
    // The row count is re-read only on this call; row 2's old interface must then report itself
    // invalid rather than point at a missing row.
    table->noteNumberOfRowsChanged();
    EXPECT_EQ(elementsOf(table).size(), 2u);
    EXPECT_FALSE(rows[2]->isValid());
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}

TEST(Accessibility, ACheckboxColumnMakesItsRowsCheckable) {
    TickSource source;
    auto* table = new TableView(QRectF(0, 0, 300, 100));
    table->setRowHeight(18);
    // The tick cell is the data cell of the "shown" column; the title column keeps its default
    // cell.
    table->addTableColumn(QStringLiteral("shown"), 24)->setDataCell(std::make_unique<TickCell>());
    table->addTableColumn(QStringLiteral("title"), 200);
    table->setDataSource(&source);
    TableWindow scene(table);

    const auto rows = elementsOf(table);
    ASSERT_EQ(rows.size(), 3u);
    // Source values 1, 0 and 1 give ticked, unticked and ticked.
    const std::pair<const char*, bool> expected[] = {
        {"Work", true}, {"Family", false}, {"Gym", true}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->text(QAccessible::Name), QString::fromLatin1(expected[i].first));
        EXPECT_TRUE(rows[i]->state().checkable);
        EXPECT_EQ(bool(rows[i]->state().checked), expected[i].second);
    }
    // No reload follows: the checked state is read from the data source at each query, so row 1
    // reports the change at once.
    source.rows[1].first = 1;
    EXPECT_TRUE(rows[1]->state().checked);
    table->setDataSource(nullptr);
}

TEST(Accessibility, AnOutlinesRowsAreTreeItemsThatTellWhetherTheyAreOpen) {
    TreeSource source({2, 1});
    auto* outline = new OutlineView(QRectF(0, 0, 200, 100));
    outline->setRowHeight(18);
    outline->addTableColumn(QStringLiteral("name"), 200);
    outline->setDelegate(&source);
    outline->setDataSource(&source);
    TableWindow scene(outline, QSizeF(220, 300));

    // An outline's root reports Tree where a plain table reports Table.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(outline)->role(), QAccessible::Tree);
    // Spacer, Group 0, spacer, Group 1: the groups are closed.
    auto rows = elementsOf(outline);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1]->text(QAccessible::Name), QStringLiteral("Group 0"));
    EXPECT_EQ(rows[1]->role(), QAccessible::TreeItem);
    EXPECT_TRUE(rows[1]->state().expandable);
    EXPECT_TRUE(rows[1]->state().collapsed);
    EXPECT_FALSE(rows[1]->state().expanded);

    outline->expandItem(source.group(0));
    // The list is fetched again, because expanding changes the set of row children.
    rows = elementsOf(outline);
    // Expanding Group 0 inserts its two items right after it: 4 rows become 6 (spacer, Group 0,
    // Item 0.0, Item 0.1, spacer, Group 1).
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(rows[1]->state().expanded);
    EXPECT_EQ(rows[2]->text(QAccessible::Name), QStringLiteral("Item 0.0"));
    EXPECT_FALSE(rows[2]->state().expandable);
    // Row 3 is now Item 0.1, so selection is checked on a child row and not on a group.
    outline->selectRow(3);
    EXPECT_TRUE(rows[3]->state().selected);
    outline->setDataSource(nullptr);
    outline->setDelegate(nullptr);
}
