#include "WindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

} // namespace

void SetSkipTaskbar(QWidget* window, bool skip)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window || !window->windowHandle()) {
        return;
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) {
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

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

void FlushWindowSystem()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* c = x11->connection()) {
            xcb_flush(c);
        }
    }
}

TaskbarHints::TaskbarHints(QWidget* window, std::function<bool()> skip)
    : QObject(window), m_window(window), m_skip(std::move(skip))
{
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
        m_pending = false;
        SetSkipTaskbar(m_window, m_skip());
    }
    return QObject::eventFilter(watched, event);
}
