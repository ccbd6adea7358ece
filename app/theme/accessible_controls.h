#pragma once
// What a screen reader is told about the app's buttons. Many of them show an icon glyph of the
// icon font, or no text of their own and labels inside them (list rows, cards, the reader's
// bars); read as Qt reads a plain button they would be announced as a private-use character or
// not at all. UI thread only.
class QString;

namespace velorin {

// Installs, once, the accessibility factory for every button of the application. A button is
// then named by its accessible name if set, else by its readable text, else by its tooltip, else
// by the texts shown inside it (the first is the name, the rest its description). Segments of a
// choice are radio buttons, tool buttons with a menu are menu buttons, and the press and toggle
// actions do what a click does. Names follow the texts, so they follow a language switch.
void useAccessibleControls();

// `text` without icon-font glyphs (the private-use area) and mnemonic marks, trimmed.
QString readableText(const QString& text);

}  // namespace velorin
