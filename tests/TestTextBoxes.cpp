// What a one-line display shows of a long text (cut on a whole character),
// and the multi-line boxes: fast with lines of megabytes, and giving back
// every character they hold.
#include "ModalAnswer.h"
#include "ShownText.h"
#include "ShownTextBox.h"
#include "TextBox.h"
#include "frmAlert.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

// Qt Test runs these private slots in the order declared. A slot X with an X_data beside it runs
// once for each row added there, and the names given to QFETCH must match the columns. Box
// contents are compared through BoxText, and the clipboard is the real one of the application, so
// each test that pastes sets it first.
class TestTextBoxes : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void shownTextCutsOnAWholeCharacter_data();
    void shownTextCutsOnAWholeCharacter();
    void longLinesBreakAnywhere_data();
    void longLinesBreakAnywhere();
    void shortTextsBreakAtWordsAgain();
    void megabyteBoxStaysWhole_data();
    void megabyteBoxStaysWhole();
    void boxGivesBackEveryCharacter_data();
    void boxGivesBackEveryCharacter();
    void alertShowsALongNameWhole();
    void shownTextBoxGivesBackTheTextWithoutItsCuts_data();
    void shownTextBoxGivesBackTheTextWithoutItsCuts();
    void shiftEnterBreaksTheLineAsEnterDoes_data();
    void shiftEnterBreaksTheLineAsEnterDoes();
};

void TestTextBoxes::cleanup()
{
    // Qt Test calls this after each test function and after each data row, so a non-zero count
    // fails the row that has just run and not a later one.
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestTextBoxes::shownTextCutsOnAWholeCharacter_data()
{
    // `text` is cut at 10; what is shown is its first `kept` code units and "…".
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kept"); // -1: shown whole
    const QString nine(9, QChar(u'я'));
    QTest::newRow("shorter") << QStringLiteral("короткий") << -1;
    QTest::newRow("exactly the limit") << QString(10, QChar(u'я')) << -1;
    QTest::newRow("one more") << QString(11, QChar(u'я')) << 10;
    // The pair takes units 9 and 10, counted from zero. A cut at 10 would keep its high half
    // alone, so the cut moves back to 9.
    QTest::newRow("surrogate pair across the cut") << nine + QString::fromUtf16(u"😀x") << 9;
    // Eight letters and the pair make exactly 10 units, so here the cut must not move back.
    QTest::newRow("surrogate pair before the cut") << QString(8, QChar(u'я')) + QString::fromUtf16(u"😀xx") << 10;
    QTest::newRow("combining marks across the cut") << nine + QString::fromUtf16(u"e\u0301\u0302x") << 9;
    // The letter is unit 9 and its mark unit 10: the cut would fall between them and leave the
    // letter without its accent.
    QTest::newRow("combining mark just after the cut") << nine + QString::fromUtf16(u"ж\u0301x") << 9;
    // Three emoji of two units each and two joiners make one character of 8 units, which starts
    // before the cut and ends well after it.
    QTest::newRow("family across the cut") << nine + QString::fromUtf16(u"👨\u200D👩\u200D👧x") << 9;
    QTest::newRow("flag across the cut") << nine + QString::fromUtf16(u"🇷🇺x") << 9;
    // A flag is two regional indicators, four units in all. 6 + 4 = 10, so the cut is right only
    // if the indicators are counted off in pairs; the row above has its cut inside such a pair.
    QTest::newRow("two flags, the cut between them") << QString(6, QChar(u'я')) + QString::fromUtf16(u"🇷🇺🇷🇺x") << 10;
    QTest::newRow("line break pair across the cut") << nine + QStringLiteral("\r\nx") << 9;
    // The mark is a surrogate pair of its own, so looking at the single unit after the cut shows a
    // high surrogate and not a mark. The whole code point has to be read.
    QTest::newRow("mark outside the basic plane just after the cut") << nine + QString::fromUtf16(u"ж\U0001D165x") << 9;
    // The only character is longer than the limit, so there is no place to cut but the start, and
    // the "…" stands alone.
    QTest::newRow("one character made of marks alone")
        << QString::fromUtf16(u"a\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301") << 0;
}

void TestTextBoxes::shownTextCutsOnAWholeCharacter()
{
    QFETCH(QString, text);
    QFETCH(int, kept);
    const QString shown = ShownText(text, 10);
    // Only a negative value means "shown whole". A `kept` of 0 is a real cut, where text.left(0)
    // is empty and just the "…" is expected.
    if (kept < 0) {
        QCOMPARE(shown, text);
    } else {
        QCOMPARE(shown, text.left(kept) + QChar(0x2026));
    }
}

void TestTextBoxes::longLinesBreakAnywhere_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("anywhere");
    const QString longLine = QString(kLongLine + 1, QChar(u'ж'));
    // 14 characters, 100,000 times: 1,400,000 in all, but no line is longer than 13. The limit is
    // on one line, not on the whole text.
    const QString manyLines = QStringLiteral("строка текста\n").repeated(100000);
    for (const char* how : {"set", "setPlainText", "paste", "insert"}) {
        QTest::addRow("%s, one line too long", how) << how << longLine << true;
        QTest::addRow("%s, a line just short enough", how) << how << QString(kLongLine - 1, QChar(u'ж')) << false;
        QTest::addRow("%s, a megabyte of short lines", how) << how << manyLines << false;
        QTest::addRow("%s, a long line among short ones", how)
            << how << QStringLiteral("a\n") + longLine + QStringLiteral("\r\nb") << true;
        // Spaces do not make a line short: this one is 6 * kLongLine units long, though it could
        // be broken after every word.
        QTest::addRow("%s, words without a line break", how)
            << how << QStringLiteral("слово ").repeated(kLongLine) << true;
    }
}

void TestTextBoxes::longLinesBreakAnywhere()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(bool, anywhere);
    QPlainTextEdit box;
    KeepLongLinesFast(&box);
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Only "set" goes through SetBoxText. The other three change the box by its own methods, so
    // the mode has to follow the contents however they got there.
    if (how == QLatin1String("set")) {
        SetBoxText(&box, text);
    } else if (how == QLatin1String("setPlainText")) {
        box.setPlainText(text);
    } else if (how == QLatin1String("paste")) {
        // The text ends in a line break and the cursor goes to the end, so the pasted text gets a
        // line to itself. Pasted at the start, the line of kLongLine - 1 would join "начало",
        // become kLongLine + 5 long and no longer be the short case.
        box.setPlainText(QStringLiteral("начало\n"));
        box.moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(text);
        box.paste();
    } else {
        box.insertPlainText(text);
    }
    QCOMPARE(box.wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestTextBoxes::shortTextsBreakAtWordsAgain()
{
    QPlainTextEdit box;
    // WordWrap differs from the mode a new box has, so a return to Qt's default instead of the
    // mode found here would be noticed.
    box.setWordWrapMode(QTextOption::WordWrap); // the box's own way is kept
    KeepLongLinesFast(&box);
    const QString longLine = QString(100000, QChar(u'ж'));

    SetBoxText(&box, longLine);
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAnywhere);
    SetBoxText(&box, QStringLiteral("короткий текст"));
    QCOMPARE(box.wordWrapMode(), QTextOption::WordWrap);

    // Everything deleted and typed anew: the box is short again.
    box.setPlainText(longLine);
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAnywhere);
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAnywhere); // nothing typed yet
    QTest::keyClicks(&box, QStringLiteral("da"));
    QCOMPARE(box.wordWrapMode(), QTextOption::WordWrap);

    // Undo brings the long line back.
    box.setPlainText(QString());
    // Inserted, not set: setPlainText clears the undo history, and the long line could not be
    // brought back.
    box.insertPlainText(longLine);
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCOMPARE(box.wordWrapMode(), QTextOption::WordWrap);
    // How many undo steps the typing and the deletion make is left to Qt, so up to three are
    // tried. The loop stops as soon as the line is back, since one more step would undo the
    // insertion itself.
    for (int i = 0; i < 3 && box.toPlainText() != longLine; ++i) {
        box.undo();
    }
    QVERIFY(box.toPlainText() == longLine);
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAnywhere);

    // A box that already holds a long text when it is first watched.
    QPlainTextEdit filled;
    filled.setPlainText(QString(2 * kLongLine, QChar(u'ж')));
    KeepLongLinesFast(&filled);
    QCOMPARE(filled.wordWrapMode(), QTextOption::WrapAnywhere);
}

void TestTextBoxes::megabyteBoxStaysWhole_data()
{
    // Broken at word boundaries, each of these takes Qt minutes to lay out;
    // the test's time limit catches a box that does so.
    QTest::addColumn<QString>("text");
    // Each row is 1,000,000 code units without a line break; the other two repeat a two-unit
    // character 500,000 times, so half of all positions lie inside a character.
    QTest::newRow("unbroken") << QString(1'000'000, QChar(u'ж'));
    QTest::newRow("emoji") << QString::fromUtf16(u"😀").repeated(500'000);
    QTest::newRow("combining marks") << QString::fromUtf16(u"e\u0301").repeated(500'000);
}

void TestTextBoxes::megabyteBoxStaysWhole()
{
    QFETCH(QString, text);
    QPlainTextEdit box;
    box.resize(400, 200);
    KeepLongLinesFast(&box);
    box.show();
    // The text is laid out and painted for a window on the screen, so the box must be exposed
    // before the repaints below mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QApplication::clipboard()->setText(text);
    box.paste();
    box.repaint();
    QVERIFY(BoxText(&box) == text);
    SetBoxText(&box, text + QStringLiteral("конец"));
    // Showing the end of the text needs the layout of the line down to its last character, not
    // only of the part seen first.
    box.moveCursor(QTextCursor::End);
    box.ensureCursorVisible();
    box.repaint();
    QVERIFY(BoxText(&box) == text + QStringLiteral("конец"));
    box.hide();
}

void TestTextBoxes::boxGivesBackEveryCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("back");
    // A null `back` stands for "the same as text". QPlainTextEdit::toPlainText would turn U+00A0
    // into a plain space, and U+2028 of the next row into a line feed, so these rows fail if
    // BoxText merely returns that.
    QTest::newRow("no-break spaces") << QString::fromUtf16(u"5\u00A0000\u202Fруб.") << QString();
    QTest::newRow("line separator") << QString::fromUtf16(u"раз\u2028два") << QString();
    // The length is given because fromUtf16 would otherwise stop at the NUL and leave just "a".
    QTest::newRow("nul and control characters") << QString::fromUtf16(u"a\0b\x01\x1b\t", 6) << QString();
    QTest::newRow("emoji and marks") << QString::fromUtf16(u"😀 🇷🇺 e\u0301") << QString();
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc\rd") << QStringLiteral("a\nb\nc\nd");
    QTest::newRow("paragraph separator") << QString::fromUtf16(u"a\u2029b") << QStringLiteral("a\nb");
}

void TestTextBoxes::boxGivesBackEveryCharacter()
{
    QFETCH(QString, text);
    QFETCH(QString, back);
    if (back.isNull()) {
        back = text;
    }
    // BoxLineBreaks works on the string alone and must foretell what a box gives back; the test of
    // ShownTextBox below takes its expected text from it.
    QCOMPARE(BoxLineBreaks(text), back);
    QPlainTextEdit box;
    SetBoxText(&box, text);
    QCOMPARE(BoxText(&box), back);
    QPlainTextEdit pasted;
    QApplication::clipboard()->setText(text);
    pasted.paste();
    QCOMPARE(BoxText(&pasted), back);
}

void TestTextBoxes::alertShowsALongNameWhole()
{
    const QString line = QStringLiteral("5 март - День рождения у ") + QString(1'000'000, QChar(u'ж'));
    auto* alert = new frmAlert(line);
    alert->show();
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    alert->repaint();
    // The box is found by its object name, so renaming txtAlert in the form means changing it here
    // too.
    auto* box = alert->findChild<QPlainTextEdit*>(QStringLiteral("txtAlert"));
    QCOMPARE(box->wordWrapMode(), QTextOption::WrapAnywhere);
    QVERIFY(alert->text() == line);
    alert->close();
}

void TestTextBoxes::shownTextBoxGivesBackTheTextWithoutItsCuts_data()
{
    QTest::addColumn<QString>("text");
    const QString unbroken(20'000, QChar(u'ж'));
    const QString words = QStringLiteral("слово ").repeated(4000);
    QTest::newRow("short") << QStringLiteral("короткий\r\nтекст");
    QTest::newRow("a line just short enough") << QString(kLongLine / 2, QChar(u'ж'));
    QTest::newRow("a line of letters") << unbroken;
    QTest::newRow("a line of words") << words + QStringLiteral("конец");
    // The leading "a" puts each pair at an odd offset, so a cut at any even offset up to the last
    // pair's falls inside a pair. The text is 1 + 12,000 + 1 units long.
    QTest::newRow("surrogate pairs, a cut in the middle of one")
        << QStringLiteral("a") + QString::fromUtf16(u"😀").repeated(6000) + QStringLiteral("z");
    // Characters of three units after the "x" start at 1, 4, 7 and so on; a cut at any other
    // offset among them would part a letter from its marks.
    QTest::newRow("letters with two marks each")
        << QStringLiteral("x") + QString::fromUtf16(u"e\u0301\u0302").repeated(4000) + QStringLiteral("z");
    QTest::newRow("long lines among line breaks of every kind") << QStringLiteral("раз\r\n") + unbroken +
                                                                       QStringLiteral("\rдва\n") + words +
                                                                       QString::fromUtf16(u"\u2029три\r\n\r\nz");
    QTest::newRow("no-break spaces and a line separator in a long line")
        << QStringLiteral("a") + QString::fromUtf16(u"ж\u00A0ж\u2028").repeated(3000) + QStringLiteral("z");
}

void TestTextBoxes::shownTextBoxGivesBackTheTextWithoutItsCuts()
{
    QFETCH(QString, text);
    const QString back = BoxLineBreaks(text);
    ShownTextBox box;
    SetUpMultiLineBox(&box);
    box.resize(400, 100);
    // The box breaks long lines by cuts of its own, which are extra blocks in the document. They
    // must show up in the blocks checked below, but neither in BoxText nor in what is copied.
    box.setShownText(text);
    box.show();
    box.repaint();
    QVERIFY(BoxText(&box) == back);
    // Every line of the box is short enough to be laid out quickly, and
    // none starts inside a character.
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        // QTextBlock::length counts the block's separator too, so a line holds at most kLongLine -
        // 1 characters.
        QCOMPARE_LE(block.length(), kLongLine);
        const QString line = block.text();
        QVERIFY(line.isEmpty() || (!line.front().isLowSurrogate() && !line.front().isMark()));
    }
    // With no long line left in the document there is no need for WrapAnywhere, and words stay
    // whole on the screen.
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    box.selectAll();
    box.copy();
    QVERIFY(QApplication::clipboard()->text() == back);
    // A part of it, across the cuts: all but the first and the last character.
    QTextCursor part(box.document());
    part.setPosition(1);
    // characterCount includes the final paragraph separator. For "abc" it is 4, so the selection
    // runs from 1 to 2 and holds "b", the same as back.mid(1, 1).
    part.setPosition(box.document()->characterCount() - 2, QTextCursor::KeepAnchor);
    box.setTextCursor(part);
    box.copy();
    QVERIFY(QApplication::clipboard()->text() == back.mid(1, back.size() - 2));
    // Set again with a short text, the box forgets the cuts.
    box.setShownText(QStringLiteral("коротко"));
    QCOMPARE(BoxText(&box), QStringLiteral("коротко"));
    box.hide();
}

void TestTextBoxes::shiftEnterBreaksTheLineAsEnterDoes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    // The keypad's key has a code of its own, Key_Enter, and comes with KeypadModifier, so a check
    // for Key_Return or for exactly ShiftModifier would miss it.
    QTest::newRow("Shift+Enter of the keypad") << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier);
}

void TestTextBoxes::shiftEnterBreaksTheLineAsEnterDoes()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QPlainTextEdit box;
    SetUpMultiLineBox(&box);
    box.insertPlainText(QStringLiteral("раз"));
    QTest::keyClick(&box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    box.insertPlainText(QStringLiteral("два"));
    QCOMPARE(BoxText(&box), QStringLiteral("раз\nдва"));
    // By default Qt answers Shift+Enter with a line separator, U+2028, inside the same block. The
    // count of 2 shows that a real new block was made.
    QCOMPARE(box.document()->blockCount(), 2);
    // Over a selection it replaces the selection, as Enter does.
    box.selectAll();
    QTest::keyClick(&box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // One break in an otherwise empty box: two empty lines, with nothing of the old text left.
    QCOMPARE(BoxText(&box), QStringLiteral("\n"));

    QPlainTextEdit shown;
    SetUpMultiLineBox(&shown);
    SetBoxText(&shown, QStringLiteral("только для чтения"));
    shown.setReadOnly(true);
    // A read-only box must ignore the key; handling Shift+Enter specially must not become a way to
    // change its text.
    QTest::keyClick(&shown, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(BoxText(&shown), QStringLiteral("только для чтения"));
}

// Widgets and the clipboard need a QApplication, which this macro creates.
QTEST_MAIN(TestTextBoxes)
#include "TestTextBoxes.moc"
