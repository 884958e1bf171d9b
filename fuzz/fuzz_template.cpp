// Any bytes decoded as a template document. A document that decodes must survive encoding
// and decoding again unchanged, and encode to the same bytes the second time.
#include "fuzz_support.h"
#include "template/template.h"

using namespace vellumark;

namespace {

bool sameContent(const Template& a, const Template& b) {
    return a.name == b.name && a.fields == b.fields && a.isPodcast == b.isPodcast &&
           a.artwork == b.artwork;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView data = fuzz::view(bytes, size);
    std::optional<Template> decoded;
    fuzz::acceptingVellumarkErrors([&] { decoded = Template::decode(data); });
    if (!decoded) return 0;

    fuzz::check(fuzz::isValidUTF8(decoded->name), "name is not valid UTF-8");
    for (const auto& [field, value] : decoded->fields) {
        fuzz::check(Tags().field(field).has_value(), "field outside the catalogue: " + field);
        fuzz::check(fuzz::isValidUTF8(value), field + " is not valid UTF-8");
    }

    const Bytes encoded = decoded->encoded();
    std::optional<Template> again;
    if (!fuzz::acceptingVellumarkErrors([&] { again = Template::decode(encoded); }))
        fuzz::fail("an encoded template does not decode");
    fuzz::check(sameContent(*decoded, *again), "template changed through encode and decode");
    fuzz::check(again->encoded() == encoded, "template encoding is not stable");

    // Applying it to an episode and taking it back must keep the show-level fields it holds.
    Tags tags;
    again->apply(tags);
    const Template back = Template::from(tags, again->name);
    for (const auto& [field, value] : again->fields)
        if (!Template::isEpisodeField(field) && !value.empty())
            fuzz::check(back.fields.count(field) && back.fields.at(field) == value,
                        "applied field not taken back: " + field);
    return 0;
}
