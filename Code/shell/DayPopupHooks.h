#pragma once

#include "data/SharedHooks.h"
#include "platform/kit/Event.h"

#include <memory>
#include <optional>

class YearView;
class YearViewCell;

// What the year pages, the year area, the main window and the preferences ask
// of the day popup (the list of one day's events), which lies in the events
// module above them. The program's wiring registers the one implementation;
// without one, questions answer no and requests do nothing. Main thread only.
class DayPopupHooks : public SharedHooks<DayPopupHooks> {
public:
    virtual ~DayPopupHooks() = default;

    virtual bool windowOpen() const = 0;
    // Opens (or moves) the popup on a day cell of a year page.
    virtual void showWindowForCellInView(const std::shared_ptr<YearViewCell>& cell,
                                         YearView* page) = 0;
    // Closes the popup; the page is the one asking, if any.
    virtual void closeWindow(YearView* page) = 0;
    // The shown day's events changed: the list is read again.
    virtual void reloadData() = 0;
    // Offers a scroll event to the popup; true when it scrolled its own list.
    virtual bool scrollNotify(const kit::Event& event) = 0;
    // The page or window under the popup moved: the popup re-anchors itself.
    virtual void originatingViewMoved() = 0;
    virtual void loadPreferences() = 0;
    virtual void updatePreferences() = 0;
    // A key press offered to the open popup; none back means it was consumed.
    virtual std::optional<kit::Event> keyPressed(const kit::Event& event) = 0;
};
