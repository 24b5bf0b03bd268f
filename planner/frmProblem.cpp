/*
 * Builds the task dialog from fixed twip positions and checks what was typed before a task can be
 * stored. The caller fills mskDataAct and the text first, sets saveOnOK if something must be
 * saved, then runs the dialog. OK leads through the two input checks to saveOnOK, and only after
 * that to bOK and closing. The typed moment and problemText() can be read inside saveOnOK, while
 * the dialog is still open.
 */
#include "frmProblem.h"

#include "Clock.h"
#include "DateTimeTexts.h"
#include "DialogPlacement.h"
#include "MaskEdit.h"
#include "TextBox.h"
#include "Twips.h"
#include "WindowHints.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Blocks until the message is dismissed, so the setFocus() that follows each call in onOK() runs
// after the box has gone.
void inputCheck(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Ошибка"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

frmProblem::frmProblem(QWidget* parent) : QDialog(parent, FixedDialogFlags())
{
    // The controls and a margin of 120 twips round them.
    SetUpFixedDialog(this, QStringLiteral("frmProblem"), QStringLiteral("task-due"), 120 + 6495 + 120,
                     4680 + 390 + 120);
    setWindowTitle(QStringLiteral("Задача"));

    auto* label1 = new QLabel(QStringLiteral("Дата актуальности:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(Twips(120), Twips(120), Twips(1575), Twips(255));

    txtProblem = new QPlainTextEdit(this);
    txtProblem->setObjectName(QStringLiteral("txtProblem"));
    txtProblem->setAccessibleName(QStringLiteral("Текст задачи"));
    txtProblem->setGeometry(Twips(120), Twips(600), Twips(6495), Twips(3975));
    txtProblem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtProblem->setTabChangesFocus(true);
    SetUpMultiLineBox(txtProblem);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Twips(3840), Twips(4680), Twips(1140), Twips(390));

    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(Twips(5520), Twips(4680), Twips(1140), Twips(390));

    mskDataAct = new MaskEdit(QStringLiteral("##.##.#### ##:##:##"), this);
    mskDataAct->setObjectName(QStringLiteral("mskDataAct"));
    mskDataAct->setAccessibleName(QStringLiteral("Дата актуальности"));
    mskDataAct->setGeometry(Twips(1800), Twips(120), Twips(1815), Twips(315));

    cmdCurrentDay = new QPushButton(QStringLiteral("С"), this);
    cmdCurrentDay->setObjectName(QStringLiteral("cmdCurrentDay"));
    cmdCurrentDay->setToolTip(QStringLiteral("Сейчас"));
    cmdCurrentDay->setAccessibleName(QStringLiteral("Сейчас"));
    cmdCurrentDay->setGeometry(Twips(3720), Twips(120), Twips(375), Twips(375));

    // No default button: Enter in the text starts a new line, and on a button
    // it presses that button only.
    for (QPushButton* b : {cmdOK, cmdCancel, cmdCurrentDay}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        // With autoDefault off, a QPushButton does not reliably click on Enter by itself;
        // eventFilter() supplies that for these three.
        b->installEventFilter(this);
    }
    setTabOrder(txtProblem, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, mskDataAct);
    setTabOrder(mskDataAct, cmdCurrentDay);

    connect(cmdOK, &QPushButton::clicked, this, &frmProblem::onOK);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc and the close box end here too
    connect(cmdCurrentDay, &QPushButton::clicked, this, &frmProblem::onCurrentDay);
    // Clears a true left by an earlier OK if the same dialog object is shown again and then
    // cancelled.
    connect(this, &QDialog::rejected, this, [this] { bOK = false; });

    CentreOnScreen(this);
    txtProblem->setFocus();
    new TaskbarHints(this, [] { return true; }); // a dialog of the window, no button of its own
}

void frmProblem::setProblemText(const QString& text)
{
    // A null string here means nothing was loaded; problemText() then skips the comparison.
    m_loadedText = text;
    SetBoxText(txtProblem, text);
}

QString frmProblem::problemText() const
{
    const QString shown = BoxText(txtProblem);
    // The editor shows every kind of line break as "\n"; a text that reads
    // as it was loaded goes back exactly as it was.
    if (!m_loadedText.isNull() && shown == BoxLineBreaks(m_loadedText)) {
        // The comparison is by content, so typing something and undoing it still counts as
        // untouched. A loaded "a\nb" comes back with its bare "\n"; changed to "a\nbc", it is
        // returned as "a\r\nbc".
        return m_loadedText;
    }
    QString text = shown;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString frmProblem::NowText()
{
    // One reading of the clock serves both parts: two readings around midnight could pair the old
    // date with 00:00:00.
    const QDateTime now = Clock::now();
    return FieldText(now.date(), now.time());
}

QString frmProblem::FieldText(const QDate& date, const QTime& time)
{
    return TypedDateTimeText(date, time);
}

std::optional<QDateTime> frmProblem::ParseTypedDateTime(const QString& text)
{
    // The leading :: is required: without it the name finds this static member and the call
    // recurses endlessly.
    return ::ParseTypedDateTime(text);
}

void frmProblem::onOK()
{
    if (!ParseTypedDateTime(mskDataAct->maskedText())) {
        inputCheck(this, QStringLiteral("Дата указана неверно!"));
        mskDataAct->setFocus();
        return;
    }
    // Only a wholly empty text is refused; spaces or a lone line break pass.
    if (txtProblem->toPlainText().isEmpty()) {
        inputCheck(this, QStringLiteral("Укажите текст задачи!"));
        txtProblem->setFocus();
        return;
    }
    // Without a saveOnOK the dialog accepts right away.
    if (saveOnOK && !saveOnOK()) {
        return;
    }
    // Set before done(), so that handlers of accepted and finished already see it.
    bOK = true;
    hide();
    done(QDialog::Accepted);
}

void frmProblem::onCurrentDay()
{
    mskDataAct->setMaskedText(NowText());
    txtProblem->setFocus();
}

bool frmProblem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (auto* button = qobject_cast<QPushButton*>(watched);
            button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            // The click has already run its handler, which may have closed the dialog; the key
            // must not travel on to the button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
