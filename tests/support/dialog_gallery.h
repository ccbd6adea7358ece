#pragma once
// Every kind of dialog of the program, opened over a window dressed as the program's root
// (theme, fonts, text scale, interface language) with fake actions: for the tests of their size
// and place, and for screenshots under a real X server.
#include <QWidget>
#include <functional>
#include <vector>

#include "l10n/languages.h"
#include "theme/app_theme.h"

namespace velorin::test {

struct DialogKind {
    const char* name;
    // Opens the dialog over `window` and gives the widget that is the dialog: its own window,
    // or the panel of one drawn inside the window.
    std::function<QWidget*(QWidget* window)> open;
};
const std::vector<DialogKind>& dialogKinds();

// Gives `window` the root's look and scopes: palette and style sheet of the theme, the app's
// fonts, the text scale of a reading font size and the texts of a language.
void dressAsRoot(QWidget* window, const ThemeData& theme, double readingSize, UiLanguage language);

}  // namespace velorin::test
