/*
 * Checks the bundle's information: a version is set, the build date has two dots, an unknown key
 * is invalid, and InfoPlist strings load.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(Bundle, InformationKeys) {
    EXPECT_FALSE(Bundle::infoValue(QStringLiteral("CFBundleVersion")).toString().isEmpty());
    EXPECT_EQ(Bundle::infoValue(QStringLiteral("BuildDate")).toString().count(u'.'), 2);
    EXPECT_FALSE(Bundle::infoValue(QStringLiteral("Nope")).isValid());
    EXPECT_FALSE(
        Bundle::resourceData(QStringLiteral("InfoPlist"), QStringLiteral("strings")).isEmpty());
}
