/*
 * Connects the quick-order dialog to the screen host. The constructor supplies the host's
 * HizliSiparisAc and adds a Ctrl+Shift+V shortcut that opens the dialog with the clipboard text.
 * Opening fills an Acilis and shows THizliSiparis.
 */
#include "quickorder/HizliSiparis.h"

#include "quickorder/THizliSiparis.h"
#include "screen/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QShortcut>

namespace kestrova {

HizliSiparis::HizliSiparis(ScreenHost& host) : QObject(&host), m_host(host)
{
    host.HizliSiparisAc.provide([this](QWidget* owner, int siparisNo) { HizliSiparisAc(owner, siparisNo); });
    auto* kisayol = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), host.window());
    kisayol->setObjectName(QStringLiteral("hizlisiparisKisayolu"));
    kisayol->setContext(Qt::WindowShortcut);
    connect(kisayol, &QShortcut::activated, this, [this] {
        const QClipboard* pano = QApplication::clipboard();
        // A missing clipboard gives an empty text rather than a null dereference.
        HizliSiparisAc(m_host.window(), 0, pano ? pano->text() : QString());
    });
}

void HizliSiparis::HizliSiparisAc(QWidget* owner, int siparisNo, const QString& metin)
{
    THizliSiparis::Acilis acilis;
    acilis.siparisNo = siparisNo;
    acilis.metin = metin;
    acilis.sepetYenile = [this] { m_host.SepetYukle(); };
    // A null owner falls back to the host's window.
    openDialog<THizliSiparis>(owner ? owner : m_host.window(), m_host.bagc(), m_host.sbilgiCopy(), std::move(acilis));
}

void createHizliSiparis(ScreenHost& host)
{
    // The host parents the object, so it lives and dies with the host.
    new HizliSiparis(host);
}

} // namespace kestrova
