/*
 * Sends X11 requests over the connection Qt already holds, to set window states, hints and
 * keyboard focus. The functions that act on a window take that connection from
 * ProgramX11Connection and return early when it is null, so callers need no platform check of
 * their own. xcb only queues requests, so each function that changes something ends with a flush.
 * Reading a reply waits for the server, and the reply belongs to the caller, who frees it.
 * TaskbarHints drives SetSkipTaskbar from window events: a show arms it and the first expose after
 * that sends the message.
 */
#include "WindowHints.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <xcb/xcb.h>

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

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes back only
    // when the request fails.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// The window manager's own small window, named on the root window. A window
// manager that hands the keyboard to no window gives it to this one (openbox
// does), where what the user types goes nowhere.
xcb_window_t windowManagerWindow(xcb_connection_t* c, xcb_window_t root)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = XCB_WINDOW_NONE;
    // A missing property still brings a reply, but with format 0 and no value, so both are checked
    // before the four bytes are read.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    }
    free(reply);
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
    // winId() would create a native window for a widget without one; the windowHandle() test
    // returns before that.
    if (!c || !window || !window->windowHandle()) {
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    // A mapped window's state is changed by asking the window manager through the root window.
    // Both states travel in one message: with `skip` true the data begins 1, taskbar atom, pager
    // atom, 1.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom(c, "_NET_WM_STATE");
    message.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    message.data.data32[1] = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    message.data.data32[2] = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    message.data.data32[3] = 1; // from an application
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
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
    constexpr uint32_t kStateHint = 1u << 1; // the flag of initial_state
    constexpr uint32_t kNormalState = 1;
    constexpr uint32_t kHintWords = 9;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintWords), nullptr);
    // Zeros stand in for a missing or shorter property: 32 bytes fill eight words and leave the
    // ninth 0.
    uint32_t hints[kHintWords] = {};
    if (reply && reply->format == 32) {
        const int words = std::min<int>(xcb_get_property_value_length(reply) / 4, int(kHintWords));
        std::copy_n(static_cast<const uint32_t*>(xcb_get_property_value(reply)), words, hints);
    }
    free(reply);
    // Only one flag bit is added: flags 1 with state 3 become flags 3 with state 1.
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, kHintWords, hints);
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
