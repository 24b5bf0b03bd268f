#include "Csv.h"

#include "ContactBuilder.h"
#include "TextDecoding.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

enum class Kind {
    Ignore,
    Other,
    Photo,
    FullName,
    Prefix,
    First,
    Middle,
    Last,
    Suffix,
    Phone,      // a fixed column: words and work known
    PhoneType,  // Google "Phone 1 - Type"
    PhoneValue, // Google "Phone 1 - Value"
    Internet,
    Email, // an e-mail column: its address names a row that has no name
    ImService,
    ImValue,
    AddrFormatted,
    AddrPart,
    AddrType,
    Org,
    Dept,
    Title,
    Birthday,
    BirthYear, // Thunderbird's "Birth Year", "Birth Month", "Birth Day"
    BirthMonth,
    BirthDay,
    Notes,
    Group,
    PairType,  // Google "Event 1 - Type", "Relation 1 - Type", "Custom Field 1 - Label"
    PairValue, // ... "- Value"
    ExactName,
    ExactPhone,
    ExactAdress,
    ExactWork,
    ExactInternet,
    ExactComment,
};

struct Column
{
    Kind kind = Kind::Other;
    QString words; // phone type words, "раб. факс"
    bool work = false;
    QString key;           // which phone, address or pair this column belongs to
    int part = -1;         // address part: 0 PO box, 1 extended, 2 street, 3 city, 4 region, 5 code, 6 country
    QString label;         // the header as the file gives it
    bool byWords = false;  // recognised by its words, not by its whole text
    bool dayFirst = false; // a birthday "05/03/1985" is the 5th of March
};

// A row of the lookup table. `header` must be in lower case and without outer spaces, since
// classify trims and lowers the file's header before looking it up; otherwise the row would never
// match.
struct FixedColumn
{
    const char* header;
    Kind kind;
    // For kind Phone these words go before the number; for kind Other they replace the file's
    // header as the label in the comment field, as "nickname" does.
    const char* words = "";
    // Sends the number to the work field instead of the phone field.
    bool work = false;
};

// Headers of Outlook (English and Russian), Google Contacts and our own export.
const FixedColumn kFixed[] = {
    {"name", Kind::FullName},
    {"display name", Kind::FullName},
    {"full name", Kind::FullName},
    {"given name", Kind::First},
    {"first name", Kind::First},
    {"имя", Kind::First},
    {"additional name", Kind::Middle},
    {"middle name", Kind::Middle},
    {"отчество", Kind::Middle},
    {"family name", Kind::Last},
    {"last name", Kind::Last},
    {"фамилия", Kind::Last},
    {"name prefix", Kind::Prefix},
    {"title", Kind::Prefix},
    {"обращение", Kind::Prefix},
    {"name suffix", Kind::Suffix},
    {"suffix", Kind::Suffix},
    {"суффикс", Kind::Suffix},
    {"company", Kind::Org},
    {"организация", Kind::Org},
    {"organization name", Kind::Org},
    {"department", Kind::Dept},
    {"отдел", Kind::Dept},
    {"organization department", Kind::Dept},
    {"job title", Kind::Title},
    {"должность", Kind::Title},
    {"organization title", Kind::Title},
    {"birthday", Kind::Birthday},
    {"день рождения", Kind::Birthday},
    {"notes", Kind::Notes},
    {"заметки", Kind::Notes},
    {"categories", Kind::Group},
    {"категории", Kind::Group},
    {"group membership", Kind::Group},
    {"labels", Kind::Group},
    {"e-mail address", Kind::Email},
    {"e-mail 2 address", Kind::Email},
    {"e-mail 3 address", Kind::Email},
    {"адрес эл. почты", Kind::Email},
    {"адрес 2 эл. почты", Kind::Email},
    {"адрес 3 эл. почты", Kind::Email},
    {"web page", Kind::Internet},
    {"веб-страница", Kind::Internet},
    {"personal web page", Kind::Internet},
    {"e-mail type", Kind::Ignore},
    {"e-mail display name", Kind::Ignore},
    {"e-mail 2 type", Kind::Ignore},
    {"e-mail 2 display name", Kind::Ignore},
    {"e-mail 3 type", Kind::Ignore},
    {"e-mail 3 display name", Kind::Ignore},
    {"тип эл. почты", Kind::Ignore},
    {"краткое имя эл. почты", Kind::Ignore},
    {"тип 2 эл. почты", Kind::Ignore},
    {"краткое 2 имя эл. почты", Kind::Ignore},
    {"тип 3 эл. почты", Kind::Ignore},
    {"краткое 3 имя эл. почты", Kind::Ignore},
    {"photo", Kind::Photo},
    {"nickname", Kind::Other, "Псевдоним"},
    {"file as", Kind::Ignore},
    {"mobile phone", Kind::Phone, "моб."},
    {"мобильный телефон", Kind::Phone, "моб."},
    {"телефон переносной", Kind::Phone, "моб."},
    {"home phone", Kind::Phone, "дом."},
    {"home phone 2", Kind::Phone, "дом."},
    {"домашний телефон", Kind::Phone, "дом."},
    {"телефон дом. 2", Kind::Phone, "дом."},
    {"home fax", Kind::Phone, "дом. факс"},
    {"домашний факс", Kind::Phone, "дом. факс"},
    {"business phone", Kind::Phone, "раб.", true},
    {"business phone 2", Kind::Phone, "раб.", true},
    {"рабочий телефон", Kind::Phone, "раб.", true},
    {"телефон раб. 2", Kind::Phone, "раб.", true},
    {"company main phone", Kind::Phone, "раб. осн.", true},
    {"основной телефон организации", Kind::Phone, "раб. осн.", true},
    {"business fax", Kind::Phone, "раб. факс", true},
    {"рабочий факс", Kind::Phone, "раб. факс", true},
    {"факс раб.", Kind::Phone, "раб. факс", true},
    {"assistant's phone", Kind::Phone, "раб. помощник", true},
    {"телефон помощника", Kind::Phone, "раб. помощник", true},
    {"other phone", Kind::Phone, "др."},
    {"другой телефон", Kind::Phone, "др."},
    {"other fax", Kind::Phone, "факс"},
    {"другой факс", Kind::Phone, "факс"},
    {"pager", Kind::Phone, "пейджер"},
    {"пейджер", Kind::Phone, "пейджер"},
    {"car phone", Kind::Phone, "авто"},
    {"телефон в машине", Kind::Phone, "авто"},
    {"primary phone", Kind::Phone, "осн."},
    {"основной телефон", Kind::Phone, "осн."},
    {"radio phone", Kind::Phone, "радио"},
    {"радиотелефон", Kind::Phone, "радио"},
    {"callback", Kind::Phone, "обратный вызов"},
    {"обратный вызов", Kind::Phone, "обратный вызов"},
    {"isdn", Kind::Phone, "ISDN"},
    {"telex", Kind::Phone, "телекс"},
    {"телекс", Kind::Phone, "телекс"},
    {"tty/tdd phone", Kind::Phone, "текстофон"},
    {"телетайп/телефон с титрами", Kind::Phone, "текстофон"},
    // Thunderbird (its addresses and further e-mail and phone columns are
    // recognised by their words, as those of the webmail programs are).
    {"primary email", Kind::Email},
    {"secondary email", Kind::Email},
    {"screen name", Kind::Other, "Имя в чате"},
    {"work phone", Kind::Phone, "раб.", true},
    {"mobile number", Kind::Phone, "моб."},
    {"fax number", Kind::Phone, "факс"},
    {"pager number", Kind::Phone, "пейджер"},
    {"organization", Kind::Org},
    {"web page 1", Kind::Internet},
    {"web page 2", Kind::Internet},
    {"birth year", Kind::BirthYear},
    {"birth month", Kind::BirthMonth},
    {"birth day", Kind::BirthDay},
    {"год рождения", Kind::BirthYear},
    {"месяц рождения", Kind::BirthMonth},
    {"отображаемое имя", Kind::FullName},
    {"date of birth", Kind::Birthday},
    // The shortest names webmail programs give.
    {"first", Kind::First},
    {"middle", Kind::Middle},
    {"last", Kind::Last},
    {"comments", Kind::Notes},
    {"category", Kind::Group},
    {"дата рождения", Kind::Birthday},
    // Our own export.
    {"ф.и.о.", Kind::ExactName},
    {"телефоны", Kind::ExactPhone},
    {"адрес", Kind::ExactAdress},
    {"работа/учеба", Kind::ExactWork},
    {"интернет", Kind::ExactInternet},
    {"комментарий", Kind::ExactComment},
    {"группа", Kind::Group},
};

// Values Outlook writes into every row for a column left alone.
bool isDefaultValue(const QString& value)
{
    static const QStringList defaults{
        QStringLiteral("normal"),      QStringLiteral("обычная"),   QStringLiteral("обычный"),
        QStringLiteral("обычные"),     QStringLiteral("false"),     QStringLiteral("ложь"),
        QStringLiteral("unspecified"), QStringLiteral("не указан"), QStringLiteral("0.0.00"),
        QStringLiteral("00.00.00"),    QStringLiteral("0/0/00")};
    return defaults.contains(value.trimmed().toLower());
}

// Maps an address type, English or Russian, to the short words used in the address field by
// comparing beginnings: "Home", "* Home" and "дом" all give "дом.". An unknown type is returned
// trimmed but with its own letter case.
QString addressWords(const QString& kind)
{
    const QString k = kind.toLower().remove(QStringLiteral("* "));
    if (k.startsWith(QLatin1String("home")) || k.startsWith(QStringLiteral("дом"))) {
        return QStringLiteral("дом.");
    }
    if (k.startsWith(QLatin1String("business")) || k.startsWith(QLatin1String("work")) ||
        k.startsWith(QStringLiteral("раб"))) {
        return QStringLiteral("раб.");
    }
    if (k.startsWith(QLatin1String("other")) || k.startsWith(QStringLiteral("друг"))) {
        return QStringLiteral("др.");
    }
    return kind.trimmed();
}

// A header that names its field in words of the known sets, in any order and
// with a number or a kind beside them: "Email Home", "E-mail Address 2",
// "Адрес эл. почты 2", "Phone Work Mobile", "Home ZipCode", "Work Address 2",
// "Website Home Page". Program versions word their columns a little
// differently; every word must be known here, so that a header with a word of
// its own still goes to the comment. False when the words name no field.
bool classifyByWords(const QString& h, Column& column)
{
    static const QSet<QString> email{u"email"_s, u"e-mail"_s, u"emails"_s, u"e-mails"_s,
                                     u"mail"_s,  u"почта"_s,  u"почты"_s};
    static const QSet<QString> web{u"web"_s,  u"website"_s,      u"web-site"_s, u"webpage"_s, u"homepage"_s,
                                   u"page"_s, u"url"_s,          u"site"_s,     u"сайт"_s,    u"веб-сайт"_s,
                                   u"веб"_s,  u"веб-страница"_s, u"страница"_s};
    static const QSet<QString> phone{u"phone"_s, u"telephone"_s, u"tel"_s, u"телефон"_s};
    static const QHash<QString, QString> phoneKinds{
        {u"mobile"_s, u"моб."_s},    {u"cell"_s, u"моб."_s},      {u"cellular"_s, u"моб."_s}, {u"моб"_s, u"моб."_s},
        {u"мобильный"_s, u"моб."_s}, {u"сотовый"_s, u"моб."_s},   {u"fax"_s, u"факс"_s},      {u"факс"_s, u"факс"_s},
        {u"pager"_s, u"пейджер"_s},  {u"пейджер"_s, u"пейджер"_s}};
    static const QHash<QString, QString> kinds{
        {u"home"_s, u"дом."_s},     {u"personal"_s, u"дом."_s}, {u"private"_s, u"дом."_s},  {u"дом"_s, u"дом."_s},
        {u"домашний"_s, u"дом."_s}, {u"личный"_s, u"дом."_s},   {u"work"_s, u"раб."_s},     {u"business"_s, u"раб."_s},
        {u"office"_s, u"раб."_s},   {u"раб"_s, u"раб."_s},      {u"рабочий"_s, u"раб."_s},  {u"служебный"_s, u"раб."_s},
        {u"other"_s, u"др."_s},     {u"другой"_s, u"др."_s},    {u"др"_s, u"др."_s},        {u"main"_s, u"осн."_s},
        {u"primary"_s, u"осн."_s},  {u"основной"_s, u"осн."_s}, {u"домашняя"_s, u"дом."_s}, {u"личная"_s, u"дом."_s},
        {u"рабочая"_s, u"раб."_s},  {u"другая"_s, u"др."_s},    {u"основная"_s, u"осн."_s}};
    // The parts of an address as Column::part counts them.
    static const QHash<QString, int> parts{
        {u"pobox"_s, 0},    {u"box"_s, 0},    {u"ящик"_s, 0},    {u"street"_s, 2}, {u"улица"_s, 2}, {u"address"_s, 2},
        {u"адрес"_s, 2},    {u"city"_s, 3},   {u"town"_s, 3},    {u"город"_s, 3},  {u"state"_s, 4}, {u"region"_s, 4},
        {u"province"_s, 4}, {u"county"_s, 4}, {u"область"_s, 4}, {u"регион"_s, 4}, {u"zip"_s, 5},   {u"zipcode"_s, 5},
        {u"postcode"_s, 5}, {u"индекс"_s, 5}, {u"country"_s, 6}, {u"страна"_s, 6}};
    // Columns that describe another column ("E-mail Display Name", "Phone Type").
    static const QSet<QString> describing{u"type"_s, u"тип"_s, u"label"_s,   u"метка"_s,        u"display"_s,
                                          u"name"_s, u"имя"_s, u"краткое"_s, u"отображаемое"_s, u"kind"_s};
    static const QSet<QString> neutral{
        u"number"_s,      u"номер"_s,       u"value"_s,          u"значение"_s,  u"e"_s,
        u"эл"_s,          u"электронная"_s, u"электронной"_s,    u"secondary"_s, u"alternate"_s,
        u"alternative"_s, u"additional"_s,  u"дополнительный"_s, u"internet"_s,  u"postal"_s,
        u"post"_s,        u"po"_s,          u"почтовый"_s,       u"addr"_s};
    static const QRegularExpression separators(QStringLiteral(R"([\s:()/_,.;'"!?*#]+)"));

    bool isEmail = false, isWeb = false, isPhone = false, isDescribing = false;
    QString kind, phoneKind;
    QList<int> partsNamed;
    int number = 0;
    bool code = false, postal = false; // "Code" alone may be any code: only a postal one is a part
    for (const QString& word : h.split(separators, Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const int n = word.toInt(&isNumber);
        if (isNumber) {
            number = n;
        } else if (word == QLatin1String("code")) {
            code = true;
        } else if (word == QLatin1String("-") || neutral.contains(word)) {
            postal = postal || word == QLatin1String("postal") || word == QLatin1String("post");
        } else if (email.contains(word)) {
            isEmail = true;
        } else if (web.contains(word)) {
            isWeb = true;
        } else if (phone.contains(word)) {
            isPhone = true;
        } else if (phoneKinds.contains(word)) {
            isPhone = true;
            if (phoneKind.isEmpty()) {
                phoneKind = phoneKinds.value(word);
            }
        } else if (kinds.contains(word)) {
            if (kind.isEmpty()) {
                kind = kinds.value(word);
            }
        } else if (parts.contains(word)) {
            partsNamed << parts.value(word);
        } else if (describing.contains(word)) {
            isDescribing = true;
        } else {
            return false;
        }
    }
    if (code) {
        if (!postal && !partsNamed.contains(5)) {
            return false;
        }
        partsNamed << 5;
    }
    // "Address" beside an e-mail or a web page says nothing of its own.
    const bool isAddress = !partsNamed.isEmpty() && !isEmail && !isWeb;
    if (int(isEmail) + int(isWeb) + int(isPhone) + int(isAddress) != 1) {
        return false;
    }
    column.byWords = true;
    if (isDescribing) {
        column.kind = Kind::Ignore;
    } else if (isEmail) {
        column.kind = Kind::Email;
    } else if (isWeb) {
        column.kind = Kind::Internet;
    } else if (isPhone) {
        column.kind = Kind::Phone;
        column.words = QStringList{kind, phoneKind}.join(QLatin1Char(' ')).trimmed();
        column.work = kind == QStringLiteral("раб.");
    } else {
        column.kind = Kind::AddrPart;
        column.key = kind == QStringLiteral("осн.") ? QString() : kind;
        // The most telling part: "Address Home City" is a city, "Country/Region" a country.
        column.part = 2;
        for (const int p : {0, 3, 5, 6, 4}) {
            if (partsNamed.contains(p)) {
                column.part = p;
                break;
            }
        }
        if (column.part == 2 && number >= 2) {
            column.part = 1; // "Home Address 2": the second line of the street
        }
    }
    return true;
}

Column classify(const QString& header)
{
    Column column;
    column.label = header.trimmed();
    const QString h = column.label.toLower();
    static const QHash<QString, const FixedColumn*> fixed = [] {
        QHash<QString, const FixedColumn*> byHeader;
        for (const FixedColumn& f : kFixed) {
            byHeader.insert(QString::fromUtf8(f.header), &f);
        }
        return byHeader;
    }();
    if (const FixedColumn* f = fixed.value(h)) {
        column.kind = f->kind;
        column.words = QString::fromUtf8(f->words);
        column.work = f->work;
        return column;
    }
    // Google: "Phone 1 - Type", "Address 2 - Formatted", "Event 1 - Value".
    static const QRegularExpression google(QStringLiteral(R"(^([a-z -]+?) (\d+) - ([a-z ]+)$)"));
    if (const QRegularExpressionMatch m = google.match(h); m.hasMatch()) {
        const QString what = m.captured(1);
        const QString n = m.captured(2);
        const QString item = m.captured(3);
        column.key = what + n;
        const bool type = item == QLatin1String("type") || item == QLatin1String("label");
        if (what == QLatin1String("phone")) {
            column.kind = type ? Kind::PhoneType : Kind::PhoneValue;
        } else if (what == QLatin1String("e-mail")) {
            column.kind = type ? Kind::Ignore : Kind::Email;
        } else if (what == QLatin1String("website")) {
            column.kind = type ? Kind::Ignore : Kind::Internet;
        } else if (what == QLatin1String("im")) {
            column.kind = item == QLatin1String("service") ? Kind::ImService : type ? Kind::Ignore : Kind::ImValue;
        } else if (what == QLatin1String("address")) {
            static const QStringList parts{QStringLiteral("po box"), QStringLiteral("extended address"),
                                           QStringLiteral("street"), QStringLiteral("city"),
                                           QStringLiteral("region"), QStringLiteral("postal code"),
                                           QStringLiteral("country")};
            if (type) {
                column.kind = Kind::AddrType;
            } else if (item == QLatin1String("formatted")) {
                column.kind = Kind::AddrFormatted;
            } else {
                column.kind = Kind::AddrPart;
                column.part = int(parts.indexOf(item));
                if (column.part < 0) {
                    column.kind = Kind::Other;
                }
            }
        } else if (what == QLatin1String("organization")) {
            column.kind = item == QLatin1String("name")         ? Kind::Org
                          : item == QLatin1String("title")      ? Kind::Title
                          : item == QLatin1String("department") ? Kind::Dept
                          : type                                ? Kind::Ignore
                                                                : Kind::Other;
        } else {
            column.kind = type ? Kind::PairType : Kind::PairValue;
        }
        return column;
    }
    // Outlook: "Home Street 2", "Business Postal Code", "Улица (раб. адрес)".
    static const QRegularExpression outlook(QStringLiteral(
        R"(^(business|home|other) (street|street 2|street 3|city|state|postal code|country/region|address po box)$)"));
    static const QRegularExpression outlookRu(QStringLiteral(
        R"(^(улица|улица 2|улица 3|город|область|индекс|страна или регион|почтовый ящик) \((раб|дом|другой)\.? адрес\)$)"));
    QRegularExpressionMatch m = outlook.match(h);
    QString kind, part;
    if (m.hasMatch()) {
        kind = m.captured(1);
        part = m.captured(2);
    } else if ((m = outlookRu.match(h)).hasMatch()) {
        kind = m.captured(2);
        part = m.captured(1);
    }
    if (!kind.isEmpty()) {
        static const QHash<QString, int> parts{
            {QStringLiteral("address po box"), 0}, {QStringLiteral("почтовый ящик"), 0},
            {QStringLiteral("street"), 2},         {QStringLiteral("улица"), 2},
            {QStringLiteral("street 2"), 1},       {QStringLiteral("улица 2"), 1},
            {QStringLiteral("street 3"), 1},       {QStringLiteral("улица 3"), 1},
            {QStringLiteral("city"), 3},           {QStringLiteral("город"), 3},
            {QStringLiteral("state"), 4},          {QStringLiteral("область"), 4},
            {QStringLiteral("postal code"), 5},    {QStringLiteral("индекс"), 5},
            {QStringLiteral("country/region"), 6}, {QStringLiteral("страна или регион"), 6}};
        column.kind = Kind::AddrPart;
        column.key = addressWords(kind);
        column.part = parts.value(part, 2);
        return column;
    }
    classifyByWords(h, column);
    return column;
}

// Columns of our own export, read back exactly as they were written.
bool isExact(Kind kind)
{
    return kind == Kind::ExactName || kind == Kind::ExactPhone || kind == Kind::ExactAdress ||
           kind == Kind::ExactWork || kind == Kind::ExactInternet || kind == Kind::ExactComment;
}

// Turns a phone type into the words before the number and says through `work` which field it
// belongs in. "* Work Fax" loses its mark, is looked up as "work fax" and gives "раб. факс" with
// work set. An unknown type is kept as typed and counts as not work; an empty one gives no words.
QString phoneWords(const QString& googleType, bool& work)
{
    QString t = googleType.trimmed();
    if (t.startsWith(QLatin1String("* "))) {
        t = t.mid(2);
    }
    static const QHash<QString, QPair<QString, bool>> known{
        {QStringLiteral("mobile"), {QStringLiteral("моб."), false}},
        {QStringLiteral("home"), {QStringLiteral("дом."), false}},
        {QStringLiteral("work"), {QStringLiteral("раб."), true}},
        {QStringLiteral("main"), {QStringLiteral("осн."), false}},
        {QStringLiteral("home fax"), {QStringLiteral("дом. факс"), false}},
        {QStringLiteral("work fax"), {QStringLiteral("раб. факс"), true}},
        {QStringLiteral("work mobile"), {QStringLiteral("раб. моб."), true}},
        {QStringLiteral("work pager"), {QStringLiteral("раб. пейджер"), true}},
        {QStringLiteral("pager"), {QStringLiteral("пейджер"), false}},
        {QStringLiteral("other"), {QStringLiteral("др."), false}},
    };
    const auto it = known.constFind(t.toLower());
    if (it != known.constEnd()) {
        work = it->second;
        return it->first;
    }
    work = false;
    return t;
}

// Google writes several values of one cell separated by " ::: ".
QStringList splitGoogleValues(const QString& cell)
{
    QStringList values;
    for (const QString& v : cell.split(QStringLiteral(" ::: "))) {
        if (!v.trimmed().isEmpty()) {
            values << v.trimmed();
        }
    }
    return values;
}

const QRegularExpression& slashDate()
{
    static const QRegularExpression date(QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})$)"));
    return date;
}

// "05/03/1985" written day first, as the dotted date the date reader takes so.
QString dayFirstAsDotted(const QString& value)
{
    const QRegularExpressionMatch m = slashDate().match(value);
    return m.hasMatch() ? m.captured(1) + QLatin1Char('.') + m.captured(2) + QLatin1Char('.') + m.captured(3) : value;
}

// A birthday given as day, month and year in columns of their own; what makes
// no day of the year (or a second birthday beside one already read) goes to
// the comment as it was written.
void birthdayOfParts(const QStringList& dayMonthYear, ContactBuilder& contact)
{
    bool dayOk = false, monthOk = false, yearOk = false;
    const int day = dayMonthYear.at(0).toInt(&dayOk);
    const int month = dayMonthYear.at(1).toInt(&monthOk);
    const int year = dayMonthYear.at(2).toInt(&yearOk);
    const bool hasYear = !dayMonthYear.at(2).isEmpty();
    const QString written = JoinNonBlank(dayMonthYear, QStringLiteral("."));
    if (dayOk && monthOk && (!hasYear || yearOk) && QDate(hasYear ? year : 2000, month, day).isValid()) {
        FileDate date;
        date.date = date.writtenDate = QDate(hasYear ? year : 2000, month, day);
        date.hasYear = hasYear;
        contact.addBirthday(written, date);
    } else if (!contact.hasBirthday() && dayMonthYear.at(0).isEmpty() && dayMonthYear.at(1).isEmpty() && yearOk) {
        contact.addLabelled(QStringLiteral("Год рождения"), QString::number(year));
    } else {
        contact.addBirthday(written, std::nullopt);
    }
}

// Google separates the labels of a row with " ::: ", Outlook its categories with ';'.
const QRegularExpression& labelSeparator()
{
    static const QRegularExpression separator(QStringLiteral(" ::: |;"));
    return separator;
}

ImportedContact contactOfRow(const QList<Column>& columns, const CsvRecord& record)
{
    if (!record.error.isEmpty()) {
        ImportedContact contact;
        contact.line = record.line;
        FillEmptyTexts(contact.fields);
        contact.error = record.error;
        return contact;
    }
    ContactBuilder contact(record.line);
    QString fullName, prefix, first, middle, last, suffix, org, dept, title;
    QStringList birthParts{QString(), QString(), QString()}; // day, month, year in columns of their own
    QMap<QString, QString> phoneTypes, phoneValues, imServices, imValues, addrTypes, addrFormatted, pairTypes,
        pairValues;
    QMap<QString, QStringList> addrParts;
    QStringList addrOrder;
    QSet<QString> addresses; // the keys in addrOrder
    bool tooManyLabels = false;

    for (qsizetype i = 0; i < record.cells.size(); ++i) {
        const QString& cell = record.cells.at(i);
        if (cell.trimmed().isEmpty() && i < columns.size() && !isExact(columns.at(i).kind)) {
            continue;
        }
        if (i >= columns.size()) {
            if (!cell.trimmed().isEmpty()) {
                contact.addLabelled(QStringLiteral("Столбец %1").arg(i + 1), cell);
            }
            continue;
        }
        const Column& c = columns.at(i);
        const QString value = cell.trimmed();
        switch (c.kind) {
        case Kind::Ignore:
            break;
        case Kind::Other:
            if (!isDefaultValue(value)) {
                contact.addLabelled(c.words.isEmpty() ? c.label : c.words, value);
            }
            break;
        case Kind::Photo:
            contact.countBinary();
            break;
        case Kind::FullName:
            fullName = value;
            break;
        case Kind::Prefix:
            prefix = value;
            break;
        case Kind::First:
            first = value;
            break;
        case Kind::Middle:
            middle = value;
            break;
        case Kind::Last:
            last = value;
            break;
        case Kind::Suffix:
            suffix = value;
            break;
        case Kind::Phone:
            for (const QString& number : splitGoogleValues(value)) {
                contact.addPhone(c.words, number, c.work);
            }
            break;
        case Kind::PhoneType:
            phoneTypes.insert(c.key, value);
            break;
        case Kind::PhoneValue:
            phoneValues.insert(c.key, value);
            break;
        case Kind::Internet:
        case Kind::Email:
            for (const QString& v : splitGoogleValues(value)) {
                contact.addInternet(v);
                if (c.kind == Kind::Email) {
                    contact.setNameOfLastResort(v); // a mailing list's entry: the address is all it has
                }
            }
            break;
        case Kind::ImService:
            imServices.insert(c.key, value);
            break;
        case Kind::ImValue:
            imValues.insert(c.key, value);
            break;
        case Kind::AddrFormatted:
            addrFormatted.insert(c.key, value);
            if (!addresses.contains(c.key)) {
                addresses.insert(c.key);
                addrOrder << c.key;
            }
            break;
        case Kind::AddrType:
            addrTypes.insert(c.key, value);
            break;
        case Kind::AddrPart: {
            QStringList& parts = addrParts[c.key];
            parts.resize(7);
            parts[c.part] = JoinNonBlank({parts.at(c.part), value}, QStringLiteral("\n"));
            if (!addresses.contains(c.key)) {
                addresses.insert(c.key);
                addrOrder << c.key;
            }
            break;
        }
        case Kind::Org:
            org = value;
            break;
        case Kind::Dept:
            dept = value;
            break;
        case Kind::Title:
            title = value;
            break;
        case Kind::Birthday:
            if (!isDefaultValue(value)) {
                contact.addBirthday(value, ParseFileDate(c.dayFirst ? dayFirstAsDotted(value) : value));
            }
            break;
        case Kind::BirthYear:
            birthParts[2] = value;
            break;
        case Kind::BirthMonth:
            birthParts[1] = value;
            break;
        case Kind::BirthDay:
            birthParts[0] = value;
            break;
        case Kind::Notes:
            contact.addNote(value);
            break;
        case Kind::Group:
            if (c.label.compare(QStringLiteral("Группа"), Qt::CaseInsensitive) == 0) {
                contact.addGroupAsNamed(value); // our own export: the group's name as it is
                break;
            }
            for (const QString& g : value.split(labelSeparator())) {
                if (!tooManyLabels && !contact.addGroup(g, record.line)) {
                    tooManyLabels = true; // the row is read on only to name it in the report
                }
            }
            break;
        case Kind::PairType:
            pairTypes.insert(c.key, value);
            break;
        case Kind::PairValue:
            pairValues.insert(c.key, value);
            break;
        case Kind::ExactName:
            contact.setExact(ContactBuilder::Field::FullName, cell);
            break;
        case Kind::ExactPhone:
            contact.setExact(ContactBuilder::Field::Phone, cell);
            break;
        case Kind::ExactAdress:
            contact.setExact(ContactBuilder::Field::Adress, cell);
            break;
        case Kind::ExactWork:
            contact.setExact(ContactBuilder::Field::WorkPhone, cell);
            break;
        case Kind::ExactInternet:
            contact.setExact(ContactBuilder::Field::Internet, cell);
            break;
        case Kind::ExactComment:
            contact.setExact(ContactBuilder::Field::Kommentary, cell);
            break;
        }
    }
    for (auto it = phoneValues.constBegin(); it != phoneValues.constEnd(); ++it) {
        bool isWork = false;
        const QString words = phoneWords(phoneTypes.value(it.key()), isWork);
        for (const QString& number : splitGoogleValues(*it)) {
            contact.addPhone(words, number, isWork);
        }
    }
    for (auto it = imValues.constBegin(); it != imValues.constEnd(); ++it) {
        const QString service = imServices.value(it.key()).toLower();
        contact.addInternet(service.isEmpty() ? *it : service + QLatin1Char(':') + *it);
    }
    for (const QString& key : addrOrder) {
        const QString words = addrTypes.contains(key)                    ? addressWords(addrTypes.value(key))
                              : key.startsWith(QLatin1String("address")) ? QString()
                                                                         : key;
        const QString formatted = addrFormatted.value(key);
        if (!OnOneLine(formatted).isEmpty()) {
            contact.addAddressLine(words, formatted);
        } else {
            contact.addAddress(words, addrParts.value(key));
        }
    }
    for (auto it = pairValues.constBegin(); it != pairValues.constEnd(); ++it) {
        const QString type = pairTypes.value(it.key());
        QString what = it.key();
        what.remove(QRegularExpression(QStringLiteral("\\d+$")));
        contact.addLabelled(type.isEmpty() ? what : what + QStringLiteral(" (") + type + QLatin1Char(')'), *it);
    }
    if (!JoinNonBlank(birthParts, QString()).isEmpty()) {
        birthdayOfParts(birthParts, contact);
    }
    contact.addFullName(fullName);
    contact.addNameParts({last, first, middle, prefix, suffix});
    contact.addOrganisation({org, dept});
    contact.addTitle(title);
    return contact.finish();
}

// A record with an error does not count as empty even if its cells are blank, so the error still
// reaches the caller as a contact.
bool isEmptyRecord(const CsvRecord& record)
{
    for (const QString& cell : record.cells) {
        if (!cell.trimmed().isEmpty()) {
            return false;
        }
    }
    return record.error.isEmpty();
}

// Marks the birthday columns whose slashed dates ("05/03/1985") put the day
// first. A column's own dates decide when one of them has a number over 12;
// otherwise the webmail programs (whose columns are known by their words)
// write the day first and Outlook the month. Shown every row after the
// header in turn, however many birthday columns the header names.
class DayOrder
{
public:
    explicit DayOrder(const QList<Column>& columns)
    {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns.at(i).kind == Kind::Birthday) {
                m_birthdays << Seen{i};
            }
        }
    }

    void see(const CsvRecord& record)
    {
        const QStringList& cells = record.cells;
        for (Seen& seen : m_birthdays) {
            if (seen.column >= cells.size()) {
                break;
            }
            // Mixed dates in a column cannot tell: its later dates are not looked at.
            const QString& cell = cells.at(seen.column);
            if ((seen.dayFirst && seen.monthFirst) || !cell.contains(QLatin1Char('/'))) {
                continue;
            }
            const QRegularExpressionMatch m = slashDate().match(cell.trimmed());
            if (m.hasMatch()) {
                seen.dayFirst = seen.dayFirst || m.captured(1).toInt() > 12;
                seen.monthFirst = seen.monthFirst || m.captured(2).toInt() > 12;
            }
        }
    }

    void mark(QList<Column>& columns, bool webmail) const
    {
        for (const Seen& seen : m_birthdays) {
            columns[seen.column].dayFirst = seen.dayFirst != seen.monthFirst ? seen.dayFirst : webmail;
        }
    }

private:
    struct Seen
    {
        qsizetype column;
        bool dayFirst = false;
        bool monthFirst = false;
    };
    QList<Seen> m_birthdays; // in the order of the columns
};

// The columns a header names, with what they tell together; false with
// `refusal` when they name no contact columns.
bool columnsOfHeader(const CsvRecord& header, QList<Column>& columns, bool& byWords, QString& refusal)
{
    bool hasName = false, hasEmail = false;
    byWords = false;
    int known = 0;
    for (const QString& cell : header.cells) {
        columns << classify(cell);
        const Kind k = columns.last().kind;
        hasName = hasName || k == Kind::FullName || k == Kind::ExactName || k == Kind::First || k == Kind::Last;
        hasEmail = hasEmail || k == Kind::Email;
        byWords = byWords || columns.last().byWords;
        known += k != Kind::Other;
    }
    // A list of addresses is a list of contacts too, as a card without a name is a card.
    if (!hasEmail && (!hasName || known < 2)) {
        refusal = QStringLiteral("В первой строке файла нет заголовков столбцов контактов "
                                 "(ожидаются столбцы Google Контактов, Outlook, Thunderbird, почтовых служб "
                                 "или экспорта этой программы).");
        return false;
    }
    // A part with no kind of its own ("Город" after "Домашний адрес") belongs
    // to the address whose columns it follows.
    QString addressKey;
    for (Column& c : columns) {
        if (c.kind == Kind::AddrPart && c.byWords && c.key.isEmpty()) {
            c.key = addressKey;
        } else if (c.kind == Kind::AddrPart || c.kind == Kind::AddrFormatted) {
            addressKey = c.key;
        }
    }
    const bool birthMonth =
        std::any_of(columns.cbegin(), columns.cend(), [](const Column& c) { return c.kind == Kind::BirthMonth; });
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Beside "Месяц рождения" (Thunderbird in Russian) "День рождения" is the day alone.
        if (birthMonth && columns.at(i).kind == Kind::Birthday &&
            columns.at(i).label.compare(QStringLiteral("День рождения"), Qt::CaseInsensitive) == 0) {
            columns[i].kind = Kind::BirthDay;
        }
    }
    return true;
}

// Doubles inner quotes and wraps the text, the form that ReadCsv undoes: a\"b is written as
// "a""b". Separators and line breaks need no further escaping inside the quotes.
void appendQuoted(const QString& text, QByteArray& out)
{
    QString t = text;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out += '"';
    out += t.toUtf8();
    out += '"';
}

} // namespace

namespace {

// A CSV file is read from its source in pieces of this size.
constexpr qsizetype kCsvPieceBytes = 1 << 20;
// What the encoding of a file that is not UTF-8 is guessed from: the whole
// file up to this size, else its lines with a byte beyond ASCII up to it.
constexpr qsizetype kGuessBytes = 4 << 20;

enum class CsvEncoding {
    Detect,  // UTF-8, with a byte order mark or without, while it reads as UTF-8
    Utf8,    // without a byte order mark
    Utf8Bom, // after a byte order mark, read as it is
    Utf16,   // UTF-8 made of a UTF-16 file, read as it is
    Charset, // one of GuessText's
};

// Where the text of bytes may be cut: after the last byte below 0x40, which
// in UTF-8, a single-byte encoding and Shift_JIS is never followed by more of
// the same character. 0 when there is none.
qsizetype lastCut(const QByteArray& bytes)
{
    for (qsizetype i = bytes.size(); i > 0; --i) {
        if (static_cast<unsigned char>(bytes.at(i - 1)) < 0x40) {
            return i;
        }
    }
    return 0;
}

// The text of a CSV file from its bytes a piece at a time. Each piece is
// read up to a cut (see lastCut) and the rest kept for the next, so that the
// pieces read as the whole file does.
class CsvDecoder
{
public:
    CsvDecoder(CsvEncoding encoding, QByteArray charset = {}) : m_encoding(encoding), m_charset(std::move(charset))
    {
        m_markLeft = encoding == CsvEncoding::Utf8Bom ? 3 : 0;
    }

    CsvEncoding encoding() const { return m_encoding; }
    // False once bytes were met that are not text in the encoding (in
    // UTF-8 only when no byte order mark said so).
    bool valid() const { return m_valid; }
    // The line where the bytes that are not text begin.
    int invalidLine() const { return m_invalidLine; }

    // The text of `bytes`, which follow those given before, up to a cut; all
    // the rest when `last`.
    QString decode(const QByteArray& bytes, bool last)
    {
        m_carry += bytes;
        if (m_encoding == CsvEncoding::Detect) {
            if (m_carry.size() < 3 && !last) {
                return {};
            }
            m_encoding = m_carry.startsWith("\xEF\xBB\xBF") ? CsvEncoding::Utf8Bom : CsvEncoding::Utf8;
            m_markLeft = m_encoding == CsvEncoding::Utf8Bom ? 3 : 0;
        }
        if (m_markLeft > 0) {
            const qsizetype passed = std::min(m_markLeft, m_carry.size());
            m_carry.remove(0, passed);
            m_markLeft -= passed;
        }
        qsizetype cut = last ? m_carry.size() : lastCut(m_carry);
        if (cut == 0 && m_carry.size() > kCsvPieceBytes) {
            // A long run of letters: cut where a character begins, which
            // only Shift_JIS cannot tell without reading from the start.
            if (m_encoding != CsvEncoding::Charset) {
                cut = m_carry.size();
                while (cut > m_carry.size() - 4 && (static_cast<unsigned char>(m_carry.at(cut - 1)) & 0xC0) == 0x80) {
                    --cut;
                }
                --cut; // before the first byte of the last character, which may go on
            } else if (m_charset.compare("Shift_JIS", Qt::CaseInsensitive) != 0) {
                cut = m_carry.size();
            }
        }
        QByteArray piece;
        if (cut == m_carry.size()) {
            piece.swap(m_carry);
        } else {
            piece = m_carry.left(cut);
            m_carry.remove(0, cut);
        }
        if (m_encoding == CsvEncoding::Charset) {
            std::optional<QString> text = ReadGuessedCharset(piece, m_charset);
            if (!text && m_valid) {
                m_valid = false;
                m_invalidLine = m_lines + 1;
            }
            m_lines += int(piece.count('\n'));
            return text ? *text : QString();
        }
        QString text = m_utf8.decode(piece);
        if (m_encoding == CsvEncoding::Utf8 && m_valid && (m_utf8.hasError() || (last && !IsUtf8(piece)))) {
            m_valid = false;
        }
        return text;
    }

private:
    CsvEncoding m_encoding;
    QByteArray m_charset;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    QByteArray m_carry;
    qsizetype m_markLeft = 0;
    bool m_valid = true;
    int m_lines = 0;
    int m_invalidLine = 0;
};

// What GuessText is given of a file that is not UTF-8, fed its bytes in
// order: the whole file when it is small; else its lines with a byte beyond
// ASCII (the others read alike in every encoding), as many as fit.
class GuessSample
{
public:
    void feed(const QByteArray& bytes)
    {
        m_size += bytes.size();
        if (m_size <= kGuessBytes) {
            m_whole += bytes;
        } else {
            m_whole.clear();
        }
        qsizetype from = 0;
        while (from < bytes.size()) {
            const qsizetype end = bytes.indexOf('\n', from);
            const qsizetype stop = end < 0 ? bytes.size() : end;
            if (m_line.size() < kGuessBytes) {
                m_line += QByteArrayView(bytes).sliced(from, std::min(stop - from, kGuessBytes - m_line.size()));
            }
            if (end < 0) {
                break;
            }
            endLine();
            from = end + 1;
        }
    }

    // The guess, and where in the file its first impossible word is.
    GuessedText guess(int& line)
    {
        const bool whole = m_size <= kGuessBytes;
        if (!whole && !m_line.isEmpty()) {
            endLine();
        }
        GuessedText guess = GuessText(whole ? m_whole : m_lines);
        const qsizetype at = std::max<qsizetype>(guess.unreadableAt, 0);
        const auto before = int(QStringView(guess.text).left(at).count(QLatin1Char('\n')));
        line = whole ? 1 + before : m_lineNumbers.value(before, 1);
        return guess;
    }

private:
    void endLine()
    {
        ++m_lineNumber;
        const bool beyondAscii =
            std::any_of(m_line.cbegin(), m_line.cend(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (beyondAscii && m_lines.size() + m_line.size() < kGuessBytes) {
            m_lines += m_line;
            m_lines += '\n';
            m_lineNumbers << m_lineNumber;
        }
        m_line.clear();
    }

    qint64 m_size = 0;
    QByteArray m_whole;
    QByteArray m_line;  // the line being read
    QByteArray m_lines; // the lines beyond ASCII, each with its line end
    QList<int> m_lineNumbers;
    int m_lineNumber = 0;
};

// The separator of a table: the most frequent of comma, semicolon and tab
// outside quotes on its first line, fed its text in order.
class SeparatorFinder
{
public:
    // True once the first line has ended.
    bool feed(QStringView text)
    {
        for (const QChar c : text) {
            if (c == QLatin1Char('"')) {
                m_quoted = !m_quoted;
            } else if (!m_quoted) {
                if (c == QLatin1Char('\n')) {
                    m_found = true;
                    break;
                }
                m_comma += c == QLatin1Char(',');
                m_semicolon += c == QLatin1Char(';');
                m_tab += c == QLatin1Char('\t');
            }
        }
        return m_found;
    }

    QChar separator() const
    {
        if (m_semicolon > m_comma && m_semicolon >= m_tab) {
            return QLatin1Char(';');
        }
        if (m_tab > m_comma && m_tab > m_semicolon) {
            return QLatin1Char('\t');
        }
        return QLatin1Char(',');
    }

private:
    bool m_found = false;
    bool m_quoted = false;
    int m_comma = 0, m_semicolon = 0, m_tab = 0;
};

using TakeRecord = std::function<bool(CsvRecord&)>;

// The records of a table from its text a piece at a time. A record ends at a
// line end outside quotes, wherever the pieces are cut; quoted cells may hold
// separators, doubled quotes and line breaks. Past kMaxColumns cells or
// kMaxValueLength characters of one, the record is unreadable and no more of
// it is kept.
class CsvTokenizer
{
public:
    explicit CsvTokenizer(QChar separator) : m_separator(separator) { m_record.line = 1; }

    // Reads the next piece of the text; each record read goes to `take`, and
    // false from it stops the reading (false here too). `last`: the text ends.
    bool feed(QStringView text, bool last, const TakeRecord& take)
    {
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            if (m_afterCarriageReturn) {
                m_afterCarriageReturn = false;
                if (c == QLatin1Char('\n')) {
                    continue; // the second half of a CRLF
                }
            }
            if (m_quoteEnding) {
                // A quote inside quotes ended the piece before: doubled, or the end of the quotes.
                m_quoteEnding = false;
                if (c == QLatin1Char('"')) {
                    put(c);
                    continue;
                }
                m_quoted = false;
            } else if (m_quoted) {
                if (c == QLatin1Char('"')) {
                    if (i + 1 == n) {
                        m_quoteEnding = true;
                    } else if (text.at(i + 1) == QLatin1Char('"')) {
                        put(c);
                        ++i;
                    } else {
                        m_quoted = false;
                    }
                } else {
                    if (c == QLatin1Char('\n')) {
                        ++m_line;
                    }
                    put(c);
                }
                continue;
            }
            if (c == QLatin1Char('"') && m_blank && !m_wasQuoted) {
                m_quoted = true;
                m_wasQuoted = true;
                m_cell.clear();
            } else if (c == m_separator) {
                endCell();
                m_wasQuoted = false;
            } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                m_afterCarriageReturn = c == QLatin1Char('\r');
                if (!endRecord(take)) {
                    return false;
                }
                m_wasQuoted = false;
                ++m_line;
                m_record.line = m_line;
            } else {
                put(c);
            }
        }
        if (!last) {
            return true;
        }
        if (m_quoteEnding) {
            m_quoteEnding = false;
            m_quoted = false;
        }
        if (m_quoted) {
            m_record.error =
                QStringLiteral("кавычка, открытая в строке %1, не закрыта до конца файла").arg(m_record.line);
        }
        if (m_quoted || !m_cell.isEmpty() || !m_record.cells.isEmpty()) {
            return endRecord(take);
        }
        return true;
    }

private:
    void failRecord(const QString& why)
    {
        if (m_record.error.isEmpty()) {
            m_record.error = why;
        }
    }

    void put(QChar c)
    {
        if (m_cell.size() < kMaxValueLength) {
            m_cell += c;
            m_blank = m_blank && c.isSpace();
        } else {
            failRecord(QStringLiteral("значение в столбце %1 длиннее %2 знаков")
                           .arg(m_record.cells.size() + 1)
                           .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(qlonglong(kMaxValueLength))));
        }
    }

    void endCell()
    {
        if (m_record.cells.size() < kMaxColumns) {
            m_record.cells << m_cell;
        } else {
            failRecord(QStringLiteral("в строке больше %1 столбцов").arg(kMaxColumns));
        }
        m_cell.clear();
        m_blank = true;
    }

    bool endRecord(const TakeRecord& take)
    {
        endCell();
        CsvRecord record = std::exchange(m_record, CsvRecord());
        return take(record);
    }

    QChar m_separator;
    CsvRecord m_record;
    QString m_cell;
    int m_line = 1;
    bool m_blank = true; // the cell so far is blanks only: a quote may still open it
    bool m_quoted = false;
    bool m_wasQuoted = false;
    bool m_quoteEnding = false;         // the piece before ended in a quote inside quotes
    bool m_afterCarriageReturn = false; // the piece before ended a record with a carriage return
};

// Reads the records of `source` from its start in the encoding of `decoder`,
// each to `take`, the separator found from the first line. False when `take`
// stops it, or when the decoder finds bytes that are not UTF-8 while it
// detects UTF-8 (then nothing more is read).
bool walkRecords(ByteSource& source, CsvDecoder& decoder, QChar& separator, const TakeRecord& take)
{
    source.rewind();
    SeparatorFinder finder;
    QString firstLine; // the text until the separator is known
    std::optional<CsvTokenizer> tokenizer;
    const bool detecting = decoder.encoding() == CsvEncoding::Detect;
    while (true) {
        const QByteArray bytes = source.next();
        const bool last = bytes.isEmpty() || source.atEnd();
        QString text = decoder.decode(bytes, last);
        if (detecting && !decoder.valid()) {
            return false;
        }
        if (!tokenizer) {
            const bool found = finder.feed(text);
            firstLine += text;
            // A first line past the bound of a line decides on what it has so far.
            if (!found && !last && firstLine.size() < kMaxLineBytes) {
                continue;
            }
            separator = finder.separator();
            tokenizer.emplace(separator);
            text = std::exchange(firstLine, QString());
        }
        if (!tokenizer->feed(text, last, take)) {
            return false;
        }
        if (last) {
            return true;
        }
    }
}

// How a table's bytes are read as text.
struct CsvLayout
{
    CsvEncoding encoding = CsvEncoding::Utf8;
    QByteArray charset;
    QString label; // as CsvTable::encoding names it
    QString error; // the bytes read as no encoding
    QChar separator = QLatin1Char(',');
};

QString unreadableMessage(int line)
{
    return QStringLiteral("Кодировка файла не распознана: строка %1 не читается ни как UTF-8, ни как "
                          "Windows-1251, KOI8-R, Windows-1252, Windows-1250 или Shift_JIS. Сохраните файл "
                          "в кодировке UTF-8 и импортируйте его снова.")
        .arg(line);
}

// Reads the records of `source` in the encoding of its bytes (UTF-8 with or
// without a byte order mark; UTF-16 when `utf16` says its bytes are UTF-8
// made of it; otherwise the encoding whose words they read as, see
// GuessText), each to `take`. A walk in UTF-8 that meets bytes that are not
// is given up and made again in the encoding guessed, after `restart`. False
// when `take` stops it or the bytes read as no encoding (`layout.error`).
bool walkInItsEncoding(ByteSource& source, bool utf16, CsvLayout& layout, const TakeRecord& take,
                       const std::function<void()>& restart)
{
    if (utf16) {
        layout.encoding = CsvEncoding::Utf16;
        layout.label = QStringLiteral("UTF-16");
        CsvDecoder decoder(CsvEncoding::Utf16);
        return walkRecords(source, decoder, layout.separator, take);
    }
    CsvDecoder detecting(CsvEncoding::Detect);
    const bool read = walkRecords(source, detecting, layout.separator, take);
    if (detecting.valid()) {
        layout.encoding = detecting.encoding();
        layout.label =
            layout.encoding == CsvEncoding::Utf8Bom ? QStringLiteral("UTF-8 с BOM") : QStringLiteral("UTF-8");
        return read;
    }
    restart();
    layout.separator = QLatin1Char(',');
    GuessSample sample;
    source.rewind();
    for (QByteArray bytes = source.next(); !bytes.isEmpty(); bytes = source.next()) {
        sample.feed(bytes);
    }
    int line = 0;
    const GuessedText guess = sample.guess(line);
    if (guess.charset.isEmpty()) {
        layout.error = unreadableMessage(line);
        return false;
    }
    layout.encoding = CsvEncoding::Charset;
    layout.charset = guess.charset;
    layout.label = CharsetLabel(guess.charset);
    CsvDecoder decoder(CsvEncoding::Charset, guess.charset);
    const bool again = walkRecords(source, decoder, layout.separator, take);
    if (!decoder.valid()) {
        layout.error = unreadableMessage(decoder.invalidLine());
        return false;
    }
    return again;
}

// The source of an array's bytes for the readers: the array itself, or its
// text in UTF-8 when it is UTF-16 (Utf16Text tells).
class ArrayText
{
public:
    explicit ArrayText(const QByteArray& bytes) : m_bytes(bytes, kCsvPieceBytes)
    {
        if (!bytes.startsWith("\xEF\xBB\xBF") && Utf16Text(bytes)) {
            m_utf16.emplace(m_bytes, *DetectUtf16(bytes.left(4096), bytes.size()));
        }
    }
    ByteSource& source() { return m_utf16 ? static_cast<ByteSource&>(*m_utf16) : m_bytes; }
    bool utf16() const { return m_utf16.has_value(); }

private:
    ArraySource m_bytes;
    std::optional<Utf16Source> m_utf16;
};

} // namespace

struct CsvContactReader::Private
{
    Private(ByteSource& s, bool u) : source(s), utf16(u) {}
    ByteSource& source;
    bool utf16 = false;
    CsvLayout layout;
    QList<Column> columns;
    qsizetype rows = 0;
};

CsvContactReader::CsvContactReader(ByteSource& source, bool utf16) : d(std::make_unique<Private>(source, utf16)) {}

CsvContactReader::~CsvContactReader() = default;

bool CsvContactReader::survey(QString& refusal, const ReadProgress& progress)
{
    qsizetype records = 0;
    bool stopped = false;
    bool byWords = false;
    QString headerRefusal;
    std::optional<DayOrder> order;
    const auto take = [&](CsvRecord& record) {
        if (records == 0) {
            if (columnsOfHeader(record, d->columns, byWords, headerRefusal)) {
                order.emplace(d->columns);
            }
        } else if (order) {
            order->see(record);
        }
        ++records;
        if (progress && records % kReadStep == 0 && !progress(records)) {
            stopped = true;
            return false;
        }
        return true;
    };
    const auto restart = [&] {
        records = 0;
        d->columns.clear();
        headerRefusal.clear();
        order.reset();
    };
    d->layout = CsvLayout();
    walkInItsEncoding(d->source, d->utf16, d->layout, take, restart);
    if (stopped) {
        refusal.clear();
        return false;
    }
    if (!d->layout.error.isEmpty()) {
        refusal = d->layout.error;
        return false;
    }
    if (records == 0) {
        refusal = QStringLiteral("Файл пуст.");
        return false;
    }
    if (!headerRefusal.isEmpty()) {
        refusal = headerRefusal;
        return false;
    }
    order->mark(d->columns, byWords);
    d->rows = records - 1;
    return true;
}

qsizetype CsvContactReader::rowCount() const
{
    return d->rows;
}

bool CsvContactReader::readContacts(const std::function<bool(ImportedContact&)>& take, QString& refusal)
{
    refusal.clear();
    CsvDecoder decoder(d->layout.encoding, d->layout.charset);
    bool header = true;
    const bool read = walkRecords(d->source, decoder, d->layout.separator, [&](CsvRecord& record) {
        if (std::exchange(header, false)) {
            return true;
        }
        if (isEmptyRecord(record)) {
            // Reported, so that the rows of the file add up to what the report counts.
            ImportedContact blank;
            blank.line = record.line;
            blank.error = QStringLiteral("пустая строка");
            FillEmptyTexts(blank.fields);
            return take(blank);
        }
        ImportedContact contact = contactOfRow(d->columns, record);
        return take(contact);
    });
    if (!decoder.valid()) {
        refusal = unreadableMessage(decoder.invalidLine());
        return false;
    }
    return read;
}

CsvTable ReadCsv(const QByteArray& bytes, const ReadProgress& progress)
{
    CsvTable table;
    ArrayText text(bytes);
    CsvLayout layout;
    walkInItsEncoding(
        text.source(), text.utf16(), layout,
        [&](CsvRecord& record) {
            table.records << std::move(record);
            return !(progress && table.records.size() % kReadStep == 0 && !progress(table.records.size()));
        },
        [&] { table.records.clear(); });
    if (!layout.error.isEmpty()) {
        table.error = layout.error;
        table.records.clear();
        table.separator = QLatin1Char(',');
        return table;
    }
    table.encoding = layout.label;
    table.separator = layout.separator;
    return table;
}

std::optional<QList<ImportedContact>> ContactsFromCsv(const QByteArray& bytes, QString& refusal,
                                                      const ReadProgress& progress)
{
    ArrayText text(bytes);
    CsvContactReader reader(text.source(), text.utf16());
    if (!reader.survey(refusal, progress)) {
        return std::nullopt;
    }
    QList<ImportedContact> contacts;
    qsizetype r = 0;
    const bool read = reader.readContacts(
        [&](ImportedContact& contact) {
            if (progress && ++r % kReadStep == 0 && !progress(r)) {
                return false;
            }
            contacts << std::move(contact);
            return true;
        },
        refusal);
    if (!read) {
        return std::nullopt;
    }
    return contacts;
}

// Each title, in lower case, must match an entry in kFixed, or an exported file would not be
// recognised on import. The last title is also compared by contactOfRow to keep group names whole.
// The order must agree with AppendCsvRow.
QByteArray CsvHeader()
{
    // The byte order mark tells spreadsheets that the file is UTF-8.
    return "\xEF\xBB\xBF" +
           QStringLiteral("\"Ф.И.О.\",\"Телефоны\",\"Адрес\",\"Работа/учеба\",\"Интернет\",\"Комментарий\","
                          "\"День рождения\",\"Группа\"\r\n")
               .toUtf8();
}

// Adds one row to `out` without touching what is already there, so rows can gather in the buffer
// that holds the header. The texts must be listed in the header's order, because import assigns
// cells by position.
void AppendCsvRow(const ContactFields& fields, const QString& group, QByteArray& out)
{
    for (const QString* text :
         {&fields.fullName, &fields.phone, &fields.adress, &fields.workPhone, &fields.internet, &fields.kommentary}) {
        appendQuoted(*text, out);
        out += ',';
    }
    // Written as day and month only, so 5 March becomes "05.03"; the stored year carries no
    // meaning. A missing birthday is written as an empty quoted cell, which keeps the group in its
    // own column.
    appendQuoted(fields.birthday ? fields.birthday->toString(QStringLiteral("dd.MM")) : QString(), out);
    out += ',';
    appendQuoted(group, out);
    out += "\r\n";
}
