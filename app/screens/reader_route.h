#pragma once
// How the shell opens a passage: the passage picker for a book, and the reader page for a
// chapter. Both are seams for the reader issue; until it lands the picker is a plain list of
// chapters and the reader page names the passage.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/bible.h"

namespace velorin {

class ProfileService;

struct ReaderRoute {
    QString bookId;
    int chapter = 1;
    std::optional<QString> focusVerse;  // brought into view once
    ProfileService* profiles = nullptr;
    bool admin = false;
    bool noteOpen = false;
};

// Builds the reader page for a route (the reader issue puts ReaderScreen here).
QWidget* createReaderPage(const ReaderRoute& route);

// Pushes the reader for a route on the stack that holds `from` (a tab's stack).
void pushReader(QWidget* from, const ReaderRoute& route);

// Lets the reader pick a chapter of `book` (or another book); reports (book, chapter).
using PassageChosen = std::function<void(const BookMeta& book, int chapter)>;
void showPassagePicker(QWidget* context, const BookMeta& book, PassageChosen onChosen);

}  // namespace velorin
