// Shows the news line as the main window uses it: one HTML item scrolling along a 40-pixel strip.
// With --snapshot FILE [--steps N] it runs N steps without waiting and saves the strip as a picture.
#include "widgets/marquee/Marquee.h"
#include "widgets/marquee/NewsLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

using namespace kestrova;

namespace {

// Rich-text news item with bold, coloured, italic and linked parts and HTML entities; it is
// decoded from UTF-8 before being shown.
const char* const kNewsText =
    "<b>Kestrova</b> &bull; Yeni kampanya: <font color=\"#C00000\">fren balatalarında %15 indirim</font> "
    "&ndash; ayrıntılar için <a href=\"https://www.example.com/kampanya\"><u>tıklayınız</u></a> "
    "&bull; <i>Kargo kesim saati 16:00</i> &bull; Fiyatlar KDV hariçtir &copy; 2026";

// A ticker that is fired by hand, for the snapshot mode.
class ManualTicker final : public MarqueeTicker
{
public:
    // The delay is ignored and only the latest callback is kept, replacing any earlier one.
    void arm(int, std::function<void()> fire) override { m_fire = std::move(fire); }
    void cancel() override { m_fire = nullptr; }
    bool fire()
    {
        // The callback is moved out and cleared before it runs, so a re-arm made during the call
        // is kept rather than wiped.
        auto fire = std::move(m_fire);
        m_fire = nullptr;
        // Returns false when nothing is armed, which ends the snapshot loop early.
        if (!fire)
            return false;
        fire();
        return true;
    }

private:
    std::function<void()> m_fire;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption snapshot("snapshot", "Save the strip after the steps to FILE.", "FILE");
    const QCommandLineOption steps("steps", "Steps to run before the snapshot.", "N", "400");
    const QCommandLineOption rtl("rtl", "Read right to left.");
    parser.addOptions({snapshot, steps, rtl});
    parser.process(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kayan yazı"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* status = new QLabel(QStringLiteral("Bağlantıya tıklayınız."), &window);
    // Stretch 1 gives the label all spare height, so the strip keeps its fixed 40 pixels.
    layout->addWidget(status, 1);

    auto* kayanyazi = new TRealTimeMarquee(&window);
    kayanyazi->setFixedHeight(40);
    configureNewsLine(*kayanyazi);
    kayanyazi->setColor(Qt::white);
    if (parser.isSet(rtl))
        kayanyazi->setLayoutDirection(Qt::RightToLeft);
    layout->addWidget(kayanyazi);

    QObject::connect(kayanyazi, &TRealTimeMarquee::wrapped, status,
                     [status] { status->setText(QStringLiteral("Bir tur tamamlandı.")); });

    window.resize(1000, 200);
    if (!parser.isSet(snapshot)) {
        showNewsText(*kayanyazi, QString::fromUtf8(kNewsText));
        window.show();
        return app.exec();
    }

    // The raw pointer stays usable after ownership passes to the marquee, as long as the marquee
    // lives.
    auto* ticker = new ManualTicker;
    kayanyazi->setTicker(std::unique_ptr<MarqueeTicker>(ticker));
    window.show();
    showNewsText(*kayanyazi, QString::fromUtf8(kNewsText));
    // A non-numeric value converts to 0, so no steps run.
    const int count = parser.value(steps).toInt();
    // Stops after count steps, or sooner if a step leaves nothing armed.
    for (int i = 0; i < count && ticker->fire(); ++i) {
    }
    // The exit code is 1 when the picture cannot be saved.
    const bool saved = kayanyazi->grab().save(parser.value(snapshot));
    return saved ? 0 : 1;
}
