#pragma once

#include <QLabel>
#include <QStringList>

namespace kestrova {

// The scrolling news line at the bottom of the main window.
class NewsLine final : public QLabel {
public:
    explicit NewsLine(QWidget* parent = nullptr);
    void stop();
    void start();
    void clearItems();
    void addHtmlItem(const QString& html);
    const QStringList& items() const { return m_items; }
    bool isRunning() const { return m_running; }

private:
    QStringList m_items;
    bool m_running = false;
};

} // namespace kestrova
