#pragma once
// JSON read from a network reply. Nesting is bounded before any value is built: the recursive
// copies, comparisons and dumps that later handle a value would otherwise overflow the stack
// on a hostile reply.
#include <QByteArray>
#include <nlohmann/json.hpp>

#include "platform/export.h"

namespace velorin::platform {

// The store nests maps and arrays at most 20 deep, each level three JSON levels in its REST form
// ({"mapValue": {"fields": {...}}}); one level of slack on top.
constexpr int kDocumentJsonDepth = 3 + 3 * 21;
// Sign-in answers, token answers and error bodies are a few levels deep.
constexpr int kAnswerJsonDepth = 16;

struct ReplyJson {
    nlohmann::ordered_json value;  // discarded when the text is no JSON or nests too deep
    int droppedItems = 0;          // items left out because they nest too deep
};

// The JSON of `bytes`, or a discarded value when it is not JSON or nests deeper than `maxDepth`
// (the outermost value counts as depth 1).
VELORIN_PLATFORM_EXPORT nlohmann::ordered_json parseReplyJson(const QByteArray& bytes, int maxDepth);

// As above, for a reply that carries a list of items at `itemDepth` (1: the members of the
// outermost value, 2: the entries of a list inside it ...): an item nesting deeper than
// `maxDepth` is left out and counted instead of failing the whole reply.
VELORIN_PLATFORM_EXPORT ReplyJson parseReplyJsonItems(const QByteArray& bytes, int maxDepth, int itemDepth);

// About the memory a parsed value owns on the heap (its own slot is its parent's): what a list
// holds once its pages are read.
VELORIN_PLATFORM_EXPORT qint64 heldBytes(const nlohmann::ordered_json& value);

}  // namespace velorin::platform
