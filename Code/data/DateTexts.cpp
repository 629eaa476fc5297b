/*
 * Turns a day into the text the user sees, in either of two orders. The order comes from the
 * general preferences, which are read again on every call.
 */
#include "data/DateTexts.h"

#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "platform/foundation/Defaults.h"

#include <QLocale>

bool DateTexts::monthFirst() {
    appPref general =
        appPref::fromMap(foundation::Defaults::standard().dictionaryForKey(PrefGroups::general));
    return general.boolForKey(GeneralPrefs::useUSDateFormat);
}

QString DateTexts::numericDate(const QDate& day, bool monthFirst) {
    if (!day.isValid()) return QString();
    // Numbers are not zero-padded: 5 March 2026 gives "3/5/2026" month first and "5.3.2026" day
    // first.
    if (monthFirst)
        return QStringLiteral("%1/%2/%3").arg(day.month()).arg(day.day()).arg(day.year());
    return QStringLiteral("%1.%2.%3").arg(day.day()).arg(day.month()).arg(day.year());
}

QString DateTexts::longDate(const QDate& day, bool monthFirst) {
    if (!day.isValid()) return QString();
    const QString month = QLocale().standaloneMonthName(day.month(), QLocale::LongFormat);
    if (monthFirst) return QStringLiteral("%1 %2, %3").arg(month).arg(day.day()).arg(day.year());
    return QStringLiteral("%1. %2 %3").arg(day.day()).arg(month).arg(day.year());
}
