#pragma once

#include "data/SharedHooks.h"

#include <QString>

#include <memory>

class YearView;
class YearViewCell;

// What the year pages and the main window ask of the notes popup (the editor
// of a day's notes above its cell), which lies in the events module above
// them. The program's wiring registers the one implementation; without one,
// questions answer no and requests do nothing. Main thread only.
class NotesPopupHooks : public SharedHooks<NotesPopupHooks> {
public:
    virtual ~NotesPopupHooks() = default;

    virtual bool windowOpen() const = 0;
    // Opens the editor above the cell of the page with `text` and returns
    // when it has been closed.
    virtual void showWindowForCellInViewWithString(const std::shared_ptr<YearViewCell>& cell,
                                                   YearView* page, const QString& text) = 0;
    // The window under the popup moved: the popup re-anchors itself.
    virtual void originatingViewMoved() = 0;
};
