#pragma once

#include <QString>

#include <optional>

namespace calsync {

// The accounts' passwords in the desktop's Secret Service (through
// libsecret), one item per account, found by the account's ID; never in a
// file of Zolt's. Calls block on the session bus: never on the main thread.
class SecretStore final {
public:
    static bool store(const QString& accountId, const QString& label, const QString& password,
                      QString* why);
    // The password; none when there is none, or (with `why`) when the
    // service cannot be reached.
    static std::optional<QString> lookup(const QString& accountId, QString* why);
    static bool remove(const QString& accountId, QString* why);
};

}  // namespace calsync
