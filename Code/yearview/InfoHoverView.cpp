/*
 * Fills a hover box with a day's holiday, birthdays, notes and marks. setCell copies the cell's
 * flags and texts, or clears them for a null cell, then determineViewHeight measures each shown
 * section against a box kTextWidth wide. It sets the frame height, at least kMinimumHeight, and
 * scrolls the enclosing clip view. drawRect lays out the sections with the heights stored while
 * measuring, so setCell must run before drawing for those heights to match the texts. The
 * attributes are built lazily by setupDefaults; a set textAttribsTitle marks that this has
 * happened.
 */
#include "yearview/InfoHoverView.h"

#include "platform/foundation/Localized.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/Color.h"
#include "platform/kit/Font.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "shell/SpringPanelView.h"

#include <QImage>

namespace {

// One icon per section, each looked up by name through kit::Image::named.
struct HoverImages {
    QImage marks = kit::Image::named(QStringLiteral("MiniMarker1"));
    QImage birthdays = kit::Image::named(QStringLiteral("MiniCandle1"));
    QImage holiday = kit::Image::named(QStringLiteral("MiniStar1"));
    QImage notes = kit::Image::named(QStringLiteral("Notes"));
};

// Loaded once, the first time a hover view draws.
const HoverImages& hoverImages() {
    static const HoverImages images;
    return images;
}

}  // namespace

InfoHoverView::InfoHoverView(const QRectF& frame) : kit::BoxedTextView(frame) {}

// Both attribute sets use the small system font in the panel's text colour, the title in bold;
// setting textAttribsTitle is what the other methods test before calling here.
void InfoHoverView::setupDefaults() {
    const QColor white = SpringPanelView::textColor();
    textAttribsTitle =
        kit::TextAttributes(kit::Font::boldSystemFont(kit::Font::smallSystemFontSize()), white);
    textAttribsStandard =
        kit::TextAttributes(kit::Font::systemFont(kit::Font::smallSystemFontSize()), white);
    resetTextLayout();
}

// Before setupDefaults has run this answers default attributes and does not build them.
kit::TextAttributes InfoHoverView::titleAttributes() const {
    return textAttribsTitle.value_or(kit::TextAttributes());
}

// A null cell clears every flag and text, so the view then measures to kMinimumHeight.
void InfoHoverView::setCell(const YearViewCellPtr& cell) {
    theCell = cell;
    if (cell) {
        dayHasNotes = cell->hasNotes2();
        dayHasMarks = cell->hasMarks2();
        dayHasBirthdays = cell->dayHasBirthdays3();
        dayHasHoliday = cell->dayHasHolidayEntry2();
        birthdaysText = cell->birthdaysText();
        holidaysText = cell->holidayText();
        notesText = cell->notesText();
        marksText = cell->marksText();
    } else {
        dayHasNotes = dayHasMarks = dayHasBirthdays = dayHasHoliday = false;
        birthdaysText.clear();
        holidaysText.clear();
        notesText.clear();
        marksText.clear();
    }
    if (!textAttribsTitle) setupDefaults();
    determineViewHeight();
}

// The height is kBaseHeight plus 18 for a holiday and, per shown section, 14 plus its measured
// text plus 6; e.g. birthdays measuring 28 and notes 60 give 3 + 48 + 80 = 131.
void InfoHoverView::determineViewHeight() {
    if (!textAttribsTitle) setupDefaults();
    QRectF f = frame();
    f.setHeight(1000);
    setFrame(f);

    QRectF box = bounds();
    box.setWidth(kTextWidth);
    box.setHeight(kMeasureHeight);

    double h = kBaseHeight;
    if (dayHasHoliday) h += kHeadlineHeight + 4;
    // Stores the measured height in the member drawRect later reads; a hidden section keeps its
    // previous value, which drawRect skips along with the section.
    auto section = [&](bool shown, const QString& text, double& measured) {
        if (!shown) return;
        measured = requiredRectForTextWithAttributesInRect(text, textAttribsStandard, box).height();
        h += kHeadlineHeight + measured + 6;
    };
    section(dayHasBirthdays, birthdaysText, bHeight);
    section(dayHasNotes, notesText, nHeight);
    section(dayHasMarks, marksText, mHeight);

    if (h < kMinimumHeight) h = kMinimumHeight;
    f.setHeight(h);
    setFrame(f);
    // The offset is 0 at the minimum height; for the 131-point example it is (0, 46).
    scrollPoint(QPointF(0, h - kMinimumHeight));
}

// Walks up the superviews and uses only the first ClipView found, converting the point into its
// coordinates; answers false when there is none.
bool InfoHoverView::scrollPoint(const QPointF& point) {
    for (kit::View* ancestor = superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto* clip = qobject_cast<kit::ClipView*>(ancestor)) {
            clip->scrollToPoint(convertPointToView(point, clip));
            return true;
        }
    }
    return false;
}

// y starts one headline row below the bounds' height and is lowered after each section, in the
// order used for measuring (holiday, birthdays, notes, marks).
void InfoHoverView::drawRect(kit::Graphics& graphics, const QRectF&) {
    if (!textAttribsTitle) setupDefaults();
    const HoverImages& images = hoverImages();
    const QRectF b = bounds();
    const double x0 = b.x();
    double y = b.height() - kHeadlineHeight;

    graphics.saveGraphicsState();
    // Light grey is the colour of the separator lines stroked by drawSection.
    graphics.setColor(kit::Color::lightGray());
    graphics.setDefaultLineWidth(1.0);

    if (dayHasHoliday) {
        graphics.drawImage(images.holiday, QRectF(x0 + 3, y, kIconWidth, kIconHeight), QRectF(),
                           kit::CompositingOperation::SourceOver, 1.0, true);
        drawBoxedTextWithAttributesInRect(graphics, holidaysText, *textAttribsTitle,
                                          QRectF(x0 + 12, y - 1, 206, kHeadlineHeight));
        // The holiday has only a headline row drawn in title attributes, so y drops by 18, as
        // determineViewHeight added.
        y -= kHeadlineHeight + 4;
    }
    if (dayHasBirthdays)
        drawSection(graphics, images.birthdays,
                    foundation::localized(QStringLiteral("birthdaysHeadline"), QString()),
                    birthdaysText, bHeight, x0, y);
    if (dayHasNotes)
        drawSection(graphics, images.notes,
                    foundation::localized(QStringLiteral("notesHeadline"), QString()), notesText,
                    nHeight, x0, y);
    if (dayHasMarks)
        drawSection(graphics, images.marks,
                    foundation::localized(QStringLiteral("marksHeadline"), QString()), marksText,
                    mHeight, x0, y);
    graphics.restoreGraphicsState();
}

// The separator runs from 20 points past the headline's width to kContentWidth; the body sits
// below the headline at its measured height, and y drops by 14 + textHeight + 6 (48 for a
// textHeight of 28), matching determineViewHeight.
void InfoHoverView::drawSection(kit::Graphics& graphics, const QImage& icon,
                                const QString& headline, const QString& text, double textHeight,
                                double x0, double& y) {
    graphics.drawImage(icon, QRectF(x0 + 3, y, kIconWidth, kIconHeight), QRectF(),
                       kit::CompositingOperation::SourceOver, 1.0, true);
    drawBoxedTextWithAttributesInRect(graphics, headline, *textAttribsTitle,
                                      QRectF(x0 + 12, y - 1, 206, kHeadlineHeight));
    const double headlineWidth = textAttribsTitle->sizeOfString(headline).width();
    graphics.strokeLine(QPointF(x0 + 20 + headlineWidth, y + 5.5),
                        QPointF(x0 + kContentWidth, y + 5.5));
    drawBoxedTextWithAttributesInRect(graphics, text, textAttribsStandard,
                                      QRectF(x0 + 20, y - textHeight - 1, kTextWidth, textHeight));
    y -= kHeadlineHeight + textHeight + 6;
}
