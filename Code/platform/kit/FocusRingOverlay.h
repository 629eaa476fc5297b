#pragma once

#include <QWidget>

namespace kit {

class View;

// The focus ring of an area of views that holds the keyboard (a list, a page
// of days, a week): a widget of its own over the view and its subviews,
// drawing only the ring and taking no input, shown while the view has the
// keyboard from the keyboard (Tab, F6) and resized with it; a click that
// gives it the keyboard shows none. Main thread only.
class FocusRingOverlay final : public QWidget {
    Q_OBJECT

public:
    // Shows the ring over `view` while it has the keyboard.
    static void showOn(View* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRingOverlay(View* view);
    void follow();
};

}  // namespace kit
