// The settings declared in data/PrefKeys.h and the factory values in
// Resources/UserDefaults.plist name the same settings: each declared one has a
// factory value in its group, and each factory value belongs to a declared one.

#include "data/PrefKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// "<group>/<name>", or the name alone at the top level.
QString path(const QString& group, const QString& name) {
    return group.isEmpty() ? name : group + u'/' + name;
}

QVariantMap factorySettings() {
    QString error;
    const QVariant factory = foundation::PropertyList::fromData(
        foundation::Bundle::resourceData(QStringLiteral("UserDefaults"), QStringLiteral("plist")),
        &error);
    EXPECT_EQ(factory.typeId(), QMetaType::QVariantMap) << error.toStdString();
    return factory.toMap();
}

TEST(PrefKeysTest, EveryDeclaredSettingHasAFactoryValueAndEveryFactoryValueIsDeclared) {
    const QVariantMap factory = factorySettings();
    ASSERT_FALSE(factory.isEmpty());
    QSet<QString> withFactoryValue;
    for (auto it = factory.cbegin(); it != factory.cend(); ++it) {
        // A group is a dictionary of settings; an empty one holds none.
        if (it.value().typeId() == QMetaType::QVariantMap) {
            const QVariantMap group = it.value().toMap();
            for (auto member = group.cbegin(); member != group.cend(); ++member)
                withFactoryValue.insert(path(it.key(), member.key()));
        } else {
            withFactoryValue.insert(it.key());
        }
    }

    QSet<QString> declared;
    for (const PrefKey* key : PrefKey::all()) {
        const QString setting = path(key->group(), key->name());
        EXPECT_FALSE(declared.contains(setting)) << setting.toStdString() << " is declared twice";
        declared.insert(setting);
        EXPECT_TRUE(withFactoryValue.contains(setting))
            << setting.toStdString() << " is declared but has no factory value";
    }
    for (const QString& setting : withFactoryValue)
        EXPECT_TRUE(declared.contains(setting))
            << setting.toStdString() << " has a factory value but is not declared in PrefKeys.h";
}

// A declaration stands for its key where a group is asked, and keeps its group.
TEST(PrefKeysTest, ADeclarationIsItsKeyInItsGroup) {
    const QString& key = WeekViewPrefs::grayoutUntilNow;
    EXPECT_EQ(key, QStringLiteral("Grayout Until Now"));
    EXPECT_EQ(WeekViewPrefs::grayoutUntilNow.group(), PrefGroups::weekView);
    EXPECT_EQ(YearViewPrefs::grayoutColor.group(), PrefGroups::yearView);
    EXPECT_EQ(YearViewPrefs::grayoutColor.name(), WeekViewPrefs::grayoutColor.name());
    EXPECT_TRUE(TopLevelPrefs::useExternalConfig.group().isEmpty());
}

}  // namespace
