#include "base/text.h"
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

#include <pugixml.hpp>
#include <sstream>
#include <vector>

namespace vellumark::ChapterList::Podlove {

namespace {

constexpr const char* podloveNamespace = "http://podlove.org/simple-chapters";

// The namespace of an element's name, from the xmlns declarations on it and its ancestors.
std::string namespaceOf(pugi::xml_node element) {
    const std::string name = element.name();
    const std::size_t colon = name.find(':');
    const std::string attribute =
        colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    for (pugi::xml_node node = element; node; node = node.parent())
        if (const pugi::xml_attribute found = node.attribute(attribute.c_str()))
            return found.value();
    return "";
}

std::string localName(pugi::xml_node element) {
    const std::string name = element.name();
    return name.substr(name.find(':') + 1);
}

bool isPodlove(pugi::xml_node node, std::string_view local) {
    return node.type() == pugi::node_element && localName(node) == local &&
           namespaceOf(node) == podloveNamespace;
}

// Every <chapters> list of the document (a feed may embed the list anywhere), found without
// recursion so deep nesting cannot exhaust the stack.
struct ListFinder : pugi::xml_tree_walker {
    std::vector<pugi::xml_node> lists;
    bool for_each(pugi::xml_node& node) override {
        if (isPodlove(node, "chapters")) lists.push_back(node);
        return true;
    }
};

ChapterMark chapterFrom(pugi::xml_node element, std::size_t line) {
    const pugi::xml_attribute start = element.attribute("start");
    if (!start) throw ChapterListError::atLine(line, "the chapter has no start");
    const std::string startText = text::trimWhitespaceAndNewlines(start.value());
    const auto ms = clockToMillis(startText);
    if (!ms)
        throw ChapterListError::atLine(line, "the start " + startText +
                                                 " is not hh:mm:ss.mmm, mm:ss or seconds");
    const pugi::xml_attribute title = element.attribute("title");
    if (!title) throw ChapterListError::atLine(line, "the chapter has no title");
    std::optional<std::string> url;
    if (const pugi::xml_attribute href = element.attribute("href")) url = href.value();
    return ChapterMark(*ms, std::nullopt, title.value(), std::move(url));
}

} // namespace

Chapters parse(std::string_view text) {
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
    ListFinder finder;
    document.traverse(finder);
    if (finder.lists.empty())
        throw ChapterListError("", std::string("This XML holds no Podlove Simple Chapters (a "
                                               "<chapters> element in the namespace ") +
                                       podloveNamespace + ").");
    if (finder.lists.size() > 1)
        throw ChapterListError::atLine(
            lineAt(text, static_cast<std::size_t>(finder.lists[1].offset_debug())),
            "a second chapter list; import one at a time");

    ChapterCollector chapters;
    for (pugi::xml_node node : finder.lists.front().children())
        if (isPodlove(node, "chapter"))
            chapters.add(
                chapterFrom(node, lineAt(text, static_cast<std::size_t>(node.offset_debug()))));
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node list = document.append_child("psc:chapters");
    list.append_attribute("version") = "1.2";
    list.append_attribute("xmlns:psc") = podloveNamespace;
    for (const ChapterMark& mark : chapters) {
        pugi::xml_node chapter = list.append_child("psc:chapter");
        chapter.append_attribute("start") = fullClockText(mark.start).c_str();
        chapter.append_attribute("title") = oneLine(mark.title).c_str();
        if (mark.url && !mark.url->empty())
            chapter.append_attribute("href") = oneLine(*mark.url).c_str();
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

} // namespace vellumark::ChapterList::Podlove
