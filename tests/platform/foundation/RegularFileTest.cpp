// A large file read whole into a block of large pages comes back byte for
// byte, and what is no regular file, or is too large, is refused with a
// reason and without blocking.
#include "platform/foundation/Memory.h"
#include "platform/foundation/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each byte mixes its offset with its 4096-byte page number, so a page copied to the wrong place
// or read twice no longer matches; e.g. offset 1 gives 131, offset 4096 gives 1.
QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 4096) & 0xff);
    return bytes;
}

TEST(RegularFileTest, LargeReadsGiveTheWholeFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr qsizetype kMiB = 1024 * 1024;
    // The sizes cover empty, one byte, one page, exactly 2 MiB, one byte past it and an uneven
    // size across several MiB, all under the 8 MiB limit passed below.
    for (const qsizetype size :
         {qsizetype(0), qsizetype(1), qsizetype(4096), 2 * kMiB, 2 * kMiB + 1, 5 * kMiB + 3}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(QStringLiteral("file-%1").arg(size));
        const QByteArray written = patterned(size);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(written), size);
        file.close();

        foundation::LargeBlock block;
        QString why;
        ASSERT_TRUE(foundation::RegularFile::readLarge(path, 8 * kMiB, &block, &why))
            << why.toStdString();
        // The size is checked first because the comparison below copies size bytes from
        // block.data() whatever the block holds.
        ASSERT_EQ(qsizetype(block.size()), size);
        EXPECT_EQ(QByteArray(block.data(), size), written);
    }
}

TEST(RegularFileTest, LargeReadsRefuseWhatTheyCannotTake) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large"));
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(patterned(1001)), 1001);
    file.close();
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // No writer ever opens this pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const struct {
        QString path;
        qint64 maxBytes;
        const char* why;
    } cases[] = {
        {large, 1000, "larger than 1000 bytes"},
        {large + QStringLiteral(".missing"), 1000, "does not exist"},
        // A pipe without a writer would block a read for ever.
        {pipe, 1000, "named pipe"},
        {dir.path(), 1000, "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The block starts with a size so that isNull afterwards shows a refusal empties a block
        // that held something.
        foundation::LargeBlock block(16);
        QString why;
        EXPECT_FALSE(foundation::RegularFile::readLarge(c.path, c.maxBytes, &block, &why));
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
        EXPECT_TRUE(block.isNull());
    }
    // The limit is inclusive: the same 1001-byte file refused at 1000 is read whole at 1001.
    foundation::LargeBlock block;
    QString why;
    EXPECT_TRUE(foundation::RegularFile::readLarge(large, 1001, &block, &why)) << why.toStdString();
    EXPECT_EQ(block.size(), 1001U);
}

}  // namespace
