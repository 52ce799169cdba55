#pragma once

// The virtual-POS tab (skredikarti): the distributor's payment page for the account, embedded in a
// web view (sitem). Where the web view cannot run (no Qt WebEngine, no display, the page's process
// refused to start) the tab shows the address as a link that opens the system browser.

#include "screen/ScreenHost.h"

#include <QObject>
#include <QUrl>
#include <optional>

class QLabel;
class QStackedLayout;

namespace kestrova {

// The page address for an account: <web base>onlineodeme.aspx?carinosu=<carino>.
QUrl sanalPosAdresi(const QUrl& webBase, int carino);

// The Pragma header the web view adds to a request: the run's signed-in DataSnap session, for pages of
// the distributor's own web host only (the scheme, host and port of `webBase`); nullopt for any other
// address, so that no other site ever sees the session.
std::optional<QByteArray> sanalPosOturumBasligi(const QUrl& istek, const QUrl& webBase,
                                                const QString& oturum);

// Whether an embedded web view can be used in this process (built with it, a real display, not
// turned off with KESTROVA_NO_WEBVIEW=1).
bool webViewUsable();

class SanalPos final : public QObject
{
public:
    explicit SanalPos(ScreenHost& host);
    ~SanalPos() override;

    // Every showing of the tab navigates anew.
    void skredikartiShow();
    void SanalPosAc();

    QUrl adres() const { return m_adres; }
    // The web view, once the tab was shown where one can run; nullptr otherwise.
    QWidget* sitem = nullptr;
    QLabel* baglanti = nullptr; // the link shown instead of the web view
    int navigations() const { return m_navigations; }
    bool usesWebView() const { return sitem && !m_fellBack; }

private:
    void createView();
    void fallBack();

    ScreenHost& m_host;
    QStackedLayout* m_stack = nullptr;
    QUrl m_adres;
    int m_navigations = 0;
    bool m_tried = false;
    bool m_fellBack = false;
};

void createSanalPos(ScreenHost& host);

} // namespace kestrova
