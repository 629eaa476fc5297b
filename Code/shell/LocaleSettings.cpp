/*
 * Adds the locale's week-start and date-format flags to the user's general settings where they are
 * missing. The group is written back only when at least one key was added.
 */
#include "shell/LocaleSettings.h"

#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "platform/foundation/Defaults.h"

#include <QLocale>
#include <QVariantMap>

namespace {

// Whether the locale's short date starts with the month (5/28/26), not the
// day (28.05.26) nor the year (2026/05/28).
bool writesMonthFirst(const QLocale& locale) {
    // The first of M, d or y decides. For example, "dd.MM.yy" meets d first and answers false, and
    // a format with none of the three also answers false.
    for (const QChar c : locale.dateFormat(QLocale::ShortFormat)) {
        if (c == QLatin1Char('M')) return true;
        if (c == QLatin1Char('d') || c == QLatin1Char('y')) return false;
    }
    return false;
}

}  // namespace

void LocaleSettings::storeMissing(const QLocale& locale) {
    foundation::Defaults& defaults = foundation::Defaults::standard();
    QVariantMap general = defaults.userObjectForKey(PrefGroups::general).toMap();
    bool changed = false;
    auto store = [&](const QString& key, bool value) {
        if (general.contains(key)) return;
        general.insert(key, value);
        changed = true;
    };
    store(GeneralPrefs::weekBeginsOnSunday, locale.firstDayOfWeek() == Qt::Sunday);
    store(GeneralPrefs::useUSDateFormat, writesMonthFirst(locale));
    if (changed) defaults.setObject(PrefGroups::general, general);
}
