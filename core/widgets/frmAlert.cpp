#include "frmAlert.h"

#include "Icons.h"
#include "TextBox.h"
#include "Twips.h"

#include <QPlainTextEdit>
#include <QPushButton>

frmAlert::frmAlert(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAlert"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Не забудь!"));
    setWindowIcon(ThemedIcon(QStringLiteral("appointment-soon")));

    // Outer size 4680 x 3225 twips; the client area is what the frame leaves.
    setFixedSize(Twips(4680) - 6, Twips(3225) - 26);

    // Lies under the text box, so the user never sees it; it takes Esc.
    m_cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(Twips(240), Twips(240), 60, 20);
    m_cmdCancel->setFocusPolicy(Qt::NoFocus);
    m_cmdCancel->setAutoDefault(false);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    m_txtAlert = new QPlainTextEdit(this);
    m_txtAlert->setObjectName(QStringLiteral("txtAlert"));
    m_txtAlert->setAccessibleName(QStringLiteral("Напоминания"));
    m_txtAlert->setGeometry(Twips(120), Twips(120), width() - 2 * Twips(120), height() - 2 * Twips(120));
    m_txtAlert->setReadOnly(true);
    m_txtAlert->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_txtAlert->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_txtAlert->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetUpMultiLineBox(m_txtAlert); // a name of a megabyte in a reminder line
    SetBoxText(m_txtAlert, text);
    m_txtAlert->raise();
    m_txtAlert->setFocus();
}

QString frmAlert::text() const
{
    return m_txtAlert->toPlainText();
}
