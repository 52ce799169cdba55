#pragma once

class QApplication;

namespace kestrova {

// The product's look: an amethyst-purple palette and style sheet on top of Fusion, applied to every
// window of the application.
void applyTheme(QApplication& app);

// The screens are designed around Windows fonts; map them to the metric-compatible free fonts.
void installFontSubstitutions();

} // namespace kestrova
