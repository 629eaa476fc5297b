#pragma once

#include <QVariant>

#include <functional>

class QObject;

namespace kit {

class Window;

// Sheets: a window attached to the top of another, which takes no input while
// the sheet is up (other windows go on working). Beginning a sheet returns at
// once; the sheet ends when someone calls endSheet with a return code, which
// goes to the end handler. A window holds one sheet at a time. Main thread only.
class Sheet final {
public:
    using EndHandler = std::function<void(Window* sheet, int returnCode)>;

    Sheet() = delete;

    // Shows `sheet` at the top of `window`, makes it key and holds `window` back.
    // False (with a log line) when `window` has a sheet already, when `sheet` is
    // up as a sheet already, or when either is missing.
    static bool beginSheet(Window* sheet, Window* window, EndHandler handler = {});
    // The same with an end handler performed by name on `delegate`, with the
    // sheet, the return code and `contextInfo` as arguments.
    static bool beginSheetModalForWindow(Window* sheet, Window* window, QObject* delegate,
                                         const char* didEndOperation,
                                         const QVariant& contextInfo = QVariant());
    // Detaches the sheet (its window takes input again) and runs the end handler
    // with `returnCode`. The sheet is ordered out after the handler unless the
    // handler began it again. Nothing for a window that is not up as a sheet.
    static void endSheet(Window* sheet, int returnCode = -1000);

    // The answer a sheet gets when the window it is up on goes (closed or
    // destroyed) before anyone answered it: ModalSession::Abort unless set here.
    // Nothing for a window that is not up as a sheet.
    static void setCancelReturnCode(Window* sheet, int returnCode);
    // Ends the sheet up on `window`, if any, with its cancel answer: the window
    // closes or goes, and the question on it is answered as Cancel.
    static void cancelAttachedSheet(Window* window);

    // Marks a sheet up as a question that a quit asks again (unsaved edits
    // of its window): a quit goes on behind it and meets the same question,
    // while every other sheet holds a quit back until it is answered.
    // Nothing for a window that is not up as a sheet.
    static void setPassesQuit(Window* sheet, bool passes);
    // Whether a sheet is up that holds a quit back.
    static bool anyHoldingQuit();

    // Marks a sheet up as a notice: it only tells (OK is its one answer), so
    // it holds no command back. The menu bar of its window takes clicks
    // meanwhile, and a command chosen puts the notice away first (see
    // endNotices), so that what the command shows has the window.
    // Nothing for a window that is not up as a sheet.
    static void setIsNotice(Window* sheet, bool notice);
    static bool isNotice(const Window* sheet);
    // Whether a sheet is up that holds commands back (one that is no notice).
    static bool anyHoldingCommands();
    // Ends every notice up, each with its cancel answer.
    static void endNotices();

    static Window* attachedSheet(const Window* window);
    static Window* sheetParent(const Window* sheet);
    static bool anyAttached();
};

}  // namespace kit
