#include "data/StoreColor.h"

#include <gtest/gtest.h>

// A colour of the window reaches the store as its colour file will hold it, 8
// bits a channel: a colour picker's colour that is the file's colour is the
// same colour to the store (its save writes nothing), and back in the window
// it is the colour the file names.
TEST(StoreColor, TheWindowsColoursReachTheStoreAsTheFileHoldsThem) {
    struct Case {
        const char* name;
        QColor window;
        foundation::Rgba stored;
    };
    const Case cases[] = {
        {"a colour picker's colour of the file's",
         QColor::fromRgbF(0x2a / 255.0, 0x7a / 255.0, 0xb0 / 255.0),
         {0x2a, 0x7a, 0xb0}},
        {"a translucent colour", QColor(0x12, 0x34, 0x56, 0x78), {0x12, 0x34, 0x56, 0x78}},
        {"a colour given by hue", QColor::fromHsv(0, 255, 255), {0xff, 0, 0}},
        // No colour at all was written as black before the store kept its own.
        {"no colour", QColor(), {0, 0, 0, 0xff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoreColor::fromQColor(c.window), c.stored);
        const QColor back = StoreColor::toQColor(c.stored);
        EXPECT_EQ(back.rgba(), qRgba(c.stored.red, c.stored.green, c.stored.blue, c.stored.alpha));
    }
}
