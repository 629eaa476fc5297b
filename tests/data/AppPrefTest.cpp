/*
 * Tests appPref, a key-value preference store. Reading a missing key returns a default and stores
 * it. Each setter stores one form per kind: bools, 64-bit ints, doubles, colours as "r g b alpha"
 * text and dates as "day month year" text. Readers convert whatever is stored and write only when
 * a key is missing or a colour or date is not text. Copies and nested records share one group,
 * while toVariantMap gives a plain deep copy. The fixture pins the user's calendar to Berlin, so
 * date descriptions carry a fixed zone. Two helpers support the checks: todayString builds the
 * expected stored date, and holdsAppPref looks for appPref values left inside maps and lists.
 */
#include "data/appPref.h"

#include "data/ScopedUserCalendar.h"
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

class AppPrefFixture : public ::testing::Test {
protected:
    // Held as a member, so the Berlin calendar is in force for the whole of each test.
    ScopedUserCalendar calendar_{"Europe/Berlin", 2, 4};
};

// Today's day, month and year, separated by single spaces. This is the text a missing or non-text
// date is expected to be rewritten as.
QString todayString() {
    const MyDatePtr today = MyDate::date();
    return foundation::format("%i %i %i", today->dayNum(), today->monthNum(), today->yearNum());
}

// Recursive: returns true if the value itself holds an appPref, or if any value nested in a map or
// list does, at any depth. Any other type ends that branch with false.
bool holdsAppPref(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<appPref>()) return true;
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = v.toMap();
        for (const auto& item : map)
            if (holdsAppPref(item)) return true;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList list = v.toList();
        for (const auto& item : list)
            if (holdsAppPref(item)) return true;
    }
    return false;
}

}  // namespace

TEST_F(AppPrefFixture, MissingKeysReadAsTheirDefaultAndStoreIt) {
    struct Case {
        const char* kind;
        std::function<QVariant(appPref&)> read;
        QVariant result;
        QVariant stored;
    };
    // 127/255 per channel: the colour default, written back as "127 127 127 1.000000".
    const QColor grey = QColor::fromRgbF(127 / 255.0, 127 / 255.0, 127 / 255.0, 1.0);
    // Each case reads key "k" from an empty appPref. The stored form can differ from the value
    // returned: an int default is stored as qint64, a colour as text and a date as today's text.
    const Case cases[] = {
        {"bool", [](appPref& p) { return QVariant(p.boolForKey("k")); }, QVariant(false),
         QVariant(false)},
        {"int", [](appPref& p) { return QVariant(p.intForKey("k")); }, QVariant(0),
         QVariant(qint64(0))},
        {"double", [](appPref& p) { return QVariant(p.doubleForKey("k")); }, QVariant(0.0),
         QVariant(0.0)},
        {"float", [](appPref& p) { return QVariant(p.floatForKey("k")); }, QVariant(0.0),
         QVariant(0.0)},
        {"colour", [](appPref& p) { return QVariant(p.colorForKey("k")); }, QVariant(grey),
         QVariant(QStringLiteral("127 127 127 1.000000"))},
        {"date", [](appPref& p) { return QVariant(p.dateForKey("k")->nsDate()); },
         QVariant(MyDate::date()->startOfDay()->nsDate()), QVariant(todayString())},
    };
    for (const auto& c : cases) {
        appPref prefs;
        EXPECT_EQ(c.read(prefs), c.result) << c.kind;
        ASSERT_TRUE(prefs.contains("k")) << c.kind;
        // The metaType is checked on its own because QVariant equality can hold across numeric
        // types. This pins, for example, that an int default is stored as qint64 and not as int.
        EXPECT_EQ(prefs.object("k").metaType(), c.stored.metaType()) << c.kind;
        EXPECT_EQ(prefs.object("k"), c.stored) << c.kind;
        // The second read decodes the stored form, for example the colour from its text, and must
        // give the same value as the first read.
        EXPECT_EQ(c.read(prefs), c.result) << c.kind << ", read again";
    }

    // The first reader of a key decides the stored default. boolForKey stores false, and a later
    // intForKey reads that bool as 0 without replacing it.
    appPref prefs;
    EXPECT_FALSE(prefs.boolForKey("flag"));
    EXPECT_EQ(prefs.intForKey("flag"), 0);
    EXPECT_EQ(prefs.object("flag"), QVariant(false));
}

TEST_F(AppPrefFixture, SettersStoreOneFormPerKind) {
    appPref prefs;
    prefs.setBoolForKey(true, "b");
    prefs.setIntForKey(-7, "i");
    prefs.setDoubleForKey(2.5, "d");
    prefs.setFloatForKey(0.1, "f");
    prefs.setColorForKey(QColor::fromRgbF(1.0, 0.999, 0.0, 0.5), "c");
    prefs.setDateForKey(*MyDate::dateWithNSDate(QDateTime(QDate(2010, 7, 9), QTime(15, 45),
                                                          QTimeZone(QByteArray("Europe/Berlin")))),
                        "t");

    EXPECT_EQ(prefs.object("b"), QVariant(true));
    EXPECT_EQ(prefs.object("i"), QVariant(qint64(-7)));
    EXPECT_EQ(prefs.object("d"), QVariant(2.5));
    // A float is stored as the double of 0.1f, so it is not equal to 0.1, as the check at 292
    // confirms.
    EXPECT_EQ(prefs.object("f"), QVariant(double(0.1f)));
    // 0.999 of full red comes out as 254, not 255. The alpha is written with six decimals.
    EXPECT_EQ(prefs.object("c"), QVariant(QStringLiteral("255 254 0 0.500000")));
    // Only the day, month and year are stored; the 15:45 time is dropped.
    EXPECT_EQ(prefs.object("t"), QVariant(QStringLiteral("9 7 2010")));

    EXPECT_TRUE(prefs.boolForKey("b"));
    EXPECT_EQ(prefs.intForKey("i"), -7);
    EXPECT_EQ(prefs.doubleForKey("d"), 2.5);
    EXPECT_EQ(prefs.floatForKey("f"), double(0.1f));
    EXPECT_NE(prefs.floatForKey("f"), 0.1);
    const MyDatePtr date = prefs.dateForKey("t");
    // Read back as midnight of that day in Berlin, which is +0200 in July.
    EXPECT_EQ(date->description(), QStringLiteral("2010-07-09 00:00:00 +0200"));

    // A setter replaces whatever kind was there.
    prefs.setColorForKey(Qt::red, "b");
    // The key that held a bool now holds colour text; the kind already stored does not block a
    // setter.
    EXPECT_EQ(prefs.object("b"), QVariant(QStringLiteral("255 0 0 1.000000")));
    prefs.setIntForKey(3, "c");
    EXPECT_EQ(prefs.object("c"), QVariant(qint64(3)));
}

TEST_F(AppPrefFixture, ColourStringsAndTheirRoundTrip) {
    struct Case {
        QColor color;
        const char* text;
    };
    const Case cases[] = {
        {QColor::fromRgbF(1.0, 0.0, 0.0, 1.0), "255 0 0 1.000000"},
        {QColor::fromRgbF(0.5, 0.5, 0.5, 1.0), "127 127 127 1.000000"},
        {QColor::fromRgbF(1.0, 0.999, 0.0, 0.5), "255 254 0 0.500000"},
        {QColor(10, 20, 30, 0), "10 20 30 0.000000"},
        {QColor::fromRgbF(0.2, 0.4, 0.6, 0.25), "51 102 153 0.250000"},
        {QColor::fromHsvF(0.0, 1.0, 1.0), "255 0 0 1.000000"},  // not RGB: converted
    };
    // Components are 8-bit values and alpha has six decimals. For example, 0.2, 0.4 and 0.6 give
    // "51 102 153". The HSV colour is converted to RGB before writing.
    for (const auto& c : cases) EXPECT_EQ(appPref::colorString(c.color), QString(c.text)) << c.text;

    // Every 8-bit component survives writing and reading.
    appPref prefs;
    // Varies all three channels over 0..255 at once (v, 255-v, v/3) with full alpha. ASSERT stops
    // at the first v whose text or read-back rgba differs.
    for (int v = 0; v <= 255; ++v) {
        const QColor color(v, 255 - v, v / 3, 255);
        prefs.setColorForKey(color, "c");
        ASSERT_EQ(prefs.object("c").toString(),
                  foundation::format("%i %i %i 1.000000", v, 255 - v, v / 3));
        ASSERT_EQ(prefs.colorForKey("c").rgba(), color.rgba()) << v;
    }
    for (double alpha : {0.0, 0.1, 0.25, 0.3333, 0.5, 0.75, 0.9, 1.0}) {
        prefs.setColorForKey(QColor::fromRgbF(0, 0, 0, alpha), "c");
        EXPECT_EQ(prefs.object("c").toString(), foundation::format("0 0 0 %f", alpha));
        // Checked within 1e-4 rather than exactly, since the alpha read back passes through
        // QColor's own storage; 0.3333, for example, is written as "0.333300".
        EXPECT_NEAR(prefs.colorForKey("c").alphaF(), alpha, 1e-4);
    }
}

TEST_F(AppPrefFixture, DateStringsCarryOutOfRangeNumbers) {
    appPref prefs = appPref::fromMap({{"d", QStringLiteral("31 2 2011")}});
    // Day 31 of February 2011 is three days past 28 February, so it reads as 3 March. +0100 is
    // Berlin in winter.
    EXPECT_EQ(prefs.dateForKey("d")->description(), QStringLiteral("2011-03-03 00:00:00 +0100"));
    prefs.setObject("d", QStringLiteral("0 1 2024"));
    // Day 0 of January 2024 is the day before 1 January, so it reads as 31 December 2023.
    EXPECT_EQ(prefs.dateForKey("d")->description(), QStringLiteral("2023-12-31 00:00:00 +0100"));
}

// Texts lacking numbers take the default's numbers from the first unreadable one
// on and are left as they are; objects that are not text count as missing.
TEST_F(AppPrefFixture, UnreadableStoredValues) {
    const QColor grey = QColor::fromRgbF(127 / 255.0, 127 / 255.0, 127 / 255.0, 1.0);
    struct ColorCase {
        QVariant stored;
        QColor expected;
        QVariant storedAfter;
    };
    // "300 -5 0 2.5" reads as opaque pure red: components are held to 0..255 and alpha to at most
    // 1. "255 0 0" has no alpha, so it takes the default's alpha of 1.
    const ColorCase colorCases[] = {
        {QStringLiteral(""), grey, QStringLiteral("")},
        {QStringLiteral("blue"), grey, QStringLiteral("blue")},
        {QStringLiteral("255 0 0"), QColor(255, 0, 0), QStringLiteral("255 0 0")},
        {QStringLiteral("300 -5 0 2.5"), QColor(255, 0, 0), QStringLiteral("300 -5 0 2.5")},
        {QVariant(qint64(5)), grey, QStringLiteral("127 127 127 1.000000")},
        {QVariant(true), grey, QStringLiteral("127 127 127 1.000000")},
        {QVariant(QVariantMap{{"a", 1}}), grey, QStringLiteral("127 127 127 1.000000")},
    };
    for (const auto& c : colorCases) {
        appPref prefs = appPref::fromMap({{"c", c.stored}});
        // Compared by rgba, so alpha counts as well.
        EXPECT_EQ(prefs.colorForKey("c").rgba(), c.expected.rgba())
            << c.stored.toString().toStdString();
        EXPECT_EQ(prefs.object("c"), c.storedAfter) << c.stored.toString().toStdString();
    }

    const MyDatePtr today = MyDate::date();
    struct DateCase {
        QVariant stored;
        int day, month, year;
        QVariant storedAfter;
    };
    // "3 2" supplies the day and month and takes today's year. The double 2.5 is not text, so it
    // counts as missing and is rewritten as today's text.
    const DateCase dateCases[] = {
        {QStringLiteral(""), today->dayNum(), today->monthNum(), today->yearNum(),
         QStringLiteral("")},
        {QStringLiteral("soon"), today->dayNum(), today->monthNum(), today->yearNum(),
         QStringLiteral("soon")},
        {QStringLiteral("3 2"), 3, 2, today->yearNum(), QStringLiteral("3 2")},
        {QVariant(2.5), today->dayNum(), today->monthNum(), today->yearNum(), todayString()},
    };
    for (const auto& c : dateCases) {
        appPref prefs = appPref::fromMap({{"d", c.stored}});
        const MyDatePtr date = prefs.dateForKey("d");
        EXPECT_EQ(date->dayNum(), c.day) << c.stored.toString().toStdString();
        EXPECT_EQ(date->monthNum(), c.month) << c.stored.toString().toStdString();
        EXPECT_EQ(date->yearNum(), c.year) << c.stored.toString().toStdString();
        // Every date read from text is at midnight.
        EXPECT_EQ(date->hourNum(), 0);
        EXPECT_EQ(prefs.object("d"), c.storedAfter) << c.stored.toString().toStdString();
    }
}

// One key of each stored kind is read through every reader.
TEST_F(AppPrefFixture, NumbersConvertWhateverIsStored) {
    appPref prefs = appPref::fromMap({
        {"double", 2.7},
        {"negative", -2.7},
        {"int", qint64(3)},
        {"int32", 4},
        {"true", true},
        {"text", QStringLiteral("42.5")},
        {"zero text", QStringLiteral("0")},
        {"yes", QStringLiteral("YES")},
        {"huge", 1e12},
        {"map", QVariantMap{{"a", 1}}},
    });
    // Doubles are truncated toward zero for int: 2.7 gives 2 and -2.7 gives -2.
    EXPECT_EQ(prefs.intForKey("double"), 2);
    EXPECT_EQ(prefs.intForKey("negative"), -2);
    EXPECT_TRUE(prefs.boolForKey("double"));
    EXPECT_EQ(prefs.doubleForKey("int"), 3.0);
    EXPECT_EQ(prefs.intForKey("int32"), 4);
    EXPECT_EQ(prefs.intForKey("true"), 1);
    EXPECT_EQ(prefs.doubleForKey("true"), 1.0);
    // The text "42.5" is read as a number and then truncated, giving 42.
    EXPECT_EQ(prefs.intForKey("text"), 42);
    EXPECT_EQ(prefs.doubleForKey("text"), 42.5);
    EXPECT_TRUE(prefs.boolForKey("text"));
    EXPECT_FALSE(prefs.boolForKey("zero text"));
    // "YES" counts as true, while "0" counts as false.
    EXPECT_TRUE(prefs.boolForKey("yes"));
    // 1e12 saturates at the largest int instead of wrapping.
    EXPECT_EQ(prefs.intForKey("huge"), std::numeric_limits<int>::max());
    // A map converts to no number, so it reads as 0 and false.
    EXPECT_EQ(prefs.intForKey("map"), 0);
    EXPECT_FALSE(prefs.boolForKey("map"));
    // Reading converts; it never rewrites what was there.
    EXPECT_EQ(prefs.object("double"), QVariant(2.7));
    EXPECT_EQ(prefs.object("text"), QVariant(QStringLiteral("42.5")));
}

// Copying an appPref shares its group, so a set through one copy and a remove through the other
// are both seen by both.
TEST_F(AppPrefFixture, GroupsAndNestedRecordsAreSharedByEveryHolder) {
    appPref group = appPref::fromMap({
        {"Selected", true},
        {"CAL-1", QVariantMap{{"Selected", true}, {"Sequence", qint64(2)}}},
        {"plain", QStringLiteral("x")},
    });
    appPref sameGroup = group;
    sameGroup.setIntForKey(5, "Count");
    EXPECT_EQ(group.intForKey("Count"), 5);
    group.remove("Selected");
    EXPECT_FALSE(sameGroup.contains("Selected"));

    // dictForKey wraps the nested map as a shared record. An edit through one result shows through
    // any later result for the same key, even one reached via the other copy.
    auto record = group.dictForKey("CAL-1");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->intForKey("Sequence"), 2);
    record->setBoolForKey(false, "Selected");

    // Reached again, through either holder, it is the same record.
    auto again = sameGroup.dictForKey("CAL-1");
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->boolForKey("Selected"));
    again->setIntForKey(9, "Sequence");
    EXPECT_EQ(record->intForKey("Sequence"), 9);

    // A record stored as an appPref is shared too.
    appPref marker;
    // The marker is changed after it is stored, and the change is still seen through the group, so
    // the stored appPref is not a separate copy.
    group.setObject("MARKER", QVariant::fromValue(marker));
    marker.setObject("Name", QStringLiteral("Holiday"));
    EXPECT_EQ(group.dictForKey("MARKER")->object("Name"), QVariant(QStringLiteral("Holiday")));

    // Neither a missing key nor a non-map value yields a record, and asking for a missing key does
    // not create it.
    EXPECT_FALSE(group.dictForKey("missing").has_value());
    EXPECT_FALSE(group.dictForKey("plain").has_value());
    EXPECT_FALSE(group.contains("missing"));

    // fromMap makes a group of its own.
    const QVariantMap plain{{"a", qint64(1)}};
    // Two groups built from the same map are independent of each other.
    appPref first = appPref::fromMap(plain);
    appPref second = appPref::fromMap(plain);
    first.setIntForKey(2, "a");
    EXPECT_EQ(second.intForKey("a"), 1);
}

TEST_F(AppPrefFixture, ToVariantMapIsAPlainDeepSnapshot) {
    appPref group = appPref::fromMap({
        {"CAL-1", QVariantMap{{"Selected", true}}},
        {"list", QVariantList{QVariantMap{{"x", 1}}}},
        {"n", qint64(1)},
    });
    auto record = group.dictForKey("CAL-1");
    record->setIntForKey(4, "Type");
    appPref inList;
    inList.setIntForKey(7, "y");
    // Replaces the list with one holding an appPref, so the snapshot must convert values inside
    // lists as well as inside maps.
    group.setObject("list", QVariantList{QVariant::fromValue(inList)});

    const QVariantMap saved = group.toVariantMap();
    // No appPref is left anywhere in the snapshot, at any depth.
    EXPECT_FALSE(holdsAppPref(saved));
    EXPECT_EQ(saved.value("CAL-1").toMap().value("Type"), QVariant(qint64(4)));
    EXPECT_EQ(saved.value("CAL-1").toMap().value("Selected"), QVariant(true));
    EXPECT_EQ(saved.value("list").toList().value(0).toMap().value("y"), QVariant(qint64(7)));
    EXPECT_EQ(saved.value("n"), QVariant(qint64(1)));

    // Changes made after the snapshot do not reach it.
    record->setIntForKey(5, "Type");
    group.setIntForKey(2, "n");
    EXPECT_EQ(saved.value("CAL-1").toMap().value("Type"), QVariant(qint64(4)));
    EXPECT_EQ(saved.value("n"), QVariant(qint64(1)));
    // keys lists only the top-level keys, in this order.
    EXPECT_EQ(group.keys(), (QStringList{"CAL-1", "list", "n"}));
}
