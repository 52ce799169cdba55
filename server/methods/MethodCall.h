#pragma once

// One call of a server method: its decoded inputs read by parameter name through the method's
// signature, the caller behind it, and, once the access check has passed, the signed-in user and
// the account the call acts for.

#include "model/Records.h"
#include "protocol/MethodCatalog.h"
#include "protocol/WireCodec.h"
#include "server/ExpiringCache.h"
#include "server/storage/Store.h"

#include <optional>
#include <vector>

namespace kestrova::server {

using Outputs = std::vector<wire::Value>;

// Who makes a call: what the DataSnap session carries. A session is signed in when BuyukGetir on it
// returned a registered machine of an active user.
struct Caller
{
    QString machineId;  // empty: not signed in
    int sirano = 0;     // the user the session signed in as
    QByteArray address; // the client's address, for the limits per address
    bool signedIn() const { return !machineId.isEmpty(); }
};

// Session records by their JSON text: a client sends the same record with every call.
using SessionRecords = ExpiringCache<QByteArray, TSonucBilgisi>;

class MethodCall
{
public:
    MethodCall(const MethodSpec& spec, const std::vector<wire::Value>& inputs, Caller& caller,
               SessionRecords& records);

    const MethodSpec& spec() const { return m_spec; }
    Caller& caller() { return m_caller; }
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    void setError(const QString& error);

    // Inputs by the parameter names of the signature. A missing (null) scalar is an error, as a real
    // server could not convert it either.
    QString text(QStringView name);
    qint32 int32(QStringView name);
    double number(QStringView name); // finite only
    // A session record (TSonucBilgisi): null or a record that does not read is an error.
    TSonucBilgisi session(QStringView name);
    // Every session record among the inputs, in order (for the check that they agree with the user).
    QList<QStringView> sessionInputs() const;

    // Set by the access check before the handler runs.
    const UserRow& user() const { return *m_user; }
    bool hasUser() const { return m_user.has_value(); }
    void setUser(const UserRow& user) { m_user = user; }
    int account() const { return m_account; }
    void setAccount(int carino) { m_account = carino; }

private:
    static constexpr qsizetype kLongestKeptSession = 4096;
    int indexOf(QStringView name);
    template <class T> T scalar(QStringView name, const char* what);
    void fail(QStringView name, const char* what);

    const MethodSpec& m_spec;
    const std::vector<wire::Value>& m_inputs;
    Caller& m_caller;
    SessionRecords& m_records;
    QString m_error;
    std::optional<UserRow> m_user;
    int m_account = 0;
};

} // namespace kestrova::server
