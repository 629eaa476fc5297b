/*
 * Checks the formatter and the scanner: numbers print and parse with a dot as decimal separator
 * whatever LC_NUMERIC says, scans read values in order from a moving location, and a failed scan
 * leaves both its output and the location as they were.
 */
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace foundation;

TEST(Format, NumbersIgnoreTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; then the test is weaker
    EXPECT_EQ(format("%i %i %i %f", 255, 0, 0, 1.0), QStringLiteral("255 0 0 1.000000"));
    Scanner s(QStringLiteral("127 127 127 0.500000"));
    int r = 0, g = 0, b = 0;
    float a = 0;
    EXPECT_TRUE(s.scanInt(&r) && s.scanInt(&g) && s.scanInt(&b) && s.scanFloat(&a));
    EXPECT_EQ(r + g + b, 381);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_TRUE(s.isAtEnd());
    std::setlocale(LC_NUMERIC, keep.c_str());
}

TEST(Format, ScannerWithSeparatorsAndFailures) {
    Scanner s(QStringLiteral("24.12.2012"));
    s.setCharactersToBeSkipped(QString());
    int d = 0, m = 0, y = 0;
    EXPECT_TRUE(s.scanInt(&d) && s.scanString(QStringLiteral(".")) && s.scanInt(&m) &&
                s.scanString(QStringLiteral(".")) && s.scanInt(&y));
    EXPECT_EQ(QList<int>({d, m, y}), QList<int>({24, 12, 2012}));

    Scanner bad(QStringLiteral("  word -"));
    int v = 99;
    EXPECT_FALSE(bad.scanInt(&v));
    EXPECT_EQ(v, 99);
    // The leading spaces are not consumed either: after the failed scanInt the location is still
    // 0.
    EXPECT_EQ(bad.scanLocation(), 0);
    Scanner neg(QStringLiteral("-3"));
    EXPECT_TRUE(neg.scanInt(&v));
    EXPECT_EQ(v, -3);
}
