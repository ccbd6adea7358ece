// The size the document store counts for a document, which decides whether a push may send it:
// the store's own worked example, nested handwriting, and text beyond ASCII.
#include <gtest/gtest.h>

#include <functional>

#include "services/cloud/cloud_values.h"

using namespace velorin;
using namespace velorin::cloud;

namespace {

TEST(CloudValues, ADocumentsSizeIsCountedAsTheStoreCountsIt) {
    const struct {
        const char* name;
        QString path;
        std::function<void(FieldsWriter&)> write;
        qsizetype bytes;
    } cases[] = {
        // The store's documentation: 44 for the name, 71 for the fields, 32 more.
        {"the documented task", QStringLiteral("users/jeff/tasks/my_task_id"),
         [](FieldsWriter& w) {
             w.field("type");
             w.string(QStringLiteral("Personal"));
             w.field("done");
             w.boolean(false);
             w.field("priority");
             w.integer(1);
             w.field("description");
             w.string(QStringLiteral("Learn Cloud Firestore"));
         },
         147},
        // Maps and arrays count only what they hold: "ink" 4, "strokes" 8, a point 2 + 8 + 2 + 8.
        {"a stroke of one point", QStringLiteral("users/u/notes/n"),
         [](FieldsWriter& w) {
             w.field("ink");
             w.beginMap();
             w.field("strokes");
             w.beginArray();
             w.beginMap();
             w.field("x");
             w.number(0.1);
             w.field("y");
             w.number(0.2);
             w.endMap();
             w.endArray();
             w.endMap();
         },
         32 + 32 + 32},
        // UTF-8 bytes: three for a Hangul syllable, four for a pair of surrogates, a null one,
        // a time eight.
        {"text beyond ASCII", QStringLiteral("users/u/notes/n"),
         [](FieldsWriter& w) {
             w.field("t");
             w.string(QStringLiteral("가") + QString::fromUtf8("\xF0\x9F\x98\x80"));
             w.field("n");
             w.null();
             w.field("at");
             w.timestamp(DateTime::fromMicrosecondsSinceEpoch(0, true));
         },
         32 + (2 + 8) + (2 + 1) + (3 + 8) + 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldsWriter writer;
        c.write(writer);
        const EncodedFields fields = writer.finish();
        EXPECT_EQ(storedDocumentBytes(c.path, fields.storedBytes), c.bytes);
    }
}

}  // namespace
