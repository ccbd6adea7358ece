#pragma once
// Base of the app's observable services: every change of state ends with changed().
#include <QObject>

namespace velorin {

class Observable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Tells every listener that the state changed.
    void notifyListeners() { emit changed(); }

signals:
    void changed();
};

}  // namespace velorin
