#pragma once
// A desktop's Secret Service for the accounts' tests: a session bus of the
// test's own (dbus-daemon) with gnome-keyring on it, its keyring unlocked
// and kept in a temporary folder. Set as the process's session bus while it
// exists, so that libsecret in this process and the programs it starts find it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace synctest {

class SecretService final {
public:
    SecretService();
    ~SecretService();
    SecretService(const SecretService&) = delete;
    SecretService& operator=(const SecretService&) = delete;

    // One for the process, made on first use: libsecret keeps its
    // connection to the first session bus it met.
    static SecretService& shared();

    bool running() const { return running_; }
    QString skipReason() const { return why_; }
    // What a program started by the test needs to reach it.
    void addTo(QProcessEnvironment& environment) const;

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    QByteArray savedAddress_;
    bool hadAddress_ = false;
    bool running_ = false;
    QString why_;
};

}  // namespace synctest
