#include "events/MyDatePicker.h"

#include "events/EventConfigController.h"

MyDatePicker::MyDatePicker(const QRectF& frame, Style style, Elements elements)
    : kit::DatePicker(frame, style, elements) {}

EventConfigController* MyDatePicker::controller() const {
    return controller_;
}

void MyDatePicker::setController(EventConfigController* controller) {
    controller_ = controller;
}

bool MyDatePicker::becomeFirstResponder() {
    // The controller hears of the focus first, then the picker takes it.
    if (controller_) controller_->timePickerGotFocus(this);
    return kit::DatePicker::becomeFirstResponder();
}
