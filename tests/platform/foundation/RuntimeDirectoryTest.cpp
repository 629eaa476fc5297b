// The session folder a start outside a desktop session takes: the fallback
// the libraries would pick, named before they look, so that they stay quiet.
#include "platform/foundation/RuntimeDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/EnvValue.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

using foundation::RuntimeDirectory;

using testsupport::EnvValue;

TEST(RuntimeDirectory, ASessionsFolderIsKept) {
    const QTemporaryDir session;
    const EnvValue runtime("XDG_RUNTIME_DIR", session.path());
    EXPECT_EQ(RuntimeDirectory::ensure(), session.path());
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), session.path());
}

// Unset or empty: the fallback under the temporary folder is made, closed
// to others, and named; a second start finds it as it is.
TEST(RuntimeDirectory, WithoutOneTheFallbackIsMadeForTheUserAlone) {
    const QTemporaryDir temporary;
    const EnvValue tmp("TMPDIR", temporary.path());
    for (const std::optional<QString>& value :
         {std::optional<QString>(), std::optional(QString())}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        const EnvValue runtime("XDG_RUNTIME_DIR", value);
        const QString expected = RuntimeDirectory::fallbackPath();
        EXPECT_TRUE(expected.startsWith(temporary.path() + QStringLiteral("/runtime-")));
        EXPECT_EQ(RuntimeDirectory::ensure(), expected);
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), expected);
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(expected).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A fallback someone else could enter or swap (open to others, a link) is
// not taken: the variable stays unset.
TEST(RuntimeDirectory, AFallbackOpenToOthersOrALinkIsNotTaken) {
    const QTemporaryDir temporary;
    const EnvValue tmp("TMPDIR", temporary.path());
    const EnvValue runtime("XDG_RUNTIME_DIR", std::nullopt);
    const QString path = RuntimeDirectory::fallbackPath();
    const QString target = temporary.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(target));
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "open to others");
        QDir(path).removeRecursively();
        QFile::remove(path);
        if (link) {
            ASSERT_TRUE(QFile::link(target, path));
        } else {
            ASSERT_TRUE(QDir().mkpath(path));
            ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0755), 0);
        }
        EXPECT_EQ(RuntimeDirectory::ensure(), QString());
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    }
}

}  // namespace
