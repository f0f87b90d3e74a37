/*
 * Checks that every text the user reads goes through Qt translation. It installs a translator that
 * wraps every text it returns in guillemets, then looks for text without that mark. untranslatedIn
 * walks a widget's window title, labels, buttons, group boxes, accessible names and menu items,
 * and reports each unmarked, non-blank text with its class and object name. The translator has to
 * be installed in initTestCase, before any window or dialog is built. The last test checks that
 * localText puts values into %-markers byte for byte.
 */
#include "client/dialogs/about_dialog.h"
#include "client/dialogs/chat_dialogs.h"
#include "client/dialogs/identity_box.h"
#include "client/dialogs/login_dialog.h"
#include "client/session/dialog_lines.h"
#include "client/session/local_text.h"
#include "client/session/menu_commands.h"
#include "client/window/main_window.h"
#include "platform/user_paths.h"
#include "tessel/version.h"
#include "tests/support/recording_prompts.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace tessel::client;

namespace {

// Stands in for a language: every text it is asked for comes back marked, so a
// text that never asks shows up unmarked.
class MarkingTranslator : public QTranslator {
public:
    // An empty or null source gives a null string, so blank texts stay blank and unmarked. Every
    // other text comes back wrapped in « and ».
    QString translate(const char*, const char* source, const char*, int) const override {
        return source == nullptr || *source == '\0'
                   ? QString()
                   : QStringLiteral("\u00ab") + QString::fromUtf8(source) +
                         QStringLiteral("\u00bb");
    }
    // A QTranslator with nothing loaded reports itself empty. This one answers every text, so it
    // says otherwise.
    bool isEmpty() const override { return false; }
};

// Only the opening guillemet is looked for, so a text that merely includes a translated part also
// counts as marked.
bool marked(const QString& text) {
    return text.contains(QChar(0x00ab));
}

// The texts of window that a user reads and that did not go through translation.
QStringList untranslatedIn(QWidget& window) {
    QStringList untranslated;
    const auto check = [&untranslated](const QString& text, const QObject& where) {
        // The program's name and version is a name, the same in every language.
        const bool name = text == QLatin1String(tessel::version::kChatTitle);
        // Blank texts are skipped, since an empty label or button is not something the user reads.
        if (!text.trimmed().isEmpty() && !marked(text) && !name) {
            untranslated << QStringLiteral("%1 \"%2\": %3")
                                .arg(QString::fromLatin1(where.metaObject()->className()),
                                     where.objectName(), text);
        }
    };
    check(window.windowTitle(), window);
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        check(label->text(), *label);
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        check(button->text(), *button);
    }
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) {
        check(box->title(), *box);
    }
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        check(widget->accessibleName(), *widget);
    }
    for (const QMenu* menu : window.findChildren<QMenu*>()) {
        check(menu->title(), *menu);
        for (const QAction* action : menu->actions()) {
            // Separators carry no text, so they are left out rather than reported.
            if (!action->isSeparator()) {
                check(action->text(), *action);
            }
        }
    }
    return untranslated;
}

} // namespace

class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsAndDialogsAskForTheirTexts();
    void messagesAskForTheirTextsAndKeepTheirNames();
    void valuesGoIntoATextByteForByte_data();
    void valuesGoIntoATextByteForByte();

private:
    MarkingTranslator translator_;
    QTemporaryDir home_;
    RecordingPrompts prompts_;
    RecordingSoundPlayer sounds_;
    SessionState session_{"Bob", "7", "The Lobby", {}, {}, false, {}, {}, {}};
    // The outbox throws away every line sent, so opening dialogs can never reach a network.
    Outbox outbox_{session_, [](const std::string&) {
                   }};
};

void TranslationTest::initTestCase() {
    // Before any window exists: dialog tables are read once.
    QCoreApplication::installTranslator(&translator_);
    qputenv("XDG_CONFIG_HOME", home_.path().toUtf8());
    // The themes folder is made under the temporary config home, so window code that looks for
    // themes finds a folder there.
    QDir().mkpath(tessel::platform::themesFolder());
}

// The main window, login dialog, about box and identity box are only built and scanned, never
// shown.
void TranslationTest::windowsAndDialogsAskForTheirTexts() {
    MainWindow window(session_, MainWindowServices{prompts_, sounds_, [] { return 1; },
                                                   [](const QString&) { return QString(); },
                                                   [](const QUrl&) {
                                                   }});
    ChatConnection connection;
    SignOnAttempt signOn(connection, 1);
    LoginDialog login(session_, signOn, {prompts_, sounds_, runModal, [] {
                                         }});
    AboutDialog about;
    IdentityBox identity(
        IdentityCheck{IdentityCheck::Verdict::Changed, "box", "SHA256:AA", "SHA256:BB"});
    for (QWidget* shown : std::initializer_list<QWidget*>{&window, &login, &about, &identity}) {
        const QStringList untranslated = untranslatedIn(*shown);
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QStringLiteral("; "))));
    }

    RoomChange roomChange(session_, outbox_);
    QStringList untranslated;
    ChatDialogs dialogs(window, session_,
                        ChatDialogs::Services{prompts_, outbox_, roomChange, [&](QDialog& dialog) {
                                                  untranslated << untranslatedIn(dialog);
                                                  return int(QDialog::Rejected);
                                              }});
    for (const int command : {kEnterNewRoom, kOnlineChecker, kYell, kAction, kPrivateMessage}) {
        dialogs.open(command);
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QStringLiteral("; "))));
}

void TranslationTest::messagesAskForTheirTextsAndKeepTheirNames() {
    // A two-letter nickname fails the length check, and the error it gives has to come out marked.
    const auto error = checkSignOnInput(QStringLiteral("box"), QStringLiteral("ab"));
    QVERIFY(error.has_value());
    QVERIFY(marked(error->text));
    // A name put into a translated line keeps its bytes, even ones that are not UTF-8.
    const std::string room = "Caf\xe9";
    const std::string line = nowChattingIn(room);
    QVERIFY(marked(QString::fromStdString(line)));
    // The raw 0xe9 byte, which is not UTF-8, must still sit between quotes in the line.
    QVERIFY(line.find("\"Caf\xe9\"") != std::string::npos);
}

void TranslationTest::valuesGoIntoATextByteForByte_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("in order") << QByteArray("%1 meets %2") << QByteArray("Ann") << QByteArray("Bob")
                              << QByteArray("Ann meets Bob");
    QTest::newRow("a translation may turn them round")
        << QByteArray("%2 meets %1") << QByteArray("Ann") << QByteArray("Bob")
        << QByteArray("Bob meets Ann");
    // A name is put in as it is and never read for markers itself.
    QTest::newRow("a name holding a marker") << QByteArray("%1 meets %2") << QByteArray("%2")
                                             << QByteArray("Bob") << QByteArray("%2 meets Bob");
    QTest::newRow("bytes that are not UTF-8") << QByteArray("in %1") << QByteArray("Caf\xe9\x81")
                                              << QByteArray() << QByteArray("in Caf\xe9\x81");
    // Only two values are given, so %3 has nothing to fill it and stays, as does a % with no digit
    // after it.
    QTest::newRow("a marker without a value stays")
        << QByteArray("%1 and %3 and %") << QByteArray("x") << QByteArray("y")
        << QByteArray("x and %3 and %");
}

void TranslationTest::valuesGoIntoATextByteForByte() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, expected);
    // localText takes the text as a QString and the values as std::strings and returns a
    // std::string. Comparing bytes catches any decoding of the values on the way.
    QCOMPARE(QByteArray::fromStdString(
                 localText(QString::fromUtf8(text), {first.toStdString(), second.toStdString()})),
             expected);
}

QTEST_MAIN(TranslationTest)
#include "tst_translation.moc"
