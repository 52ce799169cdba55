/*
 * Checks that resolveServerAddress fills a ServerAddress from command-line options, an injected
 * environment and built-in defaults, and removes the options it uses from the argument list it is
 * given by reference. Options win over environment variables, bad values fail with an error text,
 * and webUrl places page paths under the resolved web base.
 */
#include "remote/ServerAddress.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(ServerAddress, DefaultsEnvironmentAndOptions)
{
    struct Case
    {
        const char* name;
        QStringList args;
        QStringList env;
        QString host;
        quint16 port;
        QString web;
        QStringList rest;
    };
    const Case cases[] = {
        {"default",
         {"SepetVer", "12"},
         {},
         "siparis.kestrova.com.tr",
         9090,
         "http://siparis.kestrova.com.tr/",
         {"SepetVer", "12"}},
        {"environment", {}, {"KESTROVA_SERVER=10.0.0.5:9191"}, "10.0.0.5", 9191, "http://10.0.0.5/", {}},
        {"option beats environment",
         {"--server", "127.0.0.1:8080", "EchoString"},
         {"KESTROVA_SERVER=10.0.0.5:9191"},
         "127.0.0.1",
         8080,
         "http://127.0.0.1/",
         {"EchoString"}},
        {"web option",
         {"--web=http://127.0.0.1:8081/site"},
         {},
         "siparis.kestrova.com.tr",
         9090,
         "http://127.0.0.1:8081/site/",
         {}},
        {"web environment",
         {},
         {"KESTROVA_WEB=http://localhost:8081/"},
         "siparis.kestrova.com.tr",
         9090,
         "http://localhost:8081/",
         {}},
        {"no port", {"--server=sunucu"}, {}, "sunucu", 9090, "http://sunucu/", {}},
        {"ipv6", {"--server", "[::1]:9000"}, {}, "::1", 9000, "http://[::1]/", {}},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        for (const QString& e : c.env)
            env.insert(e.section('=', 0, 0), e.section('=', 1));
        QStringList args = c.args;
        ServerAddress a;
        QString error;
        ASSERT_TRUE(resolveServerAddress(args, a, &error, env)) << c.name << error.toStdString();
        EXPECT_EQ(a.host, c.host) << c.name;
        EXPECT_EQ(a.port, c.port) << c.name;
        EXPECT_EQ(a.webBase.toString(), c.web) << c.name;
        // Only arguments the resolver did not use remain; in the option case, --server and its
        // value are gone and EchoString is left.
        EXPECT_EQ(args, c.rest) << c.name;
    }
}

TEST(ServerAddress, BadValuesAreRefused)
{
    // Ports 0 and 70000 lie outside 1..65535, abc is no number, :9090 has no host, [::1 never
    // closes its bracket and "a b" holds a space.
    for (const char* bad : {"host:0", "host:70000", "host:abc", ":9090", "[::1", "a b:1"}) {
        QStringList args{"--server", QString::fromLatin1(bad)};
        ServerAddress a;
        QString error;
        // An empty environment keeps the test machine's own variables out of the result.
        EXPECT_FALSE(resolveServerAddress(args, a, &error, QProcessEnvironment())) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
    QStringList args{"--web", "ftp://x/"};
    ServerAddress a;
    // A null error pointer is allowed, and an ftp web base is refused.
    EXPECT_FALSE(resolveServerAddress(args, a, nullptr, QProcessEnvironment()));
    args = {"--server"};
    EXPECT_FALSE(resolveServerAddress(args, a, nullptr, QProcessEnvironment()));
}

TEST(ServerAddress, WebPagesUnderTheBase)
{
    ServerAddress a = defaultServerAddress();
    EXPECT_EQ(a.webUrl("onlineodeme.aspx?carinosu=1203").toString(),
              "http://siparis.kestrova.com.tr/onlineodeme.aspx?carinosu=1203");
    EXPECT_EQ(a.webUrl("exe/KestrovaSetup.exe").toString(),
              "http://siparis.kestrova.com.tr/exe/KestrovaSetup.exe");
}
