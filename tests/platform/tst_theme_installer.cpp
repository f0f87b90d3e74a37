/*
 * Checks the theme installer against a throwaway config home. init points XDG_CONFIG_HOME at a
 * temporary directory before each test, so settingsFilePath and themesFolder resolve beneath it.
 * installBundledThemes copies the themes in the :/themes resource into a folder and returns how
 * many files it wrote. The cases show that a first install writes 12 files and a repeat writes
 * none. A folder already holding a .thm file is left untouched, and an existing file keeps its
 * contents while the other 11 are copied.
 */
#include "platform/theme_installer.h"
#include "platform/user_paths.h"
#include "tests/support/files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessel::platform;

class ThemeInstallerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void pathsFollowTheConfigHome();
    void aNewUserGetsEveryBundledTheme();
    void aFolderWithAThemeIsLeftAlone();
    void existingFilesAreNeverOverwritten();

private:
    // One temporary directory serves every test function of the fixture; the tests that write use
    // distinct folders under it.
    QTemporaryDir home_;
};

void ThemeInstallerTest::init() {
    QVERIFY(home_.isValid());
    qputenv("XDG_CONFIG_HOME", home_.path().toUtf8());
}

void ThemeInstallerTest::pathsFollowTheConfigHome() {
    QCOMPARE(settingsFilePath(), home_.path() + "/tesselchat/zedivad.dat");
    QCOMPARE(themesFolder(), home_.path() + "/tesselchat/Tessel Chat/Themes/");
}

void ThemeInstallerTest::aNewUserGetsEveryBundledTheme() {
    const QString folder = themesFolder();
    QCOMPARE(installBundledThemes(folder), 12);
    QCOMPARE(fileContents(folder + "meadow.thm"), fileContents(":/themes/meadow.thm"));
    QCOMPARE(fileContents(folder + "ember_bg.bmp"), fileContents(":/themes/ember_bg.bmp"));
    // The copied file must be writable even though its resource source is read-only.
    QVERIFY(QFileInfo(folder + "midnight.thm").isWritable());
    // Running again on the filled folder is harmless and writes 0 files.
    QCOMPARE(installBundledThemes(folder), 0);
}

void ThemeInstallerTest::aFolderWithAThemeIsLeftAlone() {
    const QString folder = home_.path() + "/own/";
    QDir().mkpath(folder);
    writeFile(folder + "Mine.THM", "[Tessel Chat 6.5 Theme]\r\nTheme Name=Mine\r\n");
    // A lone Mine.THM, with its extension in capitals, is enough to make the call write 0 files;
    // the listing then shows nothing was added beside it.
    QCOMPARE(installBundledThemes(folder), 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Mine.THM"});
}

void ThemeInstallerTest::existingFilesAreNeverOverwritten() {
    const QString folder = home_.path() + "/partial/";
    QDir().mkpath(folder);
    writeFile(folder + "ember_bg.bmp", "my own picture");
    // One of the 12 bundled files already exists, so 11 are written and the user's bytes survive.
    QCOMPARE(installBundledThemes(folder), 11);
    QCOMPARE(fileContents(folder + "ember_bg.bmp"), QByteArray("my own picture"));
}

QTEST_GUILESS_MAIN(ThemeInstallerTest)
#include "tst_theme_installer.moc"
