/*
 * Builds a stand-alone window that plays the main window's part for screens under test, with a
 * search bar, one tab page per Tab value, a legend strip, spinners and a status notice. The
 * connection and session record come from the test, and signIn and switchCustomer emit the signals
 * screens listen for.
 */
#include "screen/testing/PlainHost.h"

#include "screen/AppSupport.h"
#include "screen/StatusNotice.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova::testing {

PlainHost::PlainHost(ServerConnection& bagc, TSonucBilgisi bilgi)
    : m_bagc(bagc), m_bilgi(std::move(bilgi)), m_window(std::make_unique<QWidget>())
{
    auto* layout = new QVBoxLayout(m_window.get());
    auto* bar = new QWidget(m_window.get());
    auto* barLayout = new QHBoxLayout(bar);
    m_araedit = new QLineEdit(bar);
    m_araedit->setObjectName(QStringLiteral("araedit"));
    m_aratus = new QPushButton(QStringLiteral("Ara"), bar);
    m_temizletus = new QPushButton(QStringLiteral("Temizle"), bar);
    barLayout->addWidget(m_araedit);
    barLayout->addWidget(m_aratus);
    barLayout->addWidget(m_temizletus);
    layout->addWidget(bar);
    m_tabs = new QTabWidget(m_window.get());
    layout->addWidget(m_tabs, 1);
    // under the tabs, as in the main window
    m_legend = new QWidget(m_window.get());
    new QHBoxLayout(m_legend);
    layout->addWidget(m_legend);
    // Pages are indexed by the tab's enum value. Every tab except Sepet gets a hidden spinner in
    // the search bar, so spinner(Tab::Sepet) stays null.
    for (Tab tab : kAllTabs) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(tabPageName(tab)));
        m_pages[size_t(tab)] = page;
        m_tabs->addTab(page, tabName(tab));
        if (tab != Tab::Sepet) {
            auto* spinner = new Spinner(bar, 28);
            spinner->hide();
            barLayout->addWidget(spinner);
            m_spinners[size_t(tab)] = spinner;
        }
    }
    m_notice = new StatusNotice(bar);
    barLayout->addWidget(m_notice, 1);
    m_window->resize(m_width, 800);
    watchTabs();
    announceWidth(m_width);
}

PlainHost::~PlainHost()
{
    // The screens go first, while the widgets they use still exist.
    const QObjectList screens = children();
    // Deleting a screen removes it from the host's child list, so the loop walks a copy. This runs
    // before the member window and its widgets are destroyed.
    qDeleteAll(screens);
}

void PlainHost::resizeTo(int pixels)
{
    // Only the width the screens see changes; the window keeps its size.
    m_width = pixels;
    announceWidth(pixels);
}

void PlainHost::signIn(int accountKind)
{
    m_bilgi.setMusteriTipi(accountKind);
    // removeTab does not delete the page, so it stays reachable through page().
    if (accountKind == 4)
        m_tabs->removeTab(m_tabs->indexOf(page(Tab::KampanyaliStoklar)));
    // signedIn goes out before started.
    Q_EMIT signedIn();
    Q_EMIT started();
}

void PlainHost::switchCustomer()
{
    Q_EMIT customerChanged();
}

} // namespace kestrova::testing
