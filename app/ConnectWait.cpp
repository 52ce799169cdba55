/*
 * Supplies the two waits the connection layer uses. installConnectWait registers waitForConnect as
 * the wait for calls on the UI thread, and a retry observer that queues
 * BaglantiBildirimi::refresh. waitForConnect runs a nested event loop without user input for up to
 * kQuietMs; if the attempts are still running, it opens the modal BaglantiBekle over the window in
 * front and waits until they are over. The loop and the dialog take turns holding the attempts'
 * single onChange callback, and each clears it when done. The notice is one frame kept in a static
 * QPointer; it is recreated when the window in front changes, sits at the bottom centre and is
 * placed again when that window is resized.
 */
#include "app/ConnectWait.h"

#include "screen/AppSupport.h"
#include "screen/Dialogs.h"
#include "remote/EnsureConnected.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// A connection that opens (or is refused) within this time shows nothing.
constexpr int kQuietMs = 300;

// The numbers show the attempt now running: after 2 failures with a limit of 5, the text reads (3
// / 5).
QString retryText(const ConnectAttempts& attempts)
{
    if (attempts.cancelled())
        return QStringLiteral("Vazgeçiliyor...");
    if (attempts.failed() == 0)
        return QStringLiteral("Sunucuya bağlanılıyor...");
    return QStringLiteral("Bağlantı kurulamadı, yeniden deneniyor (%1 / %2)...")
        .arg(attempts.failed() + 1)
        .arg(attempts.limit());
}

// The window the user is looking at: a modal dialog if one is open, else the main window.
QWidget* frontWindow()
{
    // A modal widget comes first, then the first visible QMainWindow, then the active window,
    // which may be null.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return QApplication::activeWindow();
}

// Runs the event loop without user input until the attempts are over or `ms` has passed (-1: no limit).
void waitWithoutInput(ConnectAttempts& attempts, int ms)
{
    // Over already: no loop is started.
    if (attempts.finished())
        return;
    QEventLoop loop;
    // The callback only queues the quit. If the attempts end before exec starts, the posted quit
    // still ends the loop once it runs.
    attempts.setOnChange([&loop, &attempts] {
        if (attempts.finished())
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With -1 the timer stays stopped, so only the end of the attempts quits the loop.
    if (ms >= 0)
        limit.start(ms);
    // Checked again because the attempts may have ended between the first check and setOnChange.
    if (!attempts.finished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Cleared before returning, because the callback refers to this frame's loop.
    attempts.setOnChange({});
}

void waitForConnect(ConnectAttempts& attempts)
{
    // Most connections answer at once: the window repaints meanwhile but takes no input, as a call
    // that returns at once would have it.
    waitWithoutInput(attempts, kQuietMs);
    if (attempts.finished())
        return;
    // The dialog takes over the onChange callback while it is open and clears it in its
    // destructor.
    openDialog<BaglantiBekle>(frontWindow(), attempts);
    waitWithoutInput(attempts, -1); // the dialog closes only when they are over; to be sure
}

QPointer<BaglantiBildirimi>& notice()
{
    // The QPointer turns null when the notice is deleted, for example together with its window.
    static QPointer<BaglantiBildirimi> n;
    return n;
}

} // namespace

void installConnectWait()
{
    setUiWait(waitForConnect);
    setRetryObserver([] {
        // Queued through the application object, so refresh runs later from the event loop, not
        // inside the observer call.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &BaglantiBildirimi::refresh, Qt::QueuedConnection);
    });
}

BaglantiBekle::BaglantiBekle(QWidget* owner, ConnectAttempts& attempts)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_attempts(attempts)
{
    setObjectName(QStringLiteral("BaglantiBekle"));
    setWindowTitle(QStringLiteral("Bağlantı"));
    setModal(true);
    m_spinner = new Spinner(this, 32);
    m_spinner->start();
    durum = new QLabel(this);
    durum->setObjectName(QStringLiteral("durum"));
    durum->setMinimumWidth(360);
    durum->setWordWrap(true);
    vazgec = new QPushButton(QStringLiteral("Vazgeç"), this);
    vazgec->setObjectName(QStringLiteral("vazgec"));
    vazgec->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(m_spinner);
    row->addWidget(durum, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(vazgec, 0, Qt::AlignRight);
    connect(vazgec, &QPushButton::clicked, this, &BaglantiBekle::reject);
    durum->setText(retryText(m_attempts));
    vazgec->setFocus();
    // Each change of the attempts queues a refresh on the dialog.
    m_attempts.setOnChange(
        [this] { QMetaObject::invokeMethod(this, &BaglantiBekle::refresh, Qt::QueuedConnection); });
    // The attempts may have ended before the callback was in place.
    QMetaObject::invokeMethod(this, &BaglantiBekle::refresh, Qt::QueuedConnection);
}

BaglantiBekle::~BaglantiBekle()
{
    m_attempts.setOnChange({});
}

void BaglantiBekle::reject()
{
    // Records the giving up for answer(). The dialog does not close here; refresh accepts it once
    // the attempts report that they are finished.
    m_gaveUp = true;
    m_attempts.cancel();
    // If cancelling has already finished the attempts, this closes the dialog; otherwise it shows
    // the cancelling text and disables Vazgeç.
    refresh();
}

void BaglantiBekle::refresh()
{
    if (m_attempts.finished()) {
        accept();
        return;
    }
    durum->setText(retryText(m_attempts));
    vazgec->setEnabled(!m_attempts.cancelled());
}

BaglantiBildirimi* BaglantiBildirimi::current()
{
    // Null also while the notice exists but is hidden.
    BaglantiBildirimi* n = notice();
    return n && n->isVisible() ? n : nullptr;
}

void BaglantiBildirimi::refresh()
{
    QPointer<BaglantiBildirimi>& n = notice();
    // No loop is retrying: the notice is hidden but kept for reuse.
    if (retryingConnects() == 0) {
        if (n)
            n->hide();
        return;
    }
    QWidget* window = frontWindow();
    if (!window)
        return;
    // If the window in front has changed, the old notice is deleted and a new one is created as a
    // child of that window.
    if (!n || n->parentWidget() != window) {
        delete n.data();
        n = new BaglantiBildirimi(window);
    }
    n->durum->setText(QStringLiteral("Bağlantı kurulamadı, yeniden deneniyor..."));
    n->vazgec->setEnabled(true);
    n->place();
    n->show();
    n->raise();
}

BaglantiBildirimi::BaglantiBildirimi(QWidget* window) : QFrame(window)
{
    setObjectName(QStringLiteral("BaglantiBildirimi"));
    setAccessibleName(QStringLiteral("Bağlantı bildirimi"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#BaglantiBildirimi { background: #fff4e0; border: 1px solid #e08000; "
                                 "border-radius: 4px; }"));
    durum = new QLabel(this);
    durum->setObjectName(QStringLiteral("durum"));
    vazgec = new QPushButton(QStringLiteral("Vazgeç"), this);
    vazgec->setObjectName(QStringLiteral("vazgec"));
    vazgec->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 6, 6);
    layout->addWidget(durum, 1);
    layout->addWidget(vazgec);
    connect(vazgec, &QPushButton::clicked, this, [this] {
        vazgec->setEnabled(false);
        durum->setText(QStringLiteral("Vazgeçiliyor..."));
        // The button stays disabled until the next refresh enables it again.
        cancelConnectRetries();
    });
    // The notice is placed again whenever its window is resized.
    window->installEventFilter(this);
}

void BaglantiBildirimi::place()
{
    const QWidget* window = parentWidget();
    // At least 420 pixels wide, but never larger than the window: in a window 300 pixels wide, the
    // notice is 300 wide.
    const QSize size = sizeHint().expandedTo(QSize(420, 0)).boundedTo(window->size());
    // Centred horizontally, 12 pixels above the bottom edge: a 420×40 notice in a 1000×700 window
    // sits at x 290, y 648.
    setGeometry((window->width() - size.width()) / 2, window->height() - size.height() - 12, size.width(),
                size.height());
}

bool BaglantiBildirimi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

} // namespace kestrova
