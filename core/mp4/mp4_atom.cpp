#include "mp4/mp4_atom.h"

#include "base/text.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <typeinfo>

namespace vellumark::MP4 {

const std::array<std::string_view, 10> containers = {"moov", "trak", "mdia", "minf", "stbl",
                                                     "udta", "meta", "ilst", "tref", "edts"};

bool isContainer(std::string_view type) {
    return std::find(containers.begin(), containers.end(), type) != containers.end();
}

std::uint32_t u32(ByteView data, std::size_t at) {
    return be32(data, at);
}

std::string typeString(ByteView data, std::size_t at) {
    if (!fits(data, at, 4)) return {};
    return text::latin1(data.subspan(at, 4));
}

Bytes fourCC(std::string_view type) {
    Bytes out;
    for (char32_t c : text::scalars(type)) out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    return out;
}

bool looksLikeMP4(ByteView data) {
    return data.size() >= 12 && typeString(data, 4) == "ftyp";
}

namespace {

// Containers nested deeper than this are kept as leaves: their bytes survive unchanged and a
// hostile file can not exhaust the stack. Real movie atoms nest about seven levels.
constexpr int maxDepth = 64;

// Resolves the header at the start of `head`, for an atom that may take up to `remaining`
// bytes: the total size (0 and 1 resolved) and the header length. Absent when the header does
// not fit or the atom overruns `remaining`.
struct Header {
    std::uint64_t size;
    std::size_t length;
};

std::optional<Header> headerAt(ByteView head, std::uint64_t remaining, std::uint64_t minimum16) {
    std::uint64_t size = u32(head, 0);
    std::size_t length = 8;
    if (size == 1) {
        if (remaining < 16) return std::nullopt;
        size = be64(head, 8);
        length = 16;
        if (size == 0) size = remaining;
        if (size < minimum16) return std::nullopt;
    } else if (size == 0) {
        size = remaining;
    }
    if (size < 8 || size > remaining) return std::nullopt;
    return Header{size, length};
}

// The header at `position` inside [position, end) of `data`.
std::optional<Header> readHeader(ByteView data, std::size_t position, std::size_t end,
                                 std::uint64_t minimum16) {
    return headerAt(data.subspan(position), end - position, minimum16);
}

template <typename Visit> void scanTopLevel(ByteSource& file, Visit visit) {
    std::uint64_t position = 0;
    while (file.size() - position >= 8) {
        const ByteView head = file.read(position, 16).bytes;
        // At top level a large size only needs to reach the 8-byte minimum.
        auto header = headerAt(head, file.size() - position, 8);
        if (!header) return;
        TopLevel entry{typeString(head, 4), static_cast<std::int64_t>(position),
                       static_cast<std::int64_t>(header->size)};
        if (!visit(entry)) return;
        position += header->size;
    }
}

// `inItem` is set below the items of a list. A list nested in an item keeps no `original`
// bytes for its own items: only the metadata list's items are ever written back from them, and
// copying them at every level of a nest of lists would multiply the memory by the depth.
// `views` builds the nodes on views into `data` instead of copies of it.
AtomPtr parseNode(ByteView data, std::string_view type, std::size_t start, std::size_t end,
                  bool asContainer, int depth, bool inItem, bool views) {
    end = std::min(end, data.size());
    start = std::min(start, end);
    const auto node = [&](ByteView content, std::optional<AtomList> children) {
        if (!views)
            return std::make_shared<Atom>(std::string(type), Bytes(content.begin(), content.end()),
                                          std::move(children));
        auto atom = std::make_shared<Atom>(std::string(type), Bytes{}, std::move(children));
        atom->view = content;
        return atom;
    };
    if ((!asContainer && !isContainer(type)) || depth >= maxDepth)
        return node(data.subspan(start, end - start), std::nullopt);
    ByteView prefix;
    std::size_t position = start;
    if (type == "meta" && end - start >= 12 && typeString(data, start + 4) != "hdlr") {
        prefix = data.subspan(start, 4);
        position = start + 4;
    }
    const bool isList = type == "ilst";
    AtomList children;
    while (end - position >= 8) {
        auto header = readHeader(data, position, end, 16);
        if (!header) break;
        const std::size_t size = static_cast<std::size_t>(header->size);
        AtomPtr child = parseNode(data, typeString(data, position + 4), position + header->length,
                                  position + size, isList, depth + 1, inItem || isList, views);
        if (isList && !inItem) {
            auto bytes = data.subspan(position, size);
            if (views)
                child->originalView = bytes;
            else
                child->original = Bytes(bytes.begin(), bytes.end());
        }
        children.push_back(std::move(child));
        position += size;
    }
    return node(prefix, std::move(children));
}

} // namespace

std::vector<TopLevel> topLevel(ByteView data) {
    MemorySource source(data);
    std::vector<TopLevel> list;
    scanTopLevel(source, [&](const TopLevel& entry) {
        list.push_back(entry);
        return true;
    });
    return list;
}

std::optional<TopLevel> firstTopLevel(ByteSource& file, std::string_view type) {
    std::optional<TopLevel> found;
    scanTopLevel(file, [&](const TopLevel& entry) {
        if (entry.type == type) found = entry;
        return !found;
    });
    return found;
}

std::optional<TopLevel> firstTopLevel(ByteView data, std::string_view type) {
    MemorySource source(data);
    return firstTopLevel(source, type);
}

std::vector<TopLevel> atomsWithin(ByteView data, std::size_t start, std::size_t end) {
    end = std::min(end, data.size());
    std::vector<TopLevel> list;
    for (std::size_t position = start; position < end && end - position >= 8;) {
        const auto header = readHeader(data, position, end, 16);
        if (!header) break;
        list.push_back({typeString(data, position + 4), static_cast<std::int64_t>(position),
                        static_cast<std::int64_t>(header->size)});
        position += static_cast<std::size_t>(header->size);
    }
    return list;
}

std::int64_t contentStart(ByteView data, const TopLevel& entry) {
    return entry.start + (u32(data, static_cast<std::size_t>(entry.start)) == 1 ? 16 : 8);
}

AtomPtr parse(ByteView data, std::string_view type, std::size_t start, std::size_t end,
              bool asContainer) {
    return parseNode(data, type, start, end, asContainer, 0, false, false);
}

AtomPtr parseViews(ByteView data, std::string_view type, std::size_t start, std::size_t end,
                   bool asContainer) {
    return parseNode(data, type, start, end, asContainer, 0, false, true);
}

Atom::Atom(std::string type, Bytes payload, std::optional<AtomList> children)
    : type(std::move(type)), payload(std::move(payload)), children(std::move(children)) {}

Bytes Atom::originalBytes() const {
    if (original) return *original;
    if (originalView) return Bytes(originalView->begin(), originalView->end());
    return serialized();
}

AtomPtr Atom::child(std::string_view wanted) const {
    if (!children) return nullptr;
    for (const AtomPtr& node : *children)
        if (node && node->type == wanted) return node;
    return nullptr;
}

AtomPtr Atom::path(std::initializer_list<std::string_view> types) const {
    AtomPtr node;
    const Atom* current = this;
    for (std::string_view type : types) {
        node = current->child(type);
        if (!node) return nullptr;
        current = node.get();
    }
    return node;
}

Bytes Atom::serialized() const {
    Bytes out;
    out.reserve(static_cast<std::size_t>(serializedSize()));
    appendSerialized(out);
    return out;
}

// Checked before anything is written, so an atom too large for a 32-bit size fails at once.
std::uint64_t Atom::serializedSize() const {
    if (typeid(*this) != typeid(Atom)) return serialized().size();
    const auto check = [](std::uint64_t body) {
        if (body + 8 > 0xFFFFFFFFu)
            throw VellumarkError(
                "The metadata is too large to save: an MP4 atom must stay below 4 GB.");
    };
    std::uint64_t body = content().size();
    check(body);
    if (children)
        for (const AtomPtr& node : *children)
            if (node) check(body += node->serializedSize());
    return 4 + fourCC(type).size() + body;
}

// Writes the whole subtree into one buffer instead of copying each child's bytes upwards.
void Atom::appendSerialized(Bytes& out) const {
    if (typeid(*this) != typeid(Atom)) {
        append(out, serialized());
        return;
    }
    const std::size_t at = out.size();
    append(out, be32bytes(0));
    append(out, fourCC(type));
    const std::size_t bodyStart = out.size();
    append(out, content());
    if (children)
        for (const AtomPtr& node : *children)
            if (node) node->appendSerialized(out);
    const Bytes size = be32bytes(static_cast<std::uint32_t>(out.size() - bodyStart + 8));
    std::copy(size.begin(), size.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

RawAtom::RawAtom(Bytes bytes) : Atom("raw ", std::move(bytes)) {}

Bytes RawAtom::serialized() const {
    return payload;
}

} // namespace vellumark::MP4
