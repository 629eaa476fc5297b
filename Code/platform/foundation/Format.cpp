/*
 * Provides locale-independent text formatting and scanning. format() passes printf-style arguments
 * to QString::vasprintf. Scanner keeps a cursor pos_ into its text. Each scan first skips the
 * characters in skipped_ and then tries to read one item. On success the cursor moves past the
 * item; on failure it returns to where it stood before the skip. scanInt and scanFloat build on
 * scanLongLong and scanDouble and narrow their results.
 */
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cstdarg>
#include <limits>

namespace foundation {

QString format(const char* fmt, ...) {
    // Every va_start is matched by the va_end below before returning.
    va_list ap;
    va_start(ap, fmt);
    // QString::vasprintf formats numbers in the C locale whatever the process locale is.
    QString s = QString::vasprintf(fmt, ap);
    va_end(ap);
    return s;
}

Scanner::Scanner(QString text) : text_(std::move(text)), skipped_(QStringLiteral(" \t\n\r\f\v")) {}

void Scanner::setCharactersToBeSkipped(const QString& chars) {
    skipped_ = chars;
}

void Scanner::skip() {
    while (pos_ < text_.size() && skipped_.contains(text_.at(pos_))) ++pos_;
}

bool Scanner::isAtEnd() {
    // isAtEnd only peeks: the skip it makes is undone, so the next scan starts where it did.
    const int keep = pos_;
    skip();
    const bool end = pos_ >= text_.size();
    pos_ = keep;
    return end;
}

bool Scanner::scanLongLong(qint64* value) {
    // The start is saved before skipping, so a failed scan also gives back the skipped characters.
    const int start = pos_;
    skip();
    int p = pos_;
    bool negative = false;
    if (p < text_.size() && (text_[p] == u'-' || text_[p] == u'+')) {
        negative = text_[p] == u'-';
        ++p;
    }
    const int digits = p;
    qint64 v = 0;
    bool overflow = false;
    // The check below 128 rejects non-ASCII digits that isDigit() accepts, which the `- '0'`
    // arithmetic could not convert.
    while (p < text_.size() && text_[p].isDigit() && text_[p].unicode() < 128) {
        const int d = text_[p].unicode() - '0';
        // Overflow test before multiplying: with v = 922337203685477580, the digit 7 gives exactly
        // the maximum, while 8 fails because (max - 8) / 10 = 922337203685477579 < v.
        if (v > (std::numeric_limits<qint64>::max() - d) / 10) overflow = true;
        if (!overflow) v = v * 10 + d;
        ++p;
    }
    // A sign with no digits after it, as in "-x", is no number.
    if (p == digits) {
        pos_ = start;
        return false;
    }
    // Digits keep being consumed after an overflow, and the value clamps to the maximum. A
    // negative overflow therefore gives -max, one above the minimum.
    if (overflow) v = std::numeric_limits<qint64>::max();
    pos_ = p;
    if (value) *value = negative ? -v : v;
    return true;
}

bool Scanner::scanInt(int* value) {
    qint64 v = 0;
    if (!scanLongLong(&v)) return false;
    if (value)
        *value = int(std::clamp<qint64>(v, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
    return true;
}

bool Scanner::scanDouble(double* value) {
    const int start = pos_;
    skip();
    int p = pos_;
    auto isDigit = [&](int i) {
        return i < text_.size() && text_[i].unicode() >= '0' && text_[i].unicode() <= '9';
    };
    if (p < text_.size() && (text_[p] == u'-' || text_[p] == u'+')) ++p;
    int mantissa = 0;
    while (isDigit(p)) ++p, ++mantissa;
    if (p < text_.size() && text_[p] == u'.') {
        ++p;
        while (isDigit(p)) ++p, ++mantissa;
    }
    if (mantissa == 0) {
        pos_ = start;
        return false;
    }
    // An exponent is taken only with digits after it: "2e" reads 2 and leaves "e" unread.
    if (p < text_.size() && (text_[p] == u'e' || text_[p] == u'E')) {
        int q = p + 1;
        if (q < text_.size() && (text_[q] == u'-' || text_[q] == u'+')) ++q;
        if (isDigit(q)) {
            while (isDigit(q)) ++q;
            p = q;
        }
    }
    bool ok = false;
    // Only the matched span is converted; when the conversion reports failure, the whole scan
    // fails and the cursor is restored.
    const double v = QStringView(text_).mid(pos_, p - pos_).toDouble(&ok);  // C locale
    if (!ok) {
        pos_ = start;
        return false;
    }
    pos_ = p;
    if (value) *value = v;
    return true;
}

bool Scanner::scanFloat(float* value) {
    double v = 0;
    if (!scanDouble(&v)) return false;
    if (value) *value = float(v);
    return true;
}

bool Scanner::scanString(const QString& literal) {
    const int start = pos_;
    skip();
    // The match is exact and case-sensitive, and it is made after skipping.
    if (QStringView(text_).mid(pos_).startsWith(literal)) {
        pos_ += literal.size();
        return true;
    }
    pos_ = start;
    return false;
}

}  // namespace foundation
