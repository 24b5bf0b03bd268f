/*
 * Builds the start-up window in code: a frame with the logo, the names, the version and a loading
 * notice, centred on the primary screen. The version label is the one part worked out at run time,
 * and its place depends on its text. A key press reaches the dialog itself, while mouse releases
 * are caught by an event filter on the frame; both end in close, which also deletes the object.
 */
#include "frmSplash.h"

#include "Icons.h"
#include "Twips.h"
#include "Version.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace {

// The style hint lets Qt choose another sans-serif font where Arial is missing.
QFont arial(double points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Sets no position or size; the constructor does that for each label.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    return l;
}

QPixmap logo(const QSize& size)
{
    QPixmap pixmap(size);
    // A new pixmap has undefined content, so it must be cleared before the drawing goes on top.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/phonedir/vestrel-logo.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

} // namespace

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Has to run before the logo is read from ":/phonedir/"; resources linked in from a static
    // library may otherwise not be registered.
    Q_INIT_RESOURCE(phonedir);
    setObjectName(QStringLiteral("frmSplash"));
    setWindowIcon(ThemedIcon(QStringLiteral("org.morvane.Vestrel")));
    // close() destroys the window, so a plain pointer to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips(7380), Twips(4245));

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setFrameShadow(QFrame::Sunken);
    m_frame->setGeometry(Twips(150), Twips(60), Twips(7080), Twips(4050));
    // The labels inside ignore the mouse, so a release over them is passed on to the frame and
    // meets the same filter.
    m_frame->installEventFilter(this);

    auto* imgLogo = new QLabel(m_frame);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(Twips(120), Twips(240), Twips(2055), Twips(3345));
    imgLogo->setScaledContents(true);
    // Needs the geometry set above: the drawing is made at the label's own size and is not
    // stretched later.
    imgLogo->setPixmap(logo(imgLogo->size()));

    QLabel* company = label(m_frame, "lblCompanyProduct", QStringLiteral("Morvane Software"), arial(18, true));
    company->move(Twips(2355), Twips(705));
    company->adjustSize();

    QLabel* product = label(m_frame, "lblProductName", QStringLiteral("Вестрел"), arial(32.25, true));
    product->setGeometry(Twips(2280), Twips(1200), Twips(4320), Twips(1485));
    product->setAlignment(Qt::AlignCenter);

    m_lblVersion = label(m_frame, "lblVersion", QStringLiteral("Версия"), arial(12, true));
    m_lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Loading: the version of this build.
    m_lblVersion->setText(QStringLiteral("Версия %1.%2.%3")
                              .arg(PROGRAM_VERSION_MAJOR)
                              .arg(PROGRAM_VERSION_MINOR)
                              .arg(PROGRAM_VERSION_PATCH));
    m_lblVersion->adjustSize();
    // Right-aligned and sized to its text: the right edge stays where it was designed.
    const int designedRight =
        Twips(5640) + QFontMetrics(m_lblVersion->font()).horizontalAdvance(QStringLiteral("Версия"));
    // If the full text is 60 pixels wider than the word "Версия" alone, the label starts 60 pixels
    // further left than Twips(5640). The lower bound of 0 keeps a very long text from starting
    // outside the frame.
    m_lblVersion->move(std::max(0, designedRight - m_lblVersion->width()), Twips(2760));

    QLabel* warning = label(m_frame, "lblWarning", QStringLiteral("Загрузка..."), arial(8.25, false));
    warning->setGeometry(Twips(150), Twips(3660), Twips(6855), Twips(195));

    // Without a screen the window stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}

QString frmSplash::versionText() const
{
    return m_lblVersion->text();
}

// Keys that yield no text, such as Shift, go to the base class and leave the window open.
void frmSplash::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty()) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The position is in the frame's coordinates, so pressing inside and letting go outside does not
// close the window. Any mouse button counts.
bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame && event->type() == QEvent::MouseButtonRelease &&
        m_frame->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
