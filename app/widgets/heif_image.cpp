/*
 * Reads HEIF pictures through libheif, which is loaded at run time, so the program also starts
 * where the library is absent. looksLikeHeif is a cheap test on the first bytes and needs no
 * library. Decoding and measuring both fetch the shared function table, open the primary image in
 * a guard object and give an empty result if either step fails. The guard frees libheif's objects
 * on each way out.
 */
#include "widgets/heif_image.h"

#include <array>
#include <dlfcn.h>
#include <libheif/heif.h>
#include <memory>
#include <string_view>

namespace vellumark {

namespace {

// The functions of libheif we call, looked up once.
struct HeifLibrary {
    // decltype takes the signatures from libheif's header without linking to its functions, so a
    // call through these pointers is still type-checked.
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryImageHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;

    // The cast cannot check that the name belongs to the member; a wrong pairing compiles and
    // fails when called.
    template <typename Function> bool find(void* library, Function& function, const char* name) {
        function = reinterpret_cast<Function>(::dlsym(library, name));
        return function != nullptr;
    }

    // Null when the library or one of its functions is missing. Never closed: its decoders
    // stay loaded for the next picture.
    static const HeifLibrary* opened() {
        // Initialised once even when several threads arrive together. A failure is kept too: if
        // the library is missing at the first picture, it is not looked for again until the
        // program restarts.
        static const std::unique_ptr<HeifLibrary> library = open();
        return library.get();
    }

    static std::unique_ptr<HeifLibrary> open() {
        // RTLD_NOW resolves the library's undefined functions here, so a broken installation shows
        // up as a failed open and not in the middle of a decoding. RTLD_LOCAL keeps its symbols
        // from serving libraries loaded later.
        void* handle = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        auto library = std::make_unique<HeifLibrary>();
        HeifLibrary& l = *library;
        // Stops at the first name not found; an incomplete table is thrown away, so callers need
        // not test single functions.
        const bool complete =
            l.find(handle, l.contextAlloc, "heif_context_alloc") &&
            l.find(handle, l.contextFree, "heif_context_free") &&
            l.find(handle, l.readFromMemory, "heif_context_read_from_memory_without_copy") &&
            l.find(handle, l.primaryImageHandle, "heif_context_get_primary_image_handle") &&
            l.find(handle, l.handleRelease, "heif_image_handle_release") &&
            l.find(handle, l.handleWidth, "heif_image_handle_get_width") &&
            l.find(handle, l.handleHeight, "heif_image_handle_get_height") &&
            l.find(handle, l.decodeImage, "heif_decode_image") &&
            l.find(handle, l.imageRelease, "heif_image_release") &&
            l.find(handle, l.planeReadonly, "heif_image_get_plane_readonly") &&
            l.find(handle, l.imageWidth, "heif_image_get_width") &&
            l.find(handle, l.imageHeight, "heif_image_get_height");
        return complete ? std::move(library) : nullptr;
    }
};

// The file's context and its primary image's handle, both released on the way out.
struct PrimaryImage {
    // A reference, so the table must outlive this object; the one from opened() lasts until the
    // program ends.
    const HeifLibrary& library;
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;

    PrimaryImage(const HeifLibrary& heif, ByteView bytes) : library(heif) {
        context = heif.contextAlloc();
        if (!context) return;
        // The bytes are read in place, so they must stay valid as long as this object. On failure
        // the handle stays null, which is what callers test, and the destructor still frees the
        // context.
        if (heif.readFromMemory(context, bytes.data(), bytes.size(), nullptr).code != heif_error_Ok)
            return;
        heif_image_handle* primary = nullptr;
        if (heif.primaryImageHandle(context, &primary).code == heif_error_Ok) handle = primary;
    }
    ~PrimaryImage() {
        // The handle came from the context, so it goes first.
        if (handle) library.handleRelease(handle);
        if (context) library.contextFree(context);
    }
    // A copy would release the same handle and context twice.
    PrimaryImage(const PrimaryImage&) = delete;
    PrimaryImage& operator=(const PrimaryImage&) = delete;
};

} // namespace

bool looksLikeHeif(ByteView bytes) {
    constexpr std::array<std::string_view, 12> brands{"heic", "heix", "heim", "heis",
                                                      "hevc", "hevx", "hevm", "hevs",
                                                      "mif1", "msf1", "avif", "avis"};
    const auto text = [&](std::size_t at) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, 4);
    };
    // The size is tested first because text() reads four bytes without a check of its own. Sixteen
    // bytes hold the box size, "ftyp", the major brand and the minor version.
    if (bytes.size() < 16 || text(4) != "ftyp") return false;
    // The box size is big-endian: the bytes 0, 0, 0, 24 give 24.
    const std::size_t boxSize = std::size_t(bytes[0]) << 24 | std::size_t(bytes[1]) << 16 |
                                std::size_t(bytes[2]) << 8 | std::size_t(bytes[3]);
    // A box may claim more than there is, so the end is capped at the bytes given. With an end of
    // 24 the brands at 8, 16 and 20 are compared; with one below 12 none is, and the answer is no.
    const std::size_t end = std::min(boxSize, bytes.size());
    // The major brand at 8, then the compatible brands from 16 (the minor version between).
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)
        if (std::ranges::find(brands, text(at)) != brands.end()) return true;
    return false;
}

QImage decodeHeif(ByteView bytes) {
    const HeifLibrary* heif = HeifLibrary::opened();
    if (!heif) return {};
    const PrimaryImage source(*heif, bytes);
    if (!source.handle) return {};
    heif_image* decoded = nullptr;
    // Interleaved RGBA puts all four channels in one plane, in the byte order of Format_RGBA8888
    // below, so no conversion is needed.
    if (heif->decodeImage(source.handle, &decoded, heif_colorspace_RGB,
                          heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return {};
    // Owned from here on, so the early return below releases it too. Being declared after the
    // source, it is released before the handle and the context.
    std::unique_ptr<heif_image, decltype(heif->imageRelease)> image(decoded, heif->imageRelease);
    int stride = 0;
    // The stride is the distance in bytes between rows and may be more than four times the width,
    // so it is passed on to QImage, not computed.
    const std::uint8_t* pixels =
        heif->planeReadonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif->imageWidth(image.get(), heif_channel_interleaved);
    const int height = heif->imageHeight(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) return {};
    // This QImage merely points into libheif's plane, which is released on return; copy() gives
    // the result pixels of its own.
    return QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
}

// Asks the handle, which knows the size from the file's structure, so no pixels are decoded.
QSize heifPixelSize(ByteView bytes) {
    const HeifLibrary* heif = HeifLibrary::opened();
    if (!heif) return {};
    const PrimaryImage source(*heif, bytes);
    if (!source.handle) return {};
    return {heif->handleWidth(source.handle), heif->handleHeight(source.handle)};
}

} // namespace vellumark
