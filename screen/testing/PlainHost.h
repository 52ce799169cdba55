#pragma once

// A screen host over plain widgets, for testing screens without the main window and its login:
// a window with the search bar, the tab set with every page, the legend strip under it, and a spinner for
// every tab that has one. The connection and the session record are the test's.

#include "screen/ScreenHost.h"

#include <QWidget>
#include <array>
#include <memory>

namespace kestrova::testing {

class PlainHost final : public ScreenHost
{
public:
    // `bagc` must outlive the host.
    PlainHost(ServerConnection& bagc, TSonucBilgisi bilgi = TSonucBilgisi::Create());
    ~PlainHost() override;

    QWidget* window() const override { return m_window.get(); }
    QWidget* page(Tab tab) const override { return m_pages[size_t(tab)]; }
    Spinner* spinner(Tab tab) const override { return m_spinners[size_t(tab)]; }
    QLineEdit* araedit() const override { return m_araedit; }
    QPushButton* aratus() const override { return m_aratus; }
    QPushButton* temizletus() const override { return m_temizletus; }
    QWidget* legendPlace() const override { return m_legend; }
    StatusNotice* statusNotice() const override { return m_notice; }
    QTabWidget* tabs() const override { return m_tabs; }
    int windowWidth() const override { return m_width; }
    ServerConnection& bagc() const override { return m_bagc; }
    const TSonucBilgisi& sbilgi() const override { return m_bilgi; }

    TSonucBilgisi& bilgi() { return m_bilgi; }
    // Sets the width the screens see and announces it, as a resize of the main window would.
    void resizeTo(int pixels);
    // What the main window does after sign-in and at a customer switch.
    void signIn(int accountKind);
    void switchCustomer();

private:
    ServerConnection& m_bagc;
    TSonucBilgisi m_bilgi;
    std::unique_ptr<QWidget> m_window;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_araedit = nullptr;
    QPushButton* m_aratus = nullptr;
    QPushButton* m_temizletus = nullptr;
    QWidget* m_legend = nullptr;
    StatusNotice* m_notice = nullptr;
    std::array<QWidget*, kTabCount> m_pages{};
    std::array<Spinner*, kTabCount> m_spinners{};
    int m_width = 1280;
};

} // namespace kestrova::testing
