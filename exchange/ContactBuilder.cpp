/*
 * Gathers the pieces of one contact and settles them into its fields at the end. The add methods
 * trim what they get; phones, addresses, internet lines and notes grow straight into text, while
 * work phones, organisations, titles, groups and labelled lines wait in lists, since their place
 * depends on what comes later. finish() pairs titles with organisations, picks the name, joins the
 * lists and lays the exact values over the result. It moves members out, so it is called once,
 * after everything else.
 */
#include "ContactBuilder.h"

namespace {

// A line of a field: its type words, a space, the value.
QString withTypeWords(const QString& words, const QString& value)
{
    return words.isEmpty() ? value : words + QLatin1Char(' ') + value;
}

// Adds `line` to a field that keeps one item a line.
void appendLine(QString& field, const QString& line)
{
    // The break goes before a later line, so a field never ends in one by this step.
    if (!field.isEmpty()) {
        field += QLatin1Char('\n');
    }
    field += line;
}

// Google marks every contact with its own groups: in a card as myContacts
// and starred, in its CSV with "* " before the name ("* myContacts").
bool isGoogleOwnGroup(const QString& group)
{
    return group.startsWith(QLatin1String("* ")) ||
           group.compare(QLatin1String("myContacts"), Qt::CaseInsensitive) == 0 ||
           group.compare(QLatin1String("starred"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString JoinNonBlank(const QStringList& parts, const QString& separator)
{
    QString joined;
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        if (!joined.isEmpty()) {
            joined += separator;
        }
        joined += trimmed;
    }
    return joined;
}

QString OnOneLine(const QString& text)
{
    // Text without a break is only trimmed. Otherwise "a\r\n\r\n b " becomes "a", "" and " b", and
    // comes out as "a, b".
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text.trimmed();
    }
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return JoinNonBlank(lines.split(QLatin1Char('\n')), QStringLiteral(", "));
}

ContactBuilder::ContactBuilder(int line)
{
    m_contact.line = line;
}

void ContactBuilder::addFullName(const QString& name)
{
    // A blank name leaves the field empty, so a later name can still fill it.
    if (m_fullName.isEmpty()) {
        m_fullName = OnOneLine(name);
    }
}

void ContactBuilder::addNameParts(const QStringList& familyGivenAdditionalPrefixSuffix)
{
    // A flag, not the emptiness of the result: the first set of parts counts even when all of them
    // are blank.
    if (m_sawNameParts) {
        return;
    }
    m_sawNameParts = true;
    const QStringList& parts = familyGivenAdditionalPrefixSuffix;
    QStringList shown;
    // Indexes into the given order, prefix first. {"Ivanov", "Ivan", "", "Dr"} gives "Dr Ivanov
    // Ivan"; the missing suffix counts as blank.
    for (const int i : {3, 0, 1, 2, 4}) {
        shown << (i < parts.size() ? OnOneLine(parts.at(i)) : QString());
    }
    m_nameOfParts = JoinNonBlank(shown, QStringLiteral(" "));
}

void ContactBuilder::addPhone(const QString& typeWords, const QString& number, bool work)
{
    const QString value = OnOneLine(number);
    if (value.isEmpty()) {
        return;
    }
    // Held back because organisations and titles precede these lines, and more of them may still
    // be added.
    if (work) {
        m_workPhones << withTypeWords(typeWords, value);
    } else {
        appendLine(m_phone, withTypeWords(typeWords, value));
    }
}

void ContactBuilder::addAddress(const QString& typeWords, const QStringList& adrParts)
{
    QStringList shown;
    // Puts the street (2) before the extended part (1) and the box (0). A list shorter than seven
    // is accepted.
    for (const int i : {2, 1, 0, 3, 4, 5, 6}) {
        shown << (i < adrParts.size() ? OnOneLine(adrParts.at(i)) : QString());
    }
    // With all parts blank the joined text is empty, and no line of bare type words is added.
    addAddressLine(typeWords, JoinNonBlank(shown, QStringLiteral(", ")));
}

void ContactBuilder::addAddressLine(const QString& typeWords, const QString& address)
{
    const QString line = OnOneLine(address);
    if (!line.isEmpty()) {
        appendLine(m_adress, withTypeWords(typeWords, line));
    }
}

void ContactBuilder::addInternet(const QString& address)
{
    const QString line = OnOneLine(address);
    if (!line.isEmpty()) {
        appendLine(m_internet, line);
    }
}

void ContactBuilder::addOrganisation(const QStringList& parts, const QByteArray& group)
{
    QStringList shown;
    for (const QString& part : parts) {
        shown << OnOneLine(part);
    }
    QString text = JoinNonBlank(shown, QStringLiteral(", "));
    if (!text.isEmpty()) {
        m_orgs << Org{group, std::move(text), {}};
    }
}

void ContactBuilder::addTitle(const QString& title, const QByteArray& group)
{
    QString text = OnOneLine(title);
    if (!text.isEmpty()) {
        // A title borrows Org for its group and text; its own list of titles stays empty.
        m_titles << Org{group, std::move(text), {}};
    }
}

bool ContactBuilder::addGroup(const QString& group, int line)
{
    // Once over the limit, later calls are refused too, repeats included, and the first offending
    // line is kept. Zero means not over, so `line` must not be 0.
    if (m_tooManyGroupsAt) {
        return false;
    }
    QString name = group.trimmed();
    // Tested before the limit, so a repeat is still accepted when the list is full. The comparison
    // is exact: "Work" and "work" are two groups.
    if (name.isEmpty() || isGoogleOwnGroup(name) || m_seenGroups.contains(name)) {
        return true;
    }
    if (m_groups.size() >= kMaxCategories) {
        m_tooManyGroupsAt = line;
        return false;
    }
    m_seenGroups.insert(name);
    m_groups << std::move(name);
    return true;
}

void ContactBuilder::addGroupAsNamed(const QString& group)
{
    // Shares the seen names with addGroup() but has no limit of its own.
    QString name = group.trimmed();
    if (!name.isEmpty() && !m_seenGroups.contains(name)) {
        m_seenGroups.insert(name);
        m_groups << std::move(name);
    }
}

void ContactBuilder::addNote(const QString& note)
{
    if (note.isEmpty()) {
        return;
    }
    // Copies the note only when it holds a CR. A lone CR stays, and the note is not trimmed.
    if (note.contains(QLatin1Char('\r'))) {
        appendLine(m_notes, QString(note).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    } else {
        appendLine(m_notes, note);
    }
}

void ContactBuilder::addLabelled(const QString& label, const QString& value)
{
    m_labelled << label + QStringLiteral(": ") + OnOneLine(value);
}

void ContactBuilder::addBirthday(const QString& written, const std::optional<FileDate>& date, bool noYear)
{
    // A second readable date fails this test and falls to the branch below, which keeps its
    // written text.
    if (date && !m_birthday) {
        // The day as written: a moment is a calendar day, no other day elsewhere.
        const QDate& day = date->writtenDate;
        // 2000 is a leap year, so 29 February survives: 29.02.1988 is kept as 2000-02-29, with
        // "1988" in the comment.
        m_birthday = QDate(2000, day.month(), day.day());
        if (date->hasYear && !noYear && day.year() != 1604) { // iOS's year of a birthday without one
            addLabelled(QStringLiteral("Год рождения"), QString::number(day.year()));
        }
    } else if (!written.trimmed().isEmpty()) {
        addLabelled(QStringLiteral("День рождения"), written);
    }
}

bool ContactBuilder::hasBirthday() const
{
    return m_birthday.has_value();
}

void ContactBuilder::setExact(Field field, const QString& text)
{
    m_exact.insert(int(field), text);
}

void ContactBuilder::setExactCrlf(Field field)
{
    // Listed once per field: a second pass in finish() would turn CR LF into CR CR LF.
    if (!m_exactCrlf.contains(field)) {
        m_exactCrlf << field;
    }
}

void ContactBuilder::setExactGroup(const QString& group)
{
    m_exactGroup = group;
}

void ContactBuilder::setExactBirthday(const std::optional<QDate>& birthday)
{
    // The outer optional records that a value was set, so an empty inner one means "no birthday"
    // and is not ignored.
    m_exactBirthday = birthday;
}

void ContactBuilder::setNameOfLastResort(const QString& name)
{
    if (m_lastResortName.isEmpty()) {
        m_lastResortName = OnOneLine(name);
    }
}

void ContactBuilder::countBinary()
{
    ++m_contact.binarySkipped;
}

void ContactBuilder::addReadingNote(int line, const QString& note)
{
    m_contact.notes << std::pair(line, note);
}

ImportedContact ContactBuilder::finish()
{
    ImportedContact contact = std::move(m_contact);
    ContactFields& f = contact.fields;

    // Each title with the organisation of its group, else in turn with the
    // organisations that have no group.
    QHash<QByteArray, qsizetype> orgOfGroup; // the first organisation of each group
    // Runs backwards so that the first organisation of a group is inserted last and overwrites the
    // others.
    for (qsizetype o = m_orgs.size() - 1; o >= 0; --o) {
        if (!m_orgs.at(o).group.isEmpty()) {
            orgOfGroup.insert(m_orgs.at(o).group, o);
        }
    }
    QStringList unpaired;
    qsizetype nextUngrouped = 0;
    for (const Org& t : std::as_const(m_titles)) {
        // A title whose group has no organisation is treated like one without a group.
        const auto byGroup = t.group.isEmpty() ? orgOfGroup.constEnd() : orgOfGroup.constFind(t.group);
        if (byGroup != orgOfGroup.constEnd()) {
            m_orgs[*byGroup].titles << t.text;
            continue;
        }
        // The index only moves forward. With organisations X (grouped), Y and Z, ungrouped titles
        // a, b, c go to Y, to Z and to `unpaired`.
        while (nextUngrouped < m_orgs.size() && !m_orgs.at(nextUngrouped).group.isEmpty()) {
            ++nextUngrouped;
        }
        if (nextUngrouped < m_orgs.size()) {
            m_orgs[nextUngrouped++].titles << t.text;
        } else {
            unpaired << t.text;
        }
    }
    QStringList work;
    for (const Org& o : std::as_const(m_orgs)) {
        work << o.text << o.titles;
    }
    work << unpaired;

    f.fullName = !m_fullName.isEmpty() ? m_fullName : m_nameOfParts;
    if (f.fullName.isEmpty() && !m_orgs.isEmpty()) {
        // Organisations open the list, so this takes the first one's text out of the work field;
        // its titles stay there.
        f.fullName = work.takeFirst(); // an organisation's own card
    }
    if (f.fullName.isEmpty()) {
        f.fullName = m_lastResortName;
    }

    // Comes after the name is settled, so that the refused contact can be named.
    if (m_tooManyGroupsAt) {
        // Not stored: only named, for the report.
        ImportedContact refused;
        refused.line = m_tooManyGroupsAt;
        refused.error = TooManyCategoriesReason();
        refused.fields.fullName = m_exact.value(int(Field::FullName), f.fullName);
        FillEmptyTexts(refused.fields);
        return refused;
    }

    f.phone = std::move(m_phone);
    f.adress = std::move(m_adress);
    f.workPhone = (work + m_workPhones).join(QLatin1Char('\n'));
    f.internet = std::move(m_internet);
    f.birthday = m_birthday;
    if (!m_groups.isEmpty()) {
        contact.group = m_groups.takeFirst();
        // Must precede the loop over the labelled lines, or the remaining groups would not reach
        // the comment.
        if (!m_groups.isEmpty()) {
            addLabelled(QStringLiteral("Другие группы"), m_groups.join(QStringLiteral(", ")));
        }
    }
    f.kommentary = std::move(m_notes);
    for (const QString& line : std::as_const(m_labelled)) {
        appendLine(f.kommentary, line);
    }

    const auto fieldText = [&f](Field field) -> QString& {
        switch (field) {
        case Field::FullName:
            return f.fullName;
        case Field::Phone:
            return f.phone;
        case Field::Adress:
            return f.adress;
        case Field::WorkPhone:
            return f.workPhone;
        case Field::Internet:
            return f.internet;
        case Field::Kommentary:
            break;
        }
        return f.kommentary;
    };
    // Before the exact texts are laid over, so their own line ends stay untouched.
    for (const Field field : std::as_const(m_exactCrlf)) {
        fieldText(field).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    for (auto it = m_exact.constBegin(); it != m_exact.constEnd(); ++it) {
        fieldText(Field(it.key())) = *it;
    }
    if (m_exactGroup) {
        contact.group = *m_exactGroup;
    }
    // May clear a birthday found earlier.
    if (m_exactBirthday) {
        f.birthday = *m_exactBirthday;
    }
    // Last, so that it works on the final texts, exact ones included.
    FillEmptyTexts(f);
    return contact;
}
