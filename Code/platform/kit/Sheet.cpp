/*
 * Keeps a process-wide list of attached sheets, one Attached record per sheet holding its parent
 * window, end handler and flags, and every Sheet call works on that list. The QPointer fields turn
 * null when either window is destroyed. prune drops such records before begin, end, cancel and
 * endNotices, while the queries skip them by checking both pointers. beginSheet places, shows and
 * records the sheet. endSheet removes the record before running the handler, so the handler may
 * begin the same sheet again; only afterwards is the sheet hidden and the keyboard handed back to
 * the parent.
 */
#include "platform/kit/Sheet.h"

#include "platform/foundation/Log.h"
#include "platform/kit/Action.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Perform.h"
#include "platform/kit/Window.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace kit {

namespace {

// Until set otherwise, a record cancels with ModalSession::Abort, holds a quit back and is no
// notice.
struct Attached {
    QPointer<Window> sheet;
    QPointer<Window> parent;
    Sheet::EndHandler handler;
    int cancelCode = ModalSession::Abort;
    bool passesQuit = false;
    bool notice = false;
};

std::vector<Attached>& attached() {
    // A function-local static, so the list is created on first use.
    static std::vector<Attached> list;
    return list;
}

// Forgets sheets and parents that went away.
void prune() {
    auto& list = attached();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Attached& a) { return !a.sheet || !a.parent; }),
               list.end());
}

}  // namespace

bool Sheet::beginSheet(Window* sheet, Window* window, EndHandler handler) {
    // Pruning first keeps a record of a destroyed window from refusing a new sheet.
    prune();
    if (!sheet || !window || sheet == window) return false;
    if (attachedSheet(window)) {
        foundation::log(
            QStringLiteral("A sheet is up on window \"%1\" already").arg(window->title()));
        return false;
    }
    if (sheetParent(sheet)) {
        foundation::log(
            QStringLiteral("Window \"%1\" is up as a sheet already").arg(sheet->title()));
        return false;
    }
    ModalSession::guardInput();
    // Recorded before the sheet is moved and shown, so attachedSheet and sheetParent already see
    // it while that happens.
    attached().push_back(Attached{sheet, window, std::move(handler)});
    // At the top of the window's content, in the middle.
    const QRectF p = window->frame(), s = sheet->frame();
    // The sheet's far edge sits at the parent's y plus the content height, and the sheet is
    // centred across the parent. For example, parent x=100, y=50, width 600, content height 400,
    // and a sheet 300 by 200, give the origin (250, 250).
    const double top = p.y() + window->contentRect().height();
    sheet->setFrameOrigin(QPointF(p.x() + (p.width() - s.width()) / 2.0, top - s.height()));
    // The desktop keeps the sheet above the window it holds back, and gives
    // the sheet the keyboard when that window is clicked.
    sheet->setOwnerWindow(window);
    sheet->setModalForDesktop(true);
    sheet->makeKeyAndOrderFront();
    return true;
}

bool Sheet::beginSheetModalForWindow(Window* sheet, Window* window, QObject* delegate,
                                     const char* didEndOperation, const QVariant& contextInfo) {
    // The QPointer turns the call into nothing once the delegate is deleted. The name is copied
    // because the char pointer need not outlive this call, and a null or empty name gives a
    // handler that does nothing.
    QPointer<QObject> target(delegate);
    const QByteArray name(didEndOperation ? didEndOperation : "");
    return beginSheet(sheet, window, [target, name, contextInfo](Window* s, int code) {
        if (target && !name.isEmpty())
            performWithArguments(target, name.constData(),
                                 {QVariant::fromValue<QObject*>(s), code, contextInfo});
    });
}

void Sheet::endSheet(Window* sheet, int returnCode) {
    prune();
    auto& list = attached();
    auto it = std::find_if(list.begin(), list.end(),
                           [sheet](const Attached& a) { return a.sheet == sheet; });
    if (it == list.end()) return;
    // The record is taken out before the handler runs, so the handler sees the sheet as detached
    // and may begin it, or another sheet, again.
    Attached entry = std::move(*it);
    list.erase(it);
    // Read before the handler, which may move the keyboard.
    const bool wasKey = sheet->isKeyWindow();
    // The handler may destroy the sheet; the guard makes the steps that follow skip it then.
    QPointer<Window> guard(sheet);
    if (entry.handler) entry.handler(sheet, returnCode);
    // The sheet is hidden only if the handler did not attach it again.
    if (guard && !sheetParent(guard)) {
        guard->setModalForDesktop(false);
        guard->orderOut();
    }
    // The parent gets the keyboard back only if the sheet had it, the parent still shows, and no
    // new sheet was put on it.
    if (wasKey && entry.parent && entry.parent->isVisible() && !attachedSheet(entry.parent))
        entry.parent->makeKeyWindow();
}

void Sheet::setCancelReturnCode(Window* sheet, int returnCode) {
    for (Attached& a : attached())
        if (a.sheet == sheet) a.cancelCode = returnCode;
}

// A window holds at most one sheet, so the first match is the only one.
void Sheet::cancelAttachedSheet(Window* window) {
    prune();
    for (const Attached& a : attached())
        if (a.parent == window && a.sheet) return endSheet(a.sheet, a.cancelCode);
}

Window* Sheet::attachedSheet(const Window* window) {
    for (const Attached& a : attached())
        if (a.parent == window && a.sheet) return a.sheet;
    return nullptr;
}

Window* Sheet::sheetParent(const Window* sheet) {
    for (const Attached& a : attached())
        if (a.sheet == sheet && a.parent) return a.parent;
    return nullptr;
}

void Sheet::setPassesQuit(Window* sheet, bool passes) {
    for (Attached& a : attached())
        if (a.sheet == sheet) a.passesQuit = passes;
}

// A record counts only while both of its windows still exist.
bool Sheet::anyHoldingQuit() {
    return std::any_of(attached().begin(), attached().end(),
                       [](const Attached& a) { return a.sheet && a.parent && !a.passesQuit; });
}

void Sheet::setIsNotice(Window* sheet, bool notice) {
    for (Attached& a : attached())
        if (a.sheet == sheet) a.notice = notice;
}

bool Sheet::isNotice(const Window* sheet) {
    return sheet && std::any_of(attached().begin(), attached().end(), [sheet](const Attached& a) {
               return a.sheet == sheet && a.parent && a.notice;
           });
}

bool Sheet::anyHoldingCommands() {
    return std::any_of(attached().begin(), attached().end(),
                       [](const Attached& a) { return a.sheet && a.parent && !a.notice; });
}

void Sheet::endNotices() {
    prune();
    // The pairs are copied first because ending a sheet runs its handler, which may add or remove
    // records.
    std::vector<std::pair<QPointer<Window>, int>> notices;
    for (const Attached& a : attached())
        if (a.notice) notices.emplace_back(a.sheet, a.cancelCode);
    // Each handler may change the list: the notices are ended from a copy.
    for (const auto& [sheet, code] : notices)
        if (sheet && isNotice(sheet)) endSheet(sheet, code);
}

bool Sheet::anyAttached() {
    for (const Attached& a : attached())
        if (a.sheet && a.parent) return true;
    return false;
}

}  // namespace kit
