/*
 * Removes the user's settings whose stored kind disagrees with the factory values, and leaves
 * alone keys the factory does not know. Kinds are compared coarsely, so every bool and numeric
 * type counts as a number. The calendar and marker groups are treated as records: each member must
 * be a dictionary, and each record's named fields must have fixed kinds. The map overload does the
 * checking and returns the quoted paths it dropped. The defaults overload runs it on a copy of the
 * user's values and, only when something was dropped, keeps a copy of the file, writes back the
 * changed keys and logs a warning.
 */
#include "data/PrefTypeCheck.h"

#include "data/PrefGroups.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"

#include <QHash>

#include <optional>

namespace {

// A value passes when its coarse kind matches, whatever its exact numeric type.
enum class Kind { Number, Text, Dictionary, List, Other };

Kind kindOf(const QVariant& v) {
    // Bool counts as Number, so a flag saved as 1 agrees with a factory value of true; any type
    // not listed is Other and passes only against another Other.
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return Kind::Number;
        case QMetaType::QString:
            return Kind::Text;
        case QMetaType::QVariantMap:
            return Kind::Dictionary;
        case QMetaType::QVariantList:
            return Kind::List;
        default:
            return Kind::Other;
    }
}

using Fields = QHash<QString, Kind>;

// The fields of one record of the calendar and marker groups, as they are
// saved; fields not named here are left as they are.
const Fields& recordFields(const QString& group) {
    static const Fields calendar{{QStringLiteral("Name"), Kind::Text},
                                 {QStringLiteral("CalStore Type"), Kind::Text},
                                 {QStringLiteral("Selected"), Kind::Number},
                                 {QStringLiteral("Calendar Type"), Kind::Number},
                                 {QStringLiteral("Sequence"), Kind::Number}};
    static const Fields marker{
        {QStringLiteral("Name"), Kind::Text},       {QStringLiteral("Description"), Kind::Text},
        {QStringLiteral("Calendar"), Kind::Text},   {QStringLiteral("Color"), Kind::Text},
        {QStringLiteral("Selected"), Kind::Number}, {QStringLiteral("Type"), Kind::Number},
        {QStringLiteral("First"), Kind::Number},    {QStringLiteral("Last"), Kind::Number},
        {QStringLiteral("Sequence"), Kind::Number}};
    // Any other group gets this empty set, which isRecordGroup reads as "not a record group".
    static const Fields none;
    if (group == PrefGroups::calendars) return calendar;
    if (group == PrefGroups::markers) return marker;
    return none;
}

QString named(const QStringList& path) {
    // Quotes each step and joins the steps with a slash: path {"G", "k"} gives "G"/"k".
    return QLatin1Char('"') + path.join(QStringLiteral("\"/\"")) + QLatin1Char('"');
}

// Drops the members of `map` whose kind is not the one `kindOfMember` asks
// for (nullopt: any kind), naming each under `path`.
template <typename KindOf>
void dropMembers(QVariantMap& map, const QStringList& path, KindOf kindOfMember,
                 QStringList& dropped) {
    for (auto it = map.begin(); it != map.end();) {
        const std::optional<Kind> wanted = kindOfMember(it.key());
        // A nullopt wanted kind keeps the member whatever it holds.
        if (wanted && kindOf(it.value()) != *wanted) {
            dropped << named(path + QStringList{it.key()});
            // erase returns the next member, so the iterator is not advanced on this branch.
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

// One group: its members against the factory group, and for the record
// groups each record against its fields.
void checkGroup(QVariantMap& group, const QString& name, const QVariantMap& factoryGroup,
                QStringList& dropped) {
    const Fields& fields = recordFields(name);
    const bool records = !fields.isEmpty();
    dropMembers(
        group, {name},
        [&](const QString& key) -> std::optional<Kind> {
            // In a record group every member is one record and must be a dictionary; in other
            // groups, keys missing from the factory group are kept.
            if (records) return Kind::Dictionary;
            if (!factoryGroup.contains(key)) return std::nullopt;
            return kindOf(factoryGroup.value(key));
        },
        dropped);
    if (!records) return;
    for (auto it = group.begin(); it != group.end(); ++it) {
        // toMap gives a copy, so the record is written back only when it lost a field, found by
        // comparing the list's size before and after.
        QVariantMap record = it.value().toMap();
        const qsizetype before = dropped.size();
        dropMembers(
            record, {name, it.key()},
            [&](const QString& key) -> std::optional<Kind> {
                if (!fields.contains(key)) return std::nullopt;
                return fields.value(key);
            },
            dropped);
        if (dropped.size() != before) it.value() = record;
    }
}

// The group names whose members are records.
bool isRecordGroup(const QString& key) {
    return !recordFields(key).isEmpty();
}

}  // namespace

QStringList PrefTypeCheck::dropWrongTyped(QVariantMap& values, const QVariantMap& factory) {
    QStringList dropped;
    for (auto it = values.begin(); it != values.end();) {
        // A key is checked only when the factory has it or it is a record group, whose factory
        // entry may be absent.
        const bool known = factory.contains(it.key()) || isRecordGroup(it.key());
        const Kind wanted =
            isRecordGroup(it.key()) ? Kind::Dictionary : kindOf(factory.value(it.key()));
        // A wrong kind at the top drops the whole key, a whole group included, and skips the inner
        // check.
        if (known && kindOf(it.value()) != wanted) {
            dropped << named({it.key()});
            it = values.erase(it);
            continue;
        }
        if (known && wanted == Kind::Dictionary) {
            QVariantMap group = it.value().toMap();
            const qsizetype before = dropped.size();
            // For a record group missing from the factory, the factory group is an empty map,
            // which checkGroup does not consult for records.
            checkGroup(group, it.key(), factory.value(it.key()).toMap(), dropped);
            if (dropped.size() != before) it.value() = group;
        }
        ++it;
    }
    return dropped;
}

QStringList PrefTypeCheck::dropWrongTyped(foundation::Defaults& defaults,
                                          const QVariantMap& factory) {
    // The user's own values of the keys that are checked.
    QVariantMap values;
    // The record groups are added because the factory need not list them, yet their records are
    // still checked.
    QStringList keys = factory.keys();
    for (const QString& group : {PrefGroups::calendars, PrefGroups::markers})
        if (!keys.contains(group)) keys << group;
    const QVariantMap all = defaults.dictionaryRepresentation();
    for (const QString& key : keys)
        if (all.contains(key)) values.insert(key, all.value(key));
    // Cleaning a copy lets the loop below compare each key before and after, and write only what
    // changed.
    QVariantMap cleaned = values;
    const QStringList dropped = dropWrongTyped(cleaned, factory);
    if (dropped.isEmpty()) return dropped;

    QString copy, why;
    // The copy is asked for before any change, so it holds the file as it was.
    const bool kept = defaults.keepCopyOfFile(&copy, &why);
    for (const QString& key : keys) {
        if (!values.contains(key)) continue;
        // A key dropped whole is removed, and a group that lost members is set to its cleaned
        // value; keys left untouched are not written.
        if (!cleaned.contains(key))
            defaults.removeObject(key);
        else if (cleaned.value(key) != values.value(key))
            defaults.setObject(key, cleaned.value(key));
    }
    // The warning's tail gives where the old file is kept, nothing when it was kept without a
    // path, or why it could not be kept.
    const QString where =
        kept ? (copy.isEmpty() ? QString()
                               : QStringLiteral("; the file as it was is kept as %1").arg(copy))
             : QStringLiteral("; the file could not be kept (%1) and is not written over").arg(why);
    foundation::log(QStringLiteral("WARNING: user defaults file %1 has settings of the wrong "
                                   "kind, which were left out: %2%3")
                        .arg(defaults.path(), dropped.join(QStringLiteral(", ")), where));
    return dropped;
}
