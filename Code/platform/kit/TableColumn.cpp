/*
 * Holds one column's settings for a TableView. Setters that change layout or drawing call back
 * into the table through table_, which the table sets when the column is added and clears when it
 * is destroyed.
 */
#include "platform/kit/TableColumn.h"

#include "platform/kit/TableView.h"
#include "platform/kit/TextFieldCell.h"

#include <algorithm>

namespace kit {

TableColumn::TableColumn(const QString& identifier)
    : identifier_(identifier), cell_(std::make_unique<TextFieldCell>()) {}

void TableColumn::setWidth(double width) {
    width_ = std::max(minWidth_, width);
    if (table_) table_->tile();
}

void TableColumn::setDataCell(std::unique_ptr<Cell> cell) {
    if (!cell) return;
    cell_ = std::move(cell);
    if (table_) table_->setNeedsDisplay();
}

}  // namespace kit
