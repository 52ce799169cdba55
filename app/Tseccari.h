#pragma once

#include "model/MemTable.h"
#include "model/Records.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QWidget;

namespace kestrova {

class ScreenHost;
class ServerConnection;
class DataGrid;
class TServerMethods1Client;
class Spinner;

// Customer selection for representatives: lists the customer accounts the server offers, narrows
// them by search text or order status, shows the focused account's details, offers the reports and
// the order balances, and on "Seç" answers the chosen account. Opened with openDialog<Tseccari>;
// the caller writes the answer into its session record.
class Tseccari final : public QDialog
{
public:
    struct Result
    {
        qint32 CARINO = 0;
        QString carikod;
        QString CariAdi;
        // Writes the chosen account into a session record.
        void applyTo(TSonucBilgisi& bilgi) const;
    };

    // `bag` is the caller's connection and is used directly; `bilgim` is only read. `host` (optional)
    // opens the order balances of the focused account.
    Tseccari(QWidget* owner, ServerConnection& bag, const TSonucBilgisi& bilgim, ScreenHost* host = nullptr);
    ~Tseccari() override;

    // Before it is shown: the basket count and the order-status counts.
    void prepare();
    std::optional<Result> answer() const;
    // The connection it works on (the caller's).
    ServerConnection& bag() { return m_bag; }

    void SepetSayisiYaz();
    void TusSonuclari();

    // The report file for report `r` and customer `c` in `folder` ("rapor" + (r + c) + ".pdf").
    static QString reportPath(const QString& folder, int r, int c);
    // Day number of the wire's date type (days since 30 December 1899).
    static double dayNumber(const QDate& date);

    MemTable CARILER;
    DataGrid* grid = nullptr;
    QLineEdit* NEdit1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QPushButton* sepettus = nullptr;
    QPushButton* alinditus = nullptr;
    QPushButton* onaylanditus = nullptr;
    QPushButton* goruldutus = nullptr;
    QPushButton* parcalihazirlandi = nullptr;
    QPushButton* hazirlanditus = nullptr;
    QPushButton* sevktus = nullptr;
    QPushButton* secbtn = nullptr;
    QPushButton* vazgecbtn = nullptr;
    QWidget* detay = nullptr;
    QMenu* popup = nullptr;
    QAction* C1 = nullptr;
    QAction* B1 = nullptr;
    QAction* CariAlSatTablosuSatcl1 = nullptr;
    QAction* CariTopluAlacakVadeleri1 = nullptr;
    QLabel* carikod = nullptr;
    QLabel* cariadi = nullptr;
    QLabel* yetkili = nullptr;
    QLabel* ozelkod = nullptr;
    QLabel* anagrup = nullptr;
    QLabel* altgrup = nullptr;
    QLabel* adres1 = nullptr;
    QLabel* adres2 = nullptr;
    QLabel* ilce = nullptr;
    QLabel* vergi = nullptr;
    QLabel* telefon1 = nullptr;
    QLabel* telefon2 = nullptr;
    QLabel* fax1 = nullptr;
    QLabel* fax2 = nullptr;
    QLabel* gsm = nullptr;
    QLabel* email = nullptr;
    QLabel* indirim = nullptr;
    QLabel* vade = nullptr;
    QLabel* bakiye = nullptr;

    // Lists: search with the box's text, and the status buttons' lists (code 1 = basket, 2..7 status).
    void NEdit1Enter();
    void sBitBtn2Click();
    void statusClick(int code);
    void SecClick();
    void VazgecClick();
    void C1Click();
    void B1Click();
    void CariAlSatTablosuSatcl1Click();
    void CariTopluAlacakVadeleri1Click();
    // Asks for a report in the background and opens it once saved; nothing when it did not arrive
    // whole or could not be saved.
    void RaporAl(int r, int c, const QString& name, const QDate& from, const QDate& to);
    // A call to the server is under way: the dialog waits for it, its controls disabled.
    bool busy() const { return m_busy > 0; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One call on a clone of `bag`, opened once, in the background; `then(const T&)` gets its result,
    // a failure is shown as an error box.
    template <class T, class F, class Then> void callServer(F&& call, Then&& then);
    void setBusy(bool busy);
    void fillList(const MemTable& table);
    void detailChanged();
    int focusedCarino() const;
    QString focusedText(const char* field) const;

    ServerConnection& m_bag;
    const TSonucBilgisi& m_bilgim;
    ScreenHost* m_host;
    std::optional<Result> m_answer;
    Spinner* m_spinner = nullptr;
    int m_busy = 0;
    QPointer<QWidget> m_focusBeforeBusy;
};

} // namespace kestrova
