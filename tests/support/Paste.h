#pragma once
// Pastes into a text box from the test, as the user does with Ctrl+V.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

// Puts `text` on the clipboard and pastes it over the whole of `box`, a line
// edit (a masked field too) or a multi-line box.
inline void paste(QWidget* box, const QString& text)
{
    QApplication::clipboard()->setText(text);
    box->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->selectAll();
        line->paste();
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(box)) {
        edit->selectAll();
        edit->paste();
    }
}
