/*
 * Checks the token-based JSON reader against a strict event parser. Text is parsed once into
 * JsonTokens, and JsonView values taken from its root are queried by kind, member, element and
 * scalar. The tests cover lookups past nested values, UTF-16 input read the same as UTF-8,
 * rejection of malformed text, and a recursive comparison of a large generated profile plus
 * edge-case numbers and strings against nlohmann::json.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "models/json_view.h"
#include "support/large_profile.h"

using namespace velorin;

namespace {

// Member lookup has to skip whole nested values to reach later keys. Here "a" holds an array with
// nested arrays and objects before "z", and "b" through "f" come after all of it.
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
    // 18446744073709551615 is written without a fraction, so it counts as an integer. It is above
    // INT64_MAX, though, so integer() returns nullopt rather than a wrapped value.
    EXPECT_EQ(root.member("big")->integer(), std::nullopt);
    EXPECT_FALSE(root.member("f")->isInteger());
    EXPECT_EQ(root.member("f")->number(), 2.5);
    EXPECT_FALSE(root.member("missing").has_value());
    // Asking an array for a member gives no value instead of throwing.
    EXPECT_FALSE(root.member("b")->member("a").has_value());

    std::vector<double> numbers;
    // Only the first element of [1,[2,3],{"y":4}] is a number; the nested array and object each
    // count as one element, giving 1, -1, -1.
    for (JsonView element : root.member("a")->member("x")->elements()) numbers.push_back(element.isNumber() ? element.number() : -1);
    EXPECT_EQ(numbers, (std::vector<double>{1, -1, -1}));
}

TEST(JsonView, ReadsUtf16TextAsUtf8Would) {
    const QString text = QString::fromUtf8(R"({"t":"Монгол 📖 \"q\" \u00e9"})");
    const JsonTokens tokens = JsonTokens::parse(QStringView(text));
    EXPECT_EQ(json::requireString(tokens.root(), "t"), QString::fromUtf8("Монгол 📖 \"q\" é"));
}

TEST(JsonView, RejectsWhatAStrictParserRejects) {
    // Each text is rejected: empty input, an unclosed object, trailing content, trailing commas in
    // an array and an object, single quotes, an escaped high surrogate with no partner, a byte
    // that is not valid UTF-8, and a bare NaN.
    const std::string_view bad[] = {"", "{", "{} {}", "[1,]", "{'a':1}", "\"\\ud83d\"", "\"\xff\"", "NaN", "{\"a\":1,}"};
    for (std::string_view text : bad) EXPECT_THROW(JsonTokens::parse(text), RecordFormatError) << text;

    // A raw unpaired high surrogate in UTF-16 input must fail just like the escaped form in UTF-8.
    QString loneSurrogate = QStringLiteral("{\"a\":\"x");
    loneSurrogate.append(QChar(0xD83D));
    loneSurrogate.append(QStringLiteral("\"}"));
    EXPECT_THROW(JsonTokens::parse(QStringView(loneSurrogate)), RecordFormatError);
}

// Every value as a strict event parser reads it: kind, integer or not, number, text, order.
void expectSame(const JsonView& view, const nlohmann::json& expected, const std::string& path) {
    SCOPED_TRACE(path);
    if (expected.is_object()) {
        ASSERT_TRUE(view.isObject());
        // Only the keys nlohmann reports are looked up in the view, each one recursively with its
        // path, so a failure names where it happened.
        for (const auto& [key, value] : expected.items()) {
            const std::optional<JsonView> member = view.member(key);
            ASSERT_TRUE(member.has_value()) << key;
            expectSame(*member, value, path + "/" + key);
        }
    } else if (expected.is_array()) {
        ASSERT_TRUE(view.isArray());
        ASSERT_EQ(view.size(), expected.size());
        std::size_t i = 0;
        for (JsonView element : view.elements()) {
            expectSame(element, expected[i], path + "/" + std::to_string(i));
            ++i;
        }
    } else if (expected.is_string()) {
        ASSERT_TRUE(view.isString());
        EXPECT_EQ(view.string(), expected.get<std::string>());
    } else if (expected.is_number()) {
        ASSERT_TRUE(view.isNumber());
        EXPECT_EQ(view.isInteger(), expected.is_number_integer());
        if (expected.is_number_unsigned()) {
            const auto value = expected.get<std::uint64_t>();
            // An unsigned value up to INT64_MAX must come back from integer() unchanged, and a
            // larger one as nullopt; number() is still compared as a double below.
            EXPECT_EQ(view.integer(), value <= std::uint64_t(INT64_MAX) ? std::optional<std::int64_t>(std::int64_t(value))
                                                                          : std::nullopt);
        } else if (expected.is_number_integer()) {
            EXPECT_EQ(view.integer(), expected.get<std::int64_t>());
        }
        EXPECT_EQ(view.number(), expected.get<double>());
    } else if (expected.is_boolean()) {
        ASSERT_TRUE(view.isBoolean());
        EXPECT_EQ(view.boolean(), expected.get<bool>());
    } else {
        EXPECT_TRUE(view.isNull());
    }
}

// Stored profiles are read by a fast parser; it must read a whole profile, and awkward values,
// exactly as the strict parser that decides what a stored text means.
TEST(JsonView, TheFastReadOfAStoredProfileMatchesTheStrictParser) {
    JsonWriter writer;
    // A 3000-sized generated profile gives a realistic stored text, and the awkward literal adds
    // boundary integers, signed zeros, extreme exponents, escapes, a surrogate pair, deep nesting
    // and an empty key.
    test::makeLargeProfile(3000).writeJson(writer);
    const std::string awkward =
        R"({"n":[0,-0,1,-1,9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808,)"
        R"(2.5,-0.0,1e300,1E-300,123456789012345678e-5],"s":["","\u0000x","\ud83d\udcd6 Монгол","tab\t\"q\"/\\"],)"
        R"("b":[true,false,null],"deep":[[[[{"a":[{}]}]]]],"k":{"":"empty key","é":"é"}})";
    for (const std::string& text : {writer.text(), awkward}) {
        const JsonTokens tokens = JsonTokens::parse(std::string_view(text));
        // Both texts are parsed by each parser and compared value by value from the root.
        expectSame(tokens.root(), nlohmann::json::parse(text), "");
    }
}

}  // namespace
