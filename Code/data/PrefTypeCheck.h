#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace foundation {
class Defaults;
}  // namespace foundation

// Finds the user's settings stored as another kind than the application reads
// them: a number where a text belongs, a text where a number belongs, a record
// that is no dictionary. Such a value would be read as something the user never
// set (a marker renamed "3.5", a marker lost) and written back so at the next
// save. The kinds are those of the factory settings, and for the records of the
// calendar and marker groups those of the fields they are saved with. Booleans
// and numbers are one kind, as every reader takes either.
class PrefTypeCheck final {
public:
    PrefTypeCheck() = delete;

    // Leaves the wrong-typed entries out of `values` (the settings as a
    // dictionary) and answers their names, as "group/member/field".
    static QStringList dropWrongTyped(QVariantMap& values, const QVariantMap& factory);

    // The same for the user's own settings in `defaults`: when entries go, the
    // file is first copied aside (Defaults::keepCopyOfFile) and a warning names
    // them and the copy. Answers the names of the entries left out.
    static QStringList dropWrongTyped(foundation::Defaults& defaults, const QVariantMap& factory);
};
