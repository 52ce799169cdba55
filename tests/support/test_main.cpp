// Test entry point: one Qt application object per test binary, on the offscreen platform for GUI tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#ifdef KESTROVA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <memory>

namespace {

// CTest runs test processes side by side; settings, documents and downloads written under the home
// folder must not meet. Every test process gets a home of its own; processes it starts inherit it.
std::unique_ptr<QTemporaryDir> isolateHome()
{
    if (qEnvironmentVariableIsSet("KESTROVA_TEST_HOME"))
        return nullptr;
    auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestrova-test-home-XXXXXX"));
    if (!home->isValid())
        return nullptr;
    const QByteArray path = QFile::encodeName(home->path());
    qputenv("KESTROVA_TEST_HOME", path);
    qputenv("HOME", path);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    return home;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef KESTROVA_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    const auto home = isolateHome();
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
