#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace kit {

class View;

// F6 and Shift+F6 move the keyboard from one area of a window (a list, a
// page of days, a table of results) to the next or the one before, as the
// desktop's programs do; an area in another window of the same cycle brings
// that window forward. Areas that do not show (hidden, collapsed to nothing,
// in a window that is not on screen) are passed over. The areas are asked
// for at each key, so a view that a mode change replaced is never reached.
// Main thread only.
class KeyboardAreas final : public QObject {
    Q_OBJECT

public:
    using Provider = std::function<QList<View*>()>;

    // F6 in any window that holds one of the areas moves through them, in
    // the order `areas` gives them, for as long as `owner` lives.
    static void install(QObject* owner, Provider areas);
    // Whether `area` shows now and can take the keyboard.
    static bool shows(const View* area);
    // Moves the keyboard from the area that holds `focus` (the first area when
    // none does) to the next shown one, or the one before; answers it.
    static View* move(const QList<View*>& areas, const QWidget* focus, bool back);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardAreas(QObject* owner, Provider areas);
    Provider areas_;
};

}  // namespace kit
