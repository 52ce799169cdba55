/*
 * Shows one line of notice text beside the search bar and hides it again after a timeout or on
 * demand. The constructor registers an accessibility factory once per process, so assistive tools
 * see each notice as a Notification named by its current text. showNotice restarts a single-shot
 * timer whose timeout runs clearNotice.
 */
#include "screen/StatusNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

namespace kestrova {

namespace {

// A notification to assistive tools, named by its text.
class StatusNoticeAccessible final : public QAccessibleWidget
{
public:
    explicit StatusNoticeAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* noticeAccessible(const QString& className, QObject* object)
{
    // Matches the Q_OBJECT class name; answering nullptr leaves every other widget to the other
    // factories.
    if (className == QLatin1String("kestrova::StatusNotice") && object && object->isWidgetType())
        return new StatusNoticeAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

// The timer is a child of the label and is deleted with it.
StatusNotice::StatusNotice(QWidget* parent) : QLabel(parent), m_timer(new QTimer(this))
{
    // A function-local static is initialised once, so many notices still install the factory a
    // single time.
    static const bool installed = [] {
        QAccessible::installFactory(noticeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("bildirim"));
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("QLabel { color: #ffffff; background: #6a3595; border-radius: 4px;"
                                 " padding: 3px 10px; font-weight: bold; }"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &StatusNotice::clearNotice);
    hide();
}

void StatusNotice::showNotice(const QString& text, int msecs)
{
    // Stopped first so an earlier notice's timeout cannot hide this new text.
    m_timer->stop();
    // Hidden and shown again: the same text twice is announced twice.
    hide();
    setText(text);
    show();
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // With 0 or less no timer starts and the text stays until replaced or cleared.
    if (msecs > 0)
        m_timer->start(msecs);
}

void StatusNotice::clearNotice()
{
    m_timer->stop();
    hide();
    clear();
}

} // namespace kestrova
