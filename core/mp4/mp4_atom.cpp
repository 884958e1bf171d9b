#include "id3/id3.h"
#include "mp4/mp4.h"

namespace vellumark::MP4 {

std::uint32_t u32(ByteView data, std::size_t at) { return be32(data, at); }

std::string typeString(ByteView data, std::size_t at) {
    if (!fits(data, at, 4)) return {};
    return ID3::latin1(data.subspan(at, 4));
}

bool looksLikeMP4(ByteView data) { return data.size() >= 12 && typeString(data, 4) == "ftyp"; }

} // namespace vellumark::MP4
