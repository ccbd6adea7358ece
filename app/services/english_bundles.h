#pragma once
// The decoded English translation bundles of the process. A bundle is large, so the text service,
// the parallel loader and the daily-verse picker share one decoded copy per translation: an entry
// lives as long as one of them holds it, and each keeps its own rules on how long that is.
#include <QCoroTask>
#include <QString>
#include <memory>

#include "models/json_document.h"

namespace velorin {

class EnglishBundles {
public:
    EnglishBundles() = delete;

    // The bundle of an English translation ("bsb", "web", "kjv"): the copy someone already holds,
    // else read and decoded anew (off the UI thread). Failures reach the caller and leave nothing
    // behind. UI thread only.
    static QCoro::Task<std::shared_ptr<const JsonDocument>> acquire(QString translationId);
    // The copy someone holds now, without reading; none when nobody does. UI thread only.
    static std::shared_ptr<const JsonDocument> held(const QString& translationId);
};

}  // namespace velorin
