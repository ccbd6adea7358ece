#include "models/json_document.h"

#include <simdjson.h>
#include <zlib.h>

#include <cstring>
#include <limits>

namespace velorin {

namespace {

using Buffer = std::unique_ptr<char[]>;

// simdjson reads up to SIMDJSON_PADDING bytes past the end of its input.
Buffer paddedBuffer(size_t size) {
    Buffer buffer = std::make_unique_for_overwrite<char[]>(size + simdjson::SIMDJSON_PADDING);
    std::memset(buffer.get() + size, 0, simdjson::SIMDJSON_PADDING);
    return buffer;
}

[[noreturn]] void fail(const QString& what, const char* why) {
    throw BibleFormatError(what.toStdString() + ": " + why);
}

// RFC 1952 in, padded bytes out. Several members join into one output, as gzip -d does;
// anything after the last member that is not a member is a fault.
Buffer gunzip(QByteArrayView in, size_t& outSize, const QString& what) {
    if (in.size() > std::numeric_limits<uInt>::max()) fail(what, "gzip data too large");
    // The trailer's ISIZE is the usual size; it is only a hint, so keep it within reason.
    size_t capacity = size_t(in.size()) * 4;
    if (in.size() >= 18) {
        const auto* tail = reinterpret_cast<const unsigned char*>(in.data() + in.size() - 4);
        const size_t hint = tail[0] | tail[1] << 8 | tail[2] << 16 | size_t(tail[3]) << 24;
        if (hint > 0 && hint <= size_t(in.size()) * 64) capacity = hint;
    }
    capacity = std::max<size_t>(capacity, 64);

    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) fail(what, "gzip decoder failed to start");
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    Buffer out = paddedBuffer(capacity);
    size_t done = 0;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = uInt(in.size());
    for (;;) {
        if (done == capacity) {
            const size_t grown = capacity * 2;
            if (grown > std::numeric_limits<uInt>::max()) fail(what, "gzip data too large");
            Buffer bigger = paddedBuffer(grown);
            std::memcpy(bigger.get(), out.get(), done);
            out = std::move(bigger);
            capacity = grown;
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.get() + done);
        stream.avail_out = uInt(capacity - done);
        const int status = inflate(&stream, Z_NO_FLUSH);
        done = capacity - stream.avail_out;
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0) break;
            if (inflateReset(&stream) != Z_OK) fail(what, "gzip decoder failed to restart");
            continue;
        }
        if (status == Z_OK) continue;
        if (status == Z_BUF_ERROR && stream.avail_out == 0) continue;  // needs more room
        fail(what, status == Z_BUF_ERROR ? "truncated gzip data" : "malformed gzip data");
    }
    std::memset(out.get() + done, 0, simdjson::SIMDJSON_PADDING);
    outSize = done;
    return out;
}

}  // namespace

struct JsonDocument::Data {
    simdjson::dom::document document;
    simdjson::dom::object root;
};

JsonDocument::JsonDocument(std::unique_ptr<Data> data) : _data(std::move(data)) {}
JsonDocument::~JsonDocument() = default;

simdjson::dom::object JsonDocument::root() const { return _data->root; }

std::shared_ptr<const JsonDocument> JsonDocument::fromPadded(const char* json, size_t size, const QString& what) {
    auto data = std::make_unique<Data>();
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // UTF-8 is validated over the whole input, strings included.
    if (auto error = parser.parse_into_document(data->document, json, size, false).get(root))
        fail(what, simdjson::error_message(error));
    if (root.get(data->root) != simdjson::SUCCESS) fail(what, "the top level is not an object");
    return std::shared_ptr<const JsonDocument>(new JsonDocument(std::move(data)));
}

std::shared_ptr<const JsonDocument> JsonDocument::parse(QByteArrayView json, const QString& what) {
    Buffer copy = paddedBuffer(size_t(json.size()));
    if (!json.isEmpty()) std::memcpy(copy.get(), json.data(), size_t(json.size()));
    return fromPadded(copy.get(), size_t(json.size()), what);
}

std::shared_ptr<const JsonDocument> JsonDocument::parseMaybeGzip(QByteArrayView bytes, const QString& what) {
    const bool gzip = bytes.size() > 2 && uchar(bytes[0]) == 0x1F && uchar(bytes[1]) == 0x8B;
    if (!gzip) return parse(bytes, what);
    size_t size = 0;
    Buffer json = gunzip(bytes, size, what);
    return fromPadded(json.get(), size, what);
}

}  // namespace velorin
