#include "tests/xlsx/Fixtures.h"

#include <zip.h>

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

}  // namespace xlsx::testing
