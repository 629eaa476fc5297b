#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <thread>

// What the command line's commands share: their output and their exits.
namespace command {

inline void print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// A usage error: said, with where to look, and exit 2.
inline int usage(const QString& text) {
    print(stderr, QStringLiteral("zolt: %1\nTry 'zolt --help'.\n").arg(text));
    return 2;
}

// A failure: said with its reason, and exit 1.
inline int failure(const QString& text) {
    print(stderr, QStringLiteral("zolt: %1\n").arg(text));
    return 1;
}

// Runs `job` on a thread of its own and waits for it: the network and the
// password store block, and never on the thread that owns the program.
template <typename Job>
auto offMainThread(Job job) {
    decltype(job()) out;
    std::thread([&] { out = job(); }).join();
    return out;
}

}  // namespace command
