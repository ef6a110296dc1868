#include "tests/xlsx/Fixtures.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace xlsx::testing {

void writeZip(const std::filesystem::path& file, const Parts& parts, const std::string& password,
              bool store) {
    int code = 0;
    zip_t* archive = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) throw std::runtime_error("cannot create " + file.string());
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_int64_t index =
            source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
        if (store && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                              ZIP_CM_STORE, 0) != 0) {
            zip_discard(archive);
            throw std::runtime_error("cannot store " + name);
        }
        if (!password.empty() && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                                         ZIP_EM_AES_256, password.c_str()) != 0) {
            zip_discard(archive);
            throw std::runtime_error("cannot encrypt " + name);
        }
    }
    if (zip_close(archive) != 0) {
        std::string text = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write " + file.string() + ": " + text);
    }
}

std::string zipBytes(const Parts& parts, const std::string& password) {
    TempDir dir;
    writeZip(dir / "parts.zip", parts, password);
    return readFile(dir / "parts.zip");
}

namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";

std::string relationship(const std::string& id, const std::string& kind,
                         const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationships + "/" + kind +
           "\" Target=\"" + target + "\"/>";
}

}  // namespace

std::string sheetXml(const std::string& sheetData) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
               "xmlns=\"") +
           kMain + "\" xmlns:r=\"" + kRelationships + "\"><sheetData>" + sheetData +
           "</sheetData></worksheet>";
}

std::string sharedStringsXml(const std::vector<std::string>& items) {
    std::string xml = std::string("<sst xmlns=\"") + kMain + "\">";
    for (const auto& item : items) xml += "<si>" + item + "</si>";
    return xml + "</sst>";
}

Parts onePackage(const std::string& sheetData, const std::string& sharedStrings,
                 const std::string& styles, const std::string& workbookPr) {
    std::string workbookRels = std::string("<Relationships xmlns=\"") + kPackageRelationships +
                               "\">" + relationship("rId1", "worksheet", "worksheets/sheet1.xml");
    if (!sharedStrings.empty())
        workbookRels += relationship("rId2", "sharedStrings", "sharedStrings.xml");
    if (!styles.empty()) workbookRels += relationship("rId3", "styles", "styles.xml");
    workbookRels += "</Relationships>";
    Parts parts{
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", std::string("<Relationships xmlns=\"") + kPackageRelationships + "\">" +
                            relationship("rId1", "officeDocument", "xl/workbook.xml") +
                            "</Relationships>"},
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" +
                                kRelationships + "\">" + workbookPr +
                                "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", workbookRels},
        {"xl/worksheets/sheet1.xml", sheetXml(sheetData)},
    };
    if (!sharedStrings.empty()) parts.emplace_back("xl/sharedStrings.xml", sharedStrings);
    if (!styles.empty()) parts.emplace_back("xl/styles.xml", styles);
    return parts;
}

Parts withSheet(Parts parts, const std::string& name, const std::string& sheetData) {
    std::size_t sheets = 0;
    for (const auto& [part, bytes] : parts) sheets += part.starts_with("xl/worksheets/");
    const std::string id = "rIdSheet" + std::to_string(sheets + 1);
    const std::string target = "worksheets/sheet" + std::to_string(sheets + 1) + ".xml";
    for (auto& [part, bytes] : parts) {
        if (part == "xl/workbook.xml")
            bytes.insert(bytes.find("</sheets>"), "<sheet name=\"" + name + "\" sheetId=\"" +
                                                      std::to_string(sheets + 1) + "\" r:id=\"" +
                                                      id + "\"/>");
        if (part == "xl/_rels/workbook.xml.rels")
            bytes.insert(bytes.find("</Relationships>"), relationship(id, "worksheet", target));
    }
    if (!sheetData.empty()) parts.emplace_back("xl/" + target, sheetXml(sheetData));
    return parts;
}

namespace {

lxw_workbook* newWorkbook(const std::filesystem::path& file, bool streaming) {
    lxw_workbook_options options{};
    options.constant_memory = streaming ? LXW_TRUE : LXW_FALSE;
    return workbook_new_opt(file.string().c_str(), &options);
}

// A chart sheet showing the worksheet's first column, put before it.
lxw_worksheet* worksheetAfterAChart(lxw_workbook* workbook, const char* name) {
    lxw_chartsheet* chartsheet = workbook_add_chartsheet(workbook, "Chart");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name);
    lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, (std::string("=") + name + "!$A$1:$A$2").c_str());
    chartsheet_set_chart(chartsheet, chart);
    return sheet;
}

}  // namespace

WorkbookWriter::WorkbookWriter(const std::filesystem::path& file, Options options)
    : file_(file), workbook_(newWorkbook(file, options.streaming)), sheet_(nullptr) {
    if (workbook_ != nullptr)
        sheet_ =
            options.chartSheetFirst
                ? worksheetAfterAChart(workbook_, options.sheetName ? options.sheetName : "Data")
                : workbook_add_worksheet(workbook_, options.sheetName);
    if (sheet_ == nullptr) throw std::runtime_error("cannot start workbook " + file.string());
}

WorkbookWriter::~WorkbookWriter() {
    if (workbook_ != nullptr) workbook_close(workbook_);
}

namespace {
void check(lxw_error error) {
    if (error != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(error));
}
}  // namespace

WorkbookWriter& WorkbookWriter::number(int row, int column, double value, lxw_format* format) {
    check(worksheet_write_number(sheet_, row - 1, column - 1, value, format));
    return *this;
}

WorkbookWriter& WorkbookWriter::text(int row, int column, const std::string& value) {
    check(worksheet_write_string(sheet_, row - 1, column - 1, value.c_str(), nullptr));
    return *this;
}

WorkbookWriter& WorkbookWriter::truth(int row, int column, bool value) {
    check(worksheet_write_boolean(sheet_, row - 1, column - 1, value, nullptr));
    return *this;
}

WorkbookWriter& WorkbookWriter::styledBlank(int row, int column) {
    if (bold_ == nullptr) {
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
    }
    check(worksheet_write_blank(sheet_, row - 1, column - 1, bold_));
    return *this;
}

WorkbookWriter& WorkbookWriter::formulaText(int row, int column, const std::string& formula,
                                            const std::string& result) {
    check(worksheet_write_formula_str(sheet_, row - 1, column - 1, formula.c_str(), nullptr,
                                      result.c_str()));
    return *this;
}

lxw_format* WorkbookWriter::numberFormat(const std::string& code) {
    lxw_format* format = workbook_add_format(workbook_);
    format_set_num_format(format, code.c_str());
    return format;
}

lxw_format* WorkbookWriter::builtInNumberFormat(int id) {
    lxw_format* format = workbook_add_format(workbook_);
    format_set_num_format_index(format, static_cast<uint8_t>(id));
    return format;
}

std::filesystem::path WorkbookWriter::close() {
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    check(workbook_close(workbook));
    return file_;
}

namespace {

// Replaces the part `part` of the package `file` by what `edit` makes of it.
void rewritePart(const std::filesystem::path& file, const char* part,
                 const std::function<void(std::string&)>& edit) {
    int error = 0;
    zip_t* archive = zip_open(file.string().c_str(), 0, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + file.string());
    zip_stat_t stat;
    zip_file_t* entry =
        zip_stat(archive, part, 0, &stat) == 0 ? zip_fopen(archive, part, 0) : nullptr;
    if (entry == nullptr) {
        zip_discard(archive);
        throw std::runtime_error(std::string("no part ") + part + " in " + file.string());
    }
    std::string xml(stat.size, '\0');
    const zip_int64_t read = zip_fread(entry, xml.data(), xml.size());
    zip_fclose(entry);
    if (read != static_cast<zip_int64_t>(xml.size())) {
        zip_discard(archive);
        throw std::runtime_error(std::string("cannot read ") + part);
    }
    edit(xml);
    // The buffer is freed by libzip once the archive is written.
    void* bytes = std::malloc(xml.size());
    std::copy(xml.begin(), xml.end(), static_cast<char*>(bytes));
    zip_source_t* source = zip_source_buffer(archive, bytes, xml.size(), 1);
    if (source == nullptr || zip_file_add(archive, part, source, ZIP_FL_OVERWRITE) < 0) {
        if (source != nullptr) zip_source_free(source);
        zip_discard(archive);
        throw std::runtime_error(std::string("cannot replace ") + part);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + file.string());
    }
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

void makeErrorCells(const std::filesystem::path& file) {
    rewritePart(file, "xl/worksheets/sheet1.xml", [](std::string& xml) {
        for (std::size_t at = xml.find("t=\"str\""); at != std::string::npos;
             at = xml.find("t=\"str\"", at + 1)) {
            if (xml.compare(xml.find("<v>", at) + 3, 1, "#") == 0) xml.replace(at, 7, "t=\"e\"");
        }
    });
    keepFormulaResults(file);
}

void keepFormulaResults(const std::filesystem::path& file) {
    rewritePart(file, "xl/workbook.xml",
                [](std::string& xml) { replaceAll(xml, " fullCalcOnLoad=\"1\"", ""); });
}

std::string columnName(std::uint32_t column) {
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

namespace {

const char* kindPrefix(ValueKind kind) {
    switch (kind) {
        case ValueKind::Empty:
            return "empty";
        case ValueKind::Number:
            return "n:";
        case ValueKind::Text:
            return "t:";
        case ValueKind::Boolean:
            return "b:";
        case ValueKind::Error:
            return "e:";
        case ValueKind::Date:
            return "d:";
        case ValueKind::Currency:
            return "c:";
        case ValueKind::Unreadable:
            return "u:";
    }
    return "?";
}

}  // namespace

std::string describe(const Worksheet& sheet) {
    std::string out;
    for (std::size_t i = 0; i < sheet.cellCount(); ++i) {
        const Cell cell = sheet.cell(i);
        out += (i ? " " : "") + columnName(cell.column) + std::to_string(cell.row) + "=" +
               kindPrefix(cell.value.kind);
        if (cell.value.kind == ValueKind::Text || cell.value.kind == ValueKind::Error ||
            cell.value.kind == ValueKind::Unreadable) {
            out += cell.value.text;
        } else if (cell.value.kind != ValueKind::Empty) {
            char number[64];
            std::snprintf(number, sizeof number, "%.15g", cell.value.number);
            out += number;
        }
    }
    return out;
}

}  // namespace xlsx::testing
