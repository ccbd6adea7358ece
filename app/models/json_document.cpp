/*
 * Decodes JSON assets, plain or gzip-compressed, into immutable simdjson documents. parseMaybeGzip
 * checks for the gzip magic. Plain bytes go to parse, which copies them into a padded buffer; gzip
 * bytes go to gunzip, which gathers gunzipPieces output into a growing padded buffer. Both paths
 * end in fromPadded, which parses into the Data that a JsonDocument owns and requires an object at
 * the top level. Every failure throws BibleFormatError prefixed with the caller's `what` label.
 */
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
    // make_unique_for_overwrite leaves the bytes uninitialised, so only the padding is zeroed
    // here; the caller fills the first `size` bytes.
    Buffer buffer = std::make_unique_for_overwrite<char[]>(size + simdjson::SIMDJSON_PADDING);
    std::memset(buffer.get() + size, 0, simdjson::SIMDJSON_PADDING);
    return buffer;
}

// The message reads "<what>: <why>".
[[noreturn]] void fail(const QString& what, const char* why) {
    throw BibleFormatError(what.toStdString() + ": " + why);
}

// RFC 1952 in, padded bytes out.
Buffer gunzip(QByteArrayView in, size_t& outSize, const QString& what) {
    // The trailer's ISIZE is the usual size; it is only a hint, so keep it within reason.
    size_t capacity = size_t(in.size()) * 4;
    // 18 bytes is the smallest gzip member (10-byte header, 8-byte trailer), so shorter input has
    // no trailer to read.
    if (in.size() >= 18) {
        const auto* tail = reinterpret_cast<const unsigned char*>(in.data() + in.size() - 4);
        // ISIZE is little-endian, the uncompressed size modulo 2^32. It is accepted only when
        // non-zero and at most 64 times the input. For 1,000 input bytes, ISIZE 50,000 gives
        // capacity 50,000, while ISIZE 100,000 falls back to 4,000.
        const size_t hint = tail[0] | tail[1] << 8 | tail[2] << 16 | size_t(tail[3]) << 24;
        if (hint > 0 && hint <= size_t(in.size()) * 64) capacity = hint;
    }
    // Tiny or empty input still gets a buffer to write into.
    capacity = std::max<size_t>(capacity, 64);

    Buffer out = paddedBuffer(capacity);
    size_t done = 0;
    gunzipPieces(in, what, [&](std::string_view piece) {
        // Capacity at least doubles, or grows to fit the piece. For example, capacity 64, done 60
        // and a 100-byte piece give max(128, 160) = 160.
        if (done + piece.size() > capacity) {
            const size_t grown = std::max(capacity * 2, done + piece.size());
            if (grown > std::numeric_limits<uInt>::max()) fail(what, "gzip data too large");
            Buffer bigger = paddedBuffer(grown);
            std::memcpy(bigger.get(), out.get(), done);
            out = std::move(bigger);
            capacity = grown;
        }
        std::memcpy(out.get() + done, piece.data(), piece.size());
        done += piece.size();
        return true;
    });
    // The buffer may be larger than the text, so padding is zeroed right after `done` rather than
    // after `capacity`.
    std::memset(out.get() + done, 0, simdjson::SIMDJSON_PADDING);
    outSize = done;
    return out;
}

}  // namespace

void gunzipPieces(QByteArrayView in, const QString& what, const std::function<bool(std::string_view)>& piece) {
    // The whole input is handed to zlib at once, so its length must fit zlib's uInt avail_in.
    if (in.size() > std::numeric_limits<uInt>::max()) fail(what, "gzip data too large");
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect and check gzip headers and trailers.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) fail(what, "gzip decoder failed to start");
    // Frees the decoder state on every exit, including throws from fail or from `piece`.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};
    constexpr size_t kChunk = 64 * 1024;
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = uInt(in.size());
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.get());
        stream.avail_out = uInt(kChunk);
        // Each pass refills a fresh 64 KiB chunk. Z_BUF_ERROR with empty output room cannot
        // happen, so it means the input ran out before the stream ended.
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = kChunk - stream.avail_out;
        if (status != Z_OK && status != Z_STREAM_END)
            fail(what, status == Z_BUF_ERROR ? "truncated gzip data" : "malformed gzip data");
        // Output is delivered before the end check so the final bytes of a member still reach
        // `piece`.
        if (produced > 0 && !piece(std::string_view(chunk.get(), produced))) return;
        if (status == Z_STREAM_END) {
            // Anything after the last member that is not a member is a fault.
            if (stream.avail_in == 0) return;
            // The reset keeps next_in and avail_in, so decoding continues at the next member's
            // header.
            if (inflateReset(&stream) != Z_OK) fail(what, "gzip decoder failed to restart");
        }
    }
}

// root points into document, so the two are kept together and live exactly as long as the
// JsonDocument.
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
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<const JsonDocument>(new JsonDocument(std::move(data)));
}

std::shared_ptr<const JsonDocument> JsonDocument::parse(QByteArrayView json, const QString& what) {
    Buffer copy = paddedBuffer(size_t(json.size()));
    // Skipped for an empty view, whose data pointer may be null.
    if (!json.isEmpty()) std::memcpy(copy.get(), json.data(), size_t(json.size()));
    return fromPadded(copy.get(), size_t(json.size()), what);
}

std::shared_ptr<const JsonDocument> JsonDocument::parseMaybeGzip(QByteArrayView bytes, const QString& what) {
    // Exactly two magic bytes go to plain parse and fail there as JSON.
    const bool gzip = bytes.size() > 2 && uchar(bytes[0]) == 0x1F && uchar(bytes[1]) == 0x8B;
    if (!gzip) return parse(bytes, what);
    size_t size = 0;
    Buffer json = gunzip(bytes, size, what);
    return fromPadded(json.get(), size, what);
}

}  // namespace velorin
