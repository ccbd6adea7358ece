#pragma once
// How long a cloud request may go unanswered before the sync state says that it waits for the
// network. The limit is for the words on screen only: the request goes on to its transport's own
// time limit, and what the server acknowledges late still counts.
#include <QString>
#include <chrono>
#include <stdexcept>

namespace velorin {

class WaitingForNetwork : public std::runtime_error {
public:
    static inline const QString text = QStringLiteral("Waiting for network; changes are saved and will sync later.");
    WaitingForNetwork() : std::runtime_error(text.toStdString()) {}
};

inline constexpr std::chrono::milliseconds serverAckTimeout{8000};

}  // namespace velorin
