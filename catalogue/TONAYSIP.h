#pragma once

// The order confirmation "Sipariş Onay": the summary in a framed fixed-pitch bold text, the question
// under it, "Evet" and "Hayır".

#include <QString>
#include <optional>

class QWidget;

namespace kestrova {

// Answers the confirmed summary on "Evet"; nothing on "Hayır" or when the dialog is closed.
std::optional<QString> SiparisOnayla(QWidget* owner, const QString& ozet);

} // namespace kestrova
