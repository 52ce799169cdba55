/*
 * Builds every dialog of the program in turn with minimal inputs and hands it to a visitor, along
 * with the control that should have the focus when it opens and how Enter and Escape behave. It
 * also lists the focusable controls under a widget that have no accessible name. Each dialog is
 * visited before it is shown. The advert dialog is visited only after its load has failed. The
 * order confirmation is reached through SiparisOnayla, with a driver queued before the call.
 */
#include "DialogWalk.h"

#include "AppTestSupport.h"
#include "account/Tacilisreklam.h"
#include "account/Tayrinti_fatura.h"
#include "account/Tayrinti_siparis.h"
#include "account/Tayrinti_tahsilat.h"
#include "account/Tmailform.h"
#include "account/Ttumsiparisler.h"
#include "app/Tgirisform.h"
#include "app/Tkullanicikayit.h"
#include "app/Tseccari.h"
#include "screen/Ttarihsec.h"
#include "screen/testing/PlainHost.h"
#include "catalogue/TONAYSIP.h"
#include "catalogue/Tbakiyedegistir.h"
#include "catalogue/Tbakiyesiparisler.h"
#include "catalogue/Tfiyatdegistir.h"
#include "catalogue/Tstokayarinti.h"
#include "quickorder/THizliSiparis.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrova::test {

namespace {

// A table with the given columns and one appended row, opened, for dialogs built over a list of
// lines.
MemTable lines(const QList<ColumnDef>& columns)
{
    MemTable t;
    t.setColumns(columns);
    t.appendRow();
    t.open();
    return t;
}

} // namespace

// Each dialog lives in its own block, so it is destroyed as soon as visit returns and before the
// next one is built; visit must finish its work with the dialog before returning.
void forEveryDialog(ServerConnection& bagc, TSonucBilgisi& bilgi,
                    const std::function<void(QDialog&, const DialogExpect&)>& visit)
{
    {
        Ttarihsec d(nullptr, Ttarihsec::IkiTarih);
        visit(d, {"Ttarihsec", QStringLiteral("DateTimePicker1"), false, false});
    }
    {
        Tfiyatdegistir d(nullptr, 100, 5);
        visit(d, {"Tfiyatdegistir", QStringLiteral("_fiyat"), false, false});
    }
    {
        Tbakiyedegistir d(nullptr, lines({{"BARKOD", FieldType::Text}, {"MIKTAR", FieldType::Double}}), 0, 1);
        visit(d, {"Tbakiyedegistir", QStringLiteral("adet"), false, false});
    }
    {
        StokAyrintiGirdisi girdi;
        girdi.stokno = 1;
        girdi.aciklama = QStringLiteral("FAR SAĞ");
        girdi.fiyatDegisir = true;
        Tstokayarinti d(nullptr, bagc, girdi);
        visit(d, {"Tstokayarinti", QStringLiteral("adet"), true, false});
    }
    {
        Tayrinti_siparis d(nullptr);
        visit(d, {"Tayrinti_siparis", QStringLiteral("cxGrid1"), false, false});
    }
    {
        Tayrinti_fatura d(nullptr, MemTable(), MemTable());
        visit(d, {"Tayrinti_fatura", QStringLiteral("grid"), false, false});
    }
    {
        Tayrinti_tahsilat d(nullptr, MemTable(), 1, bagc);
        visit(d, {"Tayrinti_tahsilat", QStringLiteral("grid"), false, false});
    }
    {
        Tmailform d(nullptr, bilgi, bagc);
        visit(d, {"Tmailform", QStringLiteral("baslik"), false, false});
    }
    {
        Tkullanicikayit d(nullptr, Tkullanicikayit::tyeni, bagc, bilgi);
        visit(d, {"Tkullanicikayit", QStringLiteral("firmaadi"), false, false});
    }
    {
        Tseccari d(nullptr, bagc, bilgi);
        visit(d, {"Tseccari", QStringLiteral("NEdit1"), true, false});
    }
    {
        kestrova::testing::PlainHost host(bagc, bilgi);
        Tbakiyesiparisler d(nullptr, host, bagc, bilgi);
        visit(d, {"Tbakiyesiparisler", QStringLiteral("cxGrid2"), false, false});
    }
    {
        Ttumsiparisler d(nullptr, accountKindOf(bilgi.MusteriTipi()));
        visit(d, {"Ttumsiparisler", QStringLiteral("cxGrid1"), false, false});
    }
    {
        // Its paging keys rest while an advert loads: the failed load (nothing answers) is waited for.
        const Sleeper oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        Tacilisreklam d(nullptr, bagc);
        // Waits up to 20 s for the load against bagc to fail. The no-op sleeper set just above
        // stays in place until then, so the pauses between connection attempts are skipped while
        // the load runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isLoading(); }, 20000));
        setConnectSleeper(oldSleeper);
        visit(d, {"Tacilisreklam", QStringLiteral("resim"), false, false});
    }
    {
        THizliSiparis d(nullptr, bagc, bilgi, {});
        d.prepare();
        visit(d, {"THizliSiparis", QStringLiteral("metinalani"), false, false});
    }
    {
        Tgirisform d(bagc, bilgi);
        visit(d, {"Tgirisform", QStringLiteral("adi"), true, true});
    }
    // The order confirmation: opened the way the basket opens it.
    bool visited = false;
    // The driver is queued before SiparisOnayla because the confirmation is shown inside that
    // call. It visits the dialog and rejects it if it is still visible, which lets the call
    // return.
    whenShown<QDialog>([&](QDialog* d) {
        visit(*d, {"TONAYSIP", QStringLiteral("ozet"), true, false});
        visited = true;
        if (d->isVisible())
            d->reject();
    });
    SiparisOnayla(nullptr, QStringLiteral("Kullanıcı: DEMO"));
    // If the call returned without showing a QDialog, the driver never ran and the walk fails
    // here.
    if (!visited)
        ADD_FAILURE() << "the order confirmation was not shown";
}

QStringList unnamedFocusableControls(QWidget* root)
{
    QStringList unnamed;
    // findChildren searches recursively but leaves out root itself, so root is prepended to be
    // checked too.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // A spin box's own line edit hands the focus to the box, which has the name.
        if (!w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus || w->focusProxy())
            continue;
        // A widget without an accessibility interface is skipped along with static texts.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A text shown for reading (a selectable label) is its own name; an empty one says nothing.
        if (!a || a->role() == QAccessible::StaticText)
            continue;
        // A line edit with no accessible name and objectName "adi" is reported as "QLineEdit ''
        // (adi)".
        if (a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 '%2' (%3)")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName(),
                                w->objectName());
    }
    // Controls with the same class, accessible name and object name give the same text. For
    // example, two unnamed line edits with empty object names both read "QLineEdit '' ()" and are
    // listed once.
    unnamed.removeDuplicates();
    return unnamed;
}

} // namespace kestrova::test
