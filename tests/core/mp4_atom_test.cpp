/*
 * Checks how MP4 atoms are read from bytes into a tree and written back. Builder helpers make the
 * input, the parser turns it into nodes, and serialized() is compared with the bytes expected,
 * which are the input itself when it is well formed and uses plain 32-bit sizes. Other tests cover
 * bounded reads, the list of top-level atoms, malformed and very deep nesting, trees that refer to
 * the caller's buffer, and nodes built by hand.
 */
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test;
using namespace vellumark::test::mp4;

namespace {

// Parses a buffer that holds exactly one atom. The type is read at offset 4 and the content is
// taken from 8 to the end of the buffer, so the outer atom must have the short 8-byte header;
// atoms with a 64-bit size can be tested as children.
MP4::AtomPtr parseWhole(const Bytes& atomBytes, bool asContainer = false) {
    return MP4::parse(atomBytes, MP4::typeString(atomBytes, 4), 8, atomBytes.size(), asContainer);
}

std::vector<std::string> childTypes(const MP4::Atom& atom) {
    std::vector<std::string> types;
    // value() throws on a leaf, so a node that was wrongly not parsed as a container fails the
    // test instead of being read as an empty list.
    for (const auto& child : atom.children.value()) types.push_back(child->type);
    return types;
}

} // namespace

// Reads that do not fit return 0 or an empty string instead of failing, so a caller cannot tell a
// short buffer from a stored zero. Type bytes map one to one to code points: 0xA9 becomes U+00A9,
// two bytes in UTF-8, and fourCC turns it back into one. U+0100 has no such byte and comes out as
// 0x00.
TEST(MP4Bytes, ReadsAreBoundedAndTypesAreLatin1) {
    const Bytes bytes = {0xA9, 'n', 'a', 'm', 0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(MP4::typeString(bytes, 0), "\u00A9nam");
    EXPECT_EQ(MP4::u32(bytes, 4), 0x102u);
    EXPECT_EQ(MP4::u32(bytes, 5), 0u); // three bytes left
    EXPECT_EQ(MP4::typeString(bytes, 5), "");
    EXPECT_EQ(MP4::u32(bytes, 100), 0u);
    EXPECT_EQ(MP4::fourCC("\u00A9nam"), Bytes({0xA9, 'n', 'a', 'm'}));
    EXPECT_EQ(MP4::fourCC("ab"), bytesOf("ab")); // neither filled up nor cut
    EXPECT_EQ(MP4::fourCC("\u0100x"), Bytes({0x00, 'x'}));
}

TEST(MP4Bytes, LooksLikeMP4OnlyWithFtypAtOffsetFour) {
    // Twelve bytes is the shortest input accepted: size, "ftyp" and a four-character brand. One
    // byte less is refused, and so is a file in which another atom comes first.
    const Bytes twelve = concat({be32(12), bytesOf("ftypM4A ")});
    EXPECT_TRUE(MP4::looksLikeMP4(twelve));
    EXPECT_FALSE(MP4::looksLikeMP4(Bytes(twelve.begin(), twelve.end() - 1)));
    EXPECT_FALSE(MP4::looksLikeMP4({}));
    EXPECT_FALSE(MP4::looksLikeMP4(concat({be32(12), bytesOf("FTYPM4A ")})));
    EXPECT_FALSE(MP4::looksLikeMP4(concat({atom("free", {}), twelve})));
}

TEST(MP4TopLevel, ResolvesSizesAndStopsAtTheFirstBadHeader) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<MP4::TopLevel> expected;
    };
    const Bytes head = concat({ftyp(), atom("free", Bytes(4, 0))}); // 24 + 12 bytes
    const std::int64_t h = static_cast<std::int64_t>(head.size());
    const std::vector<MP4::TopLevel> first = {{"ftyp", 0, 24}, {"free", 24, 12}};
    // Appends to a copy, so the shared prefix stays the same for each case.
    auto plus = [&](MP4::TopLevel last) {
        auto list = first;
        list.push_back(last);
        return list;
    };
    // Expected sizes include the header: 8 + 10 = 18 for a plain atom, 16 + 5 = 21 with a 64-bit
    // size. A size of 0 resolves to the bytes left, 8 + 30 = 38. When a header is bad, the atoms
    // before it are still returned.
    const Case cases[] = {
        {"plain", concat({head, atom("mdat", Bytes(10, 1))}), plus({"mdat", h, 18})},
        {"size 0 runs to the end", concat({head, be32(0), bytesOf("mdat"), Bytes(30, 1)}),
         plus({"mdat", h, 38})},
        {"large size", concat({head, largeAtom("mdat", Bytes(5, 1))}), plus({"mdat", h, 21})},
        {"large size 0 runs to the end",
         concat({head, be32(1), bytesOf("mdat"), be64(0), Bytes(7, 1)}), plus({"mdat", h, 23})},
        {"cut short", concat({head, be32(100), bytesOf("mdat"), Bytes(10, 1)}), first},
        {"size below 8", concat({head, be32(7), bytesOf("mdat"), Bytes(10, 1)}), first},
        {"large header cut", concat({head, be32(1), bytesOf("mdat"), Bytes(7, 0)}), first},
        {"large size past the end", concat({head, be32(1), bytesOf("mdat"), be64(1), Bytes(9, 0)}),
         first},
        {"fewer than 8 bytes left", concat({head, Bytes(7, 0)}), first},
    };
    for (const Case& c : cases) EXPECT_EQ(MP4::topLevel(c.file), c.expected) << c.name;
}

// A "meta" atom may or may not carry four bytes of version and flags before its children. When
// present they are kept as the payload of the container, so both forms serialise back to exactly
// what was read.
TEST(MP4Parse, MetaVersionAndFlagsPrefix) {
    const Bytes hdlr = atom("hdlr", Bytes(25, 0));
    const Bytes withPrefix = atom("meta", concat({be32(0), hdlr, container("ilst", {})}));
    const Bytes withoutPrefix = atom("meta", concat({hdlr, container("ilst", {})}));

    auto meta = parseWhole(withPrefix);
    EXPECT_EQ(meta->payload, Bytes(4, 0));
    EXPECT_EQ(childTypes(*meta), (std::vector<std::string>{"hdlr", "ilst"}));
    EXPECT_EQ(meta->serialized(), withPrefix);

    meta = parseWhole(withoutPrefix);
    EXPECT_TRUE(meta->payload.empty());
    EXPECT_EQ(childTypes(*meta), (std::vector<std::string>{"hdlr", "ilst"}));
    EXPECT_EQ(meta->serialized(), withoutPrefix);

    // Eleven content bytes are too few for version and flags plus a child header.
    const Bytes eleven = atom("meta", concat({be32(11), bytesOf("free"), Bytes(3, 0)}));
    meta = parseWhole(eleven);
    EXPECT_TRUE(meta->payload.empty());
    EXPECT_EQ(childTypes(*meta), std::vector<std::string>{"free"});
    EXPECT_EQ(meta->serialized(), eleven);
}

TEST(MP4Parse, ItemsInsideIlstAreContainersWithTheirOriginalBytes) {
    const Bytes title = textItem("\xA9nam", "Hi");
    // An unknown type on purpose: being a direct child of "ilst" makes an atom an item, not its
    // name.
    const Bytes odd = container("abcd", {atom("mean", bytesOf("x")), atom("name", bytesOf("y")),
                                         atom("data", Bytes(9, 2))});
    const Bytes ilst = container("ilst", {title, odd});
    const auto list = parseWhole(ilst);

    ASSERT_EQ(list->children->size(), 2u);
    const auto& nam = list->children->at(0);
    EXPECT_EQ(nam->type, "\u00A9nam");
    // An item keeps its complete bytes, header included, next to its parsed children; the children
    // themselves do not.
    EXPECT_EQ(nam->original, title);
    ASSERT_TRUE(nam->child("data"));
    EXPECT_FALSE(nam->child("data")->children);
    EXPECT_FALSE(nam->child("data")->original);
    EXPECT_EQ(nam->child("data")->payload, concat({be32(1), be32(0), bytesOf("Hi")}));

    const auto& other = list->children->at(1);
    EXPECT_EQ(other->original, odd);
    EXPECT_EQ(childTypes(*other), (std::vector<std::string>{"mean", "name", "data"}));
    EXPECT_EQ(list->serialized(), ilst);

    // Outside "ilst" the same type is a leaf.
    const auto leaf = parseWhole(odd);
    EXPECT_FALSE(leaf->children);
    EXPECT_FALSE(leaf->original);
}

TEST(MP4Parse, MalformedChildEndsTheWalkAndTheRestIsDropped) {
    const Bytes kept = atom("free", Bytes(3, 7));
    // A size of 4 is smaller than the header it belongs to, so the next atom cannot be located.
    // The valid "free" after it is lost too, and the parent is written with a size that covers the
    // kept child alone.
    const Bytes udta = concat({kept, be32(4), bytesOf("junk"), atom("free", {})});
    const auto node = parseWhole(atom("udta", udta));
    EXPECT_EQ(childTypes(*node), std::vector<std::string>{"free"});
    EXPECT_EQ(node->serialized(), atom("udta", kept));

    // Trailing bytes too short for a header, a child overrunning its parent, a large size
    // below the 16-byte header: each ends the walk the same way.
    for (const Bytes& tail : {Bytes(7, 0), concat({be32(50), bytesOf("free")}),
                              concat({be32(1), bytesOf("free"), be64(15)})}) {
        const auto cut = parseWhole(atom("udta", concat({kept, tail})));
        EXPECT_EQ(cut->serialized(), atom("udta", kept));
    }
}

// Output uses the 32-bit size whatever form was read. The child here shrinks from 16 + 5 to 8 + 5
// bytes and the parent's size follows, so such input does not come back byte for byte.
TEST(MP4Parse, SizeFormsAreNormalisedOnSerialisation) {
    const Bytes leaf = atom("free", Bytes(5, 1));
    const auto large = parseWhole(container("udta", {largeAtom("free", Bytes(5, 1))}));
    EXPECT_EQ(large->serialized(), container("udta", {leaf}));

    const auto zero =
        parseWhole(container("udta", {concat({be32(0), bytesOf("free"), Bytes(5, 1)})}));
    EXPECT_EQ(zero->serialized(), container("udta", {leaf}));

    // A large size of 0 runs to the end of the parent as well.
    const auto largeZero =
        parseWhole(container("udta", {concat({be32(1), bytesOf("free"), be64(0), Bytes(5, 1)})}));
    EXPECT_EQ(largeZero->serialized(), container("udta", {leaf}));
}

TEST(MP4Parse, WholeMovieRoundTripsAndPathsFindNodes) {
    const Bytes moov = movie(
        {mvhd(600, 6000),
         track(7, 1000, container("stbl", {stts({{1, 5}})}),
               container("tref", {atom("chap", be32(2))})),
         metadata({textItem("\xA9nam", "T"), item("trkn", 0, Bytes(8, 0))}, {chpl({{0, "A"}})})});
    const auto root = parseWhole(moov);
    EXPECT_EQ(root->serialized(), moov);
    ASSERT_TRUE(root->path("udta", "meta", "ilst"));
    EXPECT_EQ(root->path("udta", "meta", "ilst")->children->size(), 2u);
    // Four bytes of version and flags, four of entry count and one entry of eight.
    EXPECT_EQ(root->path("trak", "mdia", "minf", "stbl", "stts")->payload.size(), 16u);
    EXPECT_EQ(root->path("udta", "chpl")->type, "chpl");
    // A missing step gives null, whether it is the last one or the first, so callers can ask for a
    // deep path without checking each level.
    EXPECT_FALSE(root->path("udta", "nope"));
    EXPECT_FALSE(root->path("nope", "meta"));
    EXPECT_FALSE(root->child("mvhd")->child("anything")); // a leaf has no children
    EXPECT_EQ(root->path({"trak"}), root->child("trak"));
}

TEST(MP4Parse, ViewTreesReferToTheParsedBytesAndSerialiseTheSame) {
    const Bytes title = textItem("\xA9nam", "T");
    const Bytes moov = movie({mvhd(600, 6000), track(7, 1000, container("stbl", {stts({{1, 5}})})),
                              metadata({title}, {chpl({{0, "A"}})})});
    const auto copies = parseWhole(moov);
    // The tree refers to moov instead of copying it, so moov must outlive the tree and stay
    // unchanged.
    const auto views = MP4::parseViews(moov, "moov", 8, moov.size(), false);
    EXPECT_EQ(views->serialized(), moov);

    const auto inside = [&](ByteView part) {
        return part.data() >= moov.data() && part.data() + part.size() <= moov.data() + moov.size();
    };
    const auto table = views->path("trak", "mdia", "minf", "stbl", "stts");
    // In a view tree payload stays empty and content() has to be used; reading payload here would
    // look like an empty atom.
    EXPECT_TRUE(table->payload.empty());
    EXPECT_TRUE(inside(table->content()));
    EXPECT_TRUE(std::ranges::equal(table->content(),
                                   copies->path("trak", "mdia", "minf", "stbl", "stts")->payload));
    EXPECT_TRUE(std::ranges::equal(views->path("udta", "meta")->content(), Bytes(4, 0)));

    const auto item = views->path("udta", "meta", "ilst", "\u00A9nam");
    ASSERT_TRUE(item);
    // The item's bytes are held as a view instead of a copy, and originalBytes() returns them in
    // either case.
    EXPECT_FALSE(item->original);
    EXPECT_TRUE(inside(*item->originalView));
    EXPECT_EQ(item->originalBytes(), title);
}

TEST(MP4Parse, DeepNestingIsKeptAsALeafBeyondTheLimit) {
    // Deep enough to overflow the stack if every level were walked.
    constexpr std::uint32_t levels = 200000;
    Bytes nested;
    nested.reserve(8 * levels + 8);
    // Level i holds the levels below it plus the final 8-byte "free", so its size is 8 * (levels -
    // i) + 8: 1600008 for the outermost, 16 for the innermost.
    for (std::uint32_t i = 0; i < levels; ++i)
        append(nested, concat({be32(8 * (levels - i) + 8), bytesOf("udta")}));
    append(nested, atom("free", {}));
    const auto root = parseWhole(nested);
    // Past the depth limit the rest is carried as plain content, so nothing is lost although it is
    // not walked.
    EXPECT_EQ(root->serialized(), nested);
}

TEST(MP4Atom, RawAtomsAndBuiltNodesSerialise) {
    const Bytes anything = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};
    // A raw atom is written without a header of its own, so the bytes given to it must already be
    // complete.
    EXPECT_EQ(MP4::RawAtom(anything).serialized(), anything);
    EXPECT_EQ(MP4::RawAtom(anything).type, "raw ");

    // The parent counts the five raw bytes and the 8-byte header of the empty item: 8 + 5 + 8 =
    // 21. An empty list still makes a container, whereas an atom built from a type alone is a
    // leaf.
    auto list = std::make_shared<MP4::Atom>(
        "ilst", Bytes{},
        MP4::AtomList{std::make_shared<MP4::RawAtom>(anything),
                      std::make_shared<MP4::Atom>("\u00A9nam", Bytes{}, MP4::AtomList{})});
    EXPECT_EQ(list->serialized(), concat({be32(8 + 5 + 8), bytesOf("ilst"), anything, be32(8),
                                          Bytes{0xA9}, bytesOf("nam")}));
    EXPECT_FALSE(MP4::Atom("free").children);
}

TEST(MP4Atom, TooLargeToSerialiseFailsWithoutBuildingTheBytes) {
    // 64 KiB shared 256 times, shared 256 times again: 4 GB in the tree's view.
    auto leaf = std::make_shared<MP4::Atom>("free", Bytes(1 << 16, 0));
    // The list repeats one pointer, so the tree costs little memory while its serialised size is
    // counted 256 times over. Here that is 16779272 bytes, which still fits; 256 of those exceed
    // the 4294967295 a 32-bit size can hold.
    auto middle = std::make_shared<MP4::Atom>("udta", Bytes{}, MP4::AtomList(256, leaf));
    MP4::Atom top("moov", Bytes{}, MP4::AtomList(256, middle));
    // The size has to be worked out before any bytes are joined, otherwise this would allocate
    // about 4 GB before it throws.
    EXPECT_THROW(top.serialized(), VellumarkError);
    EXPECT_EQ(middle->serialized().size(), 8u + 256u * ((1u << 16) + 8u));
}
