#include <gtest/gtest.h>

#include "models/json_fields.h"
#include "models/json_view.h"

using namespace velorin;

namespace {

TEST(JsonView, FindsMembersPastNestedValues) {
    const JsonTokens tokens = JsonTokens::parse(std::string_view(
        R"({"a":{"x":[1,[2,3],{"y":4}],"z":null},"b":[],"c":"text","a2":-5,"big":18446744073709551615,"f":2.5,"c":"last"})"));
    const JsonView root = tokens.root();
    ASSERT_TRUE(root.isObject());
    EXPECT_EQ(root.member("a")->member("x")->size(), 3u);
    EXPECT_TRUE(root.member("a")->member("z")->isNull());
    EXPECT_TRUE(root.member("b")->isArray());
    EXPECT_EQ(root.member("b")->size(), 0u);
    // A repeated key reads as its last value, as a document does.
    EXPECT_EQ(root.member("c")->string(), "last");
    EXPECT_EQ(root.member("a2")->integer(), -5);
    EXPECT_TRUE(root.member("big")->isInteger());
    EXPECT_EQ(root.member("big")->integer(), std::nullopt);
    EXPECT_FALSE(root.member("f")->isInteger());
    EXPECT_EQ(root.member("f")->number(), 2.5);
    EXPECT_FALSE(root.member("missing").has_value());
    EXPECT_FALSE(root.member("b")->member("a").has_value());

    std::vector<double> numbers;
    for (JsonView element : root.member("a")->member("x")->elements()) numbers.push_back(element.isNumber() ? element.number() : -1);
    EXPECT_EQ(numbers, (std::vector<double>{1, -1, -1}));
}

TEST(JsonView, ReadsUtf16TextAsUtf8Would) {
    const QString text = QString::fromUtf8(R"({"t":"Монгол 📖 \"q\" \u00e9"})");
    const JsonTokens tokens = JsonTokens::parse(QStringView(text));
    EXPECT_EQ(json::requireString(tokens.root(), "t"), QString::fromUtf8("Монгол 📖 \"q\" é"));
}

TEST(JsonView, RejectsWhatAStrictParserRejects) {
    const std::string_view bad[] = {"", "{", "{} {}", "[1,]", "{'a':1}", "\"\\ud83d\"", "\"\xff\"", "NaN", "{\"a\":1,}"};
    for (std::string_view text : bad) EXPECT_THROW(JsonTokens::parse(text), RecordFormatError) << text;

    QString loneSurrogate = QStringLiteral("{\"a\":\"x");
    loneSurrogate.append(QChar(0xD83D));
    loneSurrogate.append(QStringLiteral("\"}"));
    EXPECT_THROW(JsonTokens::parse(QStringView(loneSurrogate)), RecordFormatError);
}

}  // namespace
