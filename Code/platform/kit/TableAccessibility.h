#pragma once

// What assistive tools see of the kit's tables and outlines: one element per
// row, named after the texts of its cells, a checkbox where a cell is one
// (ticked or not), selected like the row; an outline's rows are tree items
// that tell whether they are expanded.
class TableAccessibility final {
public:
    static void install();
};
