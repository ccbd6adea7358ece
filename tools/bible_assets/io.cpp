/*
 * File and gzip helpers for the converters. readFile returns a whole file as raw bytes.
 * writeFileAtomic writes to a temporary file and then renames it over the target. gzipCompress and
 * gunzip use zlib with the gzip wrapper, and every failure is reported by throwing.
 */
#include "bible_assets/io.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zlib.h>

#include "bible_assets/text.h"

namespace velorin::assets {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConversionError("cannot open " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ConversionError("cannot read " + path.string());
    return bytes;
}

// Writes path plus ".tmp", for example kjv.json.gz.tmp, and renames it only after it has closed
// without error. Readers therefore see either the old file or the complete new one. Missing parent
// folders are created first.
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    auto temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw ConversionError("cannot create " + temp.string());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) throw ConversionError("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

std::string gzipCompress(std::string_view bytes) {
    z_stream stream{};
    // Adding 16 to MAX_WBITS selects the gzip header and trailer instead of the zlib wrapper;
    // gunzip uses the same setting.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // Sizing the buffer with deflateBound lets one deflate call with Z_FINISH complete. Any other
    // result code throws after the stream has been freed.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

std::string gunzip(std::string_view bytes) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[1 << 16];
    int rc = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&stream);
            throw std::runtime_error("malformed gzip data");
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (rc != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0));
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("truncated gzip data");
    return out;
}

}  // namespace velorin::assets
