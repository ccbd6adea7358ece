// Build-time converter of the Bible sources into the app's "assets/bible/..." tree.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bible_assets/books.h"
#include "bible_assets/english.h"
#include "bible_assets/io.h"
#include "bible_assets/mongolian.h"
#include "bible_assets/osis_dump.h"
#include "bible_assets/text.h"
#include "bible_assets/usfm.h"

namespace fs = std::filesystem;

namespace velorin::assets {
namespace {

// Printed for --help, and by main after any argument or setup error.
constexpr const char* kUsage =
    "usage: velorin_asset_tool --out DIR [--bsb USFM_DIR] [--kjv DUMP] [--web DUMP] [--mn USFM_DIR]\n"
    "  --out DIR       folder that receives assets/bible/...\n"
    "  --bsb USFM_DIR  the BSB's USFM files\n"
    "  --kjv DUMP      `mod2imp engKJV2006eb` output\n"
    "  --web DUMP      `mod2imp engWEB2015eb` output\n"
    "  --mn USFM_DIR   Mongolian USFM files with translation.json beside them\n";

// out is required. Each source that is present starts one conversion job in run.
struct Options {
    fs::path out;
    std::optional<fs::path> bsb, kjv, web, mn;
};

// Every option except --help takes the next argument as its value. --help exits with status 0 as
// soon as it is met, before any later arguments are checked. A repeated option keeps its last
// value. For example, "--out a --kjv" throws "missing value after --kjv".
Options parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        // The value check comes before the name check, so an unknown option given last reports a
        // missing value rather than an unknown option.
        if (i + 1 >= argc) throw std::invalid_argument("missing value after " + arg);
        const fs::path value = argv[++i];
        if (arg == "--out") options.out = value;
        else if (arg == "--bsb") options.bsb = value;
        else if (arg == "--kjv") options.kjv = value;
        else if (arg == "--web") options.web = value;
        else if (arg == "--mn") options.mn = value;
        else throw std::invalid_argument("unknown option " + arg);
    }
    if (options.out.empty()) throw std::invalid_argument("--out is required");
    // At least one of the four sources must be given, or there is nothing to run.
    if (!options.bsb && !options.kjv && !options.web && !options.mn) throw std::invalid_argument("nothing to convert");
    return options;
}

std::vector<UsfmBook> readUsfmFolder(const fs::path& folder) {
    if (!fs::is_directory(folder)) throw ConversionError(folder.string() + " is not a folder");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        auto extension = entry.path().extension().string();
        // Lower-cases the extension so ".USFM" and ".Sfm" files are picked up as well.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && (extension == ".usfm" || extension == ".sfm")) files.push_back(entry.path());
    }
    if (files.empty()) throw ConversionError(folder.string() + " holds no .usfm files");
    // Sorting the paths makes the parse order, and therefore which bad file is reported,
    // independent of directory listing order.
    std::sort(files.begin(), files.end());
    std::vector<UsfmBook> books;
    for (const auto& file : files) books.push_back(parseUsfm(readFile(file), file.string()));
    // Codes outside the canon rank 999, after Revelation at 66; writeEnglish later rejects them.
    std::sort(books.begin(), books.end(), [](const UsfmBook& a, const UsfmBook& b) {
        const auto* x = bookByCode(a.code);
        const auto* y = bookByCode(b.code);
        return (x ? x->order : 999) < (y ? y->order : 999);
    });
    return books;
}

// Every book code is checked before anything is written, so an unknown book leaves no files.
// Output for the id "kjv" goes to bibleDir/kjv/kjv.json.gz and bibleDir/kjv/catalog_entry.json.
std::string writeEnglish(const EnglishBible& bible, const EnglishEdition& edition, const fs::path& bibleDir) {
    for (const auto& [code, chapters] : bible.books) {
        if (!bookByCode(code)) throw ConversionError(edition.id + ": book " + code + " is not one of the 66 books");
    }
    const auto folder = bibleDir / edition.id;
    writeFileAtomic(folder / (edition.id + ".json.gz"), gzipCompress(bundleJson(bible, edition).dump()));
    writeFileAtomic(folder / "catalog_entry.json", catalogJson(edition).dump(1));
    const auto counts = countEnglish(bible);
    return edition.id + ": " + std::to_string(counts.books) + " books, " + std::to_string(counts.chapters) +
           " chapters, " + std::to_string(counts.verses) + " verses, " + std::to_string(counts.headings) +
           " headings" +
           (bible.droppedHeadings
                ? "; left out, with no verse after them in their chapter: " + std::to_string(bible.droppedHeadings)
                : "");
}

// translation.json is parsed before the USFM files, so bad metadata fails before any book is read.
std::string convertMongolian(const fs::path& folder, const fs::path& bibleDir) {
    const auto metaFile = folder / "translation.json";
    const auto edition = parseMongolianEdition(readFile(metaFile), metaFile.string());
    const auto books = readUsfmFolder(folder);
    const auto stats = writeMongolian(books, edition, bibleDir);
    return "qtz: " + std::to_string(stats.bookCount) + " books, " + std::to_string(stats.chapterCount) +
           " chapters, " + std::to_string(stats.verseCount) + " verses, " + std::to_string(stats.footnoteCount) +
           " footnotes, " + std::to_string(stats.crossRefCount) + " cross references";
}

int run(int argc, char** argv) {
    const auto options = parseArguments(argc, argv);
    const auto bibleDir = options.out / "assets" / "bible";
    const auto started = std::chrono::steady_clock::now();

    // The four conversions share nothing but the output root, so they run side by side.
    std::vector<std::future<std::string>> jobs;
    // std::launch::async gives each job its own thread. The lambdas capture options and bibleDir
    // by reference, which stays valid because every future is read below before run returns.
    auto launch = [&](std::function<std::string()> job) { jobs.push_back(std::async(std::launch::async, std::move(job))); };
    if (options.bsb) {
        launch([&] { return writeEnglish(englishFromUsfm(readUsfmFolder(*options.bsb)), bsbEdition(), bibleDir); });
    }
    if (options.kjv) {
        launch([&] { return writeEnglish(parseModuleDump(readFile(*options.kjv), options.kjv->string()), kjvEdition(), bibleDir); });
    }
    if (options.web) {
        launch([&] { return writeEnglish(parseModuleDump(readFile(*options.web), options.web->string()), webEdition(), bibleDir); });
    }
    if (options.mn) {
        launch([&] { return convertMongolian(*options.mn, bibleDir); });
    }
    // Futures are read in launch order, so the report order is fixed however the jobs finish. One
    // job's exception is counted and printed without stopping the others.
    int failures = 0;
    for (auto& job : jobs) {
        try {
            std::cout << job.get() << '\n';
        } catch (const std::exception& e) {
            std::cerr << "velorin_asset_tool: " << e.what() << '\n';
            ++failures;
        }
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The total time is printed only when every job succeeded.
    if (failures == 0) std::cout << "Bible assets written to " << bibleDir.string() << " in " << elapsed.count() << " ms\n";
    // Conversion failures give exit status 1; argument errors and other exceptions escaping run
    // give 2 in main.
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace velorin::assets

int main(int argc, char** argv) {
    try {
        return velorin::assets::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "velorin_asset_tool: " << e.what() << '\n' << velorin::assets::kUsage;
        return 2;
    }
}
