#pragma once

// The quick order as a screen: provides the host's HizliSiparisAc (the dialog, empty or with an
// earlier order's lines) and the main window's Ctrl+Shift+V, which opens it with the clipboard's text
// pasted and previewed.

#include "screen/ScreenHost.h"

#include <QObject>

namespace kestrova {

class HizliSiparis final : public QObject
{
public:
    explicit HizliSiparis(ScreenHost& host);

    void HizliSiparisAc(QWidget* owner, int siparisNo, const QString& metin = QString());

private:
    ScreenHost& m_host;
};

void createHizliSiparis(ScreenHost& host);

} // namespace kestrova
