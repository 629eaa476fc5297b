// Controls: button states and clicks, images while disabled, text fields and
// their delegate, progress bars driven from other threads, image scaling,
// boxes; and the workspace.

#include "KitTestViews.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Color.h"
#include "platform/kit/Event.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "platform/kit/Workspace.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <thread>

using namespace kit;
using testsupport::colorNear;
using testsupport::pixel;

namespace {

// Collects what a text field reports to its delegate. Both methods are Q_INVOKABLE, so Qt's
// meta-object system can call them by name. `changes` keeps the field's string after each reported
// change, in order. `ends` counts end-of-editing notices.
class FieldDelegate : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void controlTextDidChange(QObject* field) {
        // Stores the whole string as it stands after each change, not the typed character. Typing
        // "!?" after "Notes" therefore yields "Notes!" and then "Notes!?".
        changes << static_cast<TextField*>(field)->stringValue();
    }
    Q_INVOKABLE void controlTextDidEndEditing(QObject*) { ++ends; }
    QStringList changes;
    int ends = 0;
};

// Stands in for the desktop's handler of a URL scheme. QDesktopServices::setUrlHandler calls the
// named slot, here `open`, with each URL of that scheme. The catcher records those URLs instead of
// anything being opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
    QList<QUrl> urls;
};

// A single-colour image in premultiplied ARGB. Buttons and image views are given these, so one
// sampled pixel shows which image was drawn.
QImage filled(const QSize& size, const QColor& color) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

}  // namespace

// Each case lists the state expected after each successive click. A push button stays Off. A
// checkbox toggles. A mixed-capable control starting at Mixed goes to On and then alternates, so
// clicks never return it to Mixed.
TEST(Controls, ButtonClicksMoveTheStateOnAndSendTheAction) {
    struct Case {
        const char* name;
        Button::Type type;
        bool allowsMixed;
        int start;
        std::vector<int> afterClicks;
    };
    const Case cases[] = {
        {"push", Button::Type::Push, false, Button::Off, {Button::Off, Button::Off}},
        {"checkbox", Button::Type::Checkbox, false, Button::Off, {Button::On, Button::Off}},
        {"mixed checkbox",
         Button::Type::Checkbox,
         true,
         Button::Mixed,
         {Button::On, Button::Off, Button::On}},
        {"disclosure", Button::Type::Disclosure, false, Button::Off, {Button::On, Button::Off}},
        {"mixed disclosure",
         Button::Type::Disclosure,
         true,
         Button::Mixed,
         {Button::On, Button::Off}},
    };
    // Each case gets a new button, so no state or handler carries over from the case before.
    for (const Case& c : cases) {
        Button b(QRectF(0, 0, 120, 24), c.type);
        b.setTitle(c.name);
        b.setAllowsMixedState(c.allowsMixed);
        b.setState(c.start);
        EXPECT_EQ(b.state(), c.start) << c.name;
        QList<int> seen;
        QObject* sender = nullptr;
        // The handler runs on each click and records the state it sees. Since `seen` must equal
        // the list of states after each click, this proves the state has already moved on when the
        // action arrives.
        b.setActionHandler([&](QObject* s) {
            sender = s;
            seen << b.state();  // the state has moved on when the action comes
        });
        QList<int> expected;
        for (int s : c.afterClicks) {
            b.performClick();
            EXPECT_EQ(b.state(), s) << c.name;
            EXPECT_EQ(b.objectValue().toInt(), s) << c.name;
            expected << s;
        }
        EXPECT_EQ(seen, expected) << c.name;
        EXPECT_EQ(sender, &b) << c.name;
    }
}

// A title is shown as written: "&" (in a link's address) marks no shortcut.
TEST(Controls, AnAmpersandInAButtonsTitleIsShownAsIs) {
    for (Button::Type type : {Button::Type::Push, Button::Type::Checkbox}) {
        Button button(QRectF(0, 0, 300, 22), type);
        button.setTitle(QStringLiteral("https://example.org/?a=1&id=42"));
        EXPECT_EQ(button.title(), QStringLiteral("https://example.org/?a=1&id=42"));
        // For push and checkbox types, the hosted Qt widget is a QAbstractButton.
        auto* qt = qobject_cast<QAbstractButton*>(button.hostedWidget());
        ASSERT_NE(qt, nullptr);
        EXPECT_TRUE(qt->shortcut().isEmpty());
        // Qt reads a single "&" as the mark of a mnemonic. The title reaches the widget with each
        // "&" doubled, so "a=1&id" becomes "a=1&&id", which Qt shows as one "&" with no shortcut.
        EXPECT_EQ(qt->text(), QStringLiteral("https://example.org/?a=1&&id=42"));
    }
}

TEST(Controls, MixedStateNeedsPermissionAndShowsInTheQtWidget) {
    Button box(QRectF(0, 0, 120, 24), Button::Type::Checkbox);
    // Mixed has not been allowed yet, so the request is taken as On.
    box.setState(Button::Mixed);
    EXPECT_EQ(box.state(), Button::On);  // not allowed: taken as on
    box.setAllowsMixedState(true);
    box.setState(Button::Mixed);
    auto* check = qobject_cast<QCheckBox*>(box.hostedWidget());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->checkState(), Qt::PartiallyChecked);
    // Withdrawing the permission turns an existing Mixed into On, both in the kit state and in the
    // QCheckBox.
    box.setAllowsMixedState(false);
    EXPECT_EQ(box.state(), Button::On);
    EXPECT_EQ(check->checkState(), Qt::Checked);

    Button disclosure(QRectF(0, 0, 20, 20), Button::Type::Disclosure);
    // A disclosure button is hosted as a QToolButton. Its arrow points right when Off and down
    // when On.
    auto* arrow = qobject_cast<QToolButton*>(disclosure.hostedWidget());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->arrowType(), Qt::RightArrow);
    disclosure.setState(Button::On);
    EXPECT_EQ(arrow->arrowType(), Qt::DownArrow);
}

TEST(Controls, DisabledButtonsDoNothingAndShowTheirDisabledImage) {
    // Unbordered, the button's image is not drawn over by a bezel. Both images are sampled at the
    // centre of the 40 by 30 button, point (20, 15).
    Button b(QRectF(0, 0, 40, 30));
    b.setBordered(false);
    b.setImage(filled(QSize(16, 16), Qt::red));
    b.setDisabledImage(filled(QSize(16, 16), Qt::blue));
    int actions = 0;
    b.setActionHandler([&](QObject*) { ++actions; });

    QImage img = b.renderToImage();
    testsupport::saveForInspection(img, "controls-button-enabled");
    EXPECT_TRUE(colorNear(pixel(img, 20, 15), Qt::red, 30));
    b.setEnabled(false);
    img = b.renderToImage();
    testsupport::saveForInspection(img, "controls-button-disabled");
    EXPECT_TRUE(colorNear(pixel(img, 20, 15), Qt::blue, 30));
    // A click on a disabled button sends no action. After re-enabling, the next click counts.
    b.performClick();
    EXPECT_EQ(actions, 0);
    b.setEnabled(true);
    b.performClick();
    EXPECT_EQ(actions, 1);

    // An image name that resolves to nothing is still kept and answered by imageName().
    b.setImageNamed("NoSuchImageAnywhere");
    EXPECT_EQ(b.imageName(), "NoSuchImageAnywhere");
}

TEST(Controls, AButtonInAWindowIsClickedByTheKitsOwnEvents) {
    Window w(QRectF(100, 100, 200, 100));
    auto* b = new Button(QRectF(20, 20, 80, 30));
    w.contentView()->addSubview(b);
    w.makeKeyAndOrderFront();
    int actions = 0;
    b->setActionHandler([&](QObject*) { ++actions; });
    struct Case {
        QPointF down, up;
        int expected;
    };
    // Each case is a press and a release in window coordinates, and `expected` is the running
    // total. Press at (30,30) and release at (40,35), both inside the button frame (20,20,80,30),
    // click once. A release at (150,80) lies outside, and a press at (5,5) starts outside; neither
    // adds a click.
    const Case cases[] = {{{30, 30}, {40, 35}, 1}, {{30, 30}, {150, 80}, 1}, {{5, 5}, {30, 30}, 1}};
    for (const Case& c : cases) {
        w.sendEvent(Event::mouseEvent(EventType::LeftMouseDown, c.down));
        w.sendEvent(Event::mouseEvent(EventType::LeftMouseUp, c.up));
        EXPECT_EQ(actions, c.expected);  // released outside, or pressed elsewhere: no click
    }
    w.orderOut();
}

TEST(Controls, TextFieldsTellTheirDelegateAsTheUserTypesAndSendTheActionOnReturn) {
    TextField field(QRectF(0, 0, 200, 22));
    FieldDelegate delegate;
    field.setDelegate(&delegate);
    int actions = 0;
    field.setActionHandler([&](QObject*) { ++actions; });
    // A value set by code does not reach the delegate; only the user's edits do.
    field.setStringValue("Notes");  // code's own changes are not the user's
    EXPECT_TRUE(delegate.changes.isEmpty());
    QLineEdit* edit = field.lineEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Notes");

    edit->setFocus();
    // Moves the cursor to the end without selecting anything, so the typed characters append
    // rather than replace "Notes".
    edit->end(false);
    kittest::typeText(edit, "!?");
    EXPECT_EQ(delegate.changes, QStringList({"Notes!", "Notes!?"}));
    EXPECT_EQ(field.stringValue(), "Notes!?");
    // Return, carrying the text "\r", is sent straight to the line edit. It sends the field's
    // action once and ends editing at least once.
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(edit, &ret);
    EXPECT_EQ(actions, 1);
    EXPECT_GE(delegate.ends, 1);
}

// Return typed in a window presses its default button, also once the button's
// title has changed since it was given the key; in a text of several lines it
// starts a new line instead.
TEST(Controls, ReturnPressesTheDefaultButtonAndMakesANewLineInAText) {
    Window w(QRectF(100, 100, 300, 200));
    auto* field = new TextField(QRectF(10, 150, 200, 22));
    auto* notes = new TextView(QRectF(10, 60, 200, 80));
    auto* next = new Button(QRectF(200, 10, 80, 30));
    // The key equivalent "\r" makes this the window's default button.
    next->setKeyEquivalent(QStringLiteral("\r"));
    next->setTitle(QStringLiteral("Next"));
    for (View* v : std::initializer_list<View*>{field, notes, next}) w.contentView()->addSubview(v);
    int pressed = 0;
    next->setActionHandler([&](QObject*) { ++pressed; });
    w.makeKeyAndOrderFront();
    // Keyboard focus goes only to the active window, so the test waits for focus before sending
    // keys.
    w.widget()->activateWindow();
    ASSERT_TRUE(testsupport::waitUntilFocused(w.widget()));

    ASSERT_TRUE(w.makeFirstResponder(field));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(testsupport::waitUntil([&] { return pressed == 1; })) << pressed;
    // The title changes after the key equivalent was set; Return must still reach the button.
    next->setTitle(QStringLiteral("Finish"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(testsupport::waitUntil([&] { return pressed == 2; })) << pressed;

    // In the multi-line text view, Return must insert a line break instead of pressing the default
    // button.
    ASSERT_TRUE(w.makeFirstResponder(notes));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // A press of the button would show at once (it goes down, then clicks).
    auto* button = qobject_cast<QPushButton*>(next->hostedWidget());
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isDown());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    // "a\nb" shows that the Return between the two typed letters became a newline. `pressed`
    // staying at 2 shows the button saw no press.
    EXPECT_EQ(notes->string(), QStringLiteral("a\nb"));
    EXPECT_EQ(pressed, 2);
    w.orderOut();
}

TEST(Controls, LabelsAreQtLabelsThatWrapWhenAsked) {
    // A label is a non-editable TextField. It hosts a QLabel and no QLineEdit, and does not wrap
    // until asked.
    std::unique_ptr<TextField> label(TextField::labelWithString(
        "Delete the events of 3 days from all calendars?", QRectF(0, 0, 120, 60)));
    EXPECT_FALSE(label->isEditable());
    ASSERT_NE(label->label(), nullptr);
    EXPECT_EQ(label->lineEdit(), nullptr);
    EXPECT_EQ(label->label()->text(), label->stringValue());
    EXPECT_FALSE(label->label()->wordWrap());
    label->setWraps(true);
    EXPECT_TRUE(label->label()->wordWrap());
    // Dark blue reads on the light window ground, so it reaches the QLabel's palette unchanged.
    label->setTextColor(QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(label->label()->palette().color(QPalette::WindowText), QColor(0x20, 0x40, 0x80));
    // White on the window's light ground would not read: the label shows it
    // dark enough, and still answers the colour asked for.
    label->setTextColor(QColor(255, 255, 255));
    EXPECT_GE(kit::Color::contrastRatio(label->label()->palette().color(QPalette::WindowText),
                                        QApplication::palette().color(QPalette::Window)),
              4.5);
    EXPECT_EQ(label->textColor(), QColor(255, 255, 255));
    // Made editable, it becomes a line edit with the same text.
    label->setEditable(true);
    ASSERT_NE(label->lineEdit(), nullptr);
    EXPECT_EQ(label->lineEdit()->text(), label->stringValue());
}

TEST(Controls, ProgressBarsTakeChangesFromOtherThreadsOnTheMainThreadInOrder) {
    ProgressIndicator bar(QRectF(0, 0, 200, 12));
    // The range is 0 to 50. Values outside it are clamped: 80 becomes 50 and -3 becomes 0. The
    // increment of 10 then starts from 0.
    bar.setIndeterminate(false);
    bar.setMinValue(0);
    bar.setMaxValue(50);
    struct Case {
        double set;
        double expected;
    };
    for (const Case& c : {Case{25, 25}, Case{80, 50}, Case{-3, 0}}) {
        bar.setDoubleValue(c.set);
        EXPECT_DOUBLE_EQ(bar.doubleValue(), c.expected);
    }
    bar.incrementBy(10);
    EXPECT_DOUBLE_EQ(bar.doubleValue(), 10);
    // 10 of 50 is one fifth, whatever range the hosted QProgressBar uses internally.
    EXPECT_EQ(bar.bar()->value(), bar.bar()->maximum() / 5);

    // The job thread sets 1 through 20 and then adds 5. The final value 25 needs the sets applied
    // in order, with the increment applied after the last of them to the value 20.
    std::thread job([&bar] {
        for (int i = 1; i <= 20; ++i) bar.setDoubleValue(i);
        bar.incrementBy(5);
    });
    job.join();
    EXPECT_DOUBLE_EQ(bar.doubleValue(), 10);  // not yet: the changes wait for the main thread
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar.doubleValue() == 25; }));

    bar.setIndeterminate(true);
    // With an indeterminate bar that is not displayed when stopped, the widget stays hidden until
    // the animation starts and hides again when it stops.
    bar.setDisplayedWhenStopped(false);
    EXPECT_TRUE(bar.bar()->isHidden());
    bar.startAnimation();
    EXPECT_TRUE(bar.isAnimating());
    EXPECT_EQ(bar.bar()->maximum(), 0);  // Qt's busy bar
    EXPECT_FALSE(bar.bar()->isHidden());
    bar.stopAnimation();
    EXPECT_TRUE(bar.bar()->isHidden());
}

// The bar draws itself: a determinate one filled up to its value; a busy one
// draws its frames only while it is busy and on screen, its block moving.
TEST(Controls, ProgressBarsDrawTheirValueAndBusyFramesOnlyOnScreen) {
    // The determinate bar is set to 60 and rendered directly. The samples place the end of its
    // fill between x 110 and 130 of the 200-point width, about 60 per cent.
    kit::Window window(QRectF(100, 100, 240, 80));
    auto* progress = new ProgressIndicator(QRectF(20, 50, 200, 12));
    progress->setIndeterminate(false);
    progress->setDoubleValue(60);
    window.contentView()->addSubview(progress);
    const QColor highlight = progress->bar()->palette().color(QPalette::Highlight);
    const QColor base = progress->bar()->palette().color(QPalette::Base);
    QImage image = progress->renderToImage();
    testsupport::saveForInspection(image, "progress-60");
    EXPECT_TRUE(colorNear(pixel(image, 40, 6), highlight));
    EXPECT_TRUE(colorNear(pixel(image, 110, 6), highlight));
    EXPECT_TRUE(colorNear(pixel(image, 130, 6), base));
    EXPECT_TRUE(colorNear(pixel(image, 190, 6), base));

    // A busy bar that is animating but not yet in a shown window draws no frames.
    auto* busy = new ProgressIndicator(QRectF(20, 20, 200, 12));
    busy->setDisplayedWhenStopped(false);
    busy->startAnimation();
    EXPECT_FALSE(busy->drawsBusyFrames()) << "not on screen yet";
    window.contentView()->addSubview(busy);
    window.orderFront();
    ASSERT_TRUE(testsupport::waitUntil([&] { return busy->drawsBusyFrames(); }));
    // The block moves: a later picture differs.
    const QImage first = busy->renderToImage();
    ASSERT_TRUE(testsupport::waitUntil([&] { return busy->renderToImage() != first; }));
    // Counts highlighted pixels along row 6 of the first frame. Between 30 and 70 lit pixels of
    // 200 means a moving block, not a full or an empty bar.
    int lit = 0;
    for (int x = 0; x < first.width(); ++x) lit += colorNear(pixel(first, x, 6), highlight) ? 1 : 0;
    EXPECT_GT(lit, 30);
    EXPECT_LT(lit, 70);
    // Stopping ends the frames and restarting brings them back at once while on screen. Ordering
    // the window out ends them again.
    busy->stopAnimation();
    EXPECT_FALSE(busy->drawsBusyFrames());
    busy->startAnimation();
    EXPECT_TRUE(busy->drawsBusyFrames());
    window.orderOut();
    EXPECT_FALSE(busy->drawsBusyFrames()) << "off screen";
}

TEST(Controls, ImageViewsScaleAndCentreTheirImage) {
    struct Case {
        const char* name;
        ImageView::Scaling scaling;
        QSizeF view;
        QRectF expected;
    };
    // The image is 100 by 50 points.
    const Case cases[] = {
        {"down", ImageView::Scaling::ProportionallyDown, {50, 50}, {0, 12.5, 50, 25}},
        {"not up", ImageView::Scaling::ProportionallyDown, {200, 200}, {50, 75, 100, 50}},
        {"up", ImageView::Scaling::ProportionallyUpOrDown, {200, 200}, {0, 50, 200, 100}},
        {"axes", ImageView::Scaling::AxesIndependently, {50, 50}, {0, 0, 50, 50}},
        {"none", ImageView::Scaling::None, {50, 50}, {-25, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        ImageView v(QRectF(QPointF(0, 0), c.view));
        v.setImage(filled(QSize(100, 50), Qt::green));
        v.setImageScaling(c.scaling);
        EXPECT_EQ(v.imageRect(), c.expected) << c.name;
    }
    ImageView v(QRectF(0, 0, 40, 40));
    // A QImage wrapped in a QVariant and given as the object value is shown like an image set
    // directly.
    v.setObjectValue(QVariant::fromValue(filled(QSize(40, 40), Qt::green)));
    const QImage img = v.renderToImage();
    EXPECT_TRUE(colorNear(pixel(img, 20, 20), Qt::green));
}

TEST(Controls, BoxesHoldTheirViewsInsideTheirBorder) {
    Box plain(QRectF(0, 0, 200, 100));
    // An untitled box insets its content view by 6 on every side: 200-12 = 188 and 100-12 = 88.
    EXPECT_EQ(plain.contentView()->frame(), QRectF(6, 6, 188, 88));
    Box titled(QRectF(0, 0, 200, 100));
    titled.setTitle("Display");
    EXPECT_LT(titled.borderRect().height(), 100);
    EXPECT_DOUBLE_EQ(titled.borderRect().y(), 0);  // the title takes the top
    EXPECT_LT(titled.contentView()->frame().height(), 88);
    titled.setFrame(QRectF(0, 0, 300, 150));
    // The inset survives a resize: 300-12 = 288 wide.
    EXPECT_DOUBLE_EQ(titled.contentView()->frame().width(), 288);
    Box line(QRectF(0, 0, 200, 3), Box::Type::Separator);
    // A separator box hides its content view.
    EXPECT_TRUE(line.contentView()->isHidden());
    const QImage img = titled.renderToImage();
    testsupport::saveForInspection(img, "controls-box");
    EXPECT_FALSE(img.isNull());
}

TEST(Workspace, OpensAddressesThroughTheDesktopAndStartsPrograms) {
    // LogCapture collects log output, so the failed launch below can be checked for its "no such
    // program" message.
    foundation::LogCapture log;
    UrlCatcher catcher;
    // A handler for a made-up scheme makes openURL deliver to the catcher. It is unset right away
    // so that no later code sends that scheme to a destroyed object.
    QDesktopServices::setUrlHandler("zolt-test", &catcher, "open");
    EXPECT_TRUE(Workspace::openURL(QUrl("zolt-test://help/index")));
    QDesktopServices::unsetUrlHandler("zolt-test");
    EXPECT_EQ(catcher.urls, QList<QUrl>({QUrl("zolt-test://help/index")}));

    // A URL without a scheme, a missing file and an unknown program each make the call return
    // false.
    EXPECT_FALSE(Workspace::openURL(QUrl("no scheme here")));
    EXPECT_FALSE(Workspace::openFile("/no/such/file.ics"));
    EXPECT_FALSE(Workspace::launchApplication("no-such-program-for-zolt"));
    EXPECT_TRUE(log.contains("no such program"));
    // "true" is the standard program that exits successfully, so the launch reports success.
    EXPECT_TRUE(Workspace::launchApplication("true"));
    Workspace::beep();  // nothing to see headless, but it must not fail
}

#include "ControlsTest.moc"
