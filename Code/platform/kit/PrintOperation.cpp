/*
 * Prints a view by first turning it into a list of pages, each a part of the view with a scale,
 * and then drawing those pages on a QPrinter. Pages come from a Printable view that knows its
 * range, else from slicing the view's bounds by the pagination settings. runOperation sends the
 * job to a printer, optionally through the print panel, or writes a PDF into a temporary directory
 * and copies it atomically to the save path. Every failure goes through fail, which records and
 * logs the reason.
 */
#include "platform/kit/PrintOperation.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Printable.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace kit {

PrintOperation::PrintOperation(View* view, const PrintInfo& info) : view_(view), info_(info) {}

// Only directions paginated to Fit shrink, and the scale never exceeds 1: a 1080-point-wide rect
// with a 540-point area and horizontal Fit gives 0.5. With both fitted the smaller ratio wins, so
// the aspect is kept.
double PrintOperation::scaleFor(const QRectF& rect) const {
    const QSizeF area = info_.imageableRect().size();
    double s = 1.0;
    if (info_.horizontalPagination() == PrintInfo::Pagination::Fit && rect.width() > 0)
        s = std::min(s, area.width() / rect.width());
    if (info_.verticalPagination() == PrintInfo::Pagination::Fit && rect.height() > 0)
        s = std::min(s, area.height() / rect.height());
    return s;
}

std::vector<QRectF> PrintOperation::pageRects() const {
    std::vector<QRectF> rects;
    if (!view_) return rects;
    if (auto* printable = dynamic_cast<Printable*>(view_.data())) {
        int first = 1, count = 0;
        // When the view does not know its range, it falls through to slicing the bounds.
        if (printable->knowsPageRange(first, count)) {
            for (int i = 0; i < count; ++i) rects.push_back(printable->rectForPage(first + i));
            return rects;
        }
    }
    const QRectF b = view_->bounds();
    // Empty bounds give no pages, which runOperation reports as nothing to print.
    if (b.width() <= 0 || b.height() <= 0) return rects;
    // Cut the bounds into page-sized pieces in each direction that is neither
    // fitted nor clipped: rows from the top of the view, left to right.
    const double s = scaleFor(b);
    const QSizeF area = info_.imageableRect().size();
    // The page size in view units: with scale 0.5 and a 540-point area, a page covers 1080 view
    // points.
    const double pw = area.width() / s, ph = area.height() / s;
    if (pw <= 0 || ph <= 0) return rects;
    const auto count = [](PrintInfo::Pagination p, double length, double page) {
        // The small epsilon keeps an exact fit at its count: 1000 over 500 gives 2, and 1200 over
        // 500 gives 3. Fit and Clip give one page.
        return p == PrintInfo::Pagination::Auto ? std::max(1, int(std::ceil(length / page - 1e-9)))
                                                : 1;
    };
    const int cols = count(info_.horizontalPagination(), b.width(), pw);
    const int rows = count(info_.verticalPagination(), b.height(), ph);
    const bool flipped = view_->isFlipped();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Slices are a full page except the last: 1200 wide with 500-point pages gives 500,
            // 500 and 200. With Clip, the single slice is at most one page wide and the rest is
            // cut off.
            const double w = cols == 1 && info_.horizontalPagination() == PrintInfo::Pagination::Fit
                                 ? b.width()
                                 : std::min(pw, b.width() - c * pw);
            const double h = rows == 1 && info_.verticalPagination() == PrintInfo::Pagination::Fit
                                 ? b.height()
                                 : std::min(ph, b.height() - r * ph);
            const double x = b.x() + c * pw;
            // In an unflipped view y grows upward, so row 0 is taken from the top of the bounds
            // downwards.
            const double y = flipped ? b.y() + r * ph : b.y() + b.height() - r * ph - h;
            rects.push_back(QRectF(x, y, w, h));
        }
    }
    return rects;
}

std::vector<PrintOperation::Page> PrintOperation::pages() const {
    std::vector<Page> list;
    for (const QRectF& r : pageRects()) list.push_back(Page{r, scaleFor(r)});
    return list;
}

bool PrintOperation::fail(const QString& why) {
    error_ = why;
    foundation::log(QStringLiteral("Printing failed: ") + why, foundation::LogLevel::Warning);
    return false;
}

bool PrintOperation::runOperation() {
    // Cleared so errorText answers for this run only.
    error_.clear();
    if (!view_) return fail(QStringLiteral("there is no view to print"));
    const std::vector<Page> list = pages();
    if (list.empty()) return fail(QStringLiteral("the view has nothing to print"));

    const bool toFile = info_.jobDisposition() == PrintInfo::Disposition::Save;
    if (toFile && info_.savePath().isEmpty()) return fail(QStringLiteral("no file to print into"));
    QPrinter printer(QPrinter::HighResolution);
    // The temporary directory and the scratch PDF in it are removed when this function returns, on
    // any path.
    QTemporaryDir scratch;
    QString scratchFile;
    if (toFile) {
        // The PDF is made aside and put in place whole.
        if (!scratch.isValid()) return fail(QStringLiteral("no room for a temporary file"));
        scratchFile = scratch.filePath(QStringLiteral("print.pdf"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(scratchFile);
    }
    info_.applyToPrinter(printer);
    if (view_->window()) printer.setDocName(view_->window()->title());
    // Cancelling sets the error without logging it.
    if (!toFile && showsPanel_) {
        QPrintDialog panel(&printer);
        if (panel.exec() != QDialog::Accepted) {
            error_ = QStringLiteral("cancelled");
            return false;
        }
    }

    // Paper is drawn in the light colours, whatever the screen shows.
    const ColorScheme::PaperScope paper;
    QPainter painter;
    if (!painter.begin(&printer)) return fail(QStringLiteral("the printer cannot be opened"));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    // Device dots per point: a 1200 dpi printer gives about 16.67.
    const double perPoint = printer.resolution() / 72.0;
    const QSizeF area = info_.imageableRect().size();
    const bool flipped = view_->isFlipped();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0 && !printer.newPage()) {
            painter.end();
            return fail(QStringLiteral("a new page could not be started"));
        }
        const Page& page = list[i];
        const QSizeF drawn(page.rect.width() * page.scale, page.rect.height() * page.scale);
        // The centring offset is clamped at 0, so a drawing larger than the area starts at its
        // left or top edge.
        const double ox =
            info_.isHorizontallyCentered() ? std::max(0.0, (area.width() - drawn.width()) / 2) : 0;
        const double oy =
            info_.isVerticallyCentered() ? std::max(0.0, (area.height() - drawn.height()) / 2) : 0;
        // Page points from the printable area's top left; the view's y upwards
        // unless it is flipped.
        QTransform t;
        // Applied to a view point in reverse order: move the page rect's origin to 0, scale by the
        // page scale, offset for centring, then scale to device dots.
        t.scale(perPoint, perPoint);
        t.translate(ox, oy);
        t.scale(page.scale, page.scale);
        if (flipped) {
            t.translate(-page.rect.x(), -page.rect.y());
        } else {
            // After the flip, view point y+height maps to 0 and y maps to the rect's height, so
            // the top of the slice lands at the page top.
            t.translate(-page.rect.x(), page.rect.y() + page.rect.height());
            t.scale(1, -1);
        }
        painter.save();
        painter.setTransform(t);
        // The clip is in view coordinates under the new transform, keeping neighbouring slices off
        // this page.
        painter.setClipRect(page.rect);
        view_->drawHierarchy(painter, page.rect);
        painter.restore();
    }
    if (!painter.end()) return fail(QStringLiteral("the printer did not take the pages"));
    if (!toFile) return true;

    // The finished PDF is read whole and written atomically, so the target holds either its old
    // contents or the complete new file.
    QFile made(scratchFile);
    if (!made.open(QIODevice::ReadOnly)) return fail(QStringLiteral("the PDF was not made"));
    QString why;
    if (!foundation::writeFileAtomically(info_.savePath(), made.readAll(), &why))
        return fail(QStringLiteral("%1 could not be written: %2").arg(info_.savePath(), why));
    return true;
}

}  // namespace kit
