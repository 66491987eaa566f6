// `cmake --install` into a staging folder (DESTDIR), and the installed files as the desktop and
// the programs themselves find them.
#include "Services/DefaultMarkdownEditor.h"
#include "Services/ZeltoTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

/// The [Desktop Entry] group of a desktop file, key by key.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    // An unreadable file gives an empty map, so the comparisons in the tests fail on the missing
    // values instead of stopping here.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Every group header sets the flag again, so keys of a later group, such as an action with
        // its own Exec, cannot replace those of the main entry. A key line is split at its first
        // equals sign and the rest stays whole: "Exec=app --x=1" gives the value "app --x=1".
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

class InstallTest : public ::testing::Test {
protected:
    // Installs once for the whole suite, as the tests just read the result. The outcome is stored
    // in static members and judged in SetUp.
    static void SetUpTestSuite()
    {
        stage = new QTemporaryDir;
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the absolute prefix, so what is meant for /usr/bin lands
        // in usr/bin under the temporary folder and the real system stays untouched.
        env.insert(QStringLiteral("DESTDIR"), stage->path());
        install.setProcessEnvironment(env);
        // Error output goes into the same log, so that a failed install can be explained by one
        // text.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(ZW_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(ZW_BINARY_DIR), QStringLiteral("--prefix"),
                       QStringLiteral("/usr")});
        install.waitForFinished(120000);
        installLog = new QString(QString::fromUtf8(install.readAll()));
        installed = install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the staged tree from disk.
        delete stage;
        delete installLog;
    }
    // A fatal failure here skips the test body, so no test looks for files of an install that
    // failed; each reports the install log instead.
    void SetUp() override { ASSERT_TRUE(installed) << installLog->toStdString(); }

    // Takes a path relative to the prefix, without a leading slash: "bin/zelto" becomes
    // usr/bin/zelto under the stage. The "/usr/" must agree with the --prefix given to the
    // install.
    static QString staged(const QString &path) { return stage->path() + QStringLiteral("/usr/") + path; }

    static inline QTemporaryDir *stage = nullptr;
    static inline QString *installLog = nullptr;
    static inline bool installed = false;
};

} // namespace

TEST_F(InstallTest, PutsBothProgramsAndTheDesktopFilesInTheFreedesktopPlaces)
{
    for (const char *program : {"bin/zeltoworks", "bin/zelto"}) {
        const QFileInfo info(staged(QString::fromLatin1(program)));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }

    const auto entry = desktopEntry(staged(QStringLiteral("share/applications/zeltoworks.desktop")));
    EXPECT_EQ(entry.value("Type"), QStringLiteral("Application"));
    // In a desktop entry %u is replaced by a single URL, which is how the callback address reaches
    // the program.
    EXPECT_EQ(entry.value("Exec"), QStringLiteral("zeltoworks %u"));
    EXPECT_EQ(entry.value("Icon"), QStringLiteral("zeltoworks"));
    // The list normally ends in a semicolon; skipping empty parts keeps that from adding a blank
    // type.
    const QStringList types = entry.value("MimeType").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The GitHub callback's scheme, and the type the default-editor question registers for.
    EXPECT_TRUE(types.contains(QStringLiteral("x-scheme-handler/zeltoworks"))) << entry.value("MimeType").toStdString();
    EXPECT_TRUE(types.contains(QStringLiteral("text/markdown")));

    EXPECT_TRUE(QFileInfo(staged(QStringLiteral("share/icons/hicolor/scalable/apps/zeltoworks.svg"))).isFile());
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // Both %1 markers take the size, so 16 leads to the folder 16x16. A missing or unreadable
        // file gives a null image, whose size does not match.
        const QImage icon(staged(QStringLiteral("share/icons/hicolor/%1x%1/apps/zeltoworks.png").arg(size)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        // Drawn, not an empty square.
        EXPECT_GT(qAlpha(icon.pixel(size / 2, size / 2)), 0) << size;
    }

    QFile metainfo(staged(QStringLiteral("share/metainfo/com.zeltoworks.ZeltoWorks.metainfo.xml")));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QMap<QString, QString> texts;
    QString releaseVersion;
    // Reads the few elements of interest in one pass. Each release element overwrites the version,
    // so the last one in document order is compared with the built version.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QStringLiteral("release"))
            releaseVersion = xml.attributes().value(QStringLiteral("version")).toString();
        else if (name == QStringLiteral("id") || name == QStringLiteral("launchable"))
            texts.insert(name, xml.readElementText());
    }
    // The loop also ends at a syntax error, so without this check a file broken after the wanted
    // elements would pass.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(texts.value("id"), QStringLiteral("com.zeltoworks.ZeltoWorks"));
    EXPECT_EQ(texts.value("launchable"), QStringLiteral("zeltoworks.desktop"));
    EXPECT_EQ(releaseVersion, QStringLiteral(ZW_VERSION));
}

TEST_F(InstallTest, TheInstalledProgramsFindEachOtherAndTheirDesktopEntry)
{
    // "Install Zelto CLI..." copies the tool found beside the running program.
    const QString bin = staged(QStringLiteral("bin"));
    EXPECT_EQ(ZeltoTool::find(bin, QString()), QDir(bin).filePath(QStringLiteral("zelto")));
    QProcess zelto;
    // Runs the staged copy itself, which shows that it starts from its installed place and reports
    // the version of this build.
    zelto.start(QDir(bin).filePath(QStringLiteral("zelto")), {QStringLiteral("--version")});
    ASSERT_TRUE(zelto.waitForFinished(30000));
    EXPECT_EQ(zelto.exitCode(), 0);
    EXPECT_TRUE(zelto.readAllStandardOutput().contains(ZW_VERSION));

    // The default-editor question is asked once the entry is in the data folders.
    EXPECT_EQ(DefaultMarkdownEditor::installedEntry({staged(QStringLiteral("share"))}),
              staged(QStringLiteral("share/applications/zeltoworks.desktop")));
}
