/*
 * Drives the client's dialogs directly, without a main window: the character picker, the theme
 * picker, the first-start guide, the login screen with its found-server list, and the
 * changed-identity box. Each test runs against a fresh temporary config folder prepared in init,
 * and reads results back through readSetting and readSwitch or through the recording prompts and
 * sounds. Dialogs opened modally go through a callback that records each dialog's object name and
 * clicks for the user, so the order of the guide's steps can be compared as a list. Buttons,
 * fields and lists are found by their object names.
 */
#include "client/dialogs/character_dialog.h"
#include "client/dialogs/identity_box.h"
#include "client/dialogs/login_dialog.h"
#include "client/dialogs/theme_dialog.h"
#include "client/session/client_settings.h"
#include "platform/profile_file.h"
#include "platform/theme_installer.h"
#include "platform/user_paths.h"
#include "server/net/chat_listener.h"
#include "tests/support/recording_prompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tessel::client;

namespace {

// Writes a theme file into the themes folder with CRLF line ends. The file name, theme name and
// bitmap stem can all differ, e.g. "b.thm" holds "Blue Steel" and b_bg.bmp.
void writeTheme(const QString& file, const QString& name, const QString& stem) {
    QFile theme(tessel::platform::themesFolder() + file);
    // QVERIFY in a void helper returns only from the helper, so a failed open skips the write
    // without stopping the test.
    QVERIFY(theme.open(QIODevice::WriteOnly));
    theme.write(QString("[Tessel Chat 6.5 Theme]\r\nTheme Name=%1\r\nBackground=%2_bg.bmp\r\n"
                        "Button-Up=%2_up.bmp\r\nButton-Down=%2_down.bmp\r\n")
                    .arg(name, stem)
                    .toUtf8());
}

// Looks up the radio button for each character from 1 to 20 through radioIdOf and collects the
// checked ones, so several can show at once, e.g. {1, 2, 3} for a stored "123".
QList<int> checkedNumbers(CharacterDialog& dialog) {
    QList<int> numbers;
    for (int n = 1; n <= 20; ++n) {
        if (dialog.findChild<QRadioButton*>(QString::number(CharacterDialog::radioIdOf(n)))
                ->isChecked()) {
            numbers << n;
        }
    }
    return numbers;
}

// Clicks the push button named by the number. Button 1 stores the character choice and button 2
// does not, as characterDialogStoresTheChoiceOnOkOnly shows.
void click(QWidget& dialog, int id) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
}

// Selects the first item whose text matches exactly; a name not in list "1059" leaves the
// selection as it was.
void selectTheme(QDialog& dialog, const QString& name) {
    auto* list = dialog.findChild<QListWidget*>("1059");
    const auto found = list->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) {
        list->setCurrentItem(found.first());
    }
}

} // namespace

// prompts_ and sounds_ are shared by every dialog a test builds; init resets the prompts and the
// config folder before each test.
class ClientDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void characterDialogShowsTheStoredNumber_data();
    void characterDialogShowsTheStoredNumber();
    void characterDialogStoresTheChoiceOnOkOnly();
    void themeDialogListsAndAppliesTheLastMatch();
    void themeDialogRefusesWithoutASelection();
    void themeDialogWritesNothingForAVanishedTheme();
    void firstStartGuidesTheUserInOrder_data();
    void firstStartGuidesTheUserInOrder();
    void theHistoryQuestionKeepsHistoryOnEnter();
    void laterStartsGoStraightToTheLogin();
    void loginLimitsAndExitQuestion();
    void enterInAFieldSignsOnOnce_data();
    void enterInAFieldSignsOnOnce();
    void signOnEndsTheLoginOnceConnected();
    void theLoginOffersTheServersFoundOnTheNetwork();
    void aChangedIdentityIsTrustedOnlyByItsButton_data();
    void aChangedIdentityIsTrustedOnlyByItsButton();

private:
    std::unique_ptr<QTemporaryDir> home_;
    RecordingPrompts prompts_;
    RecordingSoundPlayer sounds_;
};

void ClientDialogsTest::init() {
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", home_->path().toUtf8());
    QDir().mkpath(tessel::platform::themesFolder());
    // Clears the boxes and answers left over from the previous test.
    prompts_ = {};
}

void ClientDialogsTest::characterDialogShowsTheStoredNumber_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<int>>("checked");
    QTest::newRow("7") << "7" << QList<int>{7};
    QTest::newRow("12") << "12" << QList<int>{12};
    QTest::newRow("nothing stored") << "" << QList<int>{};
    // A hand-edited "123" checks three buttons at once, while an empty setting checks none.
    QTest::newRow("hand-edited 123") << "123" << QList<int>{1, 2, 3};
}

void ClientDialogsTest::characterDialogShowsTheStoredNumber() {
    QFETCH(QString, stored);
    QFETCH(QList<int>, checked);
    // Empty rows write nothing, so the setting is absent rather than empty.
    if (!stored.isEmpty()) {
        writeSetting(kCharacterKey, stored);
    }
    std::string number;
    CharacterDialog dialog(number);
    QCOMPARE(checkedNumbers(dialog), checked);
    // The stored text is copied into number unchanged, "123" included.
    QCOMPARE(QString::fromStdString(number), stored);
}

void ClientDialogsTest::characterDialogStoresTheChoiceOnOkOnly() {
    writeSetting(kCharacterKey, "7");
    std::string number = "7";
    {
        CharacterDialog dialog(number);
        dialog.findChild<QRadioButton*>("1026")->setChecked(true); // character 12
        // Button 2 closes without storing: both the setting and number stay "7".
        click(dialog, 2);
    }
    QCOMPARE(readSetting(kCharacterKey), QStringLiteral("7"));
    QCOMPARE(number, std::string("7"));
    {
        CharacterDialog dialog(number);
        dialog.findChild<QRadioButton*>("1026")->setChecked(true);
        QCOMPARE(checkedNumbers(dialog), QList<int>{12});
        // Button 1 writes the choice to both the setting and number.
        click(dialog, 1);
    }
    QCOMPARE(readSetting(kCharacterKey), QStringLiteral("12"));
    QCOMPARE(number, std::string("12"));
}

void ClientDialogsTest::themeDialogListsAndAppliesTheLastMatch() {
    const QString before = QDir::currentPath();
    writeTheme("a.thm", "Blue", "a");
    writeTheme("b.thm", "Blue Steel", "b");
    writeTheme("c.THM", "Red", "c");
    // Both the upper-case ".THM" file and "d.thm.bak" are listed, as Red and Old.
    writeTheme("d.thm.bak", "Old", "d");
    ThemeDialog dialog(prompts_);
    QStringList names;
    for (int i = 0; i < dialog.findChild<QListWidget*>("1059")->count(); ++i) {
        names << dialog.findChild<QListWidget*>("1059")->item(i)->text();
    }
    // The list shows theme names, not file names.
    QCOMPARE(names, (QStringList{"Blue", "Blue Steel", "Old", "Red"}));
    bool applied = false;
    connect(&dialog, &ThemeDialog::themeApplied, this, [&applied] { applied = true; });
    // Selecting "Blue" stores the bitmaps of b.thm, "Blue Steel", not those of a.thm.
    selectTheme(dialog, "Blue");
    click(dialog, 1);
    QCOMPARE(readSetting(kBackgroundKey), QStringLiteral("b_bg.bmp"));
    QCOMPARE(readSetting(kButtonUpKey), QStringLiteral("b_up.bmp"));
    QCOMPARE(readSetting(kButtonDownKey), QStringLiteral("b_down.bmp"));
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("Interface Theme settings have been saved and will be applied "
                            "immediately."));
    QVERIFY(applied);
    // Applying a theme leaves the current folder as it was.
    QCOMPARE(QDir::currentPath(), before);
}

void ClientDialogsTest::themeDialogRefusesWithoutASelection() {
    writeTheme("a.thm", "Blue", "a");
    ThemeDialog dialog(prompts_);
    dialog.show();
    click(dialog, 1);
    // Applying with nothing selected shows one box and keeps the dialog open; Cancel then leaves
    // the background unset.
    QCOMPARE(prompts_.boxes.size(), std::size_t{1});
    QCOMPARE(prompts_.boxes[0].text, QStringLiteral("Please select a theme name to apply."));
    QVERIFY(dialog.isVisible());
    click(dialog, 2);
    QVERIFY(readSetting(kBackgroundKey).isEmpty());
}

void ClientDialogsTest::themeDialogWritesNothingForAVanishedTheme() {
    writeTheme("a.thm", "Blue", "a");
    ThemeDialog dialog(prompts_);
    // The file is removed after the dialog has listed it, so the selection names a theme whose
    // file is gone.
    QFile::remove(tessel::platform::themesFolder() + "a.thm");
    selectTheme(dialog, "Blue");
    click(dialog, 1);
    QVERIFY(readSetting(kBackgroundKey).isEmpty());
    QVERIFY(prompts_.boxes.back().text.contains("could not be found"));
}

void ClientDialogsTest::firstStartGuidesTheUserInOrder_data() {
    QTest::addColumn<bool>("keepHistory");
    QTest::newRow("history kept") << true;
    QTest::newRow("history not kept") << false;
}

void ClientDialogsTest::firstStartGuidesTheUserInOrder() {
    QFETCH(bool, keepHistory);
    // The single prepared answer is used by the history question.
    prompts_.answers = {keepHistory};
    // The bundled themes give the guide an "Ember" theme to pick.
    tessel::platform::installBundledThemes(tessel::platform::themesFolder());
    SessionState session;
    ChatConnection connection;
    SignOnAttempt signOn(connection, 1);
    QStringList opened;
    int themeOffers = 0;
    LoginDialog login(session, signOn,
                      {prompts_, sounds_,
                       [&](QDialog& dialog) {
                           opened << dialog.objectName();
                           if (dialog.objectName() == "10005") {
                               dialog.findChild<QRadioButton*>("1025")->setChecked(true);
                               click(dialog, 1);
                           } else if (dialog.objectName() == "10014" && ++themeOffers == 2) {
                               // The guide's theme dialog is cancelled; the second offer is taken.
                               selectTheme(dialog, "Ember");
                               click(dialog, 1);
                           }
                           return 1;
                       },
                       [] {
                       }});
    login.prepare();
    // "10014" appears twice: the first theme dialog, left without a choice, is followed by a box
    // and a second offer.
    QCOMPARE(opened, (QStringList{"10015", "10005", "10014", "10016", "10014"}));
    // The history question comes after the theme, before the ready note.
    QVERIFY(prompts_.boxes[0].text.startsWith("Keep the chat's history in the chat view?"));
    QCOMPARE(prompts_.boxes[1].text,
             QStringLiteral("You must select an Interface Theme for Tessel Chat 6.5"));
    // The default passed to readSwitch is the opposite of the answer, so a missing value would
    // fail the check.
    QCOMPARE(readSwitch(kKeepChatHistoryKey, !keepHistory), keepHistory);
    // This "TRUE" is what laterStartsGoStraightToTheLogin writes to skip the guide.
    QCOMPARE(readSetting(kRanOnceKey), QStringLiteral("TRUE"));
    QCOMPARE(readSetting(kBackgroundKey), QStringLiteral("ember_bg.bmp"));
    QCOMPARE(session.characterNumber, std::string("7"));
}

void ClientDialogsTest::theHistoryQuestionKeepsHistoryOnEnter() {
    QWidget owner;
    tessel::platform::MessageBoxPrompts prompts(&owner);
    // The zero-delay timer fires once ask has opened its modal box, and Return presses the default
    // button; ask returning true shows that the default keeps history.
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box != nullptr);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(prompts.ask("caption", "keep?", tessel::platform::Prompts::Icon::Question));
}

void ClientDialogsTest::laterStartsGoStraightToTheLogin() {
    // With ran-once, background and character all set, prepare opens no dialog or box and takes
    // the stored character.
    writeSetting(kRanOnceKey, "TRUE");
    writeSetting(kBackgroundKey, "midnight_bg.bmp");
    writeSetting(kCharacterKey, "12");
    SessionState session;
    ChatConnection connection;
    SignOnAttempt signOn(connection, 1);
    QStringList opened;
    LoginDialog login(session, signOn,
                      {prompts_, sounds_,
                       [&](QDialog& dialog) {
                           opened << dialog.objectName();
                           return 1;
                       },
                       [] {
                       }});
    login.prepare();
    QVERIFY(opened.isEmpty());
    QVERIFY(prompts_.boxes.empty());
    QCOMPARE(session.characterNumber, std::string("12"));
}

void ClientDialogsTest::loginLimitsAndExitQuestion() {
    SessionState session;
    ChatConnection connection;
    SignOnAttempt signOn(connection, 1);
    LoginDialog login(session, signOn, {prompts_, sounds_, runModal, [] {
                                        }});
    QCOMPARE(login.windowTitle(), QStringLiteral("Tessel Chat 6.5 Login Screen"));
    // The nickname field allows 10 characters and the host field 70.
    QCOMPARE(login.findChild<QLineEdit*>("1016")->maxLength(), 10);
    QCOMPARE(login.findChild<QLineEdit*>("1017")->maxLength(), 70);
    login.show();

    // Escape asks whether to exit; answering no keeps the login open.
    prompts_.answers = {false};
    QTest::keyClick(&login, Qt::Key_Escape);
    QCOMPARE(prompts_.boxes.back().caption, QStringLiteral("exit..."));
    QCOMPARE(prompts_.boxes.back().text, QStringLiteral("Do you wish to exit Tessel Chat 6.5?"));
    QVERIFY(login.isVisible());

    // A bad nickname is reported and the dialog stays.
    login.findChild<QLineEdit*>("1017")->setText("127.0.0.1");
    login.findChild<QLineEdit*>("1016")->setText("abc");
    // "abc" has three characters, one under the minimum; it is stored in the session even though
    // the check refuses it.
    click(login, 1);
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("error: nickname must be at least four(4) characters long."));
    QCOMPARE(session.nickname, std::string("abc"));

    // Cancel answered with yes closes the login as rejected.
    prompts_.answers = {true};
    click(login, 2);
    QVERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Rejected));
}

void ClientDialogsTest::enterInAFieldSignsOnOnce_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("enter");
    QTest::newRow("Enter in the host") << "1017" << true;
    QTest::newRow("Enter in the nickname") << "1016" << true;
    QTest::newRow("a click on Sign On") << "1016" << false;
}

void ClientDialogsTest::enterInAFieldSignsOnOnce() {
    QFETCH(QString, field);
    QFETCH(bool, enter);
    SessionState session;
    ChatConnection connection;
    SignOnAttempt signOn(connection, 1);
    LoginDialog login(session, signOn, {prompts_, sounds_, runModal, [] {
                                        }});
    login.show();
    // Waiting for the window to be active lets the key press reach the focused field.
    QVERIFY(QTest::qWaitForWindowActive(&login));
    login.findChild<QLineEdit*>("1017")->setText("127.0.0.1");
    login.findChild<QLineEdit*>("1016")->setText("abc");
    // Return in either field, or a single click, must produce exactly one error box, so the
    // sign-on ran once.
    if (enter) {
        auto* edit = login.findChild<QLineEdit*>(field);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        click(login, 1);
    }
    QCOMPARE(prompts_.boxes.size(), std::size_t{1});
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("error: nickname must be at least four(4) characters long."));
    QVERIFY(login.isVisible());
}

void ClientDialogsTest::signOnEndsTheLoginOnceConnected() {
    tessel::server::ChatListener server;
    QVERIFY(server.start(QHostAddress::LocalHost, 0));
    SessionState session;
    ChatConnection connection;
    // Targets the test server's port; the host comes from field "1017".
    SignOnAttempt signOn(connection, server.port());
    LoginDialog login(session, signOn, {prompts_, sounds_, runModal, [] {
                                        }});
    login.show();
    login.findChild<QLineEdit*>("1017")->setText("127.0.0.1");
    login.findChild<QLineEdit*>("1016")->setText("Bobby");
    auto* signOnButton = login.findChild<QPushButton*>("1");
    QTest::mouseClick(signOnButton, Qt::LeftButton);
    // The Sign On button is disabled as soon as it is clicked, before the connection is made.
    QVERIFY(!signOnButton->isEnabled());
    QCOMPARE(session.nickname, std::string("Bobby"));
    // A longer timeout covers the whole connect and login exchange.
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), 10000);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(login.findChild<QLabel*>("1018")->text(), QStringLiteral("Status: Connected"));
    QVERIFY(connection.isConnected());
    QVERIFY(sounds_.played.contains("CONNECT"));
    // No character was ever chosen: the first one stands in, so the login can be read.
    QCOMPARE(session.characterNumber, std::string("1"));
    QVERIFY(prompts_.boxes.empty());
}

void ClientDialogsTest::theLoginOffersTheServersFoundOnTheNetwork() {
    SessionState session;
    ChatConnection connection;
    SignOnAttempt signOn(connection, 6387);
    // The finder's found and lost signals are emitted by hand below to feed the dialog.
    tessel::platform::ServiceFinder finder;
    LoginDialog login(session, signOn, {prompts_, sounds_, runModal, [] {}, &finder});
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    auto* completer = login.findChild<QCompleter*>("foundServers");
    QVERIFY(completer != nullptr);
    const auto labels = [&] {
        QStringList shown;
        for (int row = 0; row < completer->model()->rowCount(); ++row) {
            shown << completer->model()->index(row, 0).data().toString();
        }
        return shown;
    };
    // Each announcement gives name, host, address, port and text records; "users=" supplies the
    // count, and "tls=" makes the entry show as encrypted.
    emit finder.found({"Tessel Chat on box", "box.local", "192.168.1.5", 6387, {"users=1"}});
    emit finder.found({"Club", "club.local", "10.0.0.3", 7000, {"tls=7443", "users=4"}});
    // This entry has no text records and does not appear in the list below.
    emit finder.found({"Near", "near.local", "fe80::1", 6387, {}});
    // The same server again, with more users: one line, brought up to date.
    emit finder.found(
        {"Tessel Chat on box", "box.local", "192.168.1.5", 6387, {"users=2", "tls=6388"}});
    QCOMPARE(labels(), (QStringList{"Club: 10.0.0.3, 4 users, encrypted",
                                    "Tessel Chat on box: 192.168.1.5, 2 users, encrypted"}));
    // lost removes a server by its name.
    emit finder.lost("Tessel Chat on box");
    QCOMPARE(labels(), QStringList{"Club: 10.0.0.3, 4 users, encrypted"});

    // The Down key in the empty host field shows them; choosing one fills the field.
    auto* host = login.findChild<QLineEdit*>("1017");
    host->setFocus();
    QTest::keyClick(host, Qt::Key_Down);
    QTRY_VERIFY(completer->popup()->isVisible());
    // Emitting activated directly picks the first row, as choosing it in the popup would.
    emit completer->activated(completer->model()->index(0, 0));
    // The chat port is named; the TLS port comes from the announcement.
    QCOMPARE(host->text(), QStringLiteral("10.0.0.3:7000"));
}

void ClientDialogsTest::aChangedIdentityIsTrustedOnlyByItsButton_data() {
    QTest::addColumn<QString>("answer"); // the button clicked, or a key pressed
    QTest::addColumn<bool>("trusted");
    QTest::newRow("Trust the new identity") << "Trust the new identity" << true;
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("Enter") << "Enter" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void ClientDialogsTest::aChangedIdentityIsTrustedOnlyByItsButton() {
    QFETCH(QString, answer);
    QFETCH(bool, trusted);
    // The host contains markup, and the checks below show it as written.
    const IdentityCheck check{IdentityCheck::Verdict::Changed, "<b>chat</b>.example.org",
                              "SHA256:AA:BB", "SHA256:CC:DD"};
    IdentityBox box(check);
    // The timer fires once exec has started the box's event loop, then answers either with a key
    // or by clicking the button whose text matches.
    QTimer::singleShot(0, &box, [&] {
        if (answer == "Enter" || answer == "Escape") {
            QTest::keyClick(&box, answer == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == answer) {
                button->click();
            }
        }
    });
    box.exec();
    // Only the "Trust the new identity" button sets trusted; Cancel, Enter and Escape all leave it
    // false.
    QCOMPARE(box.trusted(), trusted);
    // Both fingerprints and the host, as written, not as markup.
    QVERIFY(box.text().contains("The server <b>chat</b>.example.org shows another identity"));
    QVERIFY(box.informativeText().contains("SHA256:AA:BB"));
    QVERIFY(box.informativeText().contains("SHA256:CC:DD"));
    QCOMPARE(box.textFormat(), Qt::PlainText);
}

QTEST_MAIN(ClientDialogsTest)
#include "tst_client_dialogs.moc"
