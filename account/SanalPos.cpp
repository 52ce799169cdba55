#include "account/SanalPos.h"

#include "common/Folders.h"
#include "common/Shell.h"
#include "remote/ServerConnection.h"
#include "screen/AppSupport.h"
#include "screen/Remote.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#ifdef KESTROVA_HAVE_WEBENGINE
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <unistd.h>
#endif

namespace kestrova {

QUrl sanalPosAdresi(const QUrl& webBase, int carino)
{
    QUrl base = webBase;
    if (!base.path().endsWith(u'/'))
        base.setPath(base.path() + u'/');
    return base.resolved(QUrl(QStringLiteral("onlineodeme.aspx?carinosu=") + QString::number(carino)));
}

std::optional<QByteArray> sanalPosOturumBasligi(const QUrl& istek, const QUrl& webBase, const QString& oturum)
{
    // No header is added when there is no session or when the request has no usable host.
    if (oturum.isEmpty() || !istek.isValid() || istek.host().isEmpty())
        return std::nullopt;
    const auto defaultPort = [](const QUrl& u) { return u.port(u.scheme() == u"https" ? 443 : 80); };
    if (istek.scheme().compare(webBase.scheme(), Qt::CaseInsensitive) != 0 ||
        istek.host().compare(webBase.host(), Qt::CaseInsensitive) != 0 ||
        defaultPort(istek) != defaultPort(webBase))
        return std::nullopt;
    return "dssession=" + oturum.toLatin1();
}

#ifdef KESTROVA_HAVE_WEBENGINE
namespace {

// Carries the run's session to the distributor's own pages, so that its payment page knows who pays.
class OturumEkleyici final : public QWebEngineUrlRequestInterceptor
{
public:
    // Holds a reference and reads the session id on every request, so a session that changes after
    // the view was created is still picked up.
    OturumEkleyici(const ServerConnection& bagc, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_bagc(bagc)
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (const auto baslik =
                sanalPosOturumBasligi(info.requestUrl(), productionServer().webBase, m_bagc.sessionId()))
            info.setHttpHeader("Pragma", *baslik);
    }

private:
    const ServerConnection& m_bagc;
};

} // namespace
#endif

bool webViewUsable()
{
#ifdef KESTROVA_HAVE_WEBENGINE
    // Only the exact value 1 turns the web view off; any other value leaves it on.
    if (qEnvironmentVariableIntValue("KESTROVA_NO_WEBVIEW") == 1)
        return false;
    const QString platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms have no real display for a web view.
    return platform != u"offscreen" && platform != u"minimal";
#else
    return false;
#endif
}

SanalPos::SanalPos(ScreenHost& host) : QObject(&host), m_host(host)
{
    QWidget* page = host.page(Tab::SanalPos);
    m_stack = new QStackedLayout(page);
    auto* fallback = new QWidget(page);
    auto* layout = new QVBoxLayout(fallback);
    auto* note = new QLabel(QStringLiteral("Sanal Pos sayfası tarayıcınızda açılır:"), fallback);
    baglanti = new QLabel(fallback);
    baglanti->setObjectName(QStringLiteral("sanalposbaglanti"));
    baglanti->setTextFormat(Qt::RichText);
    baglanti->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With external link opening off, activating the link emits linkActivated, and Shell opens the
    // address.
    baglanti->setOpenExternalLinks(false);
    connect(baglanti, &QLabel::linkActivated, this,
            [](const QString& link) { Shell::instance().open(link); });
    layout->addStretch(1);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addWidget(baglanti, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // The fallback is index 0, which fallBack relies on.
    m_stack->addWidget(fallback);
    connect(&host, &ScreenHost::tabShown, this, [this](Tab tab, bool) {
        if (tab == Tab::SanalPos)
            skredikartiShow();
    });
}

SanalPos::~SanalPos() = default;

void SanalPos::skredikartiShow()
{
    // The web view starts its browser engine only when the tab is first shown.
    if (!m_tried) {
        // The flag is set before the view is created, so an unusable or failed view is not
        // attempted again on later showings.
        m_tried = true;
        createView();
    }
    SanalPosAc();
}

void SanalPos::SanalPosAc()
{
    // The address is rebuilt on every call because CARINO can change with a new sign-in.
    m_adres = sanalPosAdresi(productionServer().webBase, m_host.sbilgi().CARINO());
    // The count goes up on every call, whether or not a web view exists.
    ++m_navigations;
    const QString url = m_adres.toString(QUrl::FullyEncoded);
    // The URL is HTML-escaped both in the href attribute and in the visible text.
    baglanti->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), url.toHtmlEscaped()));
    baglanti->setAccessibleName(url);
#ifdef KESTROVA_HAVE_WEBENGINE
    // Only a view made by createView, and not yet replaced by the fallback, is navigated;
    // otherwise only the link is updated.
    if (auto* view = qobject_cast<QWebEngineView*>(sitem); view && !m_fellBack) {
        Spinner* spinner = m_host.spinner(Tab::SanalPos);
        // The view stays disabled and the spinner runs until loadFinished or a render-process end
        // calls `finished`. The spinner may be null.
        view->setEnabled(false);
        if (spinner) {
            spinner->show();
            spinner->start();
        }
        view->setUrl(m_adres);
        view->setVisible(true);
        return;
    }
#endif
}

void SanalPos::createView()
{
#ifdef KESTROVA_HAVE_WEBENGINE
    if (!webViewUsable())
        return;
    // The browser engine refuses to start its sandbox for root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    auto* view = new QWebEngineView(m_host.page(Tab::SanalPos));
    view->setObjectName(QStringLiteral("sitem"));
    view->setAccessibleName(QStringLiteral("Sanal Pos"));
    // The interceptor is parented to the view, so it is deleted with the view.
    view->page()->setUrlRequestInterceptor(new OturumEkleyici(m_host.bagc(), view));
    sitem = view;
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    // Shared by loadFinished and renderProcessTerminated, so a crashed page does not leave the
    // view disabled with the spinner running.
    auto finished = [this, view] {
        view->setEnabled(true);
        if (Spinner* spinner = m_host.spinner(Tab::SanalPos)) {
            spinner->stop();
            spinner->hide();
        }
    };
    connect(view, &QWebEngineView::loadFinished, this, finished);
    // The page's downloads (the payment receipt) go into the documents folder, and the user hears where.
    connect(view->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [this, view](QWebEngineDownloadRequest* download) {
                if (download->page() != view->page())
                    return; // another view's
                const QString folder = DocumentsFolder();
                // mkpath creates the folder if needed. An empty path or a folder that cannot be
                // created cancels the download.
                if (folder.isEmpty() || !QDir().mkpath(folder)) {
                    download->cancel();
                    errorBox(QStringLiteral("Belgelerim klasörü bulunamadı."));
                    return;
                }
                download->setDownloadDirectory(folder);
                // Only the final state matters: a completed download announces its full path, an
                // interrupted one shows the reason, and any other ending shows nothing.
                connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [download] {
                    if (!download->isFinished())
                        return;
                    if (download->state() == QWebEngineDownloadRequest::DownloadCompleted)
                        announceSavedFile(
                            QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
                    else if (download->state() == QWebEngineDownloadRequest::DownloadInterrupted)
                        errorBox(QStringLiteral("Dosya indirilemedi: ") + download->interruptReasonString());
                });
                // The download is accepted only after its directory is set, so it is saved there.
                download->accept();
            });
    connect(view, &QWebEngineView::renderProcessTerminated, this,
            [this, finished](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                finished();
                // A normal termination only clears the loading state; any other status switches
                // the tab to the link.
                if (status != QWebEnginePage::NormalTerminationStatus)
                    fallBack();
            });
#endif
}

void SanalPos::fallBack()
{
    // The flag makes SanalPosAc skip the view and makes usesWebView false; the view stays in the
    // stack but is no longer shown.
    m_fellBack = true;
    m_stack->setCurrentIndex(0);
}

void createSanalPos(ScreenHost& host)
{
    // Owned by host through the QObject parent.
    new SanalPos(host);
}

} // namespace kestrova
