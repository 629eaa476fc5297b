/*
 * Works on the focused widget only when it is an editable QLineEdit, QTextEdit or QPlainTextEdit,
 * running one action on it; the focus query and undo or redo both rest on that single check.
 */
#include "platform/kit/TextUndo.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kit {

namespace {

// The text widget being edited, of whichever kind.
template <typename Act>
bool withFocusedText(Act act) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus); line && !line->isReadOnly()) {
        act(*line);
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus); text && !text->isReadOnly()) {
        act(*text);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain && !plain->isReadOnly()) {
        act(*plain);
        return true;
    }
    return false;
}

}  // namespace

bool textEditingHasFocus() {
    // An action that does nothing leaves only the check, so this is true just for an editable
    // focused text widget.
    return withFocusedText([](auto&) {});
}

bool undoInFocusedText(bool redo) {
    // The generic lambda is built once for each of the three widget types, calling that type's own
    // undo or redo.
    return withFocusedText([redo](auto& text) {
        if (redo)
            text.redo();
        else
            text.undo();
    });
}

}  // namespace kit
