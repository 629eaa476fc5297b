// The control that has the keyboard is marked by a ring in the highlight
// colour along its edge, which the same control without the keyboard lacks.

#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/FocusRingStyle.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kit;

namespace {

// Pixels of the highlight colour within the ring's width of the image's edge.
int ringPixels(const QImage& image, const QColor& highlight) {
    const int band = int(FocusRingStyle::kRingWidth) + 1;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool edge =
                x < band || y < band || x >= image.width() - band || y >= image.height() - band;
            if (!edge) continue;
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - highlight.red()) <= 16 &&
                std::abs(c.green() - highlight.green()) <= 16 &&
                std::abs(c.blue() - highlight.blue()) <= 16)
                ++count;
        }
    return count;
}

}  // namespace

TEST(FocusRing, TheFocusedControlShowsARingTheUnfocusedOneLacks) {
    FocusRingStyle style;
    Window w(QRectF(100, 100, 400, 260));
    auto* push = new Button(QRectF(20, 210, 120, 30));
    push->setTitle(QStringLiteral("Save"));
    auto* check = new Button(QRectF(20, 170, 160, 24), Button::Type::Checkbox);
    check->setTitle(QStringLiteral("All day"));
    auto* popUp = new PopUpButton(QRectF(20, 130, 160, 28));
    popUp->addItemsWithTitles({QStringLiteral("Home"), QStringLiteral("Work")});
    auto* field = new TextField(QRectF(20, 90, 200, 24));
    auto* date = new DatePicker(QRectF(20, 50, 140, 26), DatePicker::Style::TextField,
                                DatePicker::Elements::Date);
    // A disclosure triangle (a tool button, as a toolbar's panes are) and a
    // colour well, which draws itself.
    auto* disclosure = new Button(QRectF(240, 210, 24, 24), Button::Type::Disclosure);
    auto* well = new ColorWell(QRectF(240, 170, 44, 24));
    Control* const controls[] = {push, check, popUp, field, date, disclosure, well};
    for (Control* c : controls) {
        w.contentView()->addSubview(c);
        c->hostedWidget()->setStyle(&style);
    }
    w.makeKeyAndOrderFront();
    w.widget()->activateWindow();
    ASSERT_TRUE(testsupport::waitUntilFocused(w.widget()));

    for (Control* c : controls) {
        SCOPED_TRACE(c->metaObject()->className());
        const QColor highlight =
            c->hostedWidget()->palette().color(QPalette::Active, QPalette::Highlight);
        // Something else has the keyboard first.
        ASSERT_TRUE(w.makeFirstResponder(c == push ? static_cast<Control*>(field) : push));
        const QImage unfocused = c->renderToImage();
        ASSERT_TRUE(w.makeFirstResponder(c));
        ASSERT_TRUE(testsupport::waitUntil([&] { return c->hostedWidget()->hasFocus(); }));
        const QImage focused = c->renderToImage();
        testsupport::saveForInspection(
            focused, QStringLiteral("focus-ring-") +
                         QString::fromLatin1(c->metaObject()->className()).remove("kit::"));
        // Most of the edge's length is ringed when focused, hardly any without.
        const int perimeter = 2 * (focused.width() + focused.height());
        EXPECT_GE(ringPixels(focused, highlight), perimeter) << ringPixels(focused, highlight);
        EXPECT_LT(ringPixels(unfocused, highlight), perimeter / 4)
            << ringPixels(unfocused, highlight);
    }
}
