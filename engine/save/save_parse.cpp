// The save text: ParseSaveText (size and nesting limits, objects built in linear time) and the
// check that every number of a value can be written.
#include "engine/save/save.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/save/save_internal.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace internal;

namespace {

// Builds the document with each object's members appended in order; a repeated member name keeps
// its first place and takes the last value, as nlohmann's own parser does, but found through a
// hash index instead of a linear search.
class LinearBuilder {
  public:
    using J = ordered_json;
    bool null() { return Put(J(nullptr)); }
    bool boolean(bool v) { return Put(J(v)); }
    bool number_integer(J::number_integer_t v) { return Put(J(v)); }
    bool number_unsigned(J::number_unsigned_t v) { return Put(J(v)); }
    bool number_float(J::number_float_t v, const J::string_t&) { return Put(J(v)); }
    bool string(J::string_t& v) { return Put(J(std::move(v))); }
    bool binary(J::binary_t& v) { return Put(J::binary(std::move(v))); }
    bool start_object(size_t) { return Open(J::object()); }
    bool end_object() { return Close(); }
    bool start_array(size_t) { return Open(J::array()); }
    bool end_array() { return Close(); }
    bool key(J::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    J root;
    std::string error_;

  private:
    struct Open_ {
        J* value;
        std::unordered_map<std::string, size_t> index;  // objects only
    };
    // Places `v` where the parser is and returns where it now lives.
    J* Place(J&& v) {
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        Open_& top = open_.back();
        if (top.value->is_array()) {
            auto& arr = top.value->get_ref<J::array_t&>();
            arr.push_back(std::move(v));
            return &arr.back();
        }
        auto& obj = top.value->get_ref<J::object_t&>();
        auto [it, fresh] = top.index.try_emplace(key_, obj.size());
        if (!fresh) {
            auto& member = (obj.begin() + static_cast<std::ptrdiff_t>(it->second))->second;
            member = std::move(v);
            return &member;
        }
        obj.emplace_back(std::move(key_), std::move(v));
        return &obj.back().second;
    }
    bool Put(J&& v) {
        Place(std::move(v));
        return true;
    }
    bool Open(J&& v) {
        open_.push_back(Open_{Place(std::move(v)), {}});
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }
    std::vector<Open_> open_;
    std::string key_;
};

// Deepest nesting of objects and arrays in `bytes`, scanning outside strings; stops counting past
// `limit`. Malformed text is left to the parser.
int NestingDepth(const std::string& bytes, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

namespace internal {

bool AllFinite(const ordered_json& v) {
    if (v.is_number_float()) return std::isfinite(v.get_ref<const double&>());
    if (v.is_object() || v.is_array()) {
        for (const auto& e : v)
            if (!AllFinite(e)) return false;
    }
    return true;
}

void CheckFinite(const ordered_json& v, std::string& where) {
    if (v.is_number_float()) {
        if (!std::isfinite(v.get<double>())) throw SaveError("save: non-finite number at " + where);
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            size_t len = where.size();
            where += "/" + it.key();
            CheckFinite(it.value(), where);
            where.resize(len);
        }
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) {
            size_t len = where.size();
            where += "/" + std::to_string(i);
            CheckFinite(v[i], where);
            where.resize(len);
        }
    }
}

}  // namespace internal

ordered_json ParseSaveText(const std::string& bytes, const std::string& what, size_t maxBytes) {
    if (bytes.size() > maxBytes)
        throw SaveError("save: " + Quote(what) + " is larger than " + std::to_string(maxBytes) + " bytes");
    if (NestingDepth(bytes, kMaxNesting) > kMaxNesting)
        throw SaveError("save: " + Quote(what) + " is nested deeper than " + std::to_string(kMaxNesting));
    LinearBuilder builder;
    bool ok = ordered_json::sax_parse(bytes, &builder, ordered_json::input_format_t::json, /*strict=*/true);
    if (!ok) throw SaveError("save: " + Quote(what) + " is not valid JSON: " + builder.error_);
    if (!builder.root.is_object()) throw SaveError("save: " + Quote(what) + " does not hold a JSON object");
    return std::move(builder.root);
}

}  // namespace engine::save
