#include "catalogue/TONAYSIP.h"

#include "app/Dialogs.h"

#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

class TONAYSIP final : public QDialog
{
public:
    using Result = QString;

    TONAYSIP(QWidget* owner, const QString& ozet) : QDialog(owner), m_ozet(ozet)
    {
        setObjectName(QStringLiteral("ONAYSIP"));
        setWindowTitle(QStringLiteral("Sipariş Onay"));
        setModal(true);

        auto* layout = new QVBoxLayout(this);
        auto* summary = new QLabel(ozet, this);
        summary->setObjectName(QStringLiteral("ozet"));
        // Courier New (Liberation Mono where it is missing): the labels' colons line up.
        QFont fixed(QStringLiteral("Courier New"));
        fixed.setStyleHint(QFont::Monospace);
        fixed.setFixedPitch(true);
        fixed.setPixelSize(16);
        fixed.setBold(true);
        summary->setFont(fixed);
        summary->setFrameShape(QFrame::Box);
        summary->setMargin(10);
        summary->setTextFormat(Qt::PlainText);
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(summary);

        auto* question =
            new QLabel(QStringLiteral("Yukarıda bilgileri verilen siparişi onaylıyor musunuz ?"), this);
        question->setObjectName(QStringLiteral("soru"));
        QFont bold = question->font();
        bold.setBold(true);
        question->setFont(bold);
        layout->addWidget(question);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* evet = new QPushButton(QStringLiteral("Evet"), this);
        evet->setObjectName(QStringLiteral("evet"));
        evet->setDefault(true);
        auto* hayir = new QPushButton(QStringLiteral("Hayır"), this);
        hayir->setObjectName(QStringLiteral("hayir"));
        buttons->addWidget(evet);
        buttons->addWidget(hayir);
        layout->addLayout(buttons);
        connect(evet, &QPushButton::clicked, this, &QDialog::accept);
        connect(hayir, &QPushButton::clicked, this, &QDialog::reject);
    }

    std::optional<Result> answer() const { return m_ozet; }

private:
    QString m_ozet;
};

} // namespace

std::optional<QString> SiparisOnayla(QWidget* owner, const QString& ozet)
{
    return openDialog<TONAYSIP>(owner, ozet);
}

} // namespace kestrova
