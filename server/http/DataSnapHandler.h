#pragma once

// The DataSnap REST face of TServerMethods1:
//   <verb> /datasnap/rest/TServerMethods1/<Method>/<p1>/<p2>…  [body]
// GET calls <Method>, POST update<Method>, PUT accept<Method>, DELETE cancel<Method>; a name in
// double quotes (%22Name%22) is called as it stands with any verb. Inputs come from the path
// segments first, then from the body. Context and class names match without regard to case; a
// method name is matched exactly first and then without regard to case.

#include "server/http/HttpServer.h"
#include "server/methods/ServerMethods.h"

#include <memory>

namespace kestrova::server {

class DataSnapHandler
{
public:
    // Answers of the catalogue methods (search, departments, new and campaign lists) depend only on
    // their decoded inputs, the account's discount and the catalogue, which does not change while the
    // server runs: an identical call within `cacheSeconds` gets the stored answer, after its session
    // has been checked. 0 turns the cache off.
    //
    // Sessions as a DataSnap server keeps them: an answer to a request without one carries
    // "Pragma: dssession=<id>,dssessionexpires=<ms>"; a later request that names a session the server
    // no longer knows (expired after `sessionMinutes` without use, or from before a restart) gets 403
    // {"SessionExpired":…}, and the client starts a new one. A session is signed in by BuyukGetir on it
    // (see ServerMethods) and carries its user from then on.
    //
    // At most `sessionCapacity` sessions are kept; when the table is full, anonymous sessions go first
    // (oldest first), so that a flood of anonymous requests signs nobody out.
    // GET /datasnap/rest/CloseSession/ ends the session it names.
    explicit DataSnapHandler(ServerMethods& methods, int cacheSeconds = 30, int sessionMinutes = 20,
                             qsizetype sessionCapacity = 100000);
    ~DataSnapHandler();
    HttpResponse handle(const HttpRequest& request);
    // Forgets every session, as a restart does: their clients get SessionExpired once.
    void forgetSessions();
    // The caller of the live session a request names in its Pragma header (as the program's web view
    // sends it to the distributor's pages); nullopt when it names none or one the server does not know.
    std::optional<Caller> sessionOf(const HttpRequest& request);
    // The session id a request names in its Pragma header, empty when none.
    static QByteArray sessionId(const HttpRequest& request);
    qsizetype sessionCount() const;

private:
    struct Sessions;
    HttpResponse dispatch(const HttpRequest& request, Caller& caller);
    ServerMethods& m_methods;
    bool m_useCache = true;
    std::unique_ptr<Sessions> m_sessions;
};

// Splits a request target into its path segments (still percent-encoded) and its query.
void splitTarget(const QByteArray& target, QList<QByteArray>& segments, QByteArray& query);
// The value of a query parameter (percent-decoded), empty when absent.
QString queryValue(const QByteArray& query, const QByteArray& name);

} // namespace kestrova::server
