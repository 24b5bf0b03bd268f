#include "WindowHints.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

namespace {

// Whether `window` is mapped and all its ancestors are: on screen, and able
// to hold the keyboard.
bool viewable(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    // A failed request, such as one for a window destroyed meanwhile, gives a null reply and
    // counts as not viewable; free accepts null.
    const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return result;
}

// The EWMH atoms of the program's connection, interned once in one round
// trip; null when the server answers none.
xcb_ewmh_connection_t* ewmh(xcb_connection_t* c)
{
    struct Atoms
    {
        xcb_connection_t* connection = nullptr;
        bool ready = false;
        xcb_ewmh_connection_t atoms{};
        ~Atoms()
        {
            if (ready) {
                xcb_ewmh_connection_wipe(&atoms);
            }
        }
    };
    static Atoms interned;
    if (interned.connection != c) {
        if (interned.ready) {
            xcb_ewmh_connection_wipe(&interned.atoms);
        }
        interned.connection = c;
        interned.ready =
            xcb_ewmh_init_atoms_replies(&interned.atoms, xcb_ewmh_init_atoms(c, &interned.atoms), nullptr) != 0;
    }
    return interned.ready ? &interned.atoms : nullptr;
}

// The window manager's own small window, named on the root window. A window
// manager that hands the keyboard to no window gives it to this one (openbox
// does), where what the user types goes nowhere.
xcb_window_t windowManagerWindow(xcb_connection_t* c, xcb_window_t root)
{
    xcb_ewmh_connection_t* const atoms = ewmh(c);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (!atoms || !xcb_ewmh_get_supporting_wm_check_reply(atoms, xcb_ewmh_get_supporting_wm_check(atoms, root), &window,
                                                          nullptr)) {
        return XCB_WINDOW_NONE;
    }
    return window;
}

} // namespace

xcb_connection_t* ProgramX11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void SetSkipTaskbar(QWidget* window, bool skip)
{
    xcb_connection_t* const c = ProgramX11Connection();
    if (!c || !window || !window->windowHandle()) {
        return;
    }
    xcb_ewmh_connection_t* const atoms = ewmh(c);
    if (!atoms) {
        return;
    }
    xcb_ewmh_request_change_wm_state(
        atoms, 0, xcb_window_t(window->winId()), skip ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
        atoms->_NET_WM_STATE_SKIP_TASKBAR, atoms->_NET_WM_STATE_SKIP_PAGER, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(c);
}

void TakeKeyboardFocus(QWidget* window)
{
    xcb_connection_t* const c = ProgramX11Connection();
    if (!c || !window || !window->windowHandle() || !window->isVisible()) {
        return;
    }
    const auto target = xcb_window_t(window->winId());
    // isVisible() is only the toolkit's view; the server refuses focus to a window it does not yet
    // show.
    if (!viewable(c, target)) {
        return;
    }
    // Asked after what the program has sent so far (a dialog that just
    // closed), the answer is the keyboard as it is once that is done.
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!reply) {
        return;
    }
    const xcb_window_t focus = reply->focus;
    free(reply);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The two special values come first because they are not windows that viewable() could ask
    // about.
    bool nowhereOrOurs = focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root ||
                         focus == windowManagerWindow(c, root) || !viewable(c, focus);
    // internalWinId() creates nothing and is 0 for a widget with no native window.
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        nowhereOrOurs = nowhereOrOurs || (top->internalWinId() != 0 && xcb_window_t(top->internalWinId()) == focus);
    }
    if (nowhereOrOurs) {
        // A program whose window holds the keyboard may pass it on to
        // another of its windows itself.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

void FlushWindowSystem()
{
    if (xcb_connection_t* const c = ProgramX11Connection()) {
        xcb_flush(c);
    }
}

void ClearIconicHint(QWidget* window)
{
    xcb_connection_t* const c = ProgramX11Connection();
    if (!c || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    const auto id = xcb_window_t(window->winId());
    xcb_icccm_wm_hints_t hints{};
    if (!xcb_icccm_get_wm_hints_reply(c, xcb_icccm_get_wm_hints(c, id), &hints, nullptr)) {
        hints = {};
    }
    xcb_icccm_wm_hints_set_normal(&hints);
    xcb_icccm_set_wm_hints(c, id, &hints);
    xcb_flush(c);
}

TaskbarHints::TaskbarHints(QWidget* window, std::function<bool()> skip)
    : QObject(window), m_window(window), m_skip(std::move(skip))
{
    // As a child of `window`, this object goes with it, so m_window stays valid.
    window->installEventFilter(this);
}

bool TaskbarHints::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        m_pending = true;
        if (QWindow* handle = m_window->windowHandle(); handle && !m_watchingHandle) {
            handle->installEventFilter(this);
            m_watchingHandle = true;
        }
    } else if (m_pending && event->type() == QEvent::Expose && watched == m_window->windowHandle() &&
               m_window->windowHandle()->isExposed()) {
        // Later exposes, as when the window is uncovered, send nothing until the next show.
        m_pending = false;
        SetSkipTaskbar(m_window, m_skip());
    }
    return QObject::eventFilter(watched, event);
}
