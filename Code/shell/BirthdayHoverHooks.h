#pragma once

#include "data/SharedHooks.h"

#include <QObject>
#include <QRectF>
#include <QString>

namespace kit {
class View;
}

// What the week headers and the year area ask of the birthday hover (a day's
// birthdays below the birthday mark of a week column's header), which lies in
// the events module above them. The program's wiring registers the one
// implementation; without one, requests do nothing. Main thread only.
class BirthdayHoverHooks : public SharedHooks<BirthdayHoverHooks> {
public:
    virtual ~BirthdayHoverHooks() = default;

    // Shows the hover below a rectangle of the header with the day's birthdays.
    virtual void showWindowForRectInViewWithString(const QRectF& rect, kit::View* header,
                                                   const QString& text) = 0;
    // Closes the hover; the sender is the one asking, if any.
    virtual void closeWindow(QObject* sender) = 0;
};
