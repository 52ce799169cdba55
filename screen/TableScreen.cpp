/*
 * TableLoader fills one grid's table from the server in the background, either when its tab is
 * shown or only when load() is called. load() disables the grid and the extra widgets, detaches
 * the grid and starts one call, or two when a second table is loaded beside the rows. finish()
 * then puts the answer into the table on success, attaches the grid again, updates the tab counter
 * and enables everything. m_loading keeps loads from overlapping.
 */
#include "screen/TableScreen.h"

#include "common/TableHelpers.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "widgets/grid/DataGrid.h"

namespace kestrova {

TableLoader::TableLoader(ScreenHost& host, TableLoad load, QObject* parent)
    : QObject(parent), m_host(host), m_load(std::move(load))
{
    // With the Button trigger only explicit load() calls start a load.
    if (m_load.trigger == LoadTrigger::Button)
        return;
    connect(&m_host, &ScreenHost::tabShown, this, [this](Tab tab, bool) {
        if (tab != m_load.tab)
            return;
        // m_loaded is set only by a successful load, so after a failed first load the next showing
        // of the tab tries again; any other trigger loads on every showing.
        if (m_load.trigger == LoadTrigger::FirstShowing && m_loaded)
            return;
        this->load();
    });
}

bool TableLoader::load()
{
    // False means nothing was started: a load is still running or the load is not fully set up.
    if (m_loading || !m_load.call || !m_load.grid || !m_load.table)
        return false;
    if (m_load.allowed && !m_load.allowed())
        return false;
    m_loading = true;
    if (Spinner* spinner = m_host.spinner(m_load.tab)) {
        spinner->show();
        spinner->start();
    }
    for (QWidget* w : m_load.alsoDisabled)
        w->setEnabled(false);
    DataGrid* grid = m_load.grid;
    grid->setEnabled(false);
    grid->beginUpdate();
    grid->detach();

    // A snapshot, because the live record may change while the calls run; the workers and the join
    // all use this same copy.
    const TSonucBilgisi bilgi = m_host.sbilgiCopy();
    auto rows = [call = m_load.call, bilgi](TServerMethods1Client& client, MemTable& out) {
        if (!call(client, bilgi, out))
            return false;
        out.open();
        FormatFloatFields(out);
        return true;
    };
    if (!m_load.beside) {
        callInBackground<MemTable>(this, m_host.bagc(), Connect::RetrySilently, std::move(rows),
                                   [this](CallOutcome<MemTable>& outcome) { finish(outcome.succeeded(), outcome.value); });
        return true;
    }
    // Shared by both completions: pending counts the answers still due, and whichever arrives
    // second joins the tables and finishes.
    struct Both
    {
        int pending = 2;
        bool ok = true;
        MemTable rows, beside;
    };
    auto both = std::make_shared<Both>();
    // The member pointer chooses which slot of Both this answer fills.
    auto answered = [this, both, bilgi](CallOutcome<MemTable>& outcome, MemTable Both::*into) {
        if (outcome.succeeded())
            (*both).*into = std::move(outcome.value);
        both->ok = both->ok && outcome.succeeded();
        if (--both->pending > 0)
            return;
        // The join runs only when both calls succeeded; if the rows succeed but the beside call
        // fails, finish gets false and the old table stays.
        if (both->ok && m_load.join)
            m_load.join(both->rows, both->beside, bilgi);
        finish(both->ok, both->rows);
    };
    callInBackground<MemTable>(this, m_host.bagc(), Connect::RetrySilently, std::move(rows),
                               [answered](CallOutcome<MemTable>& outcome) { answered(outcome, &Both::rows); });
    callInBackground<MemTable>(
        this, m_host.bagc(), Connect::RetrySilently,
        [beside = m_load.beside, bilgi](TServerMethods1Client& client, MemTable& out) {
            return beside(client, bilgi, out);
        },
        [answered](CallOutcome<MemTable>& outcome) { answered(outcome, &Both::beside); });
    return true;
}

void TableLoader::finish(bool ok, MemTable& rows)
{
    // On failure the previous contents are kept and attached again.
    if (ok) {
        *m_load.table = std::move(rows);
        m_loaded = true;
    }
    DataGrid* grid = m_load.grid;
    grid->attach(m_load.table);
    grid->endUpdate();
    if (ok && m_load.counter)
        m_host.setTabCounter(m_load.tab, m_load.table->rowCount());
    grid->setEnabled(true);
    for (QWidget* w : m_load.alsoDisabled)
        w->setEnabled(true);
    if (Spinner* spinner = m_host.spinner(m_load.tab)) {
        spinner->stop();
        spinner->hide();
    }
    // Cleared before the error box and done, so done may start another load.
    m_loading = false;
    if (!ok)
        errorBox(connectionFailureText());
    if (m_load.done)
        m_load.done(ok);
}

} // namespace kestrova
