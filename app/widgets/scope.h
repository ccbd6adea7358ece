#pragma once
// Scopes are QObjects attached to a widget; a widget finds the nearest one by walking up its
// parents (dialogs and pages of the root stack included, since their parent chain reaches the root).
#include <QObject>
#include <QString>

namespace velorin {

template <typename T>
T* findScope(const QObject* from) {
    for (const QObject* object = from; object; object = object->parent()) {
        if (auto* scope = object->findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    }
    return nullptr;
}

}  // namespace velorin
