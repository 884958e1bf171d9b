#pragma once

#include "base/bytes.h"
#include "io/byte_source.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::MP4 {

class Atom;
using AtomPtr = std::shared_ptr<Atom>;
using AtomList = std::vector<AtomPtr>;

// The atom types whose content is a sequence of child atoms; every other type is a leaf.
extern const std::array<std::string_view, 10> containers;
bool isContainer(std::string_view type);

// One node of a parsed movie atom. Nodes are shared: the writer changes them in place.
//
// A tree parsed with `parseViews` refers to the parsed bytes instead of copying them: its nodes
// hold `view` and `originalView`, and leave `payload` and `original` empty.
class Atom {
public:
    std::string type;
    // A leaf's content, or the bytes before a container's first child.
    Bytes payload;
    // In a tree of views: `payload` as a part of the parsed bytes.
    std::optional<ByteView> view;
    std::optional<AtomList> children; // present exactly for containers
    // Complete bytes as found, for the items inside "ilst" (not for the items of a list that
    // itself sits inside an item: those are never written back on their own).
    std::optional<Bytes> original;
    std::optional<ByteView> originalView; // in a tree of views: in place of `original`

    explicit Atom(std::string type, Bytes payload = {},
                  std::optional<AtomList> children = std::nullopt);
    virtual ~Atom() = default;

    // A leaf's content or a container's leading bytes: `view` when present, else `payload`.
    ByteView content() const { return view ? *view : ByteView(payload); }
    // The complete bytes as found when they were kept, else the serialized node.
    Bytes originalBytes() const;

    // The first child of that type; null when there is none or this is a leaf.
    AtomPtr child(std::string_view type) const;
    // `child` applied step by step; null as soon as a step finds nothing.
    AtomPtr path(std::initializer_list<std::string_view> types) const;
    template <typename... Types> AtomPtr path(std::string_view first, const Types&... rest) const {
        return path({first, std::string_view(rest)...});
    }

    // Size, type and body, always with a 32-bit size. Throws VellumarkError when the atom
    // would reach 4 GB.
    virtual Bytes serialized() const;

private:
    std::uint64_t serializedSize() const;
    void appendSerialized(Bytes& out) const;
};

// Complete atom bytes, header included, written back exactly as they were found.
class RawAtom : public Atom {
public:
    explicit RawAtom(Bytes bytes);
    Bytes serialized() const override;
};

// One top-level atom of a file; `size` includes the header, after resolving 0 and 1.
struct TopLevel {
    std::string type;
    std::int64_t start = 0;
    std::int64_t size = 0;

    bool operator==(const TopLevel&) const = default;
};

std::uint32_t u32(ByteView data, std::size_t at);
// Four bytes as four Latin-1 characters (0xA9 becomes "©"); "" past the end.
std::string typeString(ByteView data, std::size_t at);
// One byte per character: the low 8 bits of its code point.
Bytes fourCC(std::string_view type);
// True when the buffer is an MP4 container: at least 12 bytes, "ftyp" at offset 4.
bool looksLikeMP4(ByteView data);

// The top-level atoms in file order; the scan ends quietly at the first header that does not fit.
std::vector<TopLevel> topLevel(ByteView data);
// The first top-level atom of that type, found without listing the atoms after it.
std::optional<TopLevel> firstTopLevel(ByteView data, std::string_view type);
std::optional<TopLevel> firstTopLevel(ByteSource& file, std::string_view type);
// The atoms directly inside [start, end) of `data` (the content of a container), in order; the
// list ends quietly at the first header that does not fit.
std::vector<TopLevel> atomsWithin(ByteView data, std::size_t start, std::size_t end);
// Offset of the first content byte of an atom listed by `topLevel` or `atomsWithin` (after a
// 16-byte header when its 32-bit size field is 1).
std::int64_t contentStart(ByteView data, const TopLevel& entry);

// Builds the node for the atom whose content is [start, end). Never fails.
AtomPtr parse(ByteView data, std::string_view type, std::size_t start, std::size_t end,
              bool asContainer);
// The same tree, referring to `data` instead of copying it: `data` must outlive the tree, which
// is for reading only. A read touches large tables and covers without copying them.
AtomPtr parseViews(ByteView data, std::string_view type, std::size_t start, std::size_t end,
                   bool asContainer);

} // namespace vellumark::MP4
