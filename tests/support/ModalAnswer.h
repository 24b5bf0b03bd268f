#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

// Answers the next modal widget (a message box or a dialog) from the test:
// a short timer polls QApplication::activeModalWidget(), records what the
// widget shows and then acts on it. Start it before the call that opens the
// modal widget; that call returns once the widget is answered. The answer is
// pending only while its handle lives: when the handle goes out of scope it
// stops, so it can never answer a widget that belongs to a later check.
class [[nodiscard]] ModalAnswer
{
public:
    struct State
    {
        bool shown = false;
        QString title;
        QString text;
        QString objectName;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QString focusName; // object name of the focus widget when it showed
        bool stopped = false;
    };

    explicit ModalAnswer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ModalAnswer() = default;
    ~ModalAnswer() { stop(); }
    ModalAnswer(ModalAnswer&&) = default;
    ModalAnswer& operator=(ModalAnswer&& other) noexcept
    {
        if (this != &other) {
            stop();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;
    bool wasShown() const { return m_state->shown; }
    QString title() const { return m_state->title; }
    QString text() const { return m_state->text; }
    QString objectName() const { return m_state->objectName; }
    QMessageBox::Icon icon() const { return m_state->icon; }
    QStringList buttons() const { return m_state->buttons; }
    // Stops waiting. Modal widgets block the call that opens them, so once
    // that call has returned, wasShown() is final; stopping keeps this answer
    // from answering a later widget that belongs to another check.
    void stop() const
    {
        if (m_state) {
            m_state->stopped = true;
        }
    }

private:
    std::shared_ptr<State> m_state;
};

// Presses `key` on the modal widget (Enter, Escape) once it shows.
[[nodiscard]] ModalAnswer answerNextModal(Qt::Key key, int timeoutMs = 5000);
// Clicks the message box's button of that role once it shows.
[[nodiscard]] ModalAnswer answerNextMessageBox(QMessageBox::StandardButton button, int timeoutMs = 5000);
// Runs `act` on the modal widget once it shows (fill a dialog, click a button).
[[nodiscard]] ModalAnswer answerNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000);

// Closes and deletes every top-level widget left; returns how many there were.
int closeAllTopLevels();
