// Unusual input through the contact and group dialogs, as a user pastes it:
// every text is stored exactly (read back from the file byte for byte),
// comes back whole when the row is opened again, and survives an ОК left
// unchanged; a birthday that is not a day of the year is refused with the
// message and nothing is stored; the filter and the search take their text
// literally; what the detail line and the tree show of a long text is cut on
// a whole character while the row keeps all of it.
#include "Application.h"
#include "BadTexts.h"
#include "MainWindowFixture.h"
#include "MaskEdit.h"
#include "ModalAnswer.h"
#include "Paste.h"
#include "ShownText.h"
#include "StoredBytes.h"
#include "TempDatabase.h"
#include "TextBox.h"
#include "frmFolder.h"
#include "frmPrivate.h"
#include "frmSearch.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The contact dialog's boxes and the columns they fill.
const QList<QPair<QString, QString>> kFields = {{"txtFullname", "FULLNAME"}, {"txtPHONE", "PHONE"},
                                                {"txtADRESS", "ADRESS"},     {"txtWORK", "WORKPHONE"},
                                                {"txtINTERNET", "INTERNET"}, {"txtKOMMENTARY", "KOMMENTARY"}};

// What a box gives back as its field's value: the line edit its text, a
// multi-line box what the dialog stores for it.
QString fieldValue(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        return line->text();
    }
    return frmPrivate::text(qobject_cast<QPlainTextEdit*>(box));
}

// Types `typed` into the birthday field from its start.
void typeBirthday(frmPrivate* d, const QString& typed)
{
    d->mskBIRTHDAY->setFocus();
    d->mskBIRTHDAY->setCursorPosition(0);
    QTest::keyClicks(d->mskBIRTHDAY, typed);
}

} // namespace

class TestDirectoryInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void contactTextsAreStoredExactly_data();
    void contactTextsAreStoredExactly();
    void groupNamesAreStoredExactly_data();
    void groupNamesAreStoredExactly();
    void birthdayIsStoredOrRefused_data();
    void birthdayIsStoredOrRefused();
    void filterAndSearchTakeTheTextLiterally_data();
    void filterAndSearchTakeTheTextLiterally();
    void detailLineIsCutOnAWholeCharacter_data();
    void detailLineIsCutOnAWholeCharacter();
    void treeShowsALongGroupNameCut();
    void shiftEnterInAContactBoxIsALineBreak_data();
    void shiftEnterInAContactBoxIsALineBreak();
};

void TestDirectoryInput::initTestCase()
{
    SetUpApplication(*qApp);
}

void TestDirectoryInput::cleanup()
{
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestDirectoryInput::contactTextsAreStoredExactly_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("stored");
    for (const BadText& bad : badTexts()) {
        for (const auto& [box, column] : kFields) {
            // The second megabyte only in the line edit and in one box of the
            // five alike, to keep the run short.
            if (bad.text.size() > 100000 && bad.text.contains(QChar(0xD83D)) && box != QLatin1String("txtFullname") &&
                box != QLatin1String("txtKOMMENTARY")) {
                continue;
            }
            QTest::addRow("%s, %s", bad.name, qPrintable(box)) << box << column << bad.text << bad.text;
        }
    }
    // A multi-line box shows every kind of line break alike and stores "\n";
    // the one-line name keeps them as they came.
    for (const auto& [box, column] : kFields) {
        const QString breaks = lineBreaksOfEveryKind();
        QTest::addRow("line breaks, %s", qPrintable(box))
            << box << column << breaks << (box == QLatin1String("txtFullname") ? breaks : BoxLineBreaks(breaks));
    }
}

void TestDirectoryInput::contactTextsAreStoredExactly()
{
    QFETCH(QString, box);
    QFETCH(QString, column);
    QFETCH(QString, pasted);
    QFETCH(QString, stored);
    TempDatabase db;
    auto w = openMain();

    ModalAnswer add = answerNextModal([&](QWidget* modal) {
        if (box != QLatin1String("txtFullname")) {
            paste(modal->findChild<QWidget*>(QStringLiteral("txtFullname")), QStringLiteral("Имя"));
        }
        paste(modal->findChild<QWidget*>(box), pasted);
        qobject_cast<frmPrivate*>(modal)->cmdOK->click();
    });
    w->mnuMainAddPrivate_Click();
    QVERIFY(add.wasShown());
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 1);
    QCOMPARE(storedHex(db, "TBL_PRIVATE", column), hexOf(stored));

    // Opened again, the dialog holds the stored text; ОК unchanged stores it again as it is.
    QVERIFY(w->listView()->count() == 1);
    w->listView()->selectPosition(1);
    QString shown;
    ModalAnswer edit = answerNextModal([&](QWidget* modal) {
        shown = fieldValue(modal->findChild<QWidget*>(box));
        qobject_cast<frmPrivate*>(modal)->cmdOK->click();
    });
    w->mnuMainRedakt_Click();
    QVERIFY(edit.wasShown());
    QVERIFY2(shown == stored, "the dialog does not give back the stored text");
    QCOMPARE(storedHex(db, "TBL_PRIVATE", column), hexOf(stored));
}

void TestDirectoryInput::groupNamesAreStoredExactly_data()
{
    QTest::addColumn<QString>("name");
    for (const BadText& bad : badTexts()) {
        QTest::newRow(bad.name) << bad.text;
    }
    QTest::newRow("line breaks") << lineBreaksOfEveryKind();
}

void TestDirectoryInput::groupNamesAreStoredExactly()
{
    QFETCH(QString, name);
    TempDatabase db;
    auto w = openMain();

    ModalAnswer add = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmFolder*>(modal);
        paste(d->txtFullname, name);
        d->cmdOK->click();
    });
    w->mnuMainAddFolder_Click();
    QVERIFY(add.wasShown());
    QCOMPARE(storedHex(db, "TBL_FOLDERS", "FULLNAME"), hexOf(name));

    // The root's list shows the group; renaming it unchanged keeps the name.
    QCOMPARE(w->listView()->count(), 1);
    w->listView()->selectPosition(1);
    QString shown;
    ModalAnswer rename = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmFolder*>(modal);
        shown = d->txtFullname->text();
        d->cmdOK->click();
    });
    w->mnuMainRedakt_Click();
    QVERIFY(rename.wasShown());
    QVERIFY2(shown == name, "the dialog does not give back the stored name");
    QCOMPARE(storedHex(db, "TBL_FOLDERS", "FULLNAME"), hexOf(name));
}

void TestDirectoryInput::birthdayIsStoredOrRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // "<null>" for none, empty when refused
    QTest::newRow("none") << ""
                          << "<null>";
    QTest::newRow("leap day") << "2902"
                              << "2000-02-29";
    QTest::newRow("new year") << "0101"
                              << "2000-01-01";
    QTest::newRow("last day") << "3112"
                              << "2000-12-31";
    QTest::newRow("31 February") << "3102"
                                 << "";
    QTest::newRow("30 February") << "3002"
                                 << "";
    QTest::newRow("31 April") << "3104"
                              << "";
    QTest::newRow("day 0") << "0005"
                           << "";
    QTest::newRow("month 0") << "0500"
                             << "";
    QTest::newRow("month 13") << "1213"
                              << "";
    QTest::newRow("99.99") << "9999"
                           << "";
    QTest::newRow("half filled") << "1_0"
                                 << "";
    QTest::newRow("day only") << "05"
                              << "";
    QTest::newRow("letters and signs") << "ab.-%"
                                       << "<null>"; // the mask takes none of them
}

void TestDirectoryInput::birthdayIsStoredOrRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TempDatabase db;
    auto w = openMain();
    ModalAnswer message(std::make_shared<ModalAnswer::State>());
    QString shownAfter;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmPrivate*>(modal);
        paste(d->txtFullname, QStringLiteral("Имя"));
        if (typed == QLatin1String("1_0")) {
            d->mskBIRTHDAY->setMaskedText(QStringLiteral("1_.0_"));
        } else {
            typeBirthday(d, typed);
        }
        if (stored.isEmpty()) {
            message = answerNextModal(Qt::Key_Enter);
        }
        d->cmdOK->click();
        if (message.wasShown()) {
            shownAfter = d->mskBIRTHDAY->maskedText();
            d->cmdCancel->click();
        }
    });
    w->mnuMainAddPrivate_Click();
    QVERIFY(dialog.wasShown());
    if (stored.isEmpty()) {
        QVERIFY(message.wasShown());
        QCOMPARE(message.title(), QStringLiteral("Ошибка"));
        QCOMPARE(message.text(), QStringLiteral("Укажите дату в формате ДД:ММ"));
        QCOMPARE(message.icon(), QMessageBox::Information);
        QVERIFY(!shownAfter.isEmpty() && shownAfter != QLatin1String("__.__")); // what was typed stays
        QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
    } else {
        QCOMPARE(db.rows("SELECT FULLNAME, BIRTHDAY FROM TBL_PRIVATE"), QStringList{"Имя|" + stored});
    }
}

void TestDirectoryInput::filterAndSearchTakeTheTextLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed"); // by the filter, in name order
    QTest::addColumn<QString>("found");      // the first row "Искать" selects; empty: none
    const QStringList none;
    QTest::newRow("percent") << "%" << QStringList{"100%"} << "100%";
    QTest::newRow("underscore") << "_" << QStringList{"a_b"} << "a_b";
    QTest::newRow("percent and underscore") << "%_" << none << "";
    QTest::newRow("backslash") << "\\" << QStringList{"a\\b"} << "a\\b";
    QTest::newRow("apostrophe") << "'" << QStringList{"O'Brien"} << "O'Brien";
    QTest::newRow("quotation mark") << "\"" << QStringList{"x\"y"} << "x\"y";
    QTest::newRow("nul") << QString(QChar(0)) << QStringList{QString::fromUtf16(u"n\0l", 3)}
                         << QString::fromUtf16(u"n\0l", 3);
    QTest::newRow("emoji") << QString::fromUtf16(u"😀") << QStringList{QString::fromUtf16(u"smile😀")}
                           << QString::fromUtf16(u"smile😀");
    QTest::newRow("statement") << "' OR 1=1 --" << none << "";
}

void TestDirectoryInput::filterAndSearchTakeTheTextLiterally()
{
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    QFETCH(QString, found);
    TempDatabase db;
    const QStringList names{
        "100%", "a_b", "a\\b", "O'Brien", "x\"y", QString::fromUtf16(u"n\0l", 3), QString::fromUtf16(u"smile😀"), "zzz"};
    for (const QString& name : names) {
        db.addContact(0, name);
    }
    auto w = openMain();
    const QString first = w->listView()->selectedItem().text;
    QString selected;
    ModalAnswer search = answerNextModal([&](QWidget* modal) {
        auto* s = qobject_cast<frmSearch*>(modal);
        paste(s->txtFind, text);
        s->cmdSearsh->click();
        selected = w->listView()->count() ? w->listView()->selectedItem().text : QString();
        const int before = w->listView()->selectedPosition();
        s->cmdSearsh->click(); // a second press finds nothing further and moves nothing
        QCOMPARE(w->listView()->selectedPosition(), before);
        s->cmdFilter->click();
        QTest::keyClick(s->txtFind, Qt::Key_Escape);
    });
    w->mnuMainSearch_Click();
    QVERIFY(search.wasShown());
    QStringList expected = listed;
    std::sort(expected.begin(), expected.end());
    QStringList shown = texts(*w);
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, expected);
    if (found.isEmpty()) {
        QCOMPARE(selected, first); // nothing found: the selection stays where it was
    } else {
        QCOMPARE(selected, found);
    }
}

void TestDirectoryInput::detailLineIsCutOnAWholeCharacter_data()
{
    // The name fills the detail line up to just before the cut; what comes
    // then straddles it.
    QTest::addColumn<QString>("straddling");
    QTest::addColumn<int>("kept"); // code units of it before the cut
    QTest::newRow("surrogate pair") << QString::fromUtf16(u"😀") << 0;
    QTest::newRow("letter and combining marks") << QString::fromUtf16(u"e\u0301\u0302") << 0;
    QTest::newRow("family of three") << QString::fromUtf16(u"👨\u200D👩\u200D👧") << 0;
    QTest::newRow("flag") << QString::fromUtf16(u"🇷🇺") << 0;
    QTest::newRow("two plain letters") << QStringLiteral("жж") << 1;
}

void TestDirectoryInput::detailLineIsCutOnAWholeCharacter()
{
    QFETCH(QString, straddling);
    QFETCH(int, kept);
    TempDatabase db;
    const QString name = QString(kShownLength - 1, QChar(u'я')) + straddling + QString(1'000'000, QChar(u'ю'));
    const QString phone = QString(1'000'000, QChar(u'7'));
    db.addContact(0, name, {}, {phone});
    auto w = openMain();
    QVERIFY(chooseRow(*w, name));

    const QString shown = w->lblFull()->text();
    QCOMPARE(shown, name.left(kShownLength - 1 + kept) + QChar(0x2026));
    // The row keeps everything, and the dialog shows it whole.
    QCOMPARE(w->listView()->selectedItem().text, name);
    QString inDialog, phoneInDialog, caption;
    ModalAnswer edit = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmPrivate*>(modal);
        inDialog = d->txtFullname->text();
        phoneInDialog = frmPrivate::text(d->txtPHONE);
        caption = d->windowTitle();
        d->cmdCancel->click();
    });
    w->mnuMainRedakt_Click();
    QVERIFY(edit.wasShown());
    QVERIFY(inDialog == name);
    QVERIFY(phoneInDialog == phone);
    QCOMPARE(caption, shown); // the caption is cut the same way
}

void TestDirectoryInput::treeShowsALongGroupNameCut()
{
    TempDatabase db;
    const QString name = QString(1'000'000, QChar(u'Г')) + QStringLiteral("конец");
    const qint64 id = db.addGroup(name);
    auto w = openMain();
    QVERIFY(w->treeView()->selectKey(QStringLiteral("FLD%1").arg(id)));
    const QModelIndex node = w->treeView()->currentIndex();
    const QString shown = node.data(Qt::DisplayRole).toString();
    QCOMPARE(shown, name.left(kShownLength) + QChar(0x2026));
    QCOMPARE(node.data(Qt::ToolTipRole).toString(), shown);

    // The rename dialog gets the whole name, from the list row.
    QVERIFY(w->treeView()->selectKey(QStringLiteral("FLD0")));
    w->TreeView_NodeClick(QStringLiteral("FLD0"));
    QVERIFY(chooseRow(*w, name));
    QString inDialog;
    ModalAnswer rename = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmFolder*>(modal);
        inDialog = d->txtFullname->text();
        d->cmdCancel->click();
    });
    w->mnuMainRedakt_Click();
    QVERIFY(rename.wasShown());
    QVERIFY(inDialog == name);
}

void TestDirectoryInput::shiftEnterInAContactBoxIsALineBreak_data()
{
    QTest::addColumn<QString>("box");
    for (const auto& [box, column] : kFields) {
        if (box != QLatin1String("txtFullname")) { // a line edit: no line breaks at all
            QTest::newRow(qPrintable(box)) << box;
        }
    }
}

void TestDirectoryInput::shiftEnterInAContactBoxIsALineBreak()
{
    QFETCH(QString, box);
    frmPrivate dialog;
    auto* edit = dialog.findChild<QPlainTextEdit*>(box);
    QVERIFY(edit);
    QString stored[2];
    for (const Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
        frmPrivate::setText(edit, QStringLiteral("раз"));
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_Return, modifier);
        edit->insertPlainText(QStringLiteral("два"));
        stored[modifier == Qt::ShiftModifier] = fieldValue(edit);
    }
    QCOMPARE(stored[0], QStringLiteral("раз\nдва"));
    QCOMPARE(stored[1], stored[0]); // Shift+Enter stores what Enter does
}

QTEST_MAIN(TestDirectoryInput)
#include "TestDirectoryInput.moc"
