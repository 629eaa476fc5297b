/*
 * Registers, for TableView and OutlineView, what assistive tools see: a role for the view, a row
 * count read from numberOfRows, and a function that builds one AccessibleElement per row at each
 * query. rowElement prepares each column's data cell for the row, so the element reflects the
 * values drawing would use, including changes made by the delegate's willDisplayCell hook.
 */
#include "platform/kit/TableAccessibility.h"

#include "platform/kit/AccessibleElement.h"
#include "platform/kit/Cell.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/TableView.h"

#include <QStringList>

namespace {

using kit::AccessibleElement;

// The row as its cells are drawn: their texts joined, and the first checkbox's state.
AccessibleElement rowElement(kit::TableView* table, int row, QAccessible::Role role) {
    AccessibleElement e;
    e.role = role;
    e.rect = table->rectOfRow(row);
    e.selectable = true;
    e.selected = table->isRowSelected(row);
    QStringList texts;
    for (int column = 0; column < table->numberOfColumns(); ++column) {
        // The column's one data cell is refilled for this row, so its text and state are read
        // before the next column is prepared.
        const kit::Cell* cell = table->preparedCellAtColumnRow(column, row);
        if (!cell) continue;
        const QString text = cell->accessibleText().trimmed();
        if (!text.isEmpty()) texts << text;
        // Only the first cell that reports a checked state sets the element's checkbox; later ones
        // are ignored.
        if (const std::optional<bool> checked = cell->accessibleCheckedState();
            checked && !e.checkable) {
            e.checkable = true;
            e.checked = *checked;
        }
    }
    // Empty texts were skipped, so no separators are doubled: cells "Milk", "" and "2" give "Milk,
    // 2".
    e.name = texts.join(QStringLiteral(", "));
    return e;
}

}  // namespace

void TableAccessibility::install() {
    kit::setAccessibleElements(
        kit::TableView::staticMetaObject,
        {QAccessible::Table,
         [](const kit::View* view) {
             return static_cast<const kit::TableView*>(view)->numberOfRows();
         },
         [](const kit::View* view, int row) {
             // Preparing a cell changes the table's shared cells, so the const view is cast back.
             auto* table = const_cast<kit::TableView*>(static_cast<const kit::TableView*>(view));
             return rowElement(table, row, QAccessible::Row);
         }});
    kit::setAccessibleElements(
        kit::OutlineView::staticMetaObject,
        {QAccessible::Tree,
         [](const kit::View* view) {
             return static_cast<const kit::OutlineView*>(view)->numberOfRows();
         },
         [](const kit::View* view, int row) {
             auto* outline =
                 const_cast<kit::OutlineView*>(static_cast<const kit::OutlineView*>(view));
             AccessibleElement e = rowElement(outline, row, QAccessible::TreeItem);
             const kit::OutlineItem item = outline->itemAtRow(row);
             // A row with no item is neither expandable nor expanded.
             e.expandable = item && outline->isExpandable(item);
             e.expanded = e.expandable && outline->isItemExpanded(item);
             return e;
         }});
}
