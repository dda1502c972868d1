// Parsing and checking the exported save text's envelope.
#include "game/save_text/export_text.hpp"

#include <cstdint>
#include <cstdio>
#include <exception>

#include "engine/save/save.hpp"

namespace save_text {

// Decides whether a text is a usable exported save and computes the hash that decision ends on.
// CheckExportText tests size, parsing, marker, version, required parts and checksum in that order,
// and the first failure sets the verdict. Checksum hashes the compact dump of the parsed object,
// not the raw text, so whitespace between tokens makes no difference while the order of the keys
// does.
std::string Checksum(const nlohmann::ordered_json& files) {
    std::uint64_t h = 1469598103934665603ull;
    // Bytes are read as unsigned: a signed char would sign-extend UTF-8 bytes above 0x7F and
    // change the hash.
    for (unsigned char c : files.dump()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

Checked CheckExportText(const std::string& text, std::size_t max_bytes) {
    Checked out;
    auto verdict = [&out](Verdict v) {
        out.verdict = v;
        return std::move(out);
    };
    if (text.size() > max_bytes) return verdict(Verdict::TooLarge);
    try {
        out.doc = engine::save::ParseSaveText(text, "存档文本", max_bytes);
    } catch (const std::exception&) {
        // A text that begins like ours but does not parse was cut short.
        return verdict(text.find(k导出格式) != std::string::npos ? Verdict::Incomplete : Verdict::NotExport);
    }
    const auto& doc = out.doc;
    auto marker = doc.find("格式");
    if (marker == doc.end() || !marker->is_string() || marker->get<std::string>() != k导出格式)
        return verdict(Verdict::NotExport);
    auto version = doc.find("格式版本");
    if (version == doc.end() || !version->is_number_integer()) return verdict(Verdict::NotExport);
    // An unsigned value beyond long long would turn negative if read as signed and slip past this
    // test, so the two kinds are compared separately.
    if (version->is_number_unsigned()
            ? version->get<unsigned long long>() > static_cast<unsigned long long>(k导出格式版本)
            : version->get<long long>() > k导出格式版本) {
        out.version = version->dump();
        return verdict(Verdict::Newer);
    }
    if (version->get<long long>() < 1) return verdict(Verdict::NotExport);
    auto files = doc.find("文件");
    auto sum = doc.find("校验");
    if (files == doc.end() || !files->is_object() || sum == doc.end() || !sum->is_string())
        return verdict(Verdict::Incomplete);
    if (sum->get<std::string>() != Checksum(*files)) return verdict(Verdict::Incomplete);
    return verdict(Verdict::Ok);
}

}  // namespace save_text
