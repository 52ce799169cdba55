// Call overhead: EchoString through the client over an open connection, against a bare HTTP request
// of the same bytes with the same HTTP library, both to the same local responder in the same run.
#include "BenchSupport.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"
#include "remote/testing/LocalResponder.h"

#include <QCoreApplication>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>

using namespace kestrova;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kCalls = 2000;
    const QString text = QStringLiteral("Kestrova çağrı ölçümü ĞÜŞİÖÇ ").repeated(4);

    // The responder sends the first input value back as the only output, so each answer carries
    // the sent text.
    testing::LocalResponder responder(testing::methodHandler(
        [](const MethodSpec&, const std::vector<wire::Value>& in, std::vector<wire::Value>& out, QString&) {
            out = {in[0]};
            return true;
        }));

    ConnectionProfile profile;
    profile.hostName = QStringLiteral("127.0.0.1");
    profile.port = responder.port();
    ServerConnection connection(profile);
    // Exit code 1 when the client cannot open its connection; nothing is timed.
    if (!connection.open())
        return 1;
    TServerMethods1Client client(connection);

    // The same request the client sends, prepared once.
    QByteArray body;
    // Encoded once, outside the timed loops, so the bare path measures HTTP transport only.
    wire::encodeRequest(*findMethod(u"EchoString"), {text}, body);
    // The method name is quoted in the path, percent-encoded as %22.
    const std::string target = "/datasnap/rest/TServerMethods1/%22EchoString%22";
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), responder.port()));
    stream.socket().set_option(asio::ip::tcp::no_delay(true));
    beast::flat_buffer buffer;
    // Body size of the last bare answer, used only in the report line.
    size_t answerBytes = 0;

    auto clientRun = [&] {
        for (int i = 0; i < kCalls; ++i) {
            const auto echo = client.EchoString(text);
            // A failed or altered echo is only printed; its time still counts.
            if (!echo || *echo != text)
                std::printf("call failed: %s\n", qPrintable(client.lastError()));
        }
    };
    auto bareRun = [&] {
        for (int i = 0; i < kCalls; ++i) {
            // 11 selects HTTP/1.1; prepare_payload below sets Content-Length from the body.
            http::request<http::string_body> request{http::verb::post, target, 11};
            request.set(http::field::host, "127.0.0.1");
            request.set(http::field::content_type, "application/json; charset=utf-8");
            request.set(http::field::accept, "application/json");
            request.keep_alive(true);
            request.body().assign(body.constData(), size_t(body.size()));
            request.prepare_payload();
            http::write(stream, request);
            http::response<http::string_body> response;
            // The same flat_buffer is kept across reads, since bytes read past one response belong
            // to the next.
            http::read(stream, buffer, response);
            answerBytes = response.body().size();
        }
    };
    clientRun(); // warm both paths
    bareRun();
    double ours = 1e300, bare = 1e300;
    // Five rounds of one run per path, keeping each path's fastest; the final ratio is client time
    // over bare time.
    for (int round = 0; round < 5; ++round) { // interleaved, so that machine load hits both alike
        ours = std::min(ours, bench::bestSeconds(1, clientRun));
        bare = std::min(bare, bench::bestSeconds(1, bareRun));
    }
    std::printf("Call overhead: EchoString, %lld-byte request, %zu-byte answer, %d calls on one connection\n",
                static_cast<long long>(body.size()), answerBytes, kCalls);
    std::printf("  client call:        %8.1f us per call\n", ours / kCalls * 1e6);
    std::printf("  bare HTTP request:  %8.1f us per call\n", bare / kCalls * 1e6);
    std::printf("  ratio client / bare: %7.3f  (target <= 1.3)\n", ours / bare);
    std::printf("  TCP connections made by the client: %d\n", connection.connectCount());
    return 0;
}
