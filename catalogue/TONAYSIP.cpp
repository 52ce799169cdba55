#include "catalogue/TONAYSIP.h"

#include "screen/Dialogs.h"

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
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
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The summary has the focus first, so that a screen reader reads it and a key pressed in a
        // hurry (Space, Enter) answers nothing.
        summary->setFocusPolicy(Qt::StrongFocus);
        summary->setAccessibleName(QStringLiteral("Sipariş Özeti"));
        summary->setAccessibleDescription(ozet);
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
        auto* hayir = new QPushButton(QStringLiteral("Hayır"), this);
        hayir->setObjectName(QStringLiteral("hayir"));
        buttons->addWidget(evet);
        buttons->addWidget(hayir);
        layout->addLayout(buttons);
        connect(evet, &QPushButton::clicked, this, &QDialog::accept);
        connect(hayir, &QPushButton::clicked, this, &QDialog::reject);
        // Neither button is the default by itself at the opening (a dialog makes its first auto-default
        // button the default when it is shown).
        evet->setAutoDefault(false);
        hayir->setAutoDefault(false);
        evet->installEventFilter(this);
        setTabOrder(summary, evet);
        setTabOrder(evet, hayir);
        summary->setFocus();
        // "Evet" becomes the default once the summary has been on screen for a moment (a Tab to it
        // makes it the default at once: a focused button is the dialog's default).
        m_evet = evet;
        m_summary = summary;
    }

    static constexpr int kEvetGecikmesiMs = 1200;

    std::optional<Result> answer() const { return m_ozet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_evet && event->type() == QEvent::FocusIn)
            m_evet->setDefault(true);
        return QDialog::eventFilter(watched, event);
    }
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (m_armed)
            return;
        m_armed = true;
        m_summary->setFocus();
        QTimer::singleShot(kEvetGecikmesiMs, this, [this] {
            m_evet->setDefault(true);
            if (focusWidget() == m_summary)
                m_evet->setFocus();
        });
    }

private:
    QString m_ozet;
    QPushButton* m_evet = nullptr;
    QLabel* m_summary = nullptr;
    bool m_armed = false;
};

} // namespace

std::optional<QString> SiparisOnayla(QWidget* owner, const QString& ozet)
{
    return openDialog<TONAYSIP>(owner, ozet);
}

} // namespace kestrova
