#pragma once

// The statement tab (sccariekstre): movements of the account between two dates, a carried-forward
// row for everything before the first date, a running balance with its debit/credit mark, and the
// invoice and collection documents behind the movements.

#include "screen/Busy.h"
#include "screen/ScreenHost.h"
#include "model/MemTable.h"
#include "widgets/grid/GridColumn.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <memory>

class QAction;
class QDateEdit;
class QGroupBox;
class QMenu;
class QPushButton;

namespace kestrova {

class DataGrid;
class TableLoader;
template <class T> struct CallOutcome;

// What a movement's type name opens: 1 the collection detail, 2 the invoice detail, 0 nothing.
int HareketTuru(const QString& turadi);

// Inserts one "Devreden" row per opening-totals row before the current (first) row of `ekstre`,
// unless the first opening row's debit and credit add up to nothing.
void DevredenEkle(MemTable& ekstre, const MemTable& baslikekstre, const QDate& tarih1, int carino);

// The running balance over the rows in table order: BAKIYE and its mark D ("B", "A" or " ").
void BakiyeHesapla(MemTable& ekstre);

// The balance mark of an amount: "B" owed by the customer, "A" in the customer's favour, " " for zero.
QString bakiyeIsareti(double balance);

// The footer under the statement: sum of BORC, sum of ALACAK, then the difference of the two (not
// the sum of the running balances) under BAKIYE and its mark under D.
void ekstreFooter(QList<FooterValue>& values);

class CariEkstre final : public QObject
{
public:
    explicit CariEkstre(ScreenHost& host);
    ~CariEkstre() override;

    static const QList<GridColumn>& columns();

    void gosterekstretusClick();
    void H1Click();
    void FaturaGoster(int idno);
    void TahsilatGoster(int idno);

    QGroupBox* tarihAraligi = nullptr;
    QDateEdit* ekkstretarih1 = nullptr;
    QDateEdit* ekstretarih2 = nullptr;
    QPushButton* gosterekstretus = nullptr;
    DataGrid* grid = nullptr;
    QMenu* popekstre = nullptr;
    QAction* H1 = nullptr;
    MemTable EKSTRE;

    TableLoader* loader() const { return m_loader; }
    // True while a document behind a movement is read (the tab is disabled meanwhile).
    bool documentBusy() const { return m_documentBusy.isBusy(); }

private:
    void loaded(bool ok);
    // The tab busy while a document is read; false when one is being read already.
    bool beginDocument();
    // Ends it and says what went wrong; true when the document came.
    template <class T> bool endDocument(const CallOutcome<T>& got);

    ScreenHost& m_host;
    TableLoader* m_loader = nullptr;
    Busy m_documentBusy;
    int m_customer = 0;     // counts the customer switches
    int m_loadCustomer = 0; // the count when the running load started
    // The range of the running load, written before it starts (the date group is disabled meanwhile).
    std::shared_ptr<std::pair<QDate, QDateTime>> m_range = std::make_shared<std::pair<QDate, QDateTime>>();
};

void createCariEkstre(ScreenHost& host);

} // namespace kestrova
