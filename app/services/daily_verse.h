#pragma once
// One verse chosen for a notification, its payload form "translation|book|chapter|verse", and
// the process-wide bus that hands a tapped verse to the home shell. UI thread only.
#include <QString>
#include <optional>

#include "services/observable.h"

namespace velorin {

struct DailyVerse {
    QString translation;
    QString book;
    QString bookName;
    int chapter = 0;
    QString number;
    QString text;

    QString toPayload() const;
    // The verse a payload names, or none. Payloads come from outside (notifications, the
    // command line): anything but a known translation, a known book id, a chapter of at least 1
    // and a verse label of digits or a bridge ("1-2") is ignored with one log line.
    static std::optional<DailyVerse> fromPayload(const std::optional<QString>& payload);

    bool operator==(const DailyVerse&) const = default;
};

class VerseOpenBus : public Observable {
    Q_OBJECT
public:
    const std::optional<DailyVerse>& pending() const { return _pending; }
    // Replaces any verse still pending and notifies.
    void open(const DailyVerse& verse);
    // Takes the pending verse without notifying anyone, so taking cannot trigger itself.
    std::optional<DailyVerse> take();

    // A verse from outside the program (the notification that started it, or one clicked while
    // its first launch prompts still ask): it waits until those prompts have been answered, so
    // that the reader does not open under the update or permission dialog. Afterwards a verse
    // opens at once.
    void openAfterLaunchPrompts(const DailyVerse& verse);
    // The launch prompts have been answered: a waiting verse becomes pending (and notifies).
    void launchPromptsAnswered();
    const std::optional<DailyVerse>& waiting() const { return _waiting; }
    // Tests: a new start, whose verses wait for its launch prompts again.
    void restartLaunch();

private:
    std::optional<DailyVerse> _pending;
    std::optional<DailyVerse> _waiting;
    bool _promptsAnswered = false;
};

// The one bus of the process, created on first use.
VerseOpenBus& verseOpenBus();

}  // namespace velorin
