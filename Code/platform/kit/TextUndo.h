#pragma once

namespace kit {

// Whether the focus is in a text being edited (a text field, a text view):
// its own undo then serves Edit › Undo and Redo. Main thread only.
bool textEditingHasFocus();

// Undoes (with `redo`, redoes) the last edit of the text that has the focus;
// false when no text has it. Main thread only.
bool undoInFocusedText(bool redo);

}  // namespace kit
