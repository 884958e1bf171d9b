#include "base/text.h"
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace vellumark::ChapterList::Podlove {

namespace {

constexpr const char* podloveNamespace = "http://podlove.org/simple-chapters";

// The namespaces declared on the way from the document down to the element being visited, by
// declaring attribute ("xmlns", "xmlns:psc"), so an element's namespace is found without
// walking up through its ancestors.
class NamespaceScopes {
public:
    void enter(pugi::xml_node element) {
        marks_.push_back(declared_.size());
        // Backwards, so that of two declarations of one name the first is in scope, as an
        // attribute look-up finds it.
        for (pugi::xml_attribute at = element.last_attribute(); at; at = at.previous_attribute()) {
            const std::string_view name = at.name();
            if (name != "xmlns" && !name.starts_with("xmlns:")) continue;
            scopes_[std::string(name)].push_back(at.value());
            declared_.emplace_back(name);
        }
    }

    void leave() {
        for (std::size_t mark = marks_.back(); declared_.size() > mark; declared_.pop_back())
            scopes_[declared_.back()].pop_back();
        marks_.pop_back();
    }

    // The namespace of the element named `name` among the elements entered.
    std::string_view namespaceOf(std::string_view name) const {
        const std::size_t colon = name.find(':');
        const std::string attribute = colon == std::string_view::npos
                                          ? "xmlns"
                                          : "xmlns:" + std::string(name.substr(0, colon));
        const auto found = scopes_.find(attribute);
        return found == scopes_.end() || found->second.empty() ? std::string_view()
                                                               : found->second.back();
    }

private:
    std::unordered_map<std::string, std::vector<std::string_view>> scopes_;
    std::vector<std::string> declared_; // in the order entered
    std::vector<std::size_t> marks_;    // the size of declared_ as each open element was entered
};

// Visits every element in document order with the namespaces in scope, without recursion so
// deep nesting cannot exhaust the stack.
template <typename Visit> void visitElements(const pugi::xml_document& document, Visit visit) {
    NamespaceScopes scopes;
    pugi::xml_node node = document.first_child();
    while (node) {
        const bool element = node.type() == pugi::node_element;
        if (element) {
            scopes.enter(node);
            visit(node, scopes);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            scopes.leave();
        }
        // Up to the nearest ancestor with a next sibling, leaving each element on the way.
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node.type() != pugi::node_element) return; // the document itself
            scopes.leave();
        }
        if (node) node = node.next_sibling();
    }
}

std::string_view localName(std::string_view name) {
    return name.substr(name.find(':') + 1);
}

ChapterMark chapterFrom(pugi::xml_node element, std::string_view text) {
    const auto line = [&] {
        return lineAt(text, static_cast<std::size_t>(element.offset_debug()));
    };
    const pugi::xml_attribute start = element.attribute("start");
    if (!start) throw ChapterListError::atLine(line(), "the chapter has no start");
    const std::string startText = text::trimWhitespaceAndNewlines(start.value());
    const auto ms = clockToMillis(startText);
    if (!ms)
        throw ChapterListError::atLine(line(), "the start " + startText +
                                                   " is not hh:mm:ss.mmm, mm:ss or seconds");
    const pugi::xml_attribute title = element.attribute("title");
    if (!title) throw ChapterListError::atLine(line(), "the chapter has no title");
    std::optional<std::string> url;
    if (const pugi::xml_attribute href = element.attribute("href")) url = href.value();
    return ChapterMark(*ms, std::nullopt, title.value(), std::move(url));
}

} // namespace

NamedPictures parse(std::string_view text) {
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        // An unclosed element found only at the end means the file was cut short.
        const std::size_t last = text.find_last_not_of(" \t\r\n");
        const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
        const bool cutShort = result.status == pugi::status_no_document_element ||
                              (result.status == pugi::status_end_element_mismatch &&
                               (last == std::string_view::npos || offset > last));
        if (cutShort) throw ChapterListError::atLine(lineAt(text, last), "the XML ends too early");
        throw ChapterListError::atLine(lineAt(text, offset),
                                       "the XML is not well-formed (" +
                                           text::lowercased(result.description()) + ")");
    }
    // Every <chapters> list of the document (a feed may embed the list anywhere), and the
    // chapters of the first one up to one past the limit.
    std::vector<pugi::xml_node> lists;
    std::vector<pugi::xml_node> marks;
    visitElements(document, [&](pugi::xml_node element, const NamespaceScopes& scopes) {
        const std::string_view name = element.name();
        const std::string_view local = localName(name);
        if ((local != "chapters" && local != "chapter") ||
            scopes.namespaceOf(name) != podloveNamespace)
            return;
        if (local == "chapters")
            lists.push_back(element);
        else if (!lists.empty() && element.parent() == lists.front() && marks.size() <= maxChapters)
            marks.push_back(element);
    });
    if (lists.empty())
        throw ChapterListError("", std::string("This XML holds no Podlove Simple Chapters (a "
                                               "<chapters> element in the namespace ") +
                                       podloveNamespace + ").");
    if (lists.size() > 1)
        throw ChapterListError::atLine(
            lineAt(text, static_cast<std::size_t>(lists[1].offset_debug())),
            "a second chapter list; import one at a time");

    ChapterCollector chapters;
    for (pugi::xml_node mark : marks)
        chapters.add(chapterFrom(mark, text), mark.attribute("image").value());
    return std::move(chapters).finishNamed();
}

std::string render(const Chapters& chapters, std::span<const std::string> pictures) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node list = document.append_child("psc:chapters");
    list.append_attribute("version") = "1.2";
    list.append_attribute("xmlns:psc") = podloveNamespace;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const ChapterMark& mark = chapters[i];
        pugi::xml_node chapter = list.append_child("psc:chapter");
        chapter.append_attribute("start") = fullClockText(mark.start).c_str();
        chapter.append_attribute("title") = oneLine(mark.title).c_str();
        if (mark.url && !mark.url->empty())
            chapter.append_attribute("href") = oneLine(*mark.url).c_str();
        if (i < pictures.size() && !pictures[i].empty())
            chapter.append_attribute("image") = oneLine(pictures[i]).c_str();
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

} // namespace vellumark::ChapterList::Podlove
