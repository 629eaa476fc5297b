#pragma once

#include "platform/kit/Cursor.h"
#include "platform/kit/Event.h"
#include "platform/kit/Responder.h"

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class QTimer;
class QWidget;
class QWindow;

namespace kit {

class DecorationMargins;
class FirstPaintPreparation;
class Toolbar;
class TrackingArea;
class View;

// A window: a top-level Qt widget holding one content view that fills it below
// the window's bars (menu bar, toolbar) when it has any. Its frame is in screen
// coordinates (y upwards) and covers the bars and the content view. It routes events as the system
// expects: mouse-downs to the view hit under the pointer (which becomes first responder when it
// accepts), drags and releases to the view that took the press, keys to the first responder,
// entered, exited and moved to the owners of tracking areas, and it shows the cursor of the cursor
// rectangle under the pointer. Windows, panels and sheets of the application build on it. Main
// thread only.
class Window : public QObject, public Responder {
    Q_OBJECT

public:
    enum StyleMask : unsigned {
        Borderless = 0,
        Titled = 1,
        Closable = 2,
        Miniaturizable = 4,
        Resizable = 8,
    };

    static QString didResizeNotification() { return QStringLiteral("WindowDidResize"); }
    static QString didMoveNotification() { return QStringLiteral("WindowDidMove"); }
    static QString willCloseNotification() { return QStringLiteral("WindowWillClose"); }
    static QString didBecomeKeyNotification() { return QStringLiteral("WindowDidBecomeKey"); }
    static QString didResignKeyNotification() { return QStringLiteral("WindowDidResignKey"); }
    static QString didBecomeMainNotification() { return QStringLiteral("WindowDidBecomeMain"); }
    static QString didResignMainNotification() { return QStringLiteral("WindowDidResignMain"); }

    explicit Window(const QRectF& contentRect = QRectF(100, 100, 400, 300),
                    unsigned styleMask = Titled | Closable | Resizable);
    ~Window() override;

    // The window whose top-level widget `widget` is (null for any other widget).
    static Window* forWidget(const QWidget* widget);
    QWidget* widget() const;
    unsigned styleMask() const { return styleMask_; }

    View* contentView() const { return contentView_; }
    // Makes `view` the content view, sized to the window; the previous content view
    // is taken out and returned to the caller.
    View* setContentView(View* view);

    // -- Geometry, in screen coordinates
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame, bool display = true);
    // Moves and resizes the window over a short blocking animation when `animate`.
    void setFrameDisplayAnimate(const QRectF& frame, bool display, bool animate);
    // Places the window in the middle of its screen, a little above the centre.
    void center();
    // The frame of the screen that holds most of the window; empty when the
    // window lies on no screen.
    QRectF screenFrame() const;
    // Has the window's first paint find its memory ready: the backing store is
    // made at the window's size and another thread takes its pages in while
    // the window is still being built (see FirstPaintPreparation). For a
    // window not shown yet, once its size is known; a window shown at another
    // size than the one prepared is prepared again as it is shown, and one
    // that is painted at another size paints as if it had not been prepared.
    void prepareFirstPaint();
    // For tests: the preparation (null before any).
    FirstPaintPreparation* firstPaintPreparation() const { return firstPaint_; }
    // Fits the frame into the visible part of the screen that holds most of
    // it (the main screen when none does), with the bars the window manager
    // draws around a titled window (its title bar and borders) on the screen
    // too: shrunk where it is larger, down to the minimum size at most, and
    // moved so that the title bar is on the screen. Every window does this
    // when it opens (orders front while hidden), when the window manager
    // first tells the size of its bars, when a bar of the window appears and
    // when a saved frame is applied to a shown window.
    void fitToScreen();
    // The bars the window manager draws around this window, as far as known:
    // those it reported for this window (none once the window is shown
    // without any), else the widest it reported for another window of the
    // program, else a guess where a window manager may draw some (none on the
    // tests' offscreen desktop). None for a window without a title bar.
    QMargins decorationMargins() const;
    // For tests: the bars every titled window is taken to have in place of
    // the desktop's; none gives the desktop's back.
    static void setDecorationForTesting(std::optional<QMargins> margins);
    // Whether the window fills the screen's work area at the user's (or the
    // window manager's) asking. A named window (frame autosave) keeps it with
    // its frame and comes back so.
    bool isZoomed() const;
    // The part of the frame the content view covers, in window coordinates: all
    // of it but the bars on top (menu bar, toolbar).
    QRectF contentRect() const;
    void setFrameOrigin(const QPointF& origin);
    void setContentSize(const QSizeF& size);
    QSizeF minSize() const { return minSize_; }
    void setMinSize(const QSizeF& size);
    QSizeF maxSize() const { return maxSize_; }
    void setMaxSize(const QSizeF& size);
    QPointF convertPointToScreen(const QPointF& p) const;
    QPointF convertPointFromScreen(const QPointF& p) const;
    QRectF convertRectToScreen(const QRectF& r) const;

    // -- Frame autosave: a window with a name keeps its frame in the user defaults
    // under "NSWindow Frame <name>" and takes the saved frame when named. Its
    // frame while zoomed is not kept: the frame it comes back to is. Whether
    // it is zoomed is kept under "NSWindow Zoomed <name>".
    static QString frameDefaultsKey(const QString& name);
    static QString zoomedDefaultsKey(const QString& name);
    QString frameAutosaveName() const { return autosaveName_; }
    // Answers whether a saved frame was applied.
    bool setFrameAutosaveName(const QString& name);
    void saveFrameUsingName(const QString& name) const;
    bool setFrameUsingName(const QString& name);

    // -- Owner: the window this one belongs to. The desktop keeps an owned
    // window above its owner (it is transient for it), so that a sheet, an
    // alert or a panel of the program never disappears behind the window it
    // serves. Owning changes nothing else: not who deletes the window, nor what
    // closing it does. A titled window that opens without an owner takes the
    // application window (below) as its owner.
    Window* ownerWindow() const { return owner_; }
    // A window that would come to own itself (through its owners) is refused.
    void setOwnerWindow(Window* owner);
    // The window every other titled window of the program belongs to (the main
    // window); none by default.
    static Window* applicationWindow();
    static void setApplicationWindow(Window* window);

    // -- Appearance and ordering
    QString title() const;
    void setTitle(const QString& title);
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    bool isVisible() const;
    void orderFront();
    void orderOut();
    void makeKeyWindow();
    void makeKeyAndOrderFront();
    bool isKeyWindow() const;
    // Whether the window waits for an answer before its owner goes on (a
    // sheet, the window of a modal loop): the window manager is told, and
    // keeps it above its owner with the keyboard. Set by Sheet and
    // ModalSession.
    bool isModalForDesktop() const { return modalForDesktop_; }
    void setModalForDesktop(bool modal);
    virtual bool canBecomeKeyWindow() const { return true; }
    // Whether a size the window system reports, other than the one set last,
    // becomes the window's frame (the user or the window manager resized it).
    // A window whose size only its code sets answers false: such a report is
    // stale, and the frame set last is put back.
    virtual bool followsWindowSystemResizes() const { return true; }
    // The main window is the one the user works in: the key window, unless that
    // one cannot become main (panels), in which case the main window stays.
    bool isMainWindow() const;
    virtual bool canBecomeMainWindow() const { return styleMask_ != Borderless; }
    void makeMainWindow();
    // Tells the delegate windowWillClose and orders the window out. Closing a
    // closed window, or closing again while the delegate is being told, does
    // nothing; ordering the window front opens it again.
    void close();
    // The close button: asks the delegate windowShouldClose first.
    Q_INVOKABLE void performClose(QObject* sender = nullptr);
    bool isClosed() const { return closed_; }
    // A key that, with Ctrl, presses the close button while the window is
    // active ("w"), for a window that has no menu bar of its own to hold a
    // Close item; empty for none.
    void setCloseKeyEquivalent(const QString& key);

    // -- Delegate: performs by name, with the window as argument (or none),
    // windowDidBecomeKey, windowDidResignKey, windowDidBecomeMain,
    // windowDidResignMain, windowDidResize, windowDidMove and windowWillClose, and
    // answers windowShouldClose (true when it has no such operation). Each of
    // these events is also posted to the default notification centre, after the
    // delegate was told, with the window as object, for anyone else to follow.
    QObject* delegate() const { return delegate_; }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }

    // -- Bars above the content view. Showing or hiding one keeps the content's
    // size where the frame can change (the window grows or shrinks below its
    // top edge); otherwise, or where the window keeps its frame for its bars,
    // the content view takes the difference.
    bool barsKeepFrame() const { return barsKeepFrame_; }
    void setBarsKeepFrame(bool keep) { barsKeepFrame_ = keep; }
    QWidget* menuBarWidget() const;
    // The window takes `bar` (and drops the one it had).
    void setMenuBarWidget(QWidget* bar);
    Toolbar* toolbar() const;
    // The window takes `toolbar` (and drops the one it had).
    void setToolbar(Toolbar* toolbar);
    Q_INVOKABLE virtual void toggleToolbarShown(QObject* sender = nullptr);
    // Called by the bars when they appear, disappear or change height.
    void barsChanged();
    void display();
    void displayIfNeeded();

    // -- Responder chain. The window itself is first responder when no view is.
    Responder* firstResponder() const;
    bool makeFirstResponder(Responder* responder);

    // -- Events
    // Handles `event` as if the user had made it (routing it, or handing it to
    // a running tracking loop).
    void sendEvent(const Event& event);
    // Queues `event` for later (tracking loops take queued events first).
    void postEvent(const Event& event, bool atStart = false);
    // Runs a nested event loop until an event of `mask` comes and answers it;
    // none when `timeout` seconds pass first (a negative timeout waits forever).
    std::optional<Event> nextEventMatchingMask(EventMask mask, double timeout = -1.0,
                                               bool dequeue = true);
    void setAcceptsMouseMovedEvents(bool on) { acceptsMouseMoved_ = on; }
    // Where the pointer last was, in window coordinates.
    QPointF mouseLocationOutsideOfEventStream() const { return lastMouse_; }

    // -- Cursor rectangles
    void invalidateCursorRectsForView(View* view);
    void resetCursorRects();
    Cursor currentCursor() const { return cursor_; }
    void setCurrentCursor(const Cursor& cursor);

    // -- Live resize: every view of the window is told when it starts and ends.
    // A user's resize starts one and ends it after a short quiet period.
    bool inLiveResize() const { return inLiveResize_; }
    void beginLiveResize();
    void endLiveResize();

protected:
    QObject* responderObject() override { return this; }
    // The owner changed: the window's kind of top-level window follows (an
    // owned window is a dialog to the desktop, which makes it transient).
    virtual void ownerChanged();
    // Sets the widget's window flags, keeping its geometry and visibility.
    void setWidgetFlags(Qt::WindowFlags flags);
    // The flags of an owned window: a dialog with a title bar and a close
    // button, which neither minimises nor maximises.
    static Qt::WindowFlags dialogFlags();
    // The window the desktop keeps this one above: the owner.
    virtual Window* transientParentWindow() const { return owner_; }
    // Makes that window's native window the transient parent of this one's
    // (none when there is none).
    void attachTransientParent();

private:
    friend class Application;
    friend class View;
    friend class WindowWidget;

    void dispatchEvent(const Event& event, View* qtTarget);
    View* hitView(const Event& event, View* qtTarget) const;
    void updateTracking(const Event& event, bool dragging, std::vector<Responder*>* movedTo);
    void updateCursor();
    void routeTouches(View* view, const Event& event);
    void geometryChanged();
    void viewWillLeave(View* view);
    void forgetTrackingArea(const TrackingArea* area);
    void widgetResized(const QSize& size);
    void widgetMoved();
    void widgetStateChanged();
    void comeBackFromMinimising();
    // The size limits the window manager is told: the frame's size for a
    // titled window the user may neither close nor resize, the minimum and
    // maximum else.
    void applySizeLimits(const QSizeF& size);
    // The visible windows the desktop keeps above this one are put above it
    // again (it was shown again after being hidden).
    void restackOwnedWindows();
    void mouseLeftWindow();
    void layoutContentView();
    double layoutBars();
    void frameDidChange(bool moved, bool resized);
    // The window manager may have told the bars around the window: fits the
    // window again when they differ from those it was fitted with. Once it is
    // first shown, the frame asked for when it opened is fitted again with the
    // bars it has (the fit before took a guess), unless the frame changed since.
    void decorationMayHaveChanged(bool shown);
    bool decorated() const;
    void keyStatusChanged(bool key);
    void mainStatusChanged(bool main);
    // Tells the delegate `operation` and posts `notification`.
    void announce(const char* operation, const QString& notification);

    QWidget* widget_ = nullptr;
    View* contentView_ = nullptr;
    QPointer<QObject> closeShortcut_;
    unsigned styleMask_ = 0;
    QRectF frame_;
    QSize expectedSize_;
    bool settingGeometry_ = false;
    QSizeF minSize_{0, 0};
    QSizeF maxSize_{16777215, 16777215};
    double alpha_ = 1.0;
    QColor background_;
    Responder* firstResponder_ = nullptr;
    std::weak_ptr<int> firstResponderLife_;
    bool acceptsMouseMoved_ = false;
    QPointF lastMouse_{-1e9, -1e9};
    QPointer<View> downView_, rightDownView_, otherDownView_;
    qint64 downEventNumber_ = 0;
    struct AreaState {
        std::weak_ptr<TrackingArea> area;
        bool inside = false;
    };
    std::map<const TrackingArea*, AreaState> areaStates_;
    bool cursorRectsDirty_ = true;
    Cursor cursor_;
    bool inLiveResize_ = false;
    QTimer* liveResizeTimer_ = nullptr;
    QPointer<QObject> delegate_;
    bool closed_ = false;
    bool closing_ = false;
    QString autosaveName_;
    bool restoringFrame_ = false;
    QPointer<QWidget> menuBar_;
    QPointer<QObject> toolbar_;
    double barsHeight_ = 0;
    QPointer<Window> owner_;
    DecorationMargins* decoration_ = nullptr;
    bool modalForDesktop_ = false;
    bool barsKeepFrame_ = false;
    // A saved zoomed state waiting for the window to be shown.
    bool zoomWhenShown_ = false;
    FirstPaintPreparation* firstPaint_ = nullptr;  // a child of the widget
};

}  // namespace kit
