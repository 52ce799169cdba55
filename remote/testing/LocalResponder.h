#pragma once

// A small HTTP/1.1 responder on 127.0.0.1 for tests and benchmarks. It can answer well or badly on
// purpose (dropped connections, truncated bodies, stalls), which a real server will not do on demand.

#include "protocol/MethodCatalog.h"
#include "protocol/WireCodec.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::testing {

struct RawRequest
{
    std::string method;
    std::string target;
    std::string body;
    std::string pragma;
    std::string acceptEncoding;
};

struct CannedAnswer
{
    enum class Mode {
        Normal,            // the answer as given (Content-Length, keep-alive)
        CloseAfter,        // the answer with "Connection: close", then the socket closes
        DropBeforeAnswer,  // read the request, close without a byte
        DropMidBody,       // announce the whole body, send half of it, close
        Stall,             // never answer (until the responder stops)
        CloseQuietlyAfter, // the answer as kept-alive, then the socket closes (a server's idle time-out)
    };
    CannedAnswer() = default;
    CannedAnswer(int status_, std::string contentType_, std::string body_, Mode mode_ = Mode::Normal)
        : status(status_), contentType(std::move(contentType_)), body(std::move(body_)), mode(mode_)
    {
    }

    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    Mode mode = Mode::Normal;
    std::vector<std::pair<std::string, std::string>> headers;
};

using Handler = std::function<CannedAnswer(const RawRequest&)>;

class LocalResponder
{
public:
    // On a free port, or on `port` (one that nothing answered on a moment ago, say).
    explicit LocalResponder(Handler handler, quint16 port = 0);
    ~LocalResponder();
    LocalResponder(const LocalResponder&) = delete;
    LocalResponder& operator=(const LocalResponder&) = delete;

    quint16 port() const;
    int connectionsAccepted() const;
    int requestsServed() const;
    // Connections whose serving has ended, closed by either side.
    int connectionsEnded() const;
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Serves catalogue methods: decodes the inputs (path and body), calls `impl`, encodes its outputs, or
// answers 500 {"error":…} when `impl` returns false or the request does not decode.
using MethodImpl = std::function<bool(const MethodSpec& method, const std::vector<wire::Value>& inputs,
                                      std::vector<wire::Value>& outputs, QString& error)>;
Handler methodHandler(MethodImpl impl);

// The method name and the decoded path segments of a request target
// ("/datasnap/rest/TServerMethods1/%22Name%22/a/b?json=true"); false when it is not such a path.
bool splitMethodTarget(const std::string& target, QString& method, QStringList& segments, bool& jsonStreams);

// Forwards one request to a server on 127.0.0.1:`port` and reads its whole answer (blocking), for
// proxies that tests put between the client and the server; 502 when the server cannot be reached.
CannedAnswer forwardTo(quint16 port, const RawRequest& request);

} // namespace kestrova::testing
