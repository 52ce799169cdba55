#pragma once

// The plain web port: the virtual-POS payment page and the update installer.
//   GET  /onlineodeme.aspx?carinosu=N   payment form for account N (no account data on it)
//   POST /onlineodeme.aspx              records a card payment as a collection with a receipt
//   GET  /sanalposmakbuz.pdf?belirtec=T the receipt of a payment, by the token its answer gave
//   GET  /exe/KestrovaSetup.exe         the installer file given at start (404 when none)
//   GET  /deb/kestrova.deb              the same file when it is a Debian package (404 otherwise),
//   GET  /deb/kestrova.deb.sha256       its SHA-256 as sha256sum writes it, taken at start,
//   GET  /deb/kestrova.deb.version      and its version
//
// A payment is taken only from a request that names, in its Pragma header ("dssession=<id>", as the
// program's web view sends it), a DataSnap session signed in for the account; anyone else gets the
// form back with nothing recorded, the same answer for every account number. The receipt answers
// only the session that paid, for a while.

#include "server/http/DataSnapHandler.h"
#include "server/http/HttpServer.h"
#include "server/http/SetupPackage.h"
#include "server/methods/ServerMethods.h"

#include <QDate>
#include <QHash>
#include <chrono>
#include <mutex>
#include <optional>

namespace kestrova::server {

class WebHandler
{
public:
    // `sessions`: where the DataSnap sessions are kept; without it no payment is taken.
    WebHandler(ServerMethods& methods, QString setupFile, DataSnapHandler* sessions = nullptr)
        : m_methods(methods), m_setupFile(std::move(setupFile)), m_sessions(sessions)
    {
    }
    // How long the receipt link of a payment answers (30 minutes unless set).
    void setReceiptLifetime(std::chrono::seconds lifetime) { m_receiptLifetime = lifetime; }
    HttpResponse handle(const HttpRequest& request);
    // The update package behind the /deb/ addresses; none (404) until set.
    void setSetupPackage(SetupPackage package) { m_package = std::move(package); }

    // Card checks of the payment form (Luhn check digit, expiry month not past).
    static bool validCardNumber(const QString& digits);
    static bool validExpiry(const QString& mmyy, const QDate& today);
    // "1.234,56", "1234,56" or "1234.56" -> amount with at most two decimals; nullopt otherwise.
    static std::optional<double> parseAmount(const QString& text);

private:
    HttpResponse paymentForm(int carino, const QString& message);
    HttpResponse takePayment(const HttpRequest& request);
    HttpResponse setupPackage(const QString& path) const;

    HttpResponse receipt(const HttpRequest& request, const QString& token);

    ServerMethods& m_methods;
    QString m_setupFile;
    DataSnapHandler* m_sessions = nullptr;
    std::chrono::seconds m_receiptLifetime{30 * 60};
    SetupPackage m_package;
};

} // namespace kestrova::server
