/*
 * Checks PeopleList, a list widget of chat users. addPerson places a nickname at a given position,
 * with a picture chosen by character number. removeNamed drops entries by name, and
 * selectedNickname reports a single selection as the bytes the name arrived as. The helpers read
 * labels and icons back from the list items, and each test builds a fresh list. Widgets are
 * created here, so QTEST_MAIN runs the slots with an application object.
 */
#include "client/window/people_list.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessel::client;

namespace {

QStringList labels(const PeopleList& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        out << list.item(i)->text();
    }
    return out;
}

// Renders the icon at 32 by 32 and converts it to one fixed pixel format, so comparing QImages
// compares pixels rather than formats.
QImage picture(const QListWidgetItem* item) {
    return item->icon().pixmap(32, 32).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

// Uses the same format as picture so the two images compare pixel by pixel.
QImage resource(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class PeopleListTest : public QObject {
    Q_OBJECT

private slots:
    void characterNumbersPickTheirPictures_data();
    void characterNumbersPickTheirPictures();
    void entriesKeepTheOrderTheyWereAddedIn();
    void removingByNameRemovesThatNameOnly();
    void longNicknamesAreCut();
    void onlyASingleSelectionNamesSomebody();
    void namesKeepTheBytesTheyCameAs_data();
    void namesKeepTheBytesTheyCameAs();
};

void PeopleListTest::characterNumbersPickTheirPictures_data() {
    QTest::addColumn<int>("character");
    QTest::addColumn<QString>("picture");
    QTest::newRow("1") << 1 << ":/characters/1000.png";
    QTest::newRow("3") << 3 << ":/characters/1005.png";
    QTest::newRow("12") << 12 << ":/characters/1008.png";
    QTest::newRow("15") << 15 << ":/characters/1018.png";
    QTest::newRow("20") << 20 << ":/characters/1019.png";
    QTest::newRow("0 is unknown") << 0 << ":/characters/unknown.png";
    // Numbers outside 1 to 20 get the unknown picture.
    QTest::newRow("21 is unknown") << 21 << ":/characters/unknown.png";
}

void PeopleListTest::characterNumbersPickTheirPictures() {
    QFETCH(int, character);
    QFETCH(QString, picture);
    PeopleList list;
    list.addPerson(1, character, "Bob");
    QCOMPARE(::picture(list.item(0)), resource(picture));
}

void PeopleListTest::entriesKeepTheOrderTheyWereAddedIn() {
    PeopleList list;
    list.addPerson(1, 3, "Bob");
    list.addPerson(2, 12, "Alice");
    list.addPerson(3, 7, "Cy");
    QCOMPARE(labels(list), (QStringList{"Bob", "Alice", "Cy"}));
    // The first argument is a one-based position: 2 puts Dee second, and 99, past the end, appends
    // Eve.
    list.addPerson(2, 1, "Dee");
    list.addPerson(99, 1, "Eve");
    QCOMPARE(labels(list), (QStringList{"Bob", "Dee", "Alice", "Cy", "Eve"}));
}

void PeopleListTest::removingByNameRemovesThatNameOnly() {
    PeopleList list;
    for (const char* name : {"ann", "ann", "anna", "Bob", "Jo"}) {
        list.addPerson(list.count() + 1, 1, name);
    }
    // Removal ignores case and takes every entry with exactly that name, so both "ann" rows go but
    // "anna" stays.
    list.removeNamed("ANN");
    QCOMPARE(labels(list), (QStringList{"anna", "Bob", "Jo"}));
    // Names that only share a prefix with an entry, in either direction, remove nothing.
    list.removeNamed("bobby");
    list.removeNamed("Joe");
    QCOMPARE(labels(list), (QStringList{"anna", "Bob", "Jo"}));
}

void PeopleListTest::longNicknamesAreCut() {
    PeopleList list;
    list.addPerson(1, 1, std::string(40, 'x'));
    // A 40-character nickname is shown as its first 31 characters.
    QCOMPARE(list.item(0)->text(), QString(31, 'x'));
}

void PeopleListTest::onlyASingleSelectionNamesSomebody() {
    PeopleList list;
    list.addPerson(1, 1, "Bob");
    list.addPerson(2, 2, "Alice");
    QVERIFY(!list.selectedNickname());
    list.item(1)->setSelected(true);
    QCOMPARE(list.selectedNickname().value_or(""), std::string("Alice"));
    list.item(0)->setSelected(true);
    // With two entries selected, no single name is returned.
    QVERIFY(!list.selectedNickname());

    QSignalSpy requests(&list, &PeopleList::privateMessageRequested);
    // A double-click emits privateMessageRequested once, here while two entries are selected.
    emit list.itemDoubleClicked(list.item(0));
    QCOMPARE(requests.count(), 1);
}

void PeopleListTest::namesKeepTheBytesTheyCameAs_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << QByteArray("Ren\xc3\xa9"
                                         "e")
                           << QString::fromUtf8("Ren\xc3\xa9"
                                                "e");
    // Bytes that are not valid UTF-8 are read as Windows-1252, so both spellings show as the same
    // name.
    QTest::newRow("Windows-1252") << QByteArray("Ren\xe9"
                                                "e")
                                  << QString::fromUtf8("Ren\xc3\xa9"
                                                       "e");
    QTest::newRow("plain") << QByteArray("Renee") << QStringLiteral("Renee");
}

void PeopleListTest::namesKeepTheBytesTheyCameAs() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    PeopleList list;
    list.addPerson(1, 1, bytes.toStdString());
    QCOMPARE(list.item(0)->text(), shown);
    list.item(0)->setSelected(true);
    // The selection gives back the bytes as they came, not the displayed text re-encoded.
    QCOMPARE(QByteArray::fromStdString(list.selectedNickname().value_or("")), bytes);
    // Removal by the lowered bytes still matches the entry, case ignored, and empties the list.
    list.removeNamed(bytes.toLower().toStdString());
    QCOMPARE(list.count(), 0);
}

QTEST_MAIN(PeopleListTest)
#include "tst_people_list.moc"
