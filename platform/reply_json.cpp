#include "platform/reply_json.h"

namespace velorin::platform {

using json = nlohmann::ordered_json;

namespace {

// The deepest nesting of containers in the text, strings skipped. Meaningful for valid JSON only;
// invalid text fails the parse that follows anyway.
int nestingDepth(const QByteArray& bytes) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '{':
            case '[':
                deepest = std::max(deepest, ++depth);
                break;
            case '}':
            case ']':
                --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

}  // namespace

json parseReplyJson(const QByteArray& bytes, int maxDepth) {
    if (nestingDepth(bytes) > maxDepth) return json(json::value_t::discarded);
    return json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

ReplyJson parseReplyJsonItems(const QByteArray& bytes, int maxDepth, int itemDepth) {
    ReplyJson result;
    if (nestingDepth(bytes) <= maxDepth) {
        result.value = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        return result;
    }
    // The parser's callback sees each container's depth (0 for the outermost); a container
    // refused at its start is never built.
    bool outsideItems = false;
    bool itemTooDeep = false;
    const json::parser_callback_t bound = [&](int depth, json::parse_event_t event, json&) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                if (depth == itemDepth) itemTooDeep = false;
                if (depth < maxDepth) return true;
                // Deeper than an item's own level means inside one: every nesting passes it.
                (depth > itemDepth ? itemTooDeep : outsideItems) = true;
                return false;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (depth == itemDepth && itemTooDeep) {
                    itemTooDeep = false;
                    ++result.droppedItems;
                    return false;
                }
                return true;
            default:
                return true;
        }
    };
    result.value = json::parse(bytes.constData(), bytes.constData() + bytes.size(), bound, false);
    if (outsideItems) {
        result.value = json(json::value_t::discarded);
        result.droppedItems = 0;
    }
    return result;
}

namespace {
// What the heap gives a block of `bytes`: the request rounded up, and the allocator's header.
qint64 block(qint64 bytes) { return ((bytes + 15) / 16) * 16 + 16; }
qint64 textBytes(std::size_t length) { return length < 16 ? 0 : block(static_cast<qint64>(length) + 1); }
}  // namespace

qint64 heldBytes(const nlohmann::ordered_json& value) {
    // A value itself is counted where it is kept (its parent's entry); here what it owns.
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::object: {
            const auto& object = value.get_ref<const nlohmann::ordered_json::object_t&>();
            qint64 bytes = block(sizeof(object)) + block(static_cast<qint64>(object.capacity() *
                                                                              sizeof(*object.begin())));
            for (const auto& [key, member] : object) bytes += textBytes(key.size()) + heldBytes(member);
            return bytes;
        }
        case nlohmann::ordered_json::value_t::array: {
            const auto& array = value.get_ref<const nlohmann::ordered_json::array_t&>();
            qint64 bytes = block(sizeof(array)) + block(static_cast<qint64>(array.capacity() * sizeof(value)));
            for (const auto& item : array) bytes += heldBytes(item);
            return bytes;
        }
        case nlohmann::ordered_json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            return block(sizeof(text)) + textBytes(text.capacity());
        }
        default:
            return 0;
    }
}

}  // namespace velorin::platform
