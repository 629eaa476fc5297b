/*
 * Checks that string tables yield quoted key and value pairs, passing over block comments, line
 * comments and malformed lines, and unescaping quotes and newlines, and that a missing key falls
 * back to the given default.
 */
#include "platform/foundation/Localized.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(Localized, StringTableParsingAndLookup) {
    const auto table = parseStringTable(QStringLiteral(
        "/* comment */\n\"a\" = \"Alpha\";\n// line comment\n\"b\"=\"with \\\"quote\\\"\\n\";\n"
        "broken line\n\"c\" = \"Gamma\";\n"));
    EXPECT_EQ(table.value(QStringLiteral("a")), QStringLiteral("Alpha"));
    EXPECT_EQ(table.value(QStringLiteral("b")), QStringLiteral("with \"quote\"\n"));
    EXPECT_EQ(table.value(QStringLiteral("c")), QStringLiteral("Gamma"));
    EXPECT_EQ(localized(QStringLiteral("no such key ever"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
}
