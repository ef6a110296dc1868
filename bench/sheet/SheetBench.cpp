// Usage: sheet_bench [benchmark options] | --write FOLDER (only writes the generated workbooks).
// The instruction counts of the same loads come from instructions.sh beside this file.
// Loading a price workbook beside the bare inflate-and-scan of its sheet part, in one run; then
// the peak memory and time of single loads, each measured in a fresh child process.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/MedianReporter.h"
#include "platform/files/FileRecord.h"
#include "platform/xlsx/Workbook.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"
#include "tests/xlsx/Families.h"
#include "tests/xlsx/Fixtures.h"

namespace {

constexpr int kColumns = 30;

std::string columnName(int column) {  // from 1
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// A price list of `rows` rows under a header: a material code and a name (shared strings), then
// 28 prices (numbers).
xlsx::testing::Parts priceWorkbook(int rows) {
    std::vector<std::string> strings;
    std::string data;
    data.reserve(static_cast<std::size_t>(rows) * kColumns * 36);
    auto shared = [&](std::string text) {
        strings.push_back("<t>" + std::move(text) + "</t>");
        return std::to_string(strings.size() - 1);
    };
    for (int name = 0; name < 500; ++name) shared("Medicine " + std::to_string(name) + " 10 mg");
    data += "<row r=\"1\">";
    for (int column = 1; column <= kColumns; ++column)
        data += "<c r=\"" + columnName(column) + "1\" t=\"s\"><v>" +
                shared("header " + std::to_string(column)) + "</v></c>";
    data += "</row>";
    char number[32];
    for (int row = 2; row <= rows + 1; ++row) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" +
                shared("M" + std::to_string(100000 + row)) + "</v></c><c r=\"B" + r +
                "\" t=\"s\"><v>" + std::to_string(row % 500) + "</v></c>";
        for (int column = 3; column <= kColumns; ++column) {
            double price = ((row * 31 + column * 17) % 100000) / 100.0;
            auto end = std::to_chars(number, number + sizeof number, price).ptr;
            data += "<c r=\"" + columnName(column) + r + "\"><v>";
            data.append(number, end);
            data += "</v></c>";
        }
        data += "</row>";
    }
    return xlsx::testing::onePackage(data, xlsx::testing::sharedStringsXml(strings));
}

// A list of `rows` rows under a header whose first 13 columns hold distinct texts ("name 17 5"),
// as shared strings, and the rest random numbers of 15 and more digits: the most text a price list
// of its size holds.
xlsx::testing::Parts distinctTextWorkbook(int rows) {
    constexpr int kTextColumns = 13;
    std::vector<std::string> strings;
    std::string data;
    data.reserve(static_cast<std::size_t>(rows) * kColumns * 32);
    std::uint64_t state = 88172645463325252u;
    char number[32];
    for (int row = 1; row <= rows + 1; ++row) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\">";
        for (int column = 1; column <= kColumns; ++column) {
            data += "<c r=\"" + columnName(column) + r;
            if (column <= kTextColumns || row == 1) {
                strings.push_back("<t>name " + r + " " + std::to_string(column) + "</t>");
                data += "\" t=\"s\"><v>" + std::to_string(strings.size() - 1) + "</v></c>";
                continue;
            }
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;  // xorshift
            // A random number in full: its text in the table takes the most room a number can.
            const double price = static_cast<double>(state >> 11) * 0x1p-53 * 1000.0;
            auto end = std::to_chars(number, number + sizeof number, price).ptr;
            data += "\"><v>";
            data.append(number, end);
            data += "</v></c>";
        }
        data += "</row>";
    }
    return xlsx::testing::onePackage(data, xlsx::testing::sharedStringsXml(strings));
}

xlsx::testing::Parts farCornerWorkbook() {
    return xlsx::testing::onePackage(
        R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)"
        R"(<row r="500000"><c r="KZ500000"><v>3</v></c></row>)"
        R"(<row r="1048576"><c r="XFD1048576"><v>4</v></c></row>)");
}

// The baseline: inflate the sheet part and let expat scan it, with no handlers at all.
std::size_t inflateAndScan(const std::filesystem::path& file) {
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) throw std::runtime_error("cannot open " + file.string());
    zip_file_t* part = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
    if (part == nullptr) throw std::runtime_error("no sheet part");
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    static char buffer[1 << 16];
    std::size_t total = 0;
    for (zip_int64_t read; (read = zip_fread(part, buffer, sizeof buffer)) > 0;) {
        if (XML_Parse(parser, buffer, static_cast<int>(read), XML_FALSE) != XML_STATUS_OK)
            throw std::runtime_error("XML error");
        total += static_cast<std::size_t>(read);
    }
    if (XML_Parse(parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        throw std::runtime_error("XML error");
    XML_ParserFree(parser);
    zip_fclose(part);
    zip_discard(archive);
    return total;
}

struct Workbooks {
    xlsx::testing::TempDir temp;
    std::filesystem::path dir;
    std::map<int, std::filesystem::path> prices;  // timed beside the bare scan
    std::filesystem::path largePrices;            // 100,000 x 30, for the peak memory
    std::filesystem::path distinctTexts;          // 100,000 x 30, for the peak memory
    std::filesystem::path corner;

    explicit Workbooks(std::filesystem::path folder) : dir(folder.empty() ? temp.path() : folder) {
        for (int rows : {1500, 20000}) {
            prices[rows] = dir / ("prices-" + std::to_string(rows) + ".xlsx");
            xlsx::testing::writeZip(prices[rows], priceWorkbook(rows));
        }
        largePrices = dir / "prices-100000.xlsx";
        xlsx::testing::writeZip(largePrices, priceWorkbook(100000));
        distinctTexts = dir / "distinct-texts-100000.xlsx";
        xlsx::testing::writeZip(distinctTexts, distinctTextWorkbook(100000));
        corner = dir / "corner.xlsx";
        xlsx::testing::writeZip(corner, farCornerWorkbook());
    }
};

void setCellRate(benchmark::State& state, int rows) {
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (rows + 1) * kColumns,
                           benchmark::Counter::kIsRate);
}

void wholeLoad(benchmark::State& state, const std::filesystem::path& file, int rows) {
    const sheet::TextConventions conventions = sheet::userTextConventions();
    for (auto _ : state) {
        sheet::PriceTable table;
        sheet::clearGrid(table);
        sheet::loadPriceSheet(table, file, conventions);
        benchmark::DoNotOptimize(table.rowCount());
    }
    setCellRate(state, rows);
}

// The record the download takes of `file`: its identity and digest.
files::FileRecord recordOf(const std::filesystem::path& file) {
    files::FileRecord record;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !files::identifyOpenFile(fd, record.identity))
        throw std::runtime_error("cannot identify " + file.string());
    ::close(fd);
    record.digest = files::digestFile(file);
    return record;
}

// The press's load: the downloaded file's bytes read and checked from one opening, then loaded.
void downloadedLoad(benchmark::State& state, const std::filesystem::path& file, int rows) {
    const sheet::TextConventions conventions = sheet::userTextConventions();
    const files::FileRecord record = recordOf(file);
    for (auto _ : state) {
        sheet::PriceTable table;
        sheet::clearGrid(table);
        sheet::loadPriceSheetFromBytes(table, files::readRecordedFile(file, record), conventions);
        benchmark::DoNotOptimize(table.rowCount());
    }
    setCellRate(state, rows);
}

void readerAlone(benchmark::State& state, const std::filesystem::path& file, int rows) {
    for (auto _ : state) benchmark::DoNotOptimize(xlsx::readFirstWorksheet(file).cellCount());
    setCellRate(state, rows);
}

void scanAlone(benchmark::State& state, const std::filesystem::path& file, int rows) {
    for (auto _ : state) benchmark::DoNotOptimize(inflateAndScan(file));
    setCellRate(state, rows);
}

// Runs one load in a fresh child process; returns its peak resident set (MB) and its time (s).
// The child reports its own high-water mark: the rusage of a forked child would count the pages
// of the parent it started as.
struct Peak {
    double megabytes;
    double seconds;
};

Peak measureInChild(const char* mode, const std::filesystem::path& file) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        execl("/proc/self/exe", "sheet_bench", "--peak", mode, file.c_str(), nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    char text[128] = {};
    ssize_t got = read(pipeEnds[0], text, sizeof text - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the child run failed: ") + mode);
    Peak peak{};
    if (std::sscanf(text, "%lf %lf", &peak.seconds, &peak.megabytes) != 2)
        throw std::runtime_error(std::string("the child run reported nothing: ") + mode);
    return peak;
}

// The peak resident memory of this process, in MB, from the kernel's high-water mark.
double peakResidentMegabytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kilobytes = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %lf kB", &kilobytes) == 1) break;
    std::fclose(status);
    return kilobytes / 1024;
}

int peakChild(const std::string& mode, const std::filesystem::path& file) {
    auto start = std::chrono::steady_clock::now();
    if (mode == "load") {
        sheet::PriceTable table;
        sheet::clearGrid(table);
        sheet::loadPriceSheet(table, file, sheet::userTextConventions());
    } else if (mode == "downloaded") {
        const files::FileRecord record = recordOf(file);
        sheet::PriceTable table;
        sheet::clearGrid(table);
        sheet::loadPriceSheetFromBytes(table, files::readRecordedFile(file, record),
                                       sheet::userTextConventions());
    } else if (mode == "reader") {
        benchmark::DoNotOptimize(xlsx::readFirstWorksheet(file).cellCount());
    } else if (mode == "scan") {
        benchmark::DoNotOptimize(inflateAndScan(file));
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %.1f\n", elapsed.count(), peakResidentMegabytes());
    return 0;
}

std::uint64_t inflatedBytes(const xlsx::testing::Parts& parts) {
    std::uint64_t total = 0;
    for (const auto& [name, bytes] : parts) total += bytes.size();
    return total;
}

// The seconds per MB inflated of reading `file` (the better of two reads), whether it reads or
// fails.
double secondsPerMegabyte(const std::filesystem::path& file, std::uint64_t inflated) {
    double best = 0;
    for (int run = 0; run < 2; ++run) {
        const auto start = std::chrono::steady_clock::now();
        try {
            benchmark::DoNotOptimize(xlsx::readFirstWorksheet(file).cellCount());
        } catch (const xlsx::WorkbookError&) {
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (run == 0 || elapsed.count() < best) best = elapsed.count();
    }
    return best / (static_cast<double>(inflated) / 1e6);
}

// One family at three sizes (x4 each), stored so that the file's size is what is inflated.
void reportFamily(const xlsx::testing::Family& family, const std::filesystem::path& dir,
                  double base, double& worst) {
    std::printf("  %s:\n", family.name);
    for (std::size_t size : {family.largeSize / 16, family.largeSize / 4, family.largeSize}) {
        const auto parts = family.make(size);
        const auto file = dir / "family.xlsx";
        xlsx::testing::writeZip(file, parts, {}, /*store=*/true);
        const std::uint64_t inflated = inflatedBytes(parts);
        const double cost = secondsPerMegabyte(file, inflated);
        worst = std::max(worst, cost);
        std::printf("    %8zu: %7.1f MB  %.4f s/MB (%.2f)\n", size,
                    static_cast<double>(inflated) / 1e6, cost, cost / base);
    }
}

// Each family that a reader comparing two lists pays for in the square of its size, and each
// formula-heavy family, its formulas computed, beside a price list.
void reportFamilies(const std::filesystem::path& dir) {
    const auto twinParts = priceWorkbook(20000);
    const auto twin = dir / "twin.xlsx";
    xlsx::testing::writeZip(twin, twinParts, {}, /*store=*/true);
    const double base = secondsPerMegabyte(twin, inflatedBytes(twinParts));
    std::printf(
        "\nseconds per MB inflated, read alone; in brackets the ratio to a stored price list "
        "of 20,000 x 30 (%.4f s/MB)\n",
        base);
    double worst = 0;
    for (const auto& family : xlsx::testing::kQuadraticFamilies)
        reportFamily(family, dir, base, worst);
    std::printf("  worst: %.4f s/MB (%.2f)\nformula-heavy families, their formulas computed:\n",
                worst, worst / base);
    worst = 0;
    for (const auto& family : xlsx::testing::kFormulaFamilies)
        reportFamily(family, dir, base, worst);
    std::printf("  worst: %.4f s/MB (%.2f)\n", worst, worst / base);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return peakChild(argv[2], argv[3]);

    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {  // keep the workbooks to look at
        Workbooks kept(argv[2]);
        return 0;
    }
    Workbooks workbooks({});
    for (auto& [rows, file] : workbooks.prices) {
        const std::string size = std::to_string(rows);
        benchmark::RegisterBenchmark(("load/" + size).c_str(), wholeLoad, file, rows)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("downloaded/" + size).c_str(), downloadedLoad, file, rows)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("reader/" + size).c_str(), readerAlone, file, rows)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("scan/" + size).c_str(), scanAlone, file, rows)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    }
    // Interleaved repetitions and their medians unless told otherwise: on a busy machine a
    // single run of each, one after the other, drifts with whatever else runs at the time.
    bench_support::initialize(
        argc, argv,
        {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true"});
    bench_support::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf(
        "\nratios to the bare inflate-and-scan of the same sheet part (aim: load <= 1.3)\n");
    for (auto& [rows, file] : workbooks.prices) {
        const std::string size = std::to_string(rows);
        for (const bool real : {true, false}) {
            const auto time = [&](const std::string& name) {
                return real ? reporter.realTime(name) : reporter.cpuTime(name);
            };
            const double scan = time("scan/" + size);
            if (scan <= 0) continue;
            std::printf(
                "  %6d rows, %s: load %.2f, the press's checked load %.2f, reader alone "
                "%.2f\n",
                rows, real ? "real time" : "CPU time ", time("load/" + size) / scan,
                time("downloaded/" + size) / scan, time("reader/" + size) / scan);
        }
    }

    std::printf("\npeak resident memory of one load, each in a fresh process\n");
    Peak idle = measureInChild("idle", workbooks.corner);
    std::printf("  %-34s %7.1f MB\n", "process alone (baseline)", idle.megabytes);
    auto report = [&](const char* what, const char* mode, const std::filesystem::path& file,
                      const char* aim) {
        Peak peak = measureInChild(mode, file);
        std::printf("  %-34s %7.1f MB (%.1f above the baseline) in %.3f s   aim: %s\n", what,
                    peak.megabytes, peak.megabytes - idle.megabytes, peak.seconds, aim);
    };
    report("loadPriceSheet, 100,000 x 30", "load", workbooks.largePrices, "-");
    report("the press's checked load, 100,000 x 30", "downloaded", workbooks.largePrices,
           "load + the file's size");
    report("reader alone, 100,000 x 30", "reader", workbooks.largePrices, "-");
    report("loadPriceSheet, 100,000 x 30, 13 texts", "load", workbooks.distinctTexts, "<= 100 MB");
    report("reader alone, 100,000 x 30, 13 texts", "reader", workbooks.distinctTexts, "-");
    report("loadPriceSheet, last cell XFD1048576", "load", workbooks.corner, "< 1 s, 50 MB");
    reportFamilies(workbooks.dir);
    benchmark::Shutdown();
    return 0;
}
