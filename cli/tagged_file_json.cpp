/*
 * Builds the JSON object for one file: the common keys first, then the tags, then the state that
 * belongs to the file's own format. Key order is part of the output, because ordered_json prints
 * keys in the order they are first assigned. The same CoverDigests is handed down by reference to
 * the file's cover and to each chapter's cover.
 */
#include "tagged_file_json.h"

#include "mp4/mp4.h"

namespace vellumark::cli {

namespace {

using Json = nlohmann::ordered_json;

Json artworkJson(const std::optional<Artwork>& artwork, CoverDigests& digests) {
    // A missing cover becomes null, so the "artwork" key is there either way.
    if (!artwork) return nullptr;
    Json json;
    json["mime"] = artwork->mime;
    json["size"] = artwork->bytes().size();
    json["sha256"] = digests.digest(*artwork);
    return json;
}

Json chapterJson(const ChapterMark& mark, CoverDigests& digests) {
    Json json;
    json["start"] = mark.start;
    // A chapter without an end keeps its key with null, while a missing url below leaves its key
    // out.
    json["end"] = mark.end ? Json(*mark.end) : Json(nullptr);
    json["title"] = mark.title;
    if (mark.url) json["url"] = *mark.url;
    json["artwork"] = artworkJson(mark.artwork, digests);
    return json;
}

Json tagsJson(const Tags& tags, CoverDigests& digests) {
    Json json;
    // The two tables are parallel: entry i of textNames is the key for the member pointer at entry
    // i of textKeys.
    for (std::size_t i = 0; i < Tags::textNames.size(); ++i)
        json[std::string(Tags::textNames[i])] = tags.*Tags::textKeys[i];
    json["isPodcast"] = tags.isPodcast;
    json["artwork"] = artworkJson(tags.artwork, digests);
    // Assigned before the loop so that a file without chapters prints [] and still has the key.
    json["chapters"] = Json::array();
    for (const ChapterMark& mark : tags.chapters)
        json["chapters"].push_back(chapterJson(mark, digests));
    return json;
}

Json id3Json(const ID3State& state) {
    Json json;
    json["major"] = state.major;
    json["tagRegion"] = state.tagRegion;
    json["hadV1"] = state.hasV1;
    // What a save without --v1 or --no-v1 does: keep the trailer the file has.
    json["writeV1"] = state.hasV1;
    json["rawFrames"] = Json::array();
    for (const RawFrame& frame : state.rawFrames) json["rawFrames"].push_back(frame.id);
    return json;
}

Json mp4Json(const MP4State& state) {
    Json json;
    json["rawItems"] = Json::array();
    // An item's type sits at bytes 4..7, after its size.
    for (const Bytes& item : state.rawItems) json["rawItems"].push_back(MP4::typeString(item, 4));
    json["hasQuickTimeChapters"] = state.hasQuickTimeChapters;
    // No list leaves the key out, while a list with no entries prints [].
    if (state.quickTimeChapters) {
        json["quickTimeChapters"] = Json::array();
        for (const ChapterMark& mark : *state.quickTimeChapters)
            json["quickTimeChapters"].push_back({{"start", mark.start}, {"title", mark.title}});
    }
    return json;
}

} // namespace

Json taggedFileJson(const std::string& file, const TaggedFile& tagged, CoverDigests& digests) {
    Json json;
    json["file"] = file;
    json["format"] = toString(tagged.format);
    json["duration"] = tagged.duration ? Json(*tagged.duration) : Json(nullptr);
    json["tags"] = tagsJson(tagged.tags, digests);
    // Both the format and the optional must agree, so state held for another format is not
    // printed.
    if (tagged.format == AudioFormat::mp3 && tagged.id3) json["id3"] = id3Json(*tagged.id3);
    if (tagged.format == AudioFormat::mp4 && tagged.mp4) json["mp4"] = mp4Json(*tagged.mp4);
    return json;
}

Json failureJson(const std::string& file, const std::string& reason) {
    Json json;
    json["file"] = file;
    json["error"] = reason;
    return json;
}

} // namespace vellumark::cli
