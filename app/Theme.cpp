/*
 * Sets the application-wide look: font-family substitutions, the Fusion style, a purple palette,
 * and one application style sheet. The style sheet covers buttons, edits, tabs, headers, progress
 * bars, menus and group boxes. applyTheme installs the substitutions itself, so a separate
 * installFontSubstitutions call is needed only where the theme is not applied. Several colours
 * appear in both the palette and the sheet, so a change in one may need the same change in the
 * other. For example, amethyst (0x6a, 0x35, 0x95) is #6a3595 in the sheet, and the disabled text
 * colour is #9a8aa8 in both.
 */
#include "app/Theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace kestrova {

// Substitutions are process-wide. Each one is used when the requested family is not installed,
// which covers the Tahoma fonts built by the login and request dialogs.
void installFontSubstitutions()
{
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

void applyTheme(QApplication& app)
{
    installFontSubstitutions();
    // Fusion draws its controls from palette roles, so the colours below reach every control that
    // no style sheet rule targets.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QColor amethyst(0x6a, 0x35, 0x95);
    const QColor amethystLight(0xb5, 0x7e, 0xdc);
    const QColor window(0xf3, 0xed, 0xf8);
    const QColor base(0xff, 0xff, 0xff);
    const QColor text(0x2a, 0x14, 0x3d);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf1, 0xfc));
    p.setColor(QPalette::ToolTipBase, QColor(0xfd, 0xfa, 0xff));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8c, 0x7a, 0x9c));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xe4, 0xd5, 0xf1));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, amethyst);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, amethyst);
    p.setColor(QPalette::Light, QColor(0xfa, 0xf6, 0xfd));
    p.setColor(QPalette::Midlight, QColor(0xea, 0xdd, 0xf5));
    p.setColor(QPalette::Mid, amethystLight);
    p.setColor(QPalette::Dark, QColor(0x4a, 0x22, 0x6b));
    p.setColor(QPalette::Shadow, QColor(0x2a, 0x10, 0x40));
    // Only these three roles get a separate disabled colour. Each setColor without a group sets
    // the role for every colour group, so the other roles look the same when disabled.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9a, 0x8a, 0xa8));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9a, 0x8a, 0xa8));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9a, 0x8a, 0xa8));
    app.setPalette(p);

    // These rules override the palette for the widgets they match. popupMode 1 is
    // QToolButton::MenuButtonPopup; the extra right padding leaves room for the separate arrow
    // styled by ::menu-button.
    app.setStyleSheet(QStringLiteral(R"(
QPushButton, QToolButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f1e7fa, stop:1 #d9c3ec);
    border: 1px solid #8e5cb8; border-radius: 4px; padding: 4px 10px; color: #2a143d;
}
QPushButton:hover, QToolButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f8f1fd, stop:1 #e5d2f4);
}
QPushButton:pressed, QToolButton:pressed { background: #c8a9e2; }
QToolButton[popupMode="1"] { padding-right: 18px; }
QToolButton::menu-button {
    border: 0px; border-left: 1px solid #8e5cb8; width: 16px;
    border-top-right-radius: 4px; border-bottom-right-radius: 4px; background: #e5d2f4;
}
QPushButton:disabled, QToolButton:disabled { color: #9a8aa8; border-color: #c7b4d8; }
QPushButton:focus { border: 2px solid #6a3595; }
QLineEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {
    border: 1px solid #a57cc8; border-radius: 3px; padding: 2px 4px; background: white;
}
QLineEdit:focus, QDateEdit:focus, QComboBox:focus { border: 2px solid #6a3595; }
QTabWidget::pane { border: 1px solid #a57cc8; top: -1px; background: #fbf8fe; }
QTabBar::tab {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #efe4f8, stop:1 #dcc7ee);
    border: 1px solid #a57cc8; border-bottom: none; padding: 4px 8px; margin-right: 2px;
    border-top-left-radius: 5px; border-top-right-radius: 5px;
}
QTabBar::tab:selected { background: #6a3595; color: white; }
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #efe4f8, stop:1 #d6bfeb);
    border: 0px; border-right: 1px solid #b899d3; border-bottom: 1px solid #b899d3; padding: 3px;
}
QProgressBar { border: 1px solid #8e5cb8; border-radius: 4px; text-align: center; background: white; }
QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #8e5cb8, stop:1 #b57edc); }
QMenu { background: #fbf8fe; border: 1px solid #8e5cb8; }
QMenu::item:selected { background: #6a3595; color: white; }
QMenu::item:disabled { color: #a898b4; }
QGroupBox { border: 1px solid #b899d3; border-radius: 4px; margin-top: 10px; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; color: #5b2a86; }
)"));
}

} // namespace kestrova
