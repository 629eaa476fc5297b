/*
 * Changes an environment variable for one object's life: the constructor records its bytes and
 * whether it was set, then sets or unsets it, and the destructor restores that state.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace testsupport {

// Sets an environment variable, or unsets it (no value), for one scope.
class EnvValue final {
public:
    EnvValue(const char* name, const std::optional<QString>& value)
        : name_(name), saved_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~EnvValue() {
        // had_ tells an unset variable from one set to empty, which saved_ alone cannot.
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    EnvValue(const EnvValue&) = delete;
    EnvValue& operator=(const EnvValue&) = delete;

private:
    const char* name_;
    QByteArray saved_;
    bool had_;
};

}  // namespace testsupport
