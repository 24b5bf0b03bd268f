/*
 * Turns parsed vCard cards into directory contacts and contacts back into vCard properties.
 * Reading goes through ContactFromVCard, which sends each property to a ContactBuilder and takes
 * the finished contact from it. Writing goes through VCardOfContact, which makes the common
 * properties, reads them back with ContactFromVCard and adds X-MORVANE- properties for what came
 * back different. The two directions share the phone word table, the label texts and the date
 * parser, so a change to one of these shows in both. DuplicateKey stands apart and gives the text
 * by which two contacts count as the same.
 */
#include "ContactMapping.h"

#include "ContactBuilder.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace {

// VCardOfContact looks for this text before it runs its birth year pattern. The pattern spells the
// same words out again, so the two must be changed together.
const QString kBirthYearLabel = QStringLiteral("Год рождения: ");

// Pairs a vCard TYPE value with the word that stands for it in a stored phone line. PhoneTypeWords
// goes from type to word, splitTypeWords from word to type.
struct TypeWord
{
    // Compared exactly, so it has to be in capitals like the TYPE values it is looked up among.
    const char* type;
    // UTF-8 text, decoded once in phoneWordsWithSpace.
    const char* word;
};
// In the order they are written in a line.
constexpr TypeWord kPhoneTypes[] = {
    {"HOME", "дом."},     {"WORK", "раб."}, {"CELL", "моб."},     {"FAX", "факс"},
    {"PAGER", "пейджер"}, {"MAIN", "осн."}, {"OTHER", "др."},     {"CAR", "авто"},
    {"VIDEO", "видео"},   {"TEXT", "SMS"},  {"MSG", "сообщ."},    {"ISDN", "ISDN"},
    {"MODEM", "модем"},   {"BBS", "BBS"},   {"IPHONE", "iPhone"}, {"TEXTPHONE", "текстофон"}};

// Properties of the producing program, not of the person: VERSION, PRODID,
// UID, REV and the like are not stored.
bool isServiceProperty(const QByteArray& name)
{
    // X-ABLABEL is listed because ContactFromVCard takes it as a label in an earlier pass; without
    // the entry it would also reach the branch for unknown properties and become a labelled text
    // of its own. Names are compared exactly, in capitals.
    static const QList<QByteArray> names{"PRODID",
                                         "UID",
                                         "REV",
                                         "CLIENTPIDMAP",
                                         "X-ABUID",
                                         "X-ABADR",
                                         "X-ABLABEL",
                                         "X-ABSHOWAS",
                                         "KIND",
                                         "X-IMAGETYPE",
                                         "X-IMAGEHASH",
                                         "X-SHARED-PHOTO-DISPLAY-PREF",
                                         "X-ADDRESSBOOKSERVER-KIND",
                                         "X-MOZILLA-HTML",
                                         "X-EVOLUTION-FILE-AS",
                                         "X-EVOLUTION-BLOG-URL",
                                         "SORT-STRING",
                                         "NAME",
                                         "SOURCE",
                                         "MAILER",
                                         "CLASS"};
    return names.contains(name);
}

// The labels Apple's programs write as "_$!<AssistantPhone>!$_", in Russian;
// another label of that form gives its inner word, never the raw form.
QString appleLabel(const QString& label)
{
    // Keys are in lower case because the inner word is lowered before the lookup. "homepage" gives
    // an empty text on purpose: the property then counts as labelled, but with no words before its
    // value. Labels that begin with "раб." also make ContactFromVCard treat a phone as a work
    // number.
    static const QHash<QString, QString> known{{QStringLiteral("mobile"), QStringLiteral("моб.")},
                                               {QStringLiteral("iphone"), QStringLiteral("iPhone")},
                                               {QStringLiteral("home"), QStringLiteral("дом.")},
                                               {QStringLiteral("work"), QStringLiteral("раб.")},
                                               {QStringLiteral("other"), QStringLiteral("др.")},
                                               {QStringLiteral("main"), QStringLiteral("осн.")},
                                               {QStringLiteral("homepage"), QString()},
                                               {QStringLiteral("homefax"), QStringLiteral("дом. факс")},
                                               {QStringLiteral("workfax"), QStringLiteral("раб. факс")},
                                               {QStringLiteral("otherfax"), QStringLiteral("факс")},
                                               {QStringLiteral("pager"), QStringLiteral("пейджер")},
                                               {QStringLiteral("assistantphone"), QStringLiteral("раб. помощник")},
                                               {QStringLiteral("carphone"), QStringLiteral("авто")},
                                               {QStringLiteral("companymain"), QStringLiteral("раб. осн.")},
                                               {QStringLiteral("radio"), QStringLiteral("радио")},
                                               {QStringLiteral("callback"), QStringLiteral("обратный звонок")},
                                               {QStringLiteral("telex"), QStringLiteral("телекс")},
                                               {QStringLiteral("ttytdd"), QStringLiteral("текстофон")},
                                               {QStringLiteral("school"), QStringLiteral("учёба")},
                                               {QStringLiteral("anniversary"), QStringLiteral("Годовщина")},
                                               {QStringLiteral("father"), QStringLiteral("отец")},
                                               {QStringLiteral("mother"), QStringLiteral("мать")},
                                               {QStringLiteral("parent"), QStringLiteral("родитель")},
                                               {QStringLiteral("brother"), QStringLiteral("брат")},
                                               {QStringLiteral("sister"), QStringLiteral("сестра")},
                                               {QStringLiteral("child"), QStringLiteral("ребёнок")},
                                               {QStringLiteral("son"), QStringLiteral("сын")},
                                               {QStringLiteral("daughter"), QStringLiteral("дочь")},
                                               {QStringLiteral("friend"), QStringLiteral("друг")},
                                               {QStringLiteral("spouse"), QStringLiteral("супруг(а)")},
                                               {QStringLiteral("partner"), QStringLiteral("партнёр")},
                                               {QStringLiteral("assistant"), QStringLiteral("помощник")},
                                               {QStringLiteral("manager"), QStringLiteral("руководитель")}};
    const QString trimmed = label.trimmed();
    // The opening and closing marks are four characters each, hence the 4 and the 8 below:
    // "_$!<HomeFAX>!$_" gives "HomeFAX", found as "homefax" and returned as "дом. факс". An
    // unknown inner word keeps its own capitals.
    if (trimmed.startsWith(QLatin1String("_$!<")) && trimmed.endsWith(QLatin1String(">!$_"))) {
        const QString inner = trimmed.mid(4, trimmed.size() - 8);
        return known.value(inner.toLower(), inner);
    }
    return trimmed;
}

QString dateText(const FileDate& date)
{
    QString text =
        date.hasYear ? date.date.toString(QStringLiteral("dd.MM.yyyy")) : date.date.toString(QStringLiteral("dd.MM"));
    if (date.hasTime) {
        text += QLatin1Char(' ') + date.time.toString(QStringLiteral("HH:mm"));
    }
    return text;
}

// Undoes the escaping of an exact value: \n becomes LF, \r becomes CR, and a backslash before
// another character gives that character. A lone backslash at the very end stays as it is. Nothing
// is trimmed, since the value has to come back character for character.
QString unescapeExact(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar e = text.at(++i);
            if (e == QLatin1Char('n')) {
                out += QLatin1Char('\n');
            } else if (e == QLatin1Char('r')) {
                out += QLatin1Char('\r');
            } else {
                out += e;
            }
            continue;
        }
        out += c;
    }
    return out;
}

// Shared by the writer and the reader. What follows it is a column name, which must be spelled in
// VCardOfContact as it is in exactOfProperty, or the reader passes the property over.
const QByteArray kExactPrefix = "X-MORVANE-";

// What an X-MORVANE-<column> property of our own export says exactly.
void exactOfProperty(const QByteArray& column, const QString& value, ContactBuilder& contact)
{
    static const QHash<QByteArray, ContactBuilder::Field> fields{
        {"FULLNAME", ContactBuilder::Field::FullName}, {"PHONE", ContactBuilder::Field::Phone},
        {"ADRESS", ContactBuilder::Field::Adress},     {"WORKPHONE", ContactBuilder::Field::WorkPhone},
        {"INTERNET", ContactBuilder::Field::Internet}, {"KOMMENTARY", ContactBuilder::Field::Kommentary}};
    if (const auto field = fields.constFind(column); field != fields.constEnd()) {
        contact.setExact(*field, value);
    } else if (column == "CRLF") {
        // Fields whose lines the directory keeps apart with CR LF, as files of
        // the earlier programs do; the lines themselves are the common properties'.
        for (const QString& name : value.split(QLatin1Char(','))) {
            // The value is a list of column names such as "PHONE,ADRESS", not text. A name that is
            // no known column is passed over.
            if (const auto crlf = fields.constFind(name.toLatin1()); crlf != fields.constEnd()) {
                contact.setExactCrlf(*crlf);
            }
        }
    } else if (column == "GROUP") {
        contact.setExactGroup(value);
    } else if (column == "BIRTHDAY") {
        // An empty or unreadable value gives nullopt, which states that the contact has no
        // birthday. The year is replaced by 2000, a leap year, so 29 February stays valid.
        const std::optional<FileDate> date = ParseFileDate(value);
        contact.setExactBirthday(date ? std::optional(QDate(2000, date->writtenDate.month(), date->writtenDate.day()))
                                      : std::nullopt);
    }
}

} // namespace

// Turns null texts into empty ones that are not null. The two compare equal in Qt, so this changes
// no comparison, just what isNull says.
void FillEmptyTexts(ContactFields& f)
{
    for (QString* text : {&f.fullName, &f.phone, &f.adress, &f.workPhone, &f.internet, &f.kommentary}) {
        if (text->isNull()) {
            *text = QLatin1String("");
        }
    }
}

namespace {

// The type words as texts, each with the space that follows it in a line.
const QStringList& phoneWordsWithSpace()
{
    // Built on first use and kept. Entry i belongs to kPhoneTypes[i]; PhoneTypeWords and
    // splitTypeWords both index the two side by side, so nothing may be skipped or sorted here.
    static const QStringList words = [] {
        QStringList list;
        for (const TypeWord& t : kPhoneTypes) {
            list << QString::fromUtf8(t.word) + QLatin1Char(' ');
        }
        return list;
    }();
    return words;
}

} // namespace

// Gives the words in the order of kPhoneTypes, whatever the order in the card: {"CELL", "WORK"}
// becomes "раб. моб.". Types outside the table, such as VOICE, add nothing.
QString PhoneTypeWords(const QStringList& types)
{
    if (types.isEmpty()) {
        return {};
    }
    QString words;
    for (qsizetype i = 0; i < qsizetype(std::size(kPhoneTypes)); ++i) {
        if (types.contains(QLatin1String(kPhoneTypes[i].type))) {
            words += phoneWordsWithSpace().at(i);
        }
    }
    // Each word brought its space, so the last one is cut off. When no type was known the text is
    // empty and chop does nothing.
    words.chop(1);
    return words;
}

// A property without an entry is labelled with its own name, so its value can still be told apart
// in the comment.
QString CommentLabel(const QByteArray& name)
{
    static const QHash<QByteArray, QString> labels{
        {"NICKNAME", QStringLiteral("Псевдоним")},
        {"ROLE", QStringLiteral("Роль")},
        {"GENDER", QStringLiteral("Пол")},
        {"X-GENDER", QStringLiteral("Пол")},
        {"TZ", QStringLiteral("Часовой пояс")},
        {"GEO", QStringLiteral("Координаты")},
        {"LANG", QStringLiteral("Язык")},
        {"LABEL", QStringLiteral("Надпись адреса")},
        {"ANNIVERSARY", QStringLiteral("Годовщина")},
        {"X-ANNIVERSARY", QStringLiteral("Годовщина")},
        {"X-EVOLUTION-ANNIVERSARY", QStringLiteral("Годовщина")},
        {"X-ABDATE", QStringLiteral("Дата")},
        {"DEATHDATE", QStringLiteral("Дата смерти")},
        {"BIRTHPLACE", QStringLiteral("Место рождения")},
        {"RELATED", QStringLiteral("Связь")},
        {"X-ABRELATEDNAMES", QStringLiteral("Связь")},
        {"X-SPOUSE", QStringLiteral("Супруг(а)")},
        {"X-EVOLUTION-SPOUSE", QStringLiteral("Супруг(а)")},
        {"X-ASSISTANT", QStringLiteral("Помощник")},
        {"X-MANAGER", QStringLiteral("Руководитель")},
        {"X-PHONETIC-FIRST-NAME", QStringLiteral("Имя (произношение)")},
        {"X-PHONETIC-LAST-NAME", QStringLiteral("Фамилия (произношение)")},
        {"X-PHONETIC-MIDDLE-NAME", QStringLiteral("Отчество (произношение)")},
        {"FBURL", QStringLiteral("Занятость")},
        {"CALURI", QStringLiteral("Календарь")},
        {"CALADRURI", QStringLiteral("Приглашения")},
        {"MEMBER", QStringLiteral("Участник")},
        {"EXPERTISE", QStringLiteral("Знания")},
        {"HOBBY", QStringLiteral("Хобби")},
        {"INTEREST", QStringLiteral("Интересы")},
        {"X-ANDROID-CUSTOM", QStringLiteral("Android")},
    };
    return labels.value(name, QString::fromLatin1(name));
}

// Reads the date forms found in contact files and gives nullopt for any other text and for days
// that do not exist. `writtenDate` is the day as it stands in the text; `date` and `time` are
// moved to the local zone when the text names a zone. A date without a year gets 2000, a leap
// year, so "--02-29" is accepted.
std::optional<FileDate> ParseFileDate(const QString& input)
{
    const QString text = input.trimmed();
    FileDate result;
    // The form our own export writes, read without a pattern.
    const auto digit = [&text](int i) { return text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); };
    // Positions in "--MM-DD": the month at 2 and 3, a dash at 4, the day at 5 and 6. A text of
    // this shape is decided here, so "--13-40" is refused without trying the patterns.
    if (text.size() == 7 && text.startsWith(QLatin1String("--")) && text.at(4) == QLatin1Char('-') && digit(2) &&
        digit(3) && digit(5) && digit(6)) {
        bool monthOk = false, dayOk = false;
        const int month = QStringView(text).mid(2, 2).toInt(&monthOk);
        const int day = QStringView(text).mid(5, 2).toInt(&dayOk);
        result.date = QDate(2000, month, day);
        result.writtenDate = result.date;
        return monthOk && dayOk && result.date.isValid() ? std::optional(result) : std::nullopt;
    }
    // One compiled copy of each pattern is kept per thread, so large imports do not compile them
    // again for each value. The separators tell the forms apart: dots mean day first, slashes mean
    // month first, so "05.04.1985" is 5 April and "05/04/1985" is 4 May. In the last pattern a
    // zone can follow a time but not a bare date.
    thread_local const QRegularExpression noYear(QStringLiteral(R"(^--(\d\d)-?(\d\d)$)"));
    thread_local const QRegularExpression russian(QStringLiteral(R"(^(\d{1,2})\.(\d{1,2})(?:\.(\d{4}))?$)"));
    thread_local const QRegularExpression american(QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})$)"));
    thread_local const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-?(\d\d)-?(\d\d)(?:[T ](\d\d):?(\d\d)(?::?(\d\d)(?:[.,]\d+)?)?(Z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    QRegularExpressionMatch m = noYear.match(text);
    if (m.hasMatch()) {
        result.date = QDate(2000, m.captured(1).toInt(), m.captured(2).toInt());
        result.writtenDate = result.date;
        return result.date.isValid() ? std::optional(result) : std::nullopt;
    }
    m = russian.match(text);
    if (m.hasMatch()) {
        result.hasYear = !m.captured(3).isEmpty();
        result.date =
            QDate(result.hasYear ? m.captured(3).toInt() : 2000, m.captured(2).toInt(), m.captured(1).toInt());
        result.writtenDate = result.date;
        return result.date.isValid() ? std::optional(result) : std::nullopt;
    }
    m = american.match(text);
    if (m.hasMatch()) {
        result.hasYear = true;
        result.date = QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
        result.writtenDate = result.date;
        return result.date.isValid() ? std::optional(result) : std::nullopt;
    }
    m = iso.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    result.hasYear = true;
    result.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!result.date.isValid()) {
        return std::nullopt;
    }
    result.writtenDate = result.date;
    if (m.capturedLength(4) > 0) {
        // Missing seconds are an empty capture, which toInt turns into 0. Fractions of a second
        // are matched but dropped.
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!time.isValid()) {
            return std::nullopt;
        }
        const QString zone = m.captured(7);
        if (zone.isEmpty()) {
            result.time = time; // floating: already the wall time
        } else {
            int offset = 0;
            if (zone != QLatin1String("Z")) {
                QString digits = zone.mid(1);
                digits.remove(QLatin1Char(':'));
                // Works for the long and the short form: "+05:30" becomes "0530" and 5 * 3600 + 30
                // * 60 = 19800 seconds; "-03" leaves no minutes, which count as 0, and gives
                // -10800.
                offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
                if (zone.startsWith(QLatin1Char('-'))) {
                    offset = -offset;
                }
            }
            // The day may change here: 23:10 UTC on the 15th is 02:10 on the 16th three hours
            // further east. `writtenDate` was set before this and keeps the 15th, which is what a
            // birthday needs.
            const QDateTime local = QDateTime(result.date, time, QTimeZone(offset)).toLocalTime();
            result.date = local.date();
            result.time = local.time();
        }
        result.hasTime = true;
    }
    return result;
}

// Builds one contact from a card in two passes: the first gathers the group labels, the second
// hands each property to the builder. A card with an error gives no contact data, just the error,
// a line and a name for the report. VCardOfContact also calls this to see what its own properties
// turn into, so a change here alters what is exported as well.
ImportedContact ContactFromVCard(const VCard& card)
{
    if (!card.error.isEmpty()) {
        ImportedContact contact;
        contact.error = card.error;
        // Without a line for the error itself, the start of the card is reported.
        contact.line = card.errorLine ? card.errorLine : card.line;
        for (const VCardProperty& p : card.properties) {
            if (p.name == "FN") {
                contact.fields.fullName = UnescapeText(p.value).trimmed(); // to name it in the report
                break;
            }
        }
        return contact;
    }

    // iOS gives a phone or an address its label in a property of the same group.
    QHash<QByteArray, QString> groupLabels;
    // Needs a pass of its own because a label may stand after the property it belongs to, as with
    // "item1.TEL" followed by "item1.X-ABLABEL". If a group has several labels, the last one
    // counts.
    for (const VCardProperty& p : card.properties) {
        if (p.name == "X-ABLABEL" && !p.group.isEmpty()) {
            groupLabels.insert(p.group, appleLabel(UnescapeText(p.value)));
        }
    }

    ContactBuilder contact(card.line);
    for (const VCardProperty& p : card.properties) {
        if (p.binary) {
            contact.countBinary();
            continue;
        }
        // This does not leave the property out: the note is added and the value is then handled
        // like any other.
        if (p.undecodable) {
            contact.addReadingNote(p.line,
                                   QStringLiteral("в значении %1 байты, которые не читаются как текст, заменены знаком "
                                                  "«\uFFFD», остальное сохранено")
                                       .arg(QString::fromLatin1(p.name)));
        }
        const QByteArray& name = p.name;
        // Checked before the common names, and with the raw value: UnescapeText and trimming would
        // spoil a text that must come back exactly.
        if (name.startsWith(kExactPrefix)) {
            exactOfProperty(name.mid(kExactPrefix.size()), unescapeExact(p.value), contact);
            continue;
        }
        const auto groupLabel = groupLabels.constFind(p.group);
        const bool labelled = !p.group.isEmpty() && groupLabel != groupLabels.constEnd();
        // A group's own label replaces the words made from TYPE, even when that label is empty.
        const auto label = [&](const QString& typeWords) { return labelled ? *groupLabel : typeWords; };
        if (name == "FN") {
            contact.addFullName(UnescapeText(p.value));
        } else if (name == "N") {
            contact.addNameParts(SplitValue(p.value, QLatin1Char(';')));
        } else if (name == "TEL") {
            QString number = UnescapeText(p.value).trimmed();
            // A phone given as a URI, "tel:+7-495-000;ext=12", is stored as "+7-495-000 доб. 12",
            // a form isPhoneNumber accepts on export.
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
                number = number.mid(4).replace(QLatin1String(";ext="), QStringLiteral(" доб. "));
            }
            // A phone counts as a work one by its TYPE or by its group label, so a number labelled
            // as a work fax is recognised even when TYPE does not say WORK.
            const QStringList types = p.param("TYPE");
            const bool work =
                types.contains(QLatin1String("WORK")) || (labelled && groupLabel->startsWith(QStringLiteral("раб.")));
            contact.addPhone(label(PhoneTypeWords(types)), number, work);
        } else if (name == "ADR") {
            const QStringList types = p.param("TYPE");
            // An address marked both HOME and WORK is taken as a home one.
            const QString words = types.contains(QLatin1String("HOME"))   ? QStringLiteral("дом.")
                                  : types.contains(QLatin1String("WORK")) ? QStringLiteral("раб.")
                                                                          : QString();
            contact.addAddress(label(words), SplitValue(p.value, QLatin1Char(';')));
        } else if (name == "EMAIL" || name == "URL" || name == "IMPP") {
            contact.addInternet(UnescapeText(p.value));
        } else if (name == "X-SKYPE" || name == "X-SKYPE-USERNAME" || name == "X-JABBER" || name == "X-ICQ" ||
                   name == "X-AIM" || name == "X-MSN" || name == "X-YAHOO" || name == "X-TELEGRAM" ||
                   name == "X-GOOGLE-TALK") {
            // An empty value is dropped here, since the prefix added below would turn it into a
            // line such as "skype:" with nothing after it.
            const QString value = OnOneLine(UnescapeText(p.value));
            if (!value.isEmpty()) {
                // Cutting "X-" leaves the prefix: X-ICQ with 123 becomes "icq:123". Jabber and
                // Google Talk addresses both become "xmpp:".
                QString scheme = QString::fromLatin1(name.mid(2)).toLower();
                if (scheme == QLatin1String("skype-username")) {
                    scheme = QStringLiteral("skype");
                } else if (scheme == QLatin1String("jabber") || scheme == QLatin1String("google-talk")) {
                    scheme = QStringLiteral("xmpp");
                }
                contact.addInternet(scheme + QLatin1Char(':') + value);
            }
        } else if (name == "NOTE") {
            contact.addNote(UnescapeText(p.value));
        } else if (name == "ORG") {
            contact.addOrganisation(SplitValue(p.value, QLatin1Char(';')), p.group);
        } else if (name == "TITLE") {
            contact.addTitle(UnescapeText(p.value), p.group);
        } else if (name == "CATEGORIES") {
            for (const QString& c : SplitValue(p.value, QLatin1Char(','))) {
                // The builder's answer decides whether the remaining categories are offered at
                // all.
                if (!contact.addGroup(c, p.line)) {
                    break;
                }
            }
        } else if (name == "BDAY") {
            // A calendar day, even where the writer gave it as a moment
            // ("19531015T231000Z", midnight UTC): the day it wrote, in any zone.
            const QString value = UnescapeText(p.value).trimmed();
            // The original text goes along with the parsed date, which is nullopt when the text is
            // no known date form.
            contact.addBirthday(value, ParseFileDate(value), !p.param("X-APPLE-OMIT-YEAR").isEmpty());
        } else if (isServiceProperty(name)) {
            continue;
        } else {
            const QString value = UnescapeText(p.value).trimmed();
            if (value.isEmpty()) {
                continue;
            }
            // Reached by properties with no field of their own; they are kept as labelled text.
            // X-ABDATE with the group label "Годовщина" is labelled "Дата (Годовщина)".
            const std::optional<FileDate> date = ParseFileDate(value);
            const QString typeLabel = label(QString());
            contact.addLabelled(typeLabel.isEmpty()
                                    ? CommentLabel(name)
                                    : CommentLabel(name) + QStringLiteral(" (") + typeLabel + QLatin1Char(')'),
                                date && value.size() >= 8 ? dateText(*date) : value);
        }
    }
    return contact.finish();
}

namespace {

// Leaves `params` empty when there are no types, so no TYPE parameter is made without values. The
// value must already be escaped by the caller.
VCardProperty property(const char* name, const QString& value, const QStringList& types = {})
{
    VCardProperty p;
    p.name = name;
    p.value = value;
    if (!types.isEmpty()) {
        p.params << VCardParam{"TYPE", types};
    }
    return p;
}

// Splits "моб. +7 916" into its TYPE values and the number.
QStringList splitTypeWords(const QString& line, QString& rest)
{
    QStringList types;
    rest = line;
    const QStringList& words = phoneWordsWithSpace();
    // Takes words off the front in whatever order they stand, starting again from the top of the
    // table after each hit. A type is taken once, so the loop ends, and a repeated word stays in
    // `rest`: "раб. раб. 123" gives WORK and "раб. 123". The space in each entry keeps the start
    // of a longer word from matching.
    for (;;) {
        bool found = false;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& word = words.at(i);
            const QLatin1String type(kPhoneTypes[i].type);
            if (rest.startsWith(word) && !types.contains(type)) {
                types << type;
                rest = rest.mid(word.size());
                found = true;
                break;
            }
        }
        if (!found) {
            return types;
        }
    }
}

// The lines of a field, whether CR LF or LF ends them.
QStringList lines(const QString& text)
{
    // An empty field has no lines, while split alone would give one empty line. Empty lines inside
    // the text are kept, and the callers skip them.
    QStringList result = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    for (QString& line : result) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return result;
}

// Tells a number from other text in the work field. Needs at least one digit among spaces, dots,
// dashes and brackets, with an optional extension: "+7 (495) 000-00-00 доб. 12" passes, "отдел 5"
// does not.
bool isPhoneNumber(const QString& text)
{
    thread_local const QRegularExpression number(
        QStringLiteral(R"(^\+?[\d\s().\-]*\d[\d\s().\-]*(?:\s*(?:доб\.|ext\.?|x)\s*\d+)?$)"));
    return number.match(text).hasMatch();
}

// Compares each text exactly, so a difference in line ends or spaces counts; a null and an empty
// text are equal.
bool sameContact(const ContactFields& a, const ContactFields& b)
{
    return a.fullName == b.fullName && a.phone == b.phone && a.adress == b.adress && a.workPhone == b.workPhone &&
           a.internet == b.internet && a.kommentary == b.kommentary && a.birthday == b.birthday;
}

} // namespace

// Writes a contact so that other programs understand it and our own import gets it back unchanged.
// The common properties come first and may lose details; the comparison at the end finds those
// losses and adds the exact texts.
QList<VCardProperty> VCardOfContact(const ContactFields& fields, const QString& group)
{
    QList<VCardProperty> props;
    const QString name = fields.fullName;
    props << property("FN", EscapeText(name));
    {
        // Surname, given name, patronymic: the order of a Russian full name.
        const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // QStringList::value gives an empty text for a missing word, so a one-word name still
        // makes five parts: "Иванов;;;;". Words from the third on are joined as the patronymic.
        const QString family = words.value(0);
        const QString given = words.value(1);
        const QString additional = words.mid(2).join(QLatin1Char(' '));
        props << property("N", EscapeText(family) + QLatin1Char(';') + EscapeText(given) + QLatin1Char(';') +
                                   EscapeText(additional) + QStringLiteral(";;"));
    }
    for (const QString& line : lines(fields.phone)) {
        QString number;
        // If the words stood in an order other than the table's, reading gives them back in table
        // order; the comparison below notices and adds the exact text.
        QStringList types = splitTypeWords(line, number);
        if (!number.trimmed().isEmpty()) {
            if (types.isEmpty()) {
                // VOICE has no word in kPhoneTypes, so it adds nothing to the line when read back.
                types << QStringLiteral("VOICE");
            }
            props << property("TEL", EscapeText(number), types);
        }
    }
    QStringList orgLines;
    for (const QString& line : lines(fields.workPhone)) {
        QString number;
        const QStringList types = splitTypeWords(line, number);
        // The work field mixes numbers with the workplace. A line becomes TEL if it has the work
        // word and a real number after it; other lines that are not blank are kept whole, with
        // their words. From "раб. 123-45", "отдел сбыта" and "инженер" come TEL, ORG and TITLE.
        if (types.contains(QLatin1String("WORK")) && isPhoneNumber(number.trimmed())) {
            props << property("TEL", EscapeText(number), types);
        } else if (!line.trimmed().isEmpty()) {
            orgLines << line;
        }
    }
    if (!orgLines.isEmpty()) {
        // takeFirst removes the line, so the next check sees what is left for TITLE.
        props << property("ORG", EscapeText(orgLines.takeFirst()));
    }
    if (!orgLines.isEmpty()) {
        props << property("TITLE", EscapeText(orgLines.join(QLatin1Char('\n'))));
    }
    for (const QString& line : lines(fields.adress)) {
        QString rest = line;
        QStringList types;
        if (rest.startsWith(QStringLiteral("дом. "))) {
            types << QStringLiteral("HOME");
            // Both words with their space are five characters long. One of them at most is taken
            // off.
            rest = rest.mid(5);
        } else if (rest.startsWith(QStringLiteral("раб. "))) {
            types << QStringLiteral("WORK");
            rest = rest.mid(5);
        }
        if (!rest.trimmed().isEmpty()) {
            // The stored address is a single text, so it goes whole into the street, the third of
            // the seven ADR parts; the other six stay empty.
            props << property("ADR", QStringLiteral(";;") + EscapeText(rest) + QStringLiteral(";;;;"), types);
        }
    }
    for (const QString& line : lines(fields.internet)) {
        const QString value = line.trimmed();
        if (value.isEmpty()) {
            continue;
        }
        // A colon means a prefix is already there, as in "xmpp:name@host", so that goes out as
        // URL. Reading treats EMAIL and URL alike, so the choice matters to other programs and not
        // to our import.
        if (value.contains(QLatin1Char('@')) && !value.contains(QLatin1Char(':')) &&
            !value.contains(QLatin1Char(' '))) {
            props << property("EMAIL", EscapeText(value), {QStringLiteral("INTERNET")});
        } else {
            props << property("URL", EscapeText(value));
        }
    }
    // A comment line "Год рождения: 1985" and the birthday make a whole date.
    QString note = fields.kommentary;
    if (fields.birthday) {
        const QDate& day = *fields.birthday;
        // Both numbers are padded to two digits: 5 April gives "--04-05".
        QString bday =
            QStringLiteral("--%1-%2").arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10, QLatin1Char('0'));
        thread_local const QRegularExpression yearLine(QStringLiteral("(?:^|\\n)Год рождения: (\\d{4})$"));
        const QRegularExpressionMatch m =
            note.contains(kBirthYearLabel) ? yearLine.match(note) : QRegularExpressionMatch();
        // The year is joined to the day when the year line ends the comment and the date exists.
        // For 5 April and 1985, "--04-05" loses one dash and becomes "1985-04-05". For 29 February
        // and 1985 there is no such day, so BDAY stays without a year and the line stays in the
        // comment.
        if (m.hasMatch() && QDate(m.captured(1).toInt(), day.month(), day.day()).isValid()) {
            bday = m.captured(1) + bday.mid(1);
            // The match begins at the line break before the label, so that break goes too. If the
            // comment held nothing else it is now empty and no NOTE is written.
            note.truncate(m.capturedStart());
        }
        props << property("BDAY", bday);
    }
    if (!note.isEmpty()) {
        props << property("NOTE", EscapeText(note));
    }
    if (!group.isEmpty()) {
        props << property("CATEGORIES", EscapeText(group));
    }

    // What a reader of these properties gets back; where a field differs,
    // the exact text goes beside it.
    VCard card;
    // Takes the properties as they are now, before any exact ones are added, so the check sees
    // what the common properties alone carry.
    card.properties = props;
    const ImportedContact back = ContactFromVCard(card);
    const ContactFields& b = back.fields;
    const auto exact = [&props](const char* column, const QString& value) {
        props << property((kExactPrefix + column).constData(), EscapeTextKeepingCarriageReturns(value));
    };
    if (!sameContact(b, fields) || back.group != group) {
        QStringList crlf;
        const auto compare = [&](const char* column, const QString& read, const QString& stored) {
            if (read == stored) {
                return;
            }
            // When line ends are the one difference, naming the column is enough and the text is
            // not written twice. replace changes its object in place, hence the copy.
            if (read.contains(QLatin1Char('\n')) &&
                QString(read).replace(QLatin1Char('\n'), QLatin1String("\r\n")) == stored) {
                crlf << QLatin1String(column);
            } else {
                exact(column, stored);
            }
        };
        // Not passed through compare, so a name that differs is written out in full and never
        // named in the CRLF list.
        if (b.fullName != fields.fullName) {
            exact("FULLNAME", fields.fullName);
        }
        compare("PHONE", b.phone, fields.phone);
        compare("ADRESS", b.adress, fields.adress);
        compare("WORKPHONE", b.workPhone, fields.workPhone);
        compare("INTERNET", b.internet, fields.internet);
        compare("KOMMENTARY", b.kommentary, fields.kommentary);
        if (!crlf.isEmpty()) {
            props << property("X-MORVANE-CRLF", crlf.join(QLatin1Char(',')));
        }
        if (b.birthday != fields.birthday) {
            // An empty value says there is no birthday; exactOfProperty reads it as nullopt. The
            // "--MM-dd" form is the one ParseFileDate reads without a pattern.
            exact("BIRTHDAY", fields.birthday ? fields.birthday->toString(QStringLiteral("--MM-dd")) : QString());
        }
        if (back.group != group) {
            exact("GROUP", group);
        }
    }
    return props;
}

// The key is the name, with case and extra spaces evened out, followed by the digits of both phone
// fields. "Иванов  Иван" with "моб. +7 916 000" gives "иванов иван|7916000||". Address, comment
// and birthday do not count here, and a number starting with 8 differs from the same one starting
// with +7.
QString DuplicateKey(const ContactFields& fields)
{
    QString digits;
    for (const QString* text : {&fields.phone, &fields.workPhone}) {
        for (const QChar c : *text) {
            if (c.isDigit()) {
                digits += c;
            }
        }
        // Closes each field, so the same digits under phone and under work phone give different
        // keys. With no digits at all the text is "||", which is tested below.
        digits += QLatin1Char('|');
    }
    const QString name = fields.fullName.simplified().toCaseFolded();
    if (name.isEmpty() && digits == QLatin1String("||")) {
        // Neither a name nor a number to tell it by: only the very same
        // contact is the same (two cards holding one address each are two).
        const ContactFields& f = fields;
        // The 0x1F character marks where one field ends, so a text moved from one field to another
        // gives a different key. Texts go in unchanged, so a difference in case or spaces is
        // enough to make two contacts.
        return QStringList{
            QStringLiteral("*"), f.fullName, f.phone,      f.adress,
            f.workPhone,         f.internet, f.kommentary, f.birthday ? f.birthday->toString(Qt::ISODate) : QString()}
            .join(QChar(0x1F));
    }
    return name + QLatin1Char('|') + digits;
}
