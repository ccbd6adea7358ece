#pragma once
// How the shell opens a passage: the passage picker for a book, and the reader page for a
// chapter.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/bible.h"
#include "models/note.h"

namespace velorin {

class ProfileService;

struct ReaderRoute {
    QString bookId;
    int chapter = 1;
    std::optional<QString> focusVerse;  // brought into view once
    ProfileService* profiles = nullptr;
    bool admin = false;
    bool noteOpen = false;
    std::optional<Note> note;  // shown beside the passage when noteOpen
};

// Builds the reader page (a ReaderScreen) for a route.
QWidget* createReaderPage(const ReaderRoute& route, QWidget* parent = nullptr);

// Pushes the reader for a route on the stack that holds `from` (a tab's stack).
void pushReader(QWidget* from, const ReaderRoute& route);
// The same in two turns: the page is built now and pushed in the next turn, where its chapter is
// laid out, so neither half holds the loop as long as both. Dropped when the stack changed
// meanwhile (another page was opened). `settled` is called after the push or the drop.
void pushReaderInTwoTurns(QWidget* from, const ReaderRoute& route, std::function<void()> settled = {});

// Pushes the passage picker for a tapped book on the stack that holds `context`; once a chapter
// is chosen the picker is gone from the stack and onChosen gets (book, chapter). A back
// navigation calls nothing.
using PassageChosen = std::function<void(const BookMeta& book, int chapter)>;
void showPassagePicker(QWidget* context, const BookMeta& book, PassageChosen onChosen);

}  // namespace velorin
