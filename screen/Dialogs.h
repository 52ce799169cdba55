#pragma once

// Every dialog is opened through openDialog, which answers its result or nothing:
//
//   if (const auto dates = openDialog<Ttarihsec>(this, Ttarihsec::TekTarih))
//       RaporAl(6, carino, name, dates->tarih1, dates->tarih1);
//
// A dialog class declares `using Result = …;` (or a struct Result) and `std::optional<Result> answer()
// const`, which is read only after the dialog was accepted; a `void prepare()`, when it has one, runs
// right before the dialog is shown (loads that belong to the showing, not to the construction). Dialogs hand
// their outcome back this way instead of writing the caller's records; the caller decides what to do with it.
// The dialog lives only while it is shown.

#include <QDialog>
#include <functional>
#include <optional>
#include <utility>

namespace kestrova {

template <class D, class... Args> std::optional<typename D::Result> openDialog(Args&&... args)
{
    D dialog(std::forward<Args>(args)...);
    if constexpr (requires { dialog.prepare(); })
        dialog.prepare();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.answer();
}

// For a flow that goes on from an event (a background completion) instead of waiting in a loop of its
// own inside that event: `dialog` (made with new; owned from here on) is shown modal over its owner,
// and `then(result)` runs once it has closed; the dialog is deleted afterwards.
inline void showDialogThen(QDialog* dialog, std::function<void(int result)> then)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, then = std::move(then)](int result) {
        dialog->deleteLater();
        then(result);
    });
    dialog->open();
}

// openDialog's counterpart for such flows: `then(std::optional<D::Result>)` gets what openDialog
// would have answered.
//
//   openDialogThen<Tseccari>([this](auto chosen) { … }, this, m_bagim, m_Bilgim, m_host);
template <class D, class Then, class... Args> void openDialogThen(Then then, Args&&... args)
{
    auto* dialog = new D(std::forward<Args>(args)...);
    if constexpr (requires { dialog->prepare(); })
        dialog->prepare();
    showDialogThen(dialog, [dialog, then = std::move(then)](int result) mutable {
        then(result == QDialog::Accepted ? dialog->answer() : std::optional<typename D::Result>());
    });
}

} // namespace kestrova
