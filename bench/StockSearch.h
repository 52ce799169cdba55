#pragma once

// The main window signed in as the demo dealer and its stock search as a user drives it, for the
// benches that measure the search (bench_catalogue on loopback, bench_link across a shaped link).
// Header-only; the program links kestrova_app.

#include "account/Tacilisreklam.h"
#include "app/TForm1.h"
#include "bench/MainWindowSession.h"
#include "catalogue/StokListesi.h"
#include "remote/RemoteCall.h"
#include "screen/ScreenHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

namespace kestrova::bench {

// The main window at 1366x768, signed in (the login answered, the opening advert dismissed), once
// the start-up is done and the advert has had `settleMs` to come and go.
inline std::unique_ptr<TForm1> openSignedIn(int settleMs)
{
    signInWhenAsked();
    dismissWhenShown<Tacilisreklam>();
    auto form = std::make_unique<TForm1>(); // the login runs in here
    form->resize(1366, 768);
    form->show();
    while (!form->startupDone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < settleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return form;
}

// A search text of the demo catalogue that gives `rows` rows (the server's limit), empty when none
// of the candidates does.
inline QString searchTextWithRows(TForm1& form, int rows = 250)
{
    const TSonucBilgisi bilgi = form.sbilgi();
    for (const char* candidate : {"SAG", "ARKA", "SET", "FILTRE", "OPEL"}) {
        const auto found = callRemote<int>(
            form.bagc(), Via::Clone, Connect::OpenOnce, [&](TServerMethods1Client& c, int& count) {
                MemTable t;
                if (!c.StokAraDulvane(QString::fromLatin1(candidate), bilgi, t))
                    return false;
                count = t.rowCount();
                return true;
            });
        if (found.succeeded() && found.value == rows)
            return QString::fromLatin1(candidate);
    }
    return {};
}

// Enter in the search field with `text` to all that the search changed painted, in nanoseconds (-1
// when the grid did not get `rows` rows); `loadedNs` (optional) gets the time to the rows in the
// grid before painting.
inline qint64 searchByEnter(TForm1& form, const QString& text, int rows = 250, qint64* loadedNs = nullptr)
{
    auto* list = form.host().findChild<StokListesi*>();
    if (!list)
        return -1;
    QLineEdit* araedit = form.host().araedit();
    araedit->setText(text);
    QElapsedTimer t;
    t.start();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(araedit, &enter);
    while (list->araniyor())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // wakes at the next posted event
    if (loadedNs)
        *loadedNs = t.nsecsElapsed();
    // What the search changed painted, not only scheduled.
    QCoreApplication::sendPostedEvents(&form, QEvent::UpdateRequest);
    return list->stok().rowCount() == rows ? t.nsecsElapsed() : qint64(-1);
}

} // namespace kestrova::bench
