/*
 * Converts the notification schedule to and from the JSON array text kept in the preference store,
 * one object per entry with the keys id, at, title, body and payload.
 */
#include "platform/local_notifications.h"

#include <nlohmann/json.hpp>

namespace velorin::platform {

QString encodeSchedule(const QList<ScheduledNotification>& entries) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ScheduledNotification& e : entries) {
        array.push_back({{"id", e.id},
                         {"at", e.atMs},
                         {"title", e.title.toStdString()},
                         {"body", e.body.toStdString()},
                         {"payload", e.payload.toStdString()}});
    }
    // Compact output with no indentation, keys in insertion order; text that is not valid UTF-8 is
    // replaced rather than making dump throw. An entry with id 3, at 5000 and title "A" gives
    // {"id":3,"at":5000,"title":"A","body":"","payload":""}.
    return QString::fromStdString(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<QList<ScheduledNotification>> decodeSchedule(const QString& text) {
    nlohmann::json array;
    try {
        array = nlohmann::json::parse(text.toStdString());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // Only text that fails to parse or is not an array gives nullopt; "[]" gives an empty list.
    if (!array.is_array()) return std::nullopt;
    QList<ScheduledNotification> out;
    for (const auto& item : array) {
        if (!item.is_object()) continue;
        auto id = item.find("id");
        auto at = item.find("at");
        auto title = item.find("title");
        auto body = item.find("body");
        auto payload = item.find("payload");
        // An entry missing a field or holding the wrong type is skipped, as is an element that is
        // not an object, so one bad entry does not lose the others.
        if (id == item.end() || !id->is_number_integer() || at == item.end() || !at->is_number_integer() ||
            title == item.end() || !title->is_string() || body == item.end() || !body->is_string() ||
            payload == item.end() || !payload->is_string())
            continue;
        out.append({id->get<qint64>(), at->get<qint64>(), QString::fromStdString(title->get<std::string>()),
                    QString::fromStdString(body->get<std::string>()),
                    QString::fromStdString(payload->get<std::string>())});
    }
    return out;
}

}  // namespace velorin::platform
