#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(FileName, EveryByteStringSurvivesTheRoundTrip)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool raw; ///< holds bytes that are not UTF-8
    } cases[] = {
        {"ASCII", "plain.txt", false},
        {"UTF-8 with a four-byte character", "caf\xc3\xa9 \xf0\x9f\x98\x80.txt", false},
        {"a leading byte-order mark is part of the name", "\xef\xbb\xbfname", false},
        {"Latin-1 byte", "caf\xe9.txt", true},
        {"lone continuation byte", "a\x80z", true},
        {"sequence cut at the end", "end\xe2\x82", true},
        {"overlong slash", "\xc0\xaf", true},
        {"encoded surrogate", "\xed\xa0\x80", true},
        {"past U+10FFFF", "\xf4\x90\x80\x80", true},
        {"raw byte right after a four-byte character", "\xf0\x9f\x98\x80\xff", true},
        {"every high byte", [] {
             QByteArray all;
             for (int b = 0x80; b <= 0xff; ++b)
                 all.append(char(b));
             return all;
         }(), true},
    };
    for (const auto &c : cases) {
        const QString name = FileName::decode(c.bytes);
        EXPECT_EQ(FileName::encode(name), c.bytes) << c.name;
        EXPECT_EQ(FileName::hasRawBytes(name), c.raw) << c.name;
    }
}

TEST(FileName, NamesDifferingInOneBadByteStayDistinctAndShowThatByte)
{
    const QString e = FileName::decode("caf\xe9.txt");
    const QString f = FileName::decode("caf\xff.txt");
    EXPECT_NE(e, f);
    // Shown as the byte it is, so the two names read differently and neither names a file with
    // U+FFFD in it.
    EXPECT_EQ(FileName::display(e), QStringLiteral("caf\\xe9.txt"));
    EXPECT_EQ(FileName::display(f), QStringLiteral("caf\\xff.txt"));
    // Valid text is left alone, a real U+FFFD included.
    const QString valid = QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd \xf0\x9f\x98\x80");
    EXPECT_EQ(FileName::decode(valid.toUtf8()), valid);
    EXPECT_EQ(FileName::encode(valid), valid.toUtf8());
    EXPECT_EQ(FileName::display(valid), valid);
}

TEST(FileName, FileAccessReachesTheFileByItsExactBytes)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // Two files whose names only differ in the byte Qt would turn into U+FFFD.
    for (const auto &[byte, content] : {std::pair{'\xe9', "latin"}, std::pair{'\xff', "other"}}) {
        const QByteArray path = folder + "/caf" + byte + ".txt";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content, 5), 5);
        ::close(fd);
    }
    const QString latin = FileName::decode(folder + "/caf\xe9.txt");
    const FileAccess::ReadResult read = FileAccess::readRegularFile(latin);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.bytes, "latin");
    EXPECT_FALSE(FileAccess::isSymbolicLink(latin));
    // The write reaches the same file by its bytes, and the one whose name only differs in the
    // byte Qt cannot show keeps what it had.
    EXPECT_EQ(FileAccess::writeAtomically(latin, "new"), std::nullopt);
    EXPECT_EQ(FileAccess::readRegularFile(latin).bytes, "new");
    EXPECT_EQ(FileAccess::readRegularFile(FileName::decode(folder + "/caf\xff.txt")).bytes, "other");
}
