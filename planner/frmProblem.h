#pragma once
#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>

class MaskEdit;
class QPlainTextEdit;
class QPushButton;

// The task dialog "Задача": the due moment in a "##.##.#### ##:##:##" field
// and the task's text. `bOK` is true only when it was left with OK after its
// checks passed; Отмена, Esc and the close box leave it false.
class frmProblem : public QDialog
{
    Q_OBJECT
public:
    explicit frmProblem(QWidget* parent = nullptr);

    bool bOK = false;
    // Runs when OK's checks have passed, before the dialog hides. Its false
    // keeps the dialog open with what was typed: the save failed and has been
    // reported, and the user may try again or cancel.
    std::function<bool()> saveOnOK;
    MaskEdit* mskDataAct = nullptr;
    QPlainTextEdit* txtProblem = nullptr;
    QPushButton* cmdCurrentDay = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Fills the text; problemText() gives it back byte for byte as long as it
    // reads the same (the editor itself keeps only "\n" breaks).
    void setProblemText(const QString& text);
    // The text to store: as loaded when untouched, otherwise what the editor
    // holds with each line break written "\r\n", as the file keeps them.
    QString problemText() const;

    // The current moment in the field's layout: "10.02.2006 09:05:07".
    static QString NowText();
    // The field's texts: TypedDateTimeText and ParseTypedDateTime
    // (DateTimeTexts.h).
    static QString FieldText(const QDate& date, const QTime& time);
    static std::optional<QDateTime> ParseTypedDateTime(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onOK();
    void onCurrentDay();

    QString m_loadedText;
};
