// Drags inside the application: custom pasteboard types, the destination's calls
// in order, source identity, operation masks, slide-back, and Qt's drag events.

#include "platform/kit/Animation.h"
#include "platform/kit/DragDestination.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/DragSource.h"
#include "platform/kit/Event.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kit;

namespace {

// A type name with a space in it, which Qt's MIME format cannot carry as is;
// PasteboardTypesTravelAsMimeTypesAndBack checks that it maps to an application/ MIME type without
// spaces and back.
const QString kCellType = QStringLiteral("YearView YearViewCell");

// A view that starts a drag of a 20 by 10 image on a mouse-down.
class SourceView : public View, public DragSource {
public:
    // Covers window points (10, 10) to (110, 110); Scene presses it at (30, 40).
    explicit SourceView(const QRectF& f) : View(f) {}
    // Without this the press in a window that is not yet active might not reach mouseDown, and no
    // drag would start.
    bool acceptsFirstMouse(const Event&) override { return true; }
    // The whole drag happens inside this call: the test driver (or the Qt drag hook) runs within
    // dragImage, so result is final once the press returns.
    void mouseDown(const Event& e) override {
        auto board = Pasteboard::dragPasteboard();
        // Declaring the type clears the drag pasteboard and names this view its owner; the data is
        // then set for that declared type, since setData refuses undeclared types.
        board->declareTypes({kCellType}, this);
        board->setData(QByteArray(), kCellType);
        QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        // The offset (5, 5) places the image's corner at window (15, 15), which the slide-back
        // test checks against its start point on screen.
        result = DragSession::dragImage(image, QPointF(5, 5), this, e, board, this, slideBack);
    }
    // Offers the mask only for drags inside the application; any other drag is offered nothing, so
    // the target's answer is cut down to this mask.
    unsigned draggingSourceOperationMaskForLocal(bool local) override {
        return local ? mask : DragOperation::None;
    }
    // Records how and where the drag ended; ends counts calls so tests can check the source is
    // told exactly once.
    void draggedImageEndedAtOperation(const QImage&, const QPointF& at, unsigned op) override {
        endedOp = op;
        endedAt = at;
        ++ends;
    }
    // Every is the default, so the target's own answer decides unless a test narrows this.
    unsigned mask = DragOperation::Every;
    bool slideBack = true;
    // 99 is no operation the tests expect, so an unchanged value shows the call never came.
    unsigned result = 99;
    unsigned endedOp = 99;
    QPointF endedAt;
    int ends = 0;
};

// A drop target that takes drags only from `expectedSource`, answering `answer`,
// and records its calls.
class TargetView : public View, public DragDestination {
public:
    // Registering makes this view a candidate when a drag of one of these types passes over it;
    // views registered for other types are passed over.
    explicit TargetView(const QRectF& f, const QStringList& types = {kCellType}) : View(f) {
        registerForDraggedTypes(types);
    }
    // The source and location are recorded before the source check, so a refused drag from another
    // view still shows who sent it.
    unsigned draggingEntered(const DraggingInfo& info) override {
        calls << "entered";
        lastSource = info.draggingSource();
        lastLocation = info.draggingLocation();
        if (expectedSource && info.draggingSource() != expectedSource) return DragOperation::None;
        return answer;
    }
    // Only the call is recorded: the answer comes from the base class, and lastLocation keeps the
    // point of entry, which is why the first test expects (250, 50) and not the last point (260,
    // 60).
    unsigned draggingUpdated(const DraggingInfo& info) override {
        calls << "updated";
        return DragDestination::draggingUpdated(info);
    }
    void draggingExited(const DraggingInfo&) override { calls << "exited"; }
    // Captures the current event here so the test can check it is the release that ended the drag;
    // returning false refuses the drop, and then neither perform nor conclude follows.
    bool prepareForDragOperation(const DraggingInfo&) override {
        calls << "prepare";
        eventAtDrop = Event::currentEvent();
        return prepare;
    }
    // Saves the pasteboard's types as the target sees them at the drop.
    bool performDragOperation(const DraggingInfo& info) override {
        calls << "perform";
        types = info.draggingPasteboard()->types();
        return true;
    }
    void concludeDragOperation(const DraggingInfo&) override { calls << "conclude"; }
    void draggingEnded(const DraggingInfo&) override { calls << "ended"; }

    // Null accepts drags from any source or none, as in the Qt-drag and other-window tests.
    QObject* expectedSource = nullptr;
    unsigned answer = DragOperation::Move;
    bool prepare = true;
    QStringList calls;
    QObject* lastSource = nullptr;
    QPointF lastLocation;
    QStringList types;
    Event eventAtDrop;
};

// Installs a driver for the test's lifetime.
struct Driven {
    // The driver replaces the interactive drag: DragSession calls it with the session, and it
    // moves, drops or cancels by hand; the destructor clears it, so later drags run normally.
    explicit Driven(DragSession::Driver d) { DragSession::setDriverForTesting(std::move(d)); }
    ~Driven() { DragSession::setDriverForTesting({}); }
};

struct Scene {
    // Window frame (100, 100, 400, 300); the target covers window x 200 to 350 and y 10 to 160.
    Scene() : window(QRectF(100, 100, 400, 300)) {
        source = new SourceView(QRectF(10, 10, 100, 100));
        target = new TargetView(QRectF(200, 10, 150, 150));
        window.contentView()->addSubview(source);
        window.contentView()->addSubview(target);
        // The target accepts only the source view's drags, which
        // ATargetAcceptsOnlyDragsItsOwnPageStarted relies on.
        target->expectedSource = source;
        window.makeKeyAndOrderFront();
        // With instant animations a slide-back is finished before the driver reads the image
        // location again.
        Animation::setInstantForTesting(true);
    }
    ~Scene() {
        // Turned off again so the flag does not carry into later tests.
        Animation::setInstantForTesting(false);
        window.orderOut();
    }
    // The release is sent after mouseDown returns, that is after the whole drag has run.
    void pressSource() {
        window.sendEvent(Event::mouseEvent(EventType::LeftMouseDown, QPointF(30, 40)));
        window.sendEvent(Event::mouseEvent(EventType::LeftMouseUp, QPointF(30, 40)));
    }
    Window window;
    SourceView* source;
    TargetView* target;
};

}  // namespace

TEST(Drag, BetweenTwoViewsWithACustomTypeRunsTheDestinationsCallsInOrder) {
    Scene s;
    unsigned overTarget = 0, dropped = 0;
    const DraggingInfo* seen = nullptr;
    Driven driven([&](DragSession& d) {
        seen = &d.draggingInfo();
        // Only the source is under this point, so no destination is entered and nothing is
        // recorded.
        d.moveTo(&s.window, QPointF(60, 60));  // still over the source: no target
        // Entering the target gives entered; the move to (260, 60) gives updated, and the drop
        // gives prepare, perform, conclude and ended.
        overTarget = d.moveTo(&s.window, QPointF(250, 50));
        d.moveTo(&s.window, QPointF(260, 60));
        dropped = d.drop();
    });
    s.pressSource();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(overTarget, DragOperation::Move);
    EXPECT_EQ(dropped, DragOperation::Move);
    EXPECT_EQ(s.source->result, DragOperation::Move);
    EXPECT_EQ(s.target->calls,
              QStringList({"entered", "updated", "prepare", "perform", "conclude", "ended"}));
    EXPECT_EQ(s.target->lastSource, s.source);
    EXPECT_EQ(s.target->lastLocation, QPointF(250, 50));
    EXPECT_EQ(s.target->types, QStringList({kCellType}));
    EXPECT_EQ(s.source->endedOp, DragOperation::Move);
    EXPECT_EQ(s.source->ends, 1);
    // The session is gone once dragImage returns.
    EXPECT_EQ(DragSession::current(), nullptr);
}

TEST(Drag, ADropNobodyTakesSlidesTheImageBackAndTellsTheSourceNone) {
    struct Case {
        const char* name;
        bool prepare;    // what the target answers at the drop
        QPointF dropAt;  // in the window
        bool slideBack;
        QStringList targetCalls;
    };
    const Case cases[] = {
        {"outside any target", true, QPointF(150, 250), true, {}},
        {"refused at prepare", false, QPointF(250, 50), true, {"entered", "prepare", "ended"}},
        {"without slide-back", true, QPointF(150, 250), false, {}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.target->prepare = c.prepare;
        s.source->slideBack = c.slideBack;
        std::unique_ptr<DragSession*> session = std::make_unique<DragSession*>(nullptr);
        QPointF start, endedAt, after;
        bool slid = false;
        Driven driven([&](DragSession& d) {
            // Read before any move: the point where the image started on screen.
            start = d.imageLocationOnScreen();
            d.moveTo(&s.window, c.dropAt);
            d.drop();
            endedAt = d.endedLocationOnScreen();
            after = d.imageLocationOnScreen();
            slid = d.slidBack();
        });
        s.pressSource();
        EXPECT_EQ(s.source->result, DragOperation::None) << c.name;
        EXPECT_EQ(s.source->endedOp, DragOperation::None) << c.name;
        EXPECT_EQ(s.target->calls, c.targetCalls) << c.name;
        EXPECT_EQ(slid, c.slideBack) << c.name;
        // The image's corner was at (15, 15) of the window, the pointer at
        // (30, 40): it ended 15 and 25 points left of and below the pointer.
        const QPointF pointer = s.window.convertPointToScreen(c.dropAt);
        // From (30, 40) to (15, 15) is 15 left and 25 down in window points (y upwards), so the
        // ended corner keeps that offset from the pointer.
        EXPECT_EQ(endedAt, pointer + QPointF(-15, -25)) << c.name;
        EXPECT_EQ(s.source->endedAt, endedAt) << c.name;
        // Sliding back returns the image to where it started; without it the image stays where the
        // drop ended.
        EXPECT_EQ(after, c.slideBack ? start : endedAt) << c.name;
        EXPECT_EQ(start, s.window.convertPointToScreen(QPointF(15, 15))) << c.name;
    }
}

TEST(Drag, OperationsAreWhatTheTargetAnswersWithinTheSourcesMask) {
    struct Case {
        unsigned mask;
        unsigned answer;
        unsigned expected;
    };
    const Case cases[] = {
        {DragOperation::Every, DragOperation::Move, DragOperation::Move},
        {DragOperation::Copy, DragOperation::Move, DragOperation::None},
        {DragOperation::Copy | DragOperation::Move, DragOperation::Copy | DragOperation::Move,
         DragOperation::Copy},
        {DragOperation::Every, DragOperation::None, DragOperation::None},
    };
    for (const Case& c : cases) {
        Scene s;
        s.source->mask = c.mask;
        s.target->answer = c.answer;
        unsigned over = 99;
        Driven driven([&](DragSession& d) {
            over = d.moveTo(&s.window, QPointF(250, 50));
            d.drop();
        });
        s.pressSource();
        EXPECT_EQ(over, c.expected) << c.mask << " " << c.answer;
        EXPECT_EQ(s.source->result, c.expected);
        // A drag that ends with None never reaches perform.
        EXPECT_EQ(s.target->calls.contains("perform"), c.expected != DragOperation::None);
    }
}

TEST(Drag, ATargetAcceptsOnlyDragsItsOwnPageStarted) {
    Scene s;
    // Spans window y 150 to 250, so the press at (30, 180) starts a drag from this view and not
    // from the source.
    auto* stranger = new SourceView(QRectF(10, 150, 100, 100));
    s.window.contentView()->addSubview(stranger);
    unsigned over = 99;
    Driven driven([&](DragSession& d) {
        over = d.moveTo(&s.window, QPointF(250, 50));
        d.drop();
    });
    s.window.sendEvent(Event::mouseEvent(EventType::LeftMouseDown, QPointF(30, 180)));
    s.window.sendEvent(Event::mouseEvent(EventType::LeftMouseUp, QPointF(30, 180)));
    EXPECT_EQ(s.target->lastSource, stranger);
    // The target did see the drag, as lastSource shows, but refused it because it came from a view
    // other than expectedSource.
    EXPECT_EQ(over, DragOperation::None);
    EXPECT_EQ(stranger->result, DragOperation::None);
    EXPECT_FALSE(s.target->calls.contains("perform"));
}

TEST(Drag, TheNearestViewRegisteredForTheTypeTakesItAndMovingOnExitsIt) {
    Scene s;
    // A view inside the target registered for another type: the target answers.
    auto* inner = new TargetView(QRectF(10, 10, 50, 50), {"text/plain"});
    s.target->addSubview(inner);
    auto* other = new TargetView(QRectF(10, 150, 100, 100));
    s.window.contentView()->addSubview(other);
    View* first = nullptr;
    View* second = nullptr;
    Driven driven([&](DragSession& d) {
        d.moveTo(&s.window, QPointF(220, 30));  // over the inner view
        first = d.destinationView();
        d.moveTo(&s.window, QPointF(30, 180));  // over the other target
        second = d.destinationView();
        // Cancelling tells the current destination only exited, never ended.
        d.cancel();
    });
    s.pressSource();
    EXPECT_EQ(first, s.target);
    EXPECT_EQ(second, other);
    EXPECT_TRUE(inner->calls.isEmpty());
    EXPECT_EQ(s.target->calls, QStringList({"entered", "exited"}));
    // Both views were exited, each once: the target when the pointer moved to other, other at the
    // cancel.
    EXPECT_EQ(other->calls, QStringList({"entered", "exited"}));  // cancelled: left, not ended
    EXPECT_EQ(s.source->result, DragOperation::None);
}

TEST(Drag, AWindowHeldBackByASheetTakesNoDrops) {
    Scene s;
    Window sheet(QRectF(0, 0, 100, 50));
    Window other(QRectF(600, 100, 200, 200));
    auto* otherTarget = new TargetView(QRectF(0, 0, 200, 200));
    other.contentView()->addSubview(otherTarget);
    other.orderFront();
    unsigned over = 99;
    Driven driven([&](DragSession& d) {
        // With the sheet on the window, moves over its views find no destination at all.
        ASSERT_TRUE(Sheet::beginSheet(&sheet, &s.window));
        over = d.moveTo(&s.window, QPointF(250, 50));
        Sheet::endSheet(&sheet);
        // The sheet is ended first, yet the drop goes to the other window, whose target has no
        // expectedSource and takes it.
        d.moveTo(&other, QPointF(50, 50));
        d.drop();
    });
    s.pressSource();
    EXPECT_EQ(over, DragOperation::None);
    EXPECT_TRUE(s.target->calls.isEmpty());
    // Another window's target takes it (it does not check the source).
    EXPECT_EQ(s.source->result, DragOperation::Move);
    EXPECT_TRUE(otherTarget->calls.contains("perform"));
    // The other window is taken down by hand; Scene only orders out its own window.
    other.orderOut();
}

TEST(Drag, PasteboardTypesTravelAsMimeTypesAndBack) {
    Pasteboard board;
    // A null owner is allowed; the declared types set which data the board takes.
    board.declareTypes({kCellType, Pasteboard::stringType()}, nullptr);
    EXPECT_TRUE(board.setData(QByteArray(), kCellType));
    EXPECT_TRUE(board.setString("Birthday", Pasteboard::stringType()));
    EXPECT_FALSE(board.setData("x", "application/x-undeclared"));
    // Returns the first type in the list the board holds; image/png was never declared.
    EXPECT_EQ(board.availableTypeFromArray({"image/png", kCellType}), kCellType);

    const QString mime = Pasteboard::mimeTypeForType(kCellType);
    EXPECT_TRUE(mime.startsWith("application/"));
    EXPECT_FALSE(mime.contains(' '));
    EXPECT_EQ(Pasteboard::typeForMimeType(mime), kCellType);
    // A type that already looks like a MIME type passes through unchanged.
    EXPECT_EQ(Pasteboard::mimeTypeForType("text/plain"), "text/plain");

    const auto data = board.toMimeData();
    EXPECT_TRUE(data->hasFormat(mime));
    // Builds a pasteboard from Qt's MIME data, as a drop from outside the application would.
    const auto back = Pasteboard::withMimeData(data.get());
    EXPECT_TRUE(back->hasType(kCellType));
    EXPECT_EQ(back->stringForType(Pasteboard::stringType()), "Birthday");
    // Declaring clears.
    const int before = board.changeCount();
    // declareTypes returns the board's new change count, which is higher than before, and drops
    // the earlier types.
    EXPECT_GT(board.declareTypes({"text/uri-list"}, nullptr), before);
    EXPECT_FALSE(board.hasType(kCellType));
}

TEST(Drag, QtDragsFromOtherProgramsReachTheTargetWithoutASource) {
    Window window(QRectF(100, 100, 300, 200));
    // Fills the window, so any point of it is over the target.
    auto* target = new TargetView(QRectF(0, 0, 300, 200));
    window.contentView()->addSubview(target);
    window.orderFront();
    QMimeData data;
    data.setData(Pasteboard::mimeTypeForType(kCellType), QByteArray());
    const QPoint at(40, 50);  // widget pixels: y downwards
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // The event is sent to the target itself, as Qt would send it, with no DragSession and so no
    // source.
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The target answers Move, the mask has no say for a drop from outside, and Move is among the
    // offered actions, so Qt is told Move.
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    EXPECT_EQ(target->lastSource, nullptr);
    // The view is 200 high: widget y 50 is 200 − 50 = 150 in window coordinates.
    EXPECT_EQ(target->lastLocation, QPointF(40, 150));  // window coordinates: y upwards
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(target->calls,
              QStringList({"entered", "updated", "prepare", "perform", "conclude", "ended"}));
    window.orderOut();
}

// What the destination reads as the event being handled while it takes the drop
// (a menu it pops up there is placed by it) is the release where the drag ended,
// not the press that started it.
TEST(Drag, TheDropIsTheEventBeingHandledWhileTheDestinationTakesIt) {
    Scene s;
    Driven driven([&](DragSession& d) {
        d.moveTo(&s.window, QPointF(250, 50));
        d.moveTo(&s.window, QPointF(260, 60));
        d.drop();
    });
    s.pressSource();
    EXPECT_EQ(s.target->eventAtDrop.type(), EventType::LeftMouseUp);
    // (260, 60) is the last point moved to, not the press at (30, 40).
    EXPECT_EQ(s.target->eventAtDrop.locationInWindow(), QPointF(260, 60));
    EXPECT_EQ(s.target->eventAtDrop.window(), &s.window);
}

// Qt's drag runs an event loop of its own, and on X11 presses reach the
// application's windows meanwhile (a drag that began after the button went up
// lasts until the next click). They belong to the drag: no view sees them,
// during the drag or after it, while other input queued before it stays.
TEST(Drag, PressesWhileQtsDragRunsReachNoView) {
    // Counts presses that reach it; a drag in progress must keep them away.
    struct ClickedView : View {
        using View::View;
        bool acceptsFirstMouse(const Event&) override { return true; }
        void mouseDown(const Event&) override { ++downs; }
        int downs = 0;
    };
    Scene s;
    auto* other = new ClickedView(QRectF(10, 150, 100, 100));
    s.window.contentView()->addSubview(other);
    int downsDuringDrag = -1;
    // No driver is installed here, so the drag goes through Qt's drag, whose run this hook
    // replaces; clicking other inside it stands for presses arriving during Qt's own loop, and
    // IgnoreAction ends the drag with no drop.
    DragSession::setQtDragRunForTesting([&](QDrag&, Qt::DropActions) {
        const QPoint inOther(50, 50);  // widget pixels
        QTest::mousePress(other, Qt::LeftButton, Qt::NoModifier, inOther);
        QTest::mouseRelease(other, Qt::LeftButton, Qt::NoModifier, inOther);
        // Runs calls queued meanwhile, so a press merely delayed until later would be counted now.
        EXPECT_TRUE(testsupport::runQueuedCalls());
        downsDuringDrag = other->downs;
        return Qt::IgnoreAction;
    });
    s.pressSource();
    DragSession::setQtDragRunForTesting({});
    // Runs anything queued after the drag too, showing the presses were dropped, not just put off.
    EXPECT_TRUE(testsupport::runQueuedCalls());
    EXPECT_EQ(downsDuringDrag, 0);
    EXPECT_EQ(other->downs, 0);
    // Even when Qt's drag ends with no action, the source is told exactly once.
    EXPECT_EQ(s.source->ends, 1);
    EXPECT_EQ(DragSession::current(), nullptr);
    // Input flows again once the drag is over.
    QTest::mousePress(other, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseRelease(other, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_TRUE(testsupport::runQueuedCalls());
    EXPECT_EQ(other->downs, 1);
}
