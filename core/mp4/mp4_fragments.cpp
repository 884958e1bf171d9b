// The absolute offsets in the movie fragments of a file, moved with the media they point at.
#include "mp4/mp4.h"

#include <algorithm>

namespace vellumark::MP4 {

namespace {

constexpr std::uint32_t baseDataOffsetPresent = 0x000001;

Bytes bigEndian(std::uint64_t value, std::size_t width) {
    Bytes out(width);
    for (std::size_t i = 0; i < width; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    return out;
}

class FragmentOffsets {
public:
    FragmentOffsets(ByteView original, std::int64_t by, std::int64_t after)
        : original_(original), by_(by), after_(after) {}

    // A "moof" or "mfra" at the top level; anything else has no fragment offsets.
    void add(const TopLevel& atom) {
        if (atom.type == "moof")
            for (const TopLevel& fragment : children(atom, "traf"))
                for (const TopLevel& header : children(fragment, "tfhd")) addTrackHeader(header);
        if (atom.type == "mfra")
            for (const TopLevel& table : children(atom, "tfra")) addRandomAccessTable(table);
    }

    std::vector<FilePieces::Patch> patches;

private:
    std::vector<TopLevel> children(const TopLevel& parent, std::string_view type) const {
        std::vector<TopLevel> found = atomsWithin(original_, contentOf(parent), endOf(parent));
        std::erase_if(found, [&](const TopLevel& child) { return child.type != type; });
        return found;
    }
    std::size_t contentOf(const TopLevel& atom) const {
        return static_cast<std::size_t>(contentStart(original_, atom));
    }
    static std::size_t endOf(const TopLevel& atom) {
        return static_cast<std::size_t>(atom.start + atom.size);
    }

    // Version and flags, track ID, then the 64-bit base data offset when the flags say so.
    // Without it the track's data offsets count from the fragment and move with it.
    void addTrackHeader(const TopLevel& header) {
        const std::size_t at = contentOf(header);
        if (at + 16 > endOf(header) || (be32(original_, at) & baseDataOffsetPresent) == 0) return;
        const std::uint64_t base = be64(original_, at + 8);
        if (const std::uint64_t moved = movedOffset(base, by_, after_); moved != base)
            patches.push_back({at + 8, bigEndian(moved, 8)});
    }

    // Version and flags, track ID, the field sizes of an entry, the entry count; each entry a
    // time and a fragment offset (64-bit in version 1, else 32-bit), then three numbers of
    // 1 to 4 bytes. Only the entries the atom holds completely are read.
    void addRandomAccessTable(const TopLevel& table) {
        const std::size_t at = contentOf(table), end = endOf(table);
        if (at + 16 > end) return;
        const std::size_t width = original_[at] == 1 ? 8 : 4;
        const std::uint32_t sizes = be32(original_, at + 8);
        const std::size_t entry =
            2 * width + ((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3) + 3;
        const std::size_t first = at + 16;
        const std::size_t count =
            std::min<std::size_t>(be32(original_, at + 12), (end - first) / entry);
        Bytes entries(original_.begin() + static_cast<std::ptrdiff_t>(first),
                      original_.begin() + static_cast<std::ptrdiff_t>(first + count * entry));
        bool changed = false;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t field = k * entry + width;
            const std::uint64_t offset = width == 8 ? be64(entries, field) : be32(entries, field);
            const std::uint64_t moved = movedOffset(offset, by_, after_);
            if (moved == offset) continue;
            if (width == 4 && moved > 0xFFFFFFFF) failOffsetOverflow();
            const Bytes bytes = bigEndian(moved, width);
            std::copy(bytes.begin(), bytes.end(),
                      entries.begin() + static_cast<std::ptrdiff_t>(field));
            changed = true;
        }
        if (changed) patches.push_back({first, std::move(entries)});
    }

    ByteView original_;
    std::int64_t by_;
    std::int64_t after_;
};

} // namespace

std::vector<FilePieces::Patch> movedFragmentOffsets(ByteView original,
                                                    const std::vector<TopLevel>& atoms,
                                                    std::int64_t by, std::int64_t after) {
    FragmentOffsets offsets(original, by, after);
    for (const TopLevel& atom : atoms) offsets.add(atom);
    return std::move(offsets.patches);
}

} // namespace vellumark::MP4
