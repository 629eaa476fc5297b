/*
 * Lays an attributed string out with one QTextLayout per paragraph and keeps each fitting line's
 * paragraph, index and place in lines_, from which the counts, rectangles, glyph runs and drawing
 * are answered. layout() runs lazily: setText and setContainerSize mark it stale, and it is redone
 * when stale or when asked for a device of another vertical resolution. usedRect keeps its own
 * measure until the text or container changes. drawBoxed and requiredRect set the text and
 * container around a draw or a measure and log a std::exception instead of passing it on.
 */
#include "platform/kit/TextLayout.h"

#include "platform/foundation/Log.h"
#include "platform/kit/Graphics.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <exception>
#include <limits>

namespace kit {

namespace {

// A CR LF pair is two break characters here; the paragraph walks skip it as a single break.
bool isParagraphBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Only attributes that differ from the defaults are set; a kern becomes an absolute letter
// spacing.
QTextCharFormat charFormat(const TextAttributes& a, const QPaintDevice* device) {
    QTextCharFormat f;
    f.setFont(a.font.qfont(device));
    f.setForeground(a.color);
    if (a.backgroundColor) f.setBackground(*a.backgroundColor);
    if (a.underline) f.setFontUnderline(true);
    if (a.strikethrough) f.setFontStrikeOut(true);
    if (a.kern != 0.0) {
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(a.kern);
    }
    return f;
}

// The wrap modes (word and character wrapping) are the only ones that give a paragraph several
// lines.
bool keepsOneLine(LineBreakMode m) {
    return m == LineBreakMode::Clipping || m == LineBreakMode::TruncatingHead ||
           m == LineBreakMode::TruncatingTail || m == LineBreakMode::TruncatingMiddle;
}

}  // namespace

TextLayout::TextLayout() = default;
TextLayout::~TextLayout() = default;

void TextLayout::setText(const AttributedString& text) {
    text_ = text;
    valid_ = false;
    usedRect_.reset();
}

void TextLayout::setContainerSize(const QSizeF& size) {
    if (size == container_) return;
    container_ = size;
    valid_ = false;
    usedRect_.reset();
}

void TextLayout::layout(const QPaintDevice* device) const {
    // The layout is keyed on the vertical DPI only: measuring (null device) and then drawing on a
    // device of another resolution lays the text out again each time.
    const QPaintDevice* dev = device ? device : Font::measuringDevice();
    const double dpi = dev->logicalDpiY();
    if (valid_ && dpi == laidOutDpi_) return;
    paragraphs_.clear();
    lines_.clear();
    valid_ = true;
    laidOutDpi_ = dpi;

    const QString& s = text_.string();
    // An empty text is valid with no lines, so counts and measures are zero and the used rectangle
    // empty.
    if (s.isEmpty()) return;
    const ParagraphStyle style = text_.paragraphStyle();
    const bool unboundedWidth = container_.width() >= kUnlimited;
    const bool unboundedHeight = container_.height() >= kUnlimited;
    const double w = unboundedWidth ? kUnlimited : std::max(0.0, container_.width());
    // The height is not clamped: a negative height lets no line fit.
    const double h = container_.height();
    const bool oneLine = keepsOneLine(style.lineBreakMode);

    double y = 0;
    bool full = false;
    int start = 0;
    for (int paragraph = 0; !full; ++paragraph) {
        int end = start;
        while (end < s.size() && !isParagraphBreak(s[end])) ++end;
        QString paraText = s.mid(start, end - start);
        // The paragraph's base font, and the whole format of an elided paragraph, come from its
        // first character's attributes.
        const TextAttributes first = text_.attributesAt(start);
        QList<QTextLayout::FormatRange> formats;
        bool elided = false;
        // Only a bounded width and a truncating mode elide, and only a paragraph wider than the
        // container; the elided string no longer matches the runs' offsets, so one format covers
        // all of it.
        if (!unboundedWidth && style.lineBreakMode != LineBreakMode::Clipping && oneLine) {
            const QFontMetricsF fm(first.font.qfont(dev), dev);
            if (fm.horizontalAdvance(paraText) > w) {
                const Qt::TextElideMode mode =
                    style.lineBreakMode == LineBreakMode::TruncatingHead     ? Qt::ElideLeft
                    : style.lineBreakMode == LineBreakMode::TruncatingMiddle ? Qt::ElideMiddle
                                                                             : Qt::ElideRight;
                paraText = fm.elidedText(paraText, mode, w);
                formats.append({0, int(paraText.size()), charFormat(first, dev)});
                elided = true;
            }
        }
        if (!elided) {
            for (const auto& run : text_.runs()) {
                // Each run is cut to this paragraph and moved to paragraph offsets: a run over [3,
                // 10) in a paragraph over [5, 8) gives offset 0, length 3.
                const int a = std::max(start, run.start), b = std::min(end, run.start + run.length);
                if (a < b) formats.append({a - start, b - a, charFormat(run.attributes, dev)});
            }
        }

        auto tl = std::make_unique<QTextLayout>(paraText, first.font.qfont(dev),
                                                const_cast<QPaintDevice*>(dev));
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setWrapMode(oneLine || unboundedWidth
                               ? QTextOption::NoWrap
                               : (style.lineBreakMode == LineBreakMode::CharWrapping
                                      ? QTextOption::WrapAnywhere
                                      : QTextOption::WrapAtWordBoundaryOrAnywhere));
        option.setAlignment(unboundedWidth ? Qt::AlignLeft : qtAlignment(style.alignment));
        // Unwrapped lines count their trailing spaces in their width.
        if (unboundedWidth || oneLine) option.setFlags(QTextOption::IncludeTrailingSpaces);
        tl->setTextOption(option);
        tl->setFormats(formats);
        tl->beginLayout();
        for (int index = 0;; ++index) {
            QTextLine line = tl->createLine();
            if (!line.isValid()) break;
            line.setLeadingIncluded(true);
            line.setLineWidth(w);
            // Lines stack across paragraphs: the first at 0, each later one lineSpacing below the
            // previous bottom; lines of height 14 with spacing 2 sit at 0, 16 and 32.
            const double lineY = lines_.empty() ? 0.0 : y + style.lineSpacing;
            const double lineH = line.height();
            // The first line that does not fit ends the whole layout, later paragraphs included;
            // the small tolerance lets a line ending exactly on the bottom edge through rounding.
            if (!unboundedHeight && lineY + lineH > h + 1e-6) {
                full = true;
                break;
            }
            line.setPosition(QPointF(0, lineY));
            const QRectF natural = line.naturalTextRect();
            Line l;
            l.paragraph = paragraph;
            l.lineIndex = index;
            l.y = lineY;
            l.height = lineH;
            // With a bounded width the line's x comes from the alignment within that width.
            l.x = unboundedWidth ? 0.0 : natural.x();
            l.width = natural.width();
            // An elided line stands for its whole paragraph.
            l.characters = elided ? (end - start) : line.textLength();
            lines_.push_back(l);
            y = lineY + lineH;
        }
        tl->endLayout();
        // The paragraph is kept even when its first line did not fit, so paragraphs_ stays indexed
        // by paragraph number as Line::paragraph expects.
        paragraphs_.push_back(std::move(tl));
        if (end >= s.size()) break;
        // A CR LF pair is stepped over as one break.
        start = end + ((s[end] == u'\r' && end + 1 < s.size() && s[end + 1] == u'\n') ? 2 : 1);
    }
}

int TextLayout::lineCount() const {
    layout(nullptr);
    return int(lines_.size());
}

std::vector<QRectF> TextLayout::lineRects() const {
    layout(nullptr);
    std::vector<QRectF> out;
    for (const Line& l : lines_) out.emplace_back(l.x, l.y, l.width, l.height);
    return out;
}

QRectF TextLayout::usedRect() const {
    // Kept: measuring lays the text out for the measuring device, and a text
    // measured and drawn again and again would be laid out twice each time.
    if (usedRect_) return *usedRect_;
    usedRect_ = measureUsedRect();
    return *usedRect_;
}

QRectF TextLayout::measureUsedRect() const {
    layout(nullptr);
    if (lines_.empty()) return QRectF();
    // The union spans the lines' horizontal extents and runs from 0 down to the last line's
    // bottom, lineSpacing included.
    double x0 = std::numeric_limits<double>::max(), x1 = std::numeric_limits<double>::lowest();
    for (const Line& l : lines_) {
        x0 = std::min(x0, l.x);
        x1 = std::max(x1, l.x + l.width);
    }
    const Line& last = lines_.back();
    return QRectF(x0, 0, std::max(0.0, x1 - x0), last.y + last.height);
}

int TextLayout::characterCountThatFits() const {
    layout(nullptr);
    if (lines_.empty()) return 0;
    // Whole paragraphs before the last fitting line's paragraph, with their breaks.
    const QString& s = text_.string();
    // The paragraphs before the last fitting line's one count whole, with their breaks; that
    // paragraph adds its fitting lines' characters. For "ab\r\ncd" with both lines fitting, pos is
    // 4 and the count 6.
    int count = 0, paragraph = 0, pos = 0;
    const Line& last = lines_.back();
    while (paragraph < last.paragraph && pos < s.size()) {
        while (pos < s.size() && !isParagraphBreak(s[pos])) ++pos;
        if (pos < s.size())
            pos += (s[pos] == u'\r' && pos + 1 < s.size() && s[pos + 1] == u'\n') ? 2 : 1;
        ++paragraph;
    }
    count = pos;
    for (const Line& l : lines_)
        if (l.paragraph == last.paragraph) count += l.characters;
    return std::min(count, int(s.size()));
}

void TextLayout::draw(QPainter& painter, const QPointF& origin) const {
    // Laying out for the painter's device gives glyphs of its resolution; each line draws from its
    // own paragraph's layout at the position set in layout().
    layout(painter.device());
    for (const Line& l : lines_) {
        const QTextLine line = paragraphs_[size_t(l.paragraph)]->lineAt(l.lineIndex);
        line.draw(&painter, origin);
    }
}

QList<QGlyphRun> TextLayout::glyphRuns(const QPaintDevice* device) const {
    layout(device);
    QList<QGlyphRun> runs;
    for (const Line& l : lines_)
        runs.append(paragraphs_[size_t(l.paragraph)]->lineAt(l.lineIndex).glyphRuns());
    return runs;
}

void TextLayout::draw(Graphics& graphics, const QPointF& origin) const {
    graphics.drawTextLayout(*this, origin);
}

bool TextLayout::drawBoxed(Graphics& graphics, const AttributedString& text, const QRectF& rect,
                           const std::function<void(bool)>& drawing) {
    setText(text);
    setContainerSize(rect.size());
    // The layout runs its lines down from its origin; mirroring y onto the box
    // puts the first line at the box's top edge.
    if (drawing) drawing(true);
    graphics.saveGraphicsState();
    bool drawn = true;
    try {
        // Mirroring happens after drawing(true), so the views answer flipped while the glyphs are
        // drawn.
        graphics.scale(1, -1);
        graphics.translate(0, -(2 * rect.y() + rect.height()));
        draw(graphics, QPointF(rect.x(), rect.y()));
    } catch (const std::exception& e) {
        foundation::log(QStringLiteral("ERROR: glyph drawing failed with exception %1")
                            .arg(QString::fromUtf8(e.what())));
        drawn = false;
    }
    // The graphics state is restored, and drawing(false) told, whether or not the draw threw.
    graphics.restoreGraphicsState();
    if (drawing) drawing(false);
    return drawn;
}

QRectF TextLayout::requiredRect(const AttributedString& text, const QSizeF& size) {
    try {
        // The text and container stay set after measuring, and the measure is laid out for the
        // measuring device.
        setText(text);
        setContainerSize(size);
        return usedRect();
    } catch (const std::exception& e) {
        foundation::log(QStringLiteral("ERROR: glyph rect estimation failed with exception %1")
                            .arg(QString::fromUtf8(e.what())));
        return QRectF();
    }
}

}  // namespace kit
