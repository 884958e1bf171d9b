#include "chapters/chapter_json.h"

#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vellumark::ChapterList {

namespace {

using Json = nlohmann::ordered_json;

// Builds the parts parseChapterJSON keeps as the parser reports the document. At most three
// levels are built (document, list, chapter); anything deeper or not kept is only counted.
class ChapterJSONBuilder : public nlohmann::json_sax<Json> {
public:
    ChapterJSONBuilder(std::string_view listKey, std::initializer_list<std::string_view> keys)
        : listKey_(listKey), chapterKeys_(keys) {}

    Json document;
    std::optional<std::size_t> errorAt; // the byte past the one that broke the parse
    bool numberTooLarge = false;

    bool null() override { return value(nullptr); }
    bool boolean(bool value) override { return this->value(value); }
    bool number_integer(number_integer_t value) override { return this->value(value); }
    bool number_unsigned(number_unsigned_t value) override { return this->value(value); }
    bool number_float(number_float_t value, const string_t&) override { return this->value(value); }
    bool string(string_t& value) override { return this->value(std::move(value)); }
    bool binary(binary_t&) override { return value(nullptr); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        if (skipped_ > 0) return true;
        const Level& level = levels_.back();
        keep_ = level.role == Role::document ? key == listKey_
                                             : std::find(chapterKeys_.begin(), chapterKeys_.end(),
                                                         key) != chapterKeys_.end();
        if (keep_) key_ = std::move(key);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // Besides syntax errors, the parser stops only at a number beyond a double's range.
        numberTooLarge = dynamic_cast<const nlohmann::detail::parse_error*>(&error) == nullptr;
        errorAt = position;
        return false;
    }

private:
    enum class Role { document, list, chapter };
    struct Level {
        Role role;
        Json* json;
        std::size_t count = 0;
    };

    // Where a value at the current place goes, or nothing when it is not kept.
    Json* slot() {
        if (levels_.empty()) return &document;
        Level& level = levels_.back();
        if (level.role == Role::list) {
            if (++level.count > maxChapters) refuseManyChapters();
            level.json->push_back(nullptr);
            return &level.json->back();
        }
        if (!keep_) return nullptr;
        keep_ = false;
        return &(*level.json)[key_];
    }

    bool value(Json value) {
        if (skipped_ > 0) return true;
        if (Json* target = slot()) *target = std::move(value);
        return true;
    }

    bool open(Json empty) {
        if (skipped_ > 0) {
            ++skipped_;
            return true;
        }
        const bool object = empty.is_object();
        const std::optional<Role> parent =
            levels_.empty() ? std::nullopt : std::optional(levels_.back().role);
        Json* target = slot();
        if (target) *target = std::move(empty);
        // The list is the document or its member; a chapter is an object in the list.
        std::optional<Role> role;
        if (!parent && listKey_.empty() && !object) role = Role::list;
        if (!parent && !listKey_.empty() && object) role = Role::document;
        if (parent == Role::document && target && !object) role = Role::list;
        if (parent == Role::list && object) role = Role::chapter;
        if (role)
            levels_.push_back({*role, target});
        else
            skipped_ = 1;
        return true;
    }

    bool close() {
        if (skipped_ > 0)
            --skipped_;
        else
            levels_.pop_back();
        return true;
    }

    std::string_view listKey_;
    std::initializer_list<std::string_view> chapterKeys_;
    std::vector<Level> levels_;
    std::size_t skipped_ = 0; // depth inside a value that is not built
    bool keep_ = false;
    std::string key_;
};

} // namespace

Json parseChapterJSON(std::string_view text, std::string_view listKey,
                      std::initializer_list<std::string_view> chapterKeys) {
    ChapterJSONBuilder builder(listKey, chapterKeys);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return std::move(builder.document);
    if (builder.numberTooLarge)
        throw ChapterListError("", "This JSON holds a number too large to be a time.");
    // The position counts from 1 and points just past the character that broke the parse.
    const std::size_t at = builder.errorAt.value_or(0) > 0 ? *builder.errorAt - 1 : 0;
    const bool cutShort = at >= text.size();
    throw ChapterListError::atLine(lineAt(text, at), cutShort ? "not valid JSON: it ends too early"
                                                              : "not valid JSON");
}

std::string dumpJSON(const Json& json) {
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace vellumark::ChapterList
