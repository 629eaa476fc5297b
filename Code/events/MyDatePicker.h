#pragma once

#include "platform/kit/DatePicker.h"

#include <QPointer>

class EventConfigController;

// A time field of the event editor: a date picker that tells its editor when
// it takes the keyboard focus (timePickerGotFocus), so that the editor's clock
// can show the time being edited.
class MyDatePicker final : public kit::DatePicker {
    Q_OBJECT

public:
    explicit MyDatePicker(const QRectF& frame = QRectF(), Style style = Style::TextField,
                          Elements elements = Elements::Time);
    EventConfigController* controller() const;
    void setController(EventConfigController* controller);
    bool becomeFirstResponder() override;

private:
    QPointer<EventConfigController> controller_;
};
