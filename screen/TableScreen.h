#pragma once

// The tab-load pattern of the list tabs, declared as data:
//   on the UI thread: the tab's spinner on, the grid disabled, detached and in update mode (and any
//   further controls disabled);
//   on a worker, on a clone of the main connection opened without message: the call fills a table,
//   float columns get the money format;
//   back on the UI thread: the table replaces the screen's table (only on success: a failed load
//   keeps what was there), the grid is attached again and leaves update mode, the counter caption is
//   written on success, the connection message is shown on failure, the controls are enabled again.
//
//   TableLoad load;
//   load.tab = Tab::YeniStoklar;
//   load.grid = grid;
//   load.table = &YENILER;
//   load.trigger = LoadTrigger::EveryShowing;
//   load.call = [](TServerMethods1Client& c, const TSonucBilgisi& b, MemTable& t) {
//       return c.YenilerVer(b.CARINO(), t);
//   };
//   new TableLoader(host, std::move(load), this);

#include "screen/ScreenHost.h"

#include <QList>
#include <QObject>
#include <functional>

namespace kestrova {

class DataGrid;
class TServerMethods1Client;

enum class LoadTrigger {
    EveryShowing, // each time the tab is shown
    FirstShowing, // when the tab is shown and no load has succeeded yet
    Button,       // only through load() (a button's handler)
};

struct TableLoad
{
    Tab tab = Tab::StokListesi; // its page, spinner and counter caption
    DataGrid* grid = nullptr;
    MemTable* table = nullptr;
    LoadTrigger trigger = LoadTrigger::EveryShowing;
    // Runs on the worker with a copy of the session record taken when the load starts.
    std::function<bool(TServerMethods1Client&, const TSonucBilgisi& bilgi, MemTable& out)> call;
    // A second answer the rows need that does not wait for the first (a statement's carried-over
    // balance): asked at the same time on another pooled connection, one round trip for both; `join`
    // puts it into the rows on the UI thread once both have come.
    std::function<bool(TServerMethods1Client&, const TSonucBilgisi& bilgi, MemTable& out)> beside{};
    std::function<void(MemTable& rows, const MemTable& beside, const TSonucBilgisi& bilgi)> join{};
    bool counter = true;            // write "rows=Name" into the tab caption on success
    QList<QWidget*> alsoDisabled{}; // controls disabled while the load runs (a date group, ...)
    // Asked before every load; false skips it (for instance while a download runs).
    std::function<bool()> allowed{};
    // After the completion's own work, on the UI thread.
    std::function<void(bool ok)> done{};
};

class TableLoader final : public QObject
{
public:
    // Follows the host's tabShown signal as the trigger says. Owned by `parent` (the screen).
    TableLoader(ScreenHost& host, TableLoad load, QObject* parent);

    // Starts a load now, unless one is running or `allowed` says no. Answers whether it started.
    bool load();
    bool isLoading() const { return m_loading; }
    // At least one load has succeeded.
    bool loaded() const { return m_loaded; }
    const TableLoad& declaration() const { return m_load; }

private:
    void finish(bool ok, MemTable& rows);

    ScreenHost& m_host;
    TableLoad m_load;
    bool m_loading = false;
    bool m_loaded = false;
};

} // namespace kestrova
