#include "ContactMapping.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace {

const QString kBirthYearLabel = QStringLiteral("Год рождения: ");
const QString kOtherGroupsLabel = QStringLiteral("Другие группы: ");

struct TypeWord
{
    const char* type;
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
    if (trimmed.startsWith(QLatin1String("_$!<")) && trimmed.endsWith(QLatin1String(">!$_"))) {
        const QString inner = trimmed.mid(4, trimmed.size() - 8);
        return known.value(inner.toLower(), inner);
    }
    return trimmed;
}

QString joinNonEmpty(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            kept << trimmed;
        }
    }
    return kept.join(separator);
}

QString oneLine(QString text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text.trimmed();
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList parts = text.split(QLatin1Char('\n'));
    return joinNonEmpty(parts, QStringLiteral(", "));
}

QString withWords(const QString& words, const QString& value)
{
    return words.isEmpty() ? value : words + QLatin1Char(' ') + value;
}

void appendLine(QString& field, const QString& line)
{
    if (!field.isEmpty()) {
        field += QLatin1Char('\n');
    }
    field += line;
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

const QByteArray kExactPrefix = "X-MORVANE-";

} // namespace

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
    words.chop(1);
    return words;
}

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

std::optional<FileDate> ParseFileDate(const QString& input)
{
    const QString text = input.trimmed();
    FileDate result;
    // The form our own export writes, read without a pattern.
    const auto digit = [&text](int i) { return text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); };
    if (text.size() == 7 && text.startsWith(QLatin1String("--")) && text.at(4) == QLatin1Char('-') && digit(2) &&
        digit(3) && digit(5) && digit(6)) {
        bool monthOk = false, dayOk = false;
        const int month = QStringView(text).mid(2, 2).toInt(&monthOk);
        const int day = QStringView(text).mid(5, 2).toInt(&dayOk);
        result.date = QDate(2000, month, day);
        result.writtenDate = result.date;
        return monthOk && dayOk && result.date.isValid() ? std::optional(result) : std::nullopt;
    }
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
                offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
                if (zone.startsWith(QLatin1Char('-'))) {
                    offset = -offset;
                }
            }
            const QDateTime local = QDateTime(result.date, time, QTimeZone(offset)).toLocalTime();
            result.date = local.date();
            result.time = local.time();
        }
        result.hasTime = true;
    }
    return result;
}

ImportedContact ContactFromVCard(const VCard& card)
{
    ImportedContact contact;
    contact.line = card.line;
    if (!card.error.isEmpty()) {
        contact.error = card.error;
        contact.line = card.errorLine ? card.errorLine : card.line;
        for (const VCardProperty& p : card.properties) {
            if (p.name == "FN") {
                contact.fields.fullName = UnescapeText(p.value).trimmed(); // to name it in the report
                break;
            }
        }
        return contact;
    }
    ContactFields& f = contact.fields;
    f.fullName = f.phone = f.adress = f.workPhone = f.internet = f.kommentary = QLatin1String("");

    // iOS gives a phone or an address its label in a property of the same group.
    QHash<QByteArray, QString> groupLabels;
    for (const VCardProperty& p : card.properties) {
        if (p.name == "X-ABLABEL" && !p.group.isEmpty()) {
            groupLabels.insert(p.group, appleLabel(UnescapeText(p.value)));
        }
    }

    // Each ORG with its TITLE: the one of its group (item2.ORG, item2.TITLE),
    // else the n-th TITLE without a group goes with the n-th ORG.
    struct Org
    {
        QByteArray group;
        QString text;
        QStringList titles;
    };
    QList<Org> orgs, titles;
    QString fn, nameFromN, notes;
    QStringList labelled, categories, work;
    QHash<QByteArray, QString> exact;
    QSet<QString> seenCategories;
    int tooManyCategoriesAt = 0; // the line of the CATEGORIES that passed kMaxCategories
    bool sawN = false;
    for (const VCardProperty& p : card.properties) {
        if (p.binary) {
            ++contact.binarySkipped;
            continue;
        }
        if (p.undecodable) {
            contact.notes << std::pair(
                p.line, QStringLiteral("в значении %1 байты, которые не читаются как текст, заменены знаком "
                                       "«\uFFFD», остальное сохранено")
                            .arg(QString::fromLatin1(p.name)));
        }
        const QByteArray& name = p.name;
        if (name.startsWith(kExactPrefix)) {
            exact.insert(name.mid(kExactPrefix.size()), unescapeExact(p.value));
            continue;
        }
        const auto label = [&](const QString& typeWords) {
            const auto it = groupLabels.constFind(p.group);
            return (!p.group.isEmpty() && it != groupLabels.constEnd()) ? *it : typeWords;
        };
        if (name == "FN") {
            if (fn.trimmed().isEmpty()) {
                fn = UnescapeText(p.value).trimmed();
            }
        } else if (name == "N") {
            if (!sawN) {
                const QStringList parts = SplitValue(p.value, QLatin1Char(';'));
                const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
                nameFromN = joinNonEmpty({part(3), part(0), part(1), part(2), part(4)}, QStringLiteral(" "));
                sawN = true;
            }
        } else if (name == "TEL") {
            QString number = UnescapeText(p.value).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
                number = number.mid(4).replace(QLatin1String(";ext="), QStringLiteral(" доб. "));
            }
            if (number.isEmpty()) {
                continue;
            }
            const QStringList types = p.param("TYPE");
            const auto it = groupLabels.constFind(p.group);
            const bool labelledWork =
                !p.group.isEmpty() && it != groupLabels.constEnd() && it->startsWith(QStringLiteral("раб."));
            const QString line = withWords(label(PhoneTypeWords(types)), oneLine(number));
            if (types.contains(QLatin1String("WORK")) || labelledWork) {
                work << line;
            } else {
                appendLine(f.phone, line);
            }
        } else if (name == "ADR") {
            const QStringList parts = SplitValue(p.value, QLatin1Char(';'));
            const auto part = [&parts](int i) { return i < parts.size() ? oneLine(parts.at(i)) : QString(); };
            const QString address =
                joinNonEmpty({part(2), part(1), part(0), part(3), part(4), part(5), part(6)}, QStringLiteral(", "));
            if (!address.isEmpty()) {
                const QStringList types = p.param("TYPE");
                QString words;
                if (types.contains(QLatin1String("HOME"))) {
                    words = QStringLiteral("дом.");
                } else if (types.contains(QLatin1String("WORK"))) {
                    words = QStringLiteral("раб.");
                }
                appendLine(f.adress, withWords(label(words), address));
            }
        } else if (name == "EMAIL" || name == "URL" || name == "IMPP") {
            const QString value = oneLine(UnescapeText(p.value));
            if (!value.isEmpty()) {
                appendLine(f.internet, value);
            }
        } else if (name == "X-SKYPE" || name == "X-SKYPE-USERNAME" || name == "X-JABBER" || name == "X-ICQ" ||
                   name == "X-AIM" || name == "X-MSN" || name == "X-YAHOO" || name == "X-TELEGRAM" ||
                   name == "X-GOOGLE-TALK") {
            const QString value = oneLine(UnescapeText(p.value));
            if (!value.isEmpty()) {
                QString scheme = QString::fromLatin1(name.mid(2)).toLower();
                if (scheme == QLatin1String("skype-username")) {
                    scheme = QStringLiteral("skype");
                } else if (scheme == QLatin1String("jabber") || scheme == QLatin1String("google-talk")) {
                    scheme = QStringLiteral("xmpp");
                }
                appendLine(f.internet, scheme + QLatin1Char(':') + value);
            }
        } else if (name == "NOTE") {
            const QString note = UnescapeText(p.value);
            if (!note.isEmpty()) {
                appendLine(notes, note);
            }
        } else if (name == "ORG") {
            const QString value = joinNonEmpty(SplitValue(p.value, QLatin1Char(';')), QStringLiteral(", "));
            if (!value.isEmpty()) {
                orgs << Org{p.group, value, {}};
            }
        } else if (name == "TITLE") {
            const QString value = oneLine(UnescapeText(p.value));
            if (!value.isEmpty()) {
                titles << Org{p.group, value, {}};
            }
        } else if (name == "CATEGORIES") {
            for (const QString& c : SplitValue(p.value, QLatin1Char(','))) {
                QString trimmed = c.trimmed();
                if (trimmed.isEmpty() || seenCategories.contains(trimmed)) {
                    continue;
                }
                if (categories.size() >= kMaxCategories) {
                    tooManyCategoriesAt = tooManyCategoriesAt ? tooManyCategoriesAt : p.line;
                    break;
                }
                seenCategories.insert(trimmed);
                categories << std::move(trimmed);
            }
        } else if (name == "BDAY") {
            // A calendar day, even where the writer gave it as a moment
            // ("19531015T231000Z", midnight UTC): the day it wrote, in any zone.
            const QString value = UnescapeText(p.value).trimmed();
            const std::optional<FileDate> date = ParseFileDate(value);
            const QDate day = date ? date->writtenDate : QDate();
            const bool noYear = !p.param("X-APPLE-OMIT-YEAR").isEmpty() || (date && day.year() == 1604);
            if (date && !f.birthday) {
                f.birthday = QDate(2000, day.month(), day.day());
                if (date->hasYear && !noYear) {
                    labelled << kBirthYearLabel + QString::number(day.year());
                }
            } else if (!value.isEmpty()) {
                labelled << QStringLiteral("День рождения: ") + value;
            }
        } else if (isServiceProperty(name)) {
            continue;
        } else {
            QString value = UnescapeText(p.value).trimmed();
            if (value.isEmpty()) {
                continue;
            }
            if (const std::optional<FileDate> date = ParseFileDate(value); date && value.size() >= 8) {
                value = dateText(*date);
            } else {
                value = oneLine(value);
            }
            const QString typeLabel = label(QString());
            labelled << (typeLabel.isEmpty()
                             ? CommentLabel(name)
                             : CommentLabel(name) + QStringLiteral(" (") + typeLabel + QLatin1Char(')')) +
                            QStringLiteral(": ") + value;
        }
    }

    if (tooManyCategoriesAt) {
        contact = ImportedContact();
        contact.line = tooManyCategoriesAt;
        contact.error = TooManyCategoriesReason();
        contact.fields.fullName = fn.isEmpty() ? nameFromN : fn; // to name it in the report
        FillEmptyTexts(contact.fields);
        return contact;
    }

    // Google marks every contact with its own system groups.
    QStringList groups;
    for (const QString& c : categories) {
        if (c.compare(QLatin1String("myContacts"), Qt::CaseInsensitive) != 0 &&
            c.compare(QLatin1String("starred"), Qt::CaseInsensitive) != 0) {
            groups << c;
        }
    }
    if (!groups.isEmpty()) {
        contact.group = groups.takeFirst();
        if (!groups.isEmpty()) {
            labelled << kOtherGroupsLabel + groups.join(QStringLiteral(", "));
        }
    }

    QStringList unpaired;
    qsizetype nextUngrouped = 0;
    QHash<QByteArray, qsizetype> orgOfGroup; // the first ORG of each group
    for (qsizetype o = orgs.size() - 1; o >= 0; --o) {
        if (!orgs.at(o).group.isEmpty()) {
            orgOfGroup.insert(orgs.at(o).group, o);
        }
    }
    for (const Org& t : std::as_const(titles)) {
        const auto byGroup = t.group.isEmpty() ? orgOfGroup.constEnd() : orgOfGroup.constFind(t.group);
        if (byGroup != orgOfGroup.constEnd()) {
            orgs[*byGroup].titles << t.text;
            continue;
        }
        while (nextUngrouped < orgs.size() && !orgs.at(nextUngrouped).group.isEmpty()) {
            ++nextUngrouped;
        }
        if (nextUngrouped < orgs.size()) {
            orgs[nextUngrouped++].titles << t.text;
        } else {
            unpaired << t.text;
        }
    }
    QStringList orgLines;
    for (const Org& o : std::as_const(orgs)) {
        orgLines << o.text << o.titles;
    }
    orgLines << unpaired;
    f.fullName = !fn.isEmpty() ? fn : !nameFromN.isEmpty() ? nameFromN : QString();
    if (f.fullName.isEmpty() && !orgs.isEmpty()) {
        f.fullName = orgLines.takeFirst(); // an organisation's own card
    }
    f.workPhone = (orgLines + work).join(QLatin1Char('\n'));
    f.kommentary = notes;
    for (const QString& line : labelled) {
        appendLine(f.kommentary, line);
    }

    // Fields whose lines the directory keeps apart with CR LF, as files of
    // the earlier programs do; the lines themselves are the common properties'.
    if (const auto crlf = exact.constFind("CRLF"); crlf != exact.constEnd()) {
        for (const QString& column : crlf->split(QLatin1Char(','))) {
            QString* field = column == QLatin1String("PHONE")        ? &f.phone
                             : column == QLatin1String("ADRESS")     ? &f.adress
                             : column == QLatin1String("WORKPHONE")  ? &f.workPhone
                             : column == QLatin1String("INTERNET")   ? &f.internet
                             : column == QLatin1String("KOMMENTARY") ? &f.kommentary
                                                                     : nullptr;
            if (field) {
                field->replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            }
        }
    }
    for (auto it = exact.constBegin(); it != exact.constEnd(); ++it) {
        const QByteArray& column = it.key();
        if (column == "FULLNAME") {
            f.fullName = *it;
        } else if (column == "PHONE") {
            f.phone = *it;
        } else if (column == "ADRESS") {
            f.adress = *it;
        } else if (column == "WORKPHONE") {
            f.workPhone = *it;
        } else if (column == "INTERNET") {
            f.internet = *it;
        } else if (column == "KOMMENTARY") {
            f.kommentary = *it;
        } else if (column == "GROUP") {
            contact.group = *it;
        } else if (column == "BIRTHDAY") {
            const std::optional<FileDate> date = ParseFileDate(*it);
            f.birthday =
                date ? std::optional(QDate(2000, date->writtenDate.month(), date->writtenDate.day())) : std::nullopt;
        }
    }
    FillEmptyTexts(f);
    return contact;
}

namespace {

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
    QStringList result = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    for (QString& line : result) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return result;
}

bool isPhoneNumber(const QString& text)
{
    thread_local const QRegularExpression number(
        QStringLiteral(R"(^\+?[\d\s().\-]*\d[\d\s().\-]*(?:\s*(?:доб\.|ext\.?|x)\s*\d+)?$)"));
    return number.match(text).hasMatch();
}

bool sameContact(const ContactFields& a, const ContactFields& b)
{
    return a.fullName == b.fullName && a.phone == b.phone && a.adress == b.adress && a.workPhone == b.workPhone &&
           a.internet == b.internet && a.kommentary == b.kommentary && a.birthday == b.birthday;
}

} // namespace

QList<VCardProperty> VCardOfContact(const ContactFields& fields, const QString& group)
{
    QList<VCardProperty> props;
    const QString name = fields.fullName;
    props << property("FN", EscapeText(name));
    {
        // Surname, given name, patronymic: the order of a Russian full name.
        const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString family = words.value(0);
        const QString given = words.value(1);
        const QString additional = words.mid(2).join(QLatin1Char(' '));
        props << property("N", EscapeText(family) + QLatin1Char(';') + EscapeText(given) + QLatin1Char(';') +
                                   EscapeText(additional) + QStringLiteral(";;"));
    }
    for (const QString& line : lines(fields.phone)) {
        QString number;
        QStringList types = splitTypeWords(line, number);
        if (!number.trimmed().isEmpty()) {
            if (types.isEmpty()) {
                types << QStringLiteral("VOICE");
            }
            props << property("TEL", EscapeText(number), types);
        }
    }
    QStringList orgLines;
    for (const QString& line : lines(fields.workPhone)) {
        QString number;
        const QStringList types = splitTypeWords(line, number);
        if (types.contains(QLatin1String("WORK")) && isPhoneNumber(number.trimmed())) {
            props << property("TEL", EscapeText(number), types);
        } else if (!line.trimmed().isEmpty()) {
            orgLines << line;
        }
    }
    if (!orgLines.isEmpty()) {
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
            rest = rest.mid(5);
        } else if (rest.startsWith(QStringLiteral("раб. "))) {
            types << QStringLiteral("WORK");
            rest = rest.mid(5);
        }
        if (!rest.trimmed().isEmpty()) {
            props << property("ADR", QStringLiteral(";;") + EscapeText(rest) + QStringLiteral(";;;;"), types);
        }
    }
    for (const QString& line : lines(fields.internet)) {
        const QString value = line.trimmed();
        if (value.isEmpty()) {
            continue;
        }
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
        QString bday =
            QStringLiteral("--%1-%2").arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10, QLatin1Char('0'));
        thread_local const QRegularExpression yearLine(QStringLiteral("(?:^|\\n)Год рождения: (\\d{4})$"));
        const QRegularExpressionMatch m =
            note.contains(kBirthYearLabel) ? yearLine.match(note) : QRegularExpressionMatch();
        if (m.hasMatch() && QDate(m.captured(1).toInt(), day.month(), day.day()).isValid()) {
            bday = m.captured(1) + bday.mid(1);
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
            if (read.contains(QLatin1Char('\n')) &&
                QString(read).replace(QLatin1Char('\n'), QLatin1String("\r\n")) == stored) {
                crlf << QLatin1String(column);
            } else {
                exact(column, stored);
            }
        };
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
            exact("BIRTHDAY", fields.birthday ? fields.birthday->toString(QStringLiteral("--MM-dd")) : QString());
        }
        if (back.group != group) {
            exact("GROUP", group);
        }
    }
    return props;
}

QString DuplicateKey(const ContactFields& fields)
{
    QString digits;
    for (const QString* text : {&fields.phone, &fields.workPhone}) {
        for (const QChar c : *text) {
            if (c.isDigit()) {
                digits += c;
            }
        }
        digits += QLatin1Char('|');
    }
    const QString name = fields.fullName.simplified().toCaseFolded();
    if (name.isEmpty() && digits == QLatin1String("||")) {
        // Neither a name nor a number to tell it by: only the very same
        // contact is the same (two cards holding one address each are two).
        const ContactFields& f = fields;
        return QStringList{
            QStringLiteral("*"), f.fullName, f.phone,      f.adress,
            f.workPhone,         f.internet, f.kommentary, f.birthday ? f.birthday->toString(Qt::ISODate) : QString()}
            .join(QChar(0x1F));
    }
    return name + QLatin1Char('|') + digits;
}
