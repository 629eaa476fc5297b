#pragma once

#include "data/SharedHooks.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>

class YearViewCell;

namespace kit {
class View;
}

// What the year pages, the week headers, the year area and the main window
// ask of the notes hover (a day's notes, shown while the pointer rests on the
// day and edited in place), which lies in the events module above them. The
// program's wiring registers the one implementation; without one, questions
// answer no and requests do nothing. Main thread only.
class NotesHoverHooks : public SharedHooks<NotesHoverHooks> {
public:
    virtual ~NotesHoverHooks() = default;

    virtual bool windowOpen() const = 0;
    // A year page: the day's hover box above the cell's rectangle.
    virtual void showWindowForCellAtRectInView(const std::shared_ptr<YearViewCell>& cell,
                                               const QRectF& rect, kit::View* page) = 0;
    // A week header: the notes text below a rectangle of the header, shown, or
    // opened for editing at once (returns when the editing has ended).
    virtual void showWindowForCellAtRectInViewWithString(const std::shared_ptr<YearViewCell>& cell,
                                                         const QRectF& rect, kit::View* header,
                                                         const QString& text) = 0;
    virtual void showWindowInEditModeForCellAtRectInViewWithString(
        const std::shared_ptr<YearViewCell>& cell, const QRectF& rect, kit::View* header,
        const QString& text) = 0;
    // Closes the hover; the sender is the one asking.
    virtual void closeWindow(QObject* sender) = 0;
    // A year page: the pointer left the hovered day.
    virtual void closeWindowIfNoHover(QObject* sender) = 0;
    // A week header: the pointer left the notes mark.
    virtual void triggerRectExited() = 0;
    // The window under the hover moved: the hover re-anchors itself.
    virtual void originatingViewMoved() = 0;
};
