#pragma once

// The opening advert dialog: pages through the server's adverts, one loaded at a time in the
// background; a click on the picture opens its web address, or closes the dialog with the advert's
// action text as the answer.
//
//   if (const auto arama = openDialog<Tacilisreklam>(host.window(), host.bagc()))
//       host.AramaUygula(*arama);

#include <QDialog>
#include <QImage>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

namespace kestrova {

class ServerConnection;
class Spinner;

class Tacilisreklam final : public QDialog
{
public:
    using Result = QString; // the action text of the advert shown

    // Ac: a clone of the main connection, and the first advert on its way.
    Tacilisreklam(QWidget* owner, const ServerConnection& connection);
    ~Tacilisreklam() override;

    std::optional<Result> answer() const { return arama; }

    // Loads the advert at `position` (1-based); the paging buttons and keys rest meanwhile.
    void REsimGoster(int position);
    void Button1Click(); // previous
    void Button2Click(); // next
    void cxImage1Click();
    void Button1xxxClick(); // "Kapat"
    bool isLoading() const { return m_loading; }

    int sirasi = 1; // position of the advert shown, from 1
    int adet = 0;   // number of adverts, as the server last said
    QString arama;  // action text of the advert shown

    QLabel* Label1 = nullptr; // title
    QLabel* cxImage1 = nullptr;
    QSlider* zoom = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    Spinner* gifstokara = nullptr;
    QLabel* Label2 = nullptr; // "n / adet"
    QPushButton* Button1xxx = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Reklam;
    bool FormKeyDown(int key); // true when the key was taken
    void showLoading(bool loading);
    void showPicture();
    void writePosition();

    std::unique_ptr<ServerConnection> con;
    QScrollArea* m_pictureArea = nullptr;
    QImage m_picture;
    bool m_loading = false;
};

} // namespace kestrova
