#pragma once

#include <QSizeF>

// What the main window's print command asks of the printed week (a view of
// its own made from the shown week pane), which lies in the week view module
// above the shell. Main thread only.
class WeekPrintout {
public:
    virtual ~WeekPrintout() = default;

    // Puts the view into a window of its own that is never shown.
    virtual void openCacheWin() = 0;
    // Readies the view to be drawn onto the page (no picture is taken).
    virtual void loadCacheImage() = 0;
    // Sizes the view to the printed part of the paper (its imageable size)
    // laid across.
    virtual void adjustSizeTo(const QSizeF& size) = 0;
    // Closes the window after printing.
    virtual void purgeCacheImage() = 0;
};
