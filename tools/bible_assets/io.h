#pragma once
// File and gzip helpers of the asset tool.
#include <filesystem>
#include <string>
#include <string_view>

namespace velorin::assets {

std::string readFile(const std::filesystem::path& path);

// Writes through a temporary file in the same folder and renames it, so readers never see half a file.
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// RFC 1952 gzip member, no file name and mtime 0, so equal input gives equal bytes. The default level:
// level 9 takes twice the time for 1 % less.
std::string gzipCompress(std::string_view bytes);

std::string gunzip(std::string_view bytes);

}  // namespace velorin::assets
