#pragma once
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

// One icon with a tooltip in the notification area, and the mouse actions on
// it reported to the owner as OnIcon codes:
//   0 moved over it, 1/2/3 left pressed/released/double click,
//   4/5/6 right pressed/released/double click, 7/8/9 the same for the middle.
// The toolkit reports a left press (1), a left double click (3, which comes
// right after the 1 of its first press), a right press (4) and a middle press
// (7); the codes 0, 2, 5, 6, 8 and 9 do not arise here.
// Setting a property changes nothing on screen until the next Add or Modify.
class TrayIcon : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override; // does not take the icon away by itself beyond what Qt does: call Delete

    QWidget* hwnd() const { return m_hwnd; }
    void setHwnd(QWidget* NewValue) { m_hwnd = NewValue; }
    QIcon Icon() const { return m_icon; }
    void setIcon(const QIcon& NewValue) { m_icon = NewValue; }
    QString ToolTipText() const { return m_toolTipText; }
    void setToolTipText(const QString& NewValue) { m_toolTipText = NewValue; }

    // Puts the icon into the notification area with Icon and the first 63
    // characters of ToolTipText. With no notification area running nothing
    // shows until one starts.
    void Add();
    // Gives the icon already added the current Icon and tooltip.
    void Modify();
    // Takes the icon away.
    void Delete();

    // A mouse-down of the owner at x, y in twips. A y of 0 carries a mouse
    // message of the icon in x (its number, counted from 512, in pixels):
    // OnIcon is raised with that code. Any other y is a real click into the
    // window and raises nothing.
    void CallEvent(float x, float y);
    // Shows `PopMenu` for the icon at x, y (in pixels; the mouse position when
    // both are 0), with hwnd brought to the foreground first; returns when the
    // menu has closed. `Flags` and `DefMenu` are accepted for the same calls
    // and not needed here.
    void CallPopupMenu(QWidget* Window, QMenu* PopMenu, int Flags = 0, float x = 0, float y = 0,
                       QAction* DefMenu = nullptr);

    // The icon's own message `title` with `text` beside it, for a while;
    // `clicked` runs when the user clicks it.
    void ShowMessage(const QString& title, const QString& text, std::function<void()> clicked);

    // The tooltip the icon carries now, and the code of a toolkit report.
    QString shownToolTip() const;
    bool isShown() const;
    static int codeOf(QSystemTrayIcon::ActivationReason reason); // -1 for none
    // Whether a notification area is running; tests may decide it instead.
    static bool IsAvailable();
    static void SetAvailableForTesting(std::optional<bool> available);

    // Whether the icon lives in a StatusNotifierItem host (over D-Bus), which
    // reports a click as one activation and never a double click.
    bool isStatusNotifierItem() const;

signals:
    void OnIcon(qint16 MouseButton);
    // An activation of the icon where no double click can arrive (a
    // StatusNotifierItem host): the owner shows its window on it, as on the
    // double click elsewhere. Not raised with an XEmbed notification area.
    void OnActivate();

protected:
    // While a modal dialog or message box is open the toolkit keeps every
    // click from the icon, as from any other window it blocks: the owner could
    // then never be brought back from the tray. The icon's presses are read
    // here, before that, and reported all the same.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void report(QSystemTrayIcon::ActivationReason reason);
    static bool iconBlocked();

    QPointer<QWidget> m_hwnd;
    QIcon m_icon;
    QString m_toolTipText;
    QSystemTrayIcon* m_tray = nullptr;
    std::function<void()> m_messageClicked;
    QElapsedTimer m_lastBlockedPress; // for a double click of presses the toolkit drops
};
