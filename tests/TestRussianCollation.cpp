// The Russian sort order's quick path must never disagree with the collator.
#include "RussianCollation.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Compares three routes to one Russian sort order, over QString, over UTF-8 bytes and through the
// collator, and demands the same sign from them. Pairs with fixed answers come first, then random
// texts for which the collator's answer is the reference, then the ranks behind the quick path,
// and last malformed bytes. A slot ending in _data fills the rows that Qt Test feeds, one at a
// time, to the slot of the same name without the suffix. Results pass through sign() first,
// because only their direction is compared, not their size.
int sign(int v)
{
    // Each comparison counts as 0 or 1: -7 gives 0 - 1 = -1, and 0 gives 0. Nothing is computed
    // from v itself, so no int can overflow here.
    return (v > 0) - (v < 0);
}

} // namespace

class TestRussianCollation : public QObject
{
    Q_OBJECT
private slots:
    void knownOrder_data();
    void knownOrder();
    void agreesWithTheCollatorOnRandomTexts();
    void quickPathCoversLettersDigitsAndSigns();
    void brokenUtf8IsOrderedOneWay_data();
    void brokenUtf8IsOrderedOneWay();
};

void TestRussianCollation::knownOrder_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("expected");
    QTest::newRow("alphabet") << "Абрамов"
                              << "Борисов" << -1;
    QTest::newRow("case ignored") << "иванов"
                                  << "Иванов" << 0;
    QTest::newRow("case ignored later") << "ИвАнОв"
                                        << "иванов" << 0;
    // Code points would say the opposite: Я is U+042F and A is U+0041.
    QTest::newRow("Cyrillic before Latin") << "Яковлев"
                                           << "Adams" << -1;
    QTest::newRow("Latin case") << "adams"
                                << "Baker" << -1;
    // Ё ties with Е and ж with ж, so the third letter decides: и comes before о.
    QTest::newRow("ё with е") << "Ёжиков"
                              << "Ежов" << -1;
    QTest::newRow("й after и") << "Иванов"
                               << "Йорк" << -1;
    QTest::newRow("й before к") << "Йорк"
                                << "Кузнецов" << -1;
    QTest::newRow("shorter first") << "Иван"
                                   << "Иванов" << -1;
    QTest::newRow("empty first") << ""
                                 << "А" << -1;
    // A soft hyphen alone must still not equal the empty text, so -1 is expected here and not 0.
    QTest::newRow("empty before a sign that weighs nothing") << ""
                                                             << "\u00AD" << -1;
    QTest::newRow("ъ ы ь order") << "объём"
                                 << "обыск" << -1;
    QTest::newRow("space before letter") << "Иван Петров"
                                         << "Иванов" << -1;
    // The first difference, 2 against 3, settles it; that 345 is greater than 111 later on must
    // not count.
    QTest::newRow("digits in order") << "+7 (912) 345"
                                     << "+7 (913) 111" << -1;
    QTest::newRow("digit before letter") << "user1"
                                         << "usera" << -1;
    QTest::newRow("space before digit") << "дом 1"
                                        << "дом1" << -1;
    QTest::newRow("ё with е before ж") << "Фёдоров"
                                       << "Фжин" << -1;
    QTest::newRow("й after и before к") << "Андрей"
                                        << "Андрек" << -1;
    // Two code units against one. U+0306 has no quick rank (checked below), so this equality can't
    // come from comparing ranks alone.
    QTest::newRow("и with a breve is й") << "Андре\u0438\u0306"
                                         << "Андрей" << 0;
}

void TestRussianCollation::knownOrder()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, expected);
    QCOMPARE(sign(CompareRussian(left, right)), expected);
    // Swapping the arguments must flip the sign; a sort relies on that. For equal texts -expected
    // is 0 again.
    QCOMPARE(sign(CompareRussian(right, left)), -expected);
    QCOMPARE(sign(CompareRussianByCollator(left, right)), expected);
    // The arrays stay in variables because the call gets bare pointers into them. The sizes are in
    // bytes: "А" counts 2.
    const QByteArray l = left.toUtf8();
    const QByteArray r = right.toUtf8();
    QCOMPARE(sign(CompareRussianUtf8(l.constData(), l.size(), r.constData(), r.size())), expected);
}

void TestRussianCollation::agreesWithTheCollatorOnRandomTexts()
{
    // Texts built to meet every branch: shared prefixes, both cases, ё and й,
    // decomposed marks, Latin, digits, spaces and punctuation.
    QStringList alphabet;
    // The loop steps through UTF-16 units, so only characters of one unit may stand in this
    // literal. The emoji takes two and is added below as a whole string.
    for (const QChar c : QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВЕЁЖИЙКЯabczABCZ0159 "
                                        "-.,'()+@_\"\u0306\u0308\u00e9\u20ac\u0451\u0401\u0419\u0439\u0456")) {
        alphabet << QString(c);
    }
    alphabet << QStringLiteral("\U0001F600"); // outside the basic plane
    const QStringList prefixes{"", "Иванов ", "Петрова Анна ", "ООО «Ромашка» ", "A", "+7 (912) 34", "user1"};
    // The fixed seed draws the same texts on every run, so a disagreement can be reproduced.
    QRandomGenerator rng(20261222);
    auto randomText = [&] {
        QString text = prefixes.at(rng.bounded(int(prefixes.size())));
        // The upper bound is excluded: 0 to 5 characters follow the prefix. With the empty prefix
        // and length 0 the text is empty, so that case is met too.
        const int length = rng.bounded(6);
        for (int i = 0; i < length; ++i) {
            text += alphabet.at(rng.bounded(int(alphabet.size())));
        }
        return text;
    };
    int disagreements = 0;
    QString example;
    for (int i = 0; i < 200000; ++i) {
        const QString a = randomText();
        const QString b = randomText();
        const int expected = sign(CompareRussianByCollator(a, b));
        const QByteArray ua = a.toUtf8();
        const QByteArray ub = b.toUtf8();
        if (sign(CompareRussian(a, b)) != expected ||
            sign(CompareRussianUtf8(ua.constData(), ua.size(), ub.constData(), ub.size())) != expected) {
            // Only the first pair is kept as the example, while the count goes on over all pairs.
            if (++disagreements == 1) {
                example = a + QStringLiteral(" | ") + b;
            }
        }
    }
    QVERIFY2(disagreements == 0,
             qPrintable(QStringLiteral("%1 disagreements, e.g. %2").arg(disagreements).arg(example)));
}

void TestRussianCollation::quickPathCoversLettersDigitsAndSigns()
{
    // Names, phones and addresses are sorted mostly on the quick path; the
    // collator for these would make a sort of 100,000 rows many times slower.
    const QString covered = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАЁЯazAZ0123456789 +-()@.,");
    // A rank of 0 or more means the quick path can weigh the character; -1 means it has no rank.
    for (const QChar c : covered) {
        QVERIFY2(RussianQuickRank(c.unicode()) >= 0, qPrintable(QString(c)));
    }
    // Equal ranks are what make ё tie with е, and capitals with small letters.
    QCOMPARE(RussianQuickRank(U'ё'), RussianQuickRank(U'е'));
    QCOMPARE(RussianQuickRank(U'А'), RussianQuickRank(U'а'));
    // Together these four checks fix the order of the groups: space, digits, Cyrillic, Latin.
    QVERIFY(RussianQuickRank(U' ') < RussianQuickRank(U'0'));
    QVERIFY(RussianQuickRank(U'0') < RussianQuickRank(U'9'));
    QVERIFY(RussianQuickRank(U'9') < RussianQuickRank(U'а'));
    QVERIFY(RussianQuickRank(U'я') < RussianQuickRank(U'a'));
    QCOMPARE(RussianQuickRank(U'\u0306'), -1); // a combining mark
    QCOMPARE(RussianQuickRank(U'\u20ac'), -1);
}

void TestRussianCollation::brokenUtf8IsOrderedOneWay_data()
{
    // Only other tools store such bytes; the order must still be an order.
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    // The first D0 lacks its second byte, but the next D0 begins a whole letter, D0 9F, which is
    // П.
    QTest::newRow("lead byte without its continuation") << QByteArray("abc") << QByteArray("\xD0\xD0\x9F");
    QTest::newRow("lone continuation byte") << QByteArray("\x9F\xD0\x90") << QByteArray("\xD0\x91");
    // Decoded without a check for overlong forms, C0 A0 would give U+0020, a plain space, and tie
    // with the one on the right.
    QTest::newRow("overlong space") << QByteArray("\xC0\xA0x") << QByteArray(" y");
    // In the same way C1 A1 would give 0x61, the Latin a that ends the right text.
    QTest::newRow("overlong after a common run") << QByteArray("Иван\xC1\xA1") << QByteArray("Иванa");
    // The right text goes on with D0 B0 for а, so the common run of bytes ends in the middle of a
    // letter.
    QTest::newRow("cut at the end") << QByteArray("Петров\xD0") << QByteArray("Петрова");
    QTest::newRow("three-byte lead cut") << QByteArray("\xE2\x82Б") << QByteArray("\xE2\x82А");
    // ICU reads a four-byte start cut short as one broken character, Qt as
    // two: the order must still be the one of the texts the program reads.
    QTest::newRow("four-byte start cut short") << QByteArray("\xF4\x80\x90") << QByteArray("\xE2\xE2\x80");
    QTest::newRow("cut starts after a common run") << QByteArray("Иван\xE2\x9F\xF5") << QByteArray("Иван\x80\xA0я");
}

// The rows carry no expected sign. The test asks only that swapping reverses the result and that
// it matches the collator on the decoded texts.
void TestRussianCollation::brokenUtf8IsOrderedOneWay()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    const int forward = sign(CompareRussianUtf8(left.constData(), left.size(), right.constData(), right.size()));
    const int backward = sign(CompareRussianUtf8(right.constData(), right.size(), left.constData(), left.size()));
    QCOMPARE(backward, -forward);
    // And it is the order of the texts as the collator reads them.
    QCOMPARE(forward, sign(CompareRussianByCollator(QString::fromUtf8(left), QString::fromUtf8(right))));
}

QTEST_GUILESS_MAIN(TestRussianCollation)
#include "TestRussianCollation.moc"
