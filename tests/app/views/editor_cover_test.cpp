/*
 * Follows a cover image from raw bytes, a drop or a chosen file to the artwork an ArtworkWell
 * holds and the note it shows. The first tests call the decoding functions directly; the later
 * ones drive a real well, with a fake platform answering the file panel. The well handles an offer
 * asynchronously, so a test waits with settle, or for the offerSettled signal, before it reads the
 * artwork, the note or the buttons. Apart from one HEIC sample on disk, the pictures are generated
 * at the size and in the format each check needs.
 */
#include "editor_test_support.h"
#include "fake_platform.h"
#include "test_support.h"
#include "widgets/artwork_well.h"
#include "widgets/cover_decoding.h"
#include "widgets/heif_image.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace vellumark {
namespace {

using test::buttonNamed;
using test::encodedImage;

const std::filesystem::path heicCover =
    std::filesystem::path(VELLUMARK_TEST_DATA) / "cover-64x48.heic";

// Looks just for FF D8, the marker a JPEG starts with. The size is tested first so that both
// indexes are in range.
bool isJpeg(ByteView bytes) {
    return bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// Waits until the well has taken or turned away what it was offered and shows the result.
void settle(ArtworkWell& well) {
    // Gives up after 200 rounds of 50 ms, about ten seconds. A signal sent between two rounds
    // costs at most one wait, as isBusy is asked again each time.
    for (int i = 0; i < 200 && well.isBusy(); ++i)
        QSignalSpy(&well, &ArtworkWell::previewReady).wait(50);
    // A failed ASSERT leaves this function alone; the calling test goes on to its own checks.
    ASSERT_FALSE(well.isBusy());
}

TEST(CoverFromBytes, KeepsJpegAndPngAndReencodesEveryOtherImage) {
    const Bytes png = encodedImage(20, 10, "PNG");
    const auto fromPng = coverFromBytes(png);
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(test::coverBytes(*fromPng), png);
    EXPECT_EQ(fromPng->mime, "image/png");

    const Bytes jpeg = encodedImage(20, 10, "JPEG");
    EXPECT_EQ(test::coverBytes(*coverFromBytes(jpeg)), jpeg);
    EXPECT_EQ(coverFromBytes(jpeg)->mime, "image/jpeg");

    // Converting may change the encoding but not the picture's dimensions, so all three come out
    // as JPEG at 64 by 48.
    for (const Bytes& other :
         {encodedImage(64, 48, "TIFF"), encodedImage(64, 48, "BMP"), test::readFile(heicCover)}) {
        const auto converted = coverFromBytes(other);
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->mime, "image/jpeg");
        EXPECT_TRUE(isJpeg(converted->bytes()));
        EXPECT_EQ(coverPixelSize(converted->bytes()), QSize(64, 48));
    }
    // The size can be read from the HEIC bytes themselves, not just from the converted JPEG.
    EXPECT_EQ(coverPixelSize(test::readFile(heicCover)), QSize(64, 48));

    const std::string text = "not an image at all";
    // Unreadable and empty input both give an empty result, which callers must test before
    // dereferencing.
    EXPECT_FALSE(coverFromBytes(Bytes(text.begin(), text.end())));
    EXPECT_FALSE(coverFromBytes({}));
}

// Told from the file type box alone, before libheif is opened.
TEST(CoverDecoding, HeifIsToldByItsBrands) {
    using namespace std::string_literals;
    // Builds a box of a big-endian size, "ftyp", the major brand, a four-byte minor version and
    // the compatible brands. The declared size is passed apart from the brands and the bytes are
    // padded to 32, so a case can declare a box that ends before its data.
    const auto box = [](const std::string& brands, std::uint8_t size) {
        Bytes bytes{0, 0, 0, size, 'f', 't', 'y', 'p'};
        bytes.insert(bytes.end(), brands.begin(), brands.end());
        bytes.resize(std::max<std::size_t>(bytes.size(), 32));
        return bytes;
    };
    EXPECT_TRUE(looksLikeHeif(test::readFile(heicCover)));
    // 16 is 8 bytes of header, 4 of major brand and 4 of minor version, so no compatible brands
    // follow. The s suffix keeps the zero bytes, where a plain C string would end.
    EXPECT_TRUE(looksLikeHeif(box("heic\0\0\0\0"s, 16)));
    // The compatible brands fill bytes 16 to 23, with mif1 at 20 to 23, just inside the declared
    // 24.
    EXPECT_TRUE(looksLikeHeif(box("XXXX\0\0\0\0M4A mif1"s, 24))) << "a compatible brand";
    EXPECT_FALSE(looksLikeHeif(box("M4A \0\0\0\0M4A isom"s, 24))) << "audio";
    // The same bytes as above, but a box of 20 ends right before mif1, which must then not count.
    EXPECT_FALSE(looksLikeHeif(box("XXXX\0\0\0\0M4A mif1"s, 20))) << "past the box's end";
    // Ten bytes that declare sixteen: the major brand breaks off after two letters and must not be
    // read further.
    EXPECT_FALSE(looksLikeHeif(Bytes{0, 0, 0, 16, 'f', 't', 'y', 'p', 'h', 'e'})) << "cut short";
    EXPECT_FALSE(looksLikeHeif(encodedImage(8, 8, "JPEG")));
}

TEST(CoverFromBytes, ReencodesAtQualityNinety) {
    // The same picture written by Qt at quality 90 is byte for byte what the well stores.
    const Bytes tiff = encodedImage(32, 32, "TIFF");
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    // Both sides start from the pixels decodeCoverImage gives, so a difference can come from the
    // encoding alone.
    decodeCoverImage(tiff).save(&buffer, "JPEG", 90);
    EXPECT_EQ(test::coverBytes(*coverFromBytes(tiff)), Bytes(expected.begin(), expected.end()));
}

TEST(CoverDecoding, DecodesLargeImagesScaledDown) {
    // The bound applies to the longer side and the other follows in proportion: 2000 × 264 / 3000
    // = 176.
    const QImage scaled = decodeCoverImage(encodedImage(3000, 2000, "JPEG"), 264);
    EXPECT_EQ(scaled.size(), QSize(264, 176));
    EXPECT_EQ(decodeCoverImage(test::readFile(heicCover), 32).size(), QSize(32, 24));
}

TEST(CoverNote, SaysSizeTypeAndWhatIsAmiss) {
    EXPECT_EQ(coverNote({1400, 1400}, "image/png"), "1400×1400 PNG");
    EXPECT_EQ(coverNote({1000, 1000}, "image/jpeg"), "1000×1000 JPEG · under 1400 px");
    // 1400 is the first size that passes; one pixel less already brings the remark.
    EXPECT_EQ(coverNote({1399, 1399}, "image/jpeg"), "1399×1399 JPEG · under 1400 px");
    EXPECT_EQ(coverNote({3000, 2000}, "image/jpeg"), "3000×2000 JPEG · not square");
    // Both too small and not square: just the shape is mentioned.
    EXPECT_EQ(coverNote({300, 200}, "image/png"), "300×200 PNG · not square");
    EXPECT_EQ(coverNote({3000, 3000}, "image/gif"), "3000×3000 JPEG");
    EXPECT_EQ(coverNote({}, "image/png"), "");
}

TEST(ArtworkWell, ShowsTheNoteOfTheCoverAndRemoveOnlyWithACover) {
    FakePlatform platform;
    ArtworkWell well(platform);
    // isVisible is true only inside a shown window, so without this the Remove checks below could
    // not succeed.
    well.show();
    QAbstractButton* removeButton = buttonNamed(well, "Remove");
    ASSERT_TRUE(removeButton);
    EXPECT_FALSE(removeButton->isVisible());

    struct Case {
        Bytes bytes;
        const char* note;
    };
    const Case cases[] = {{encodedImage(1400, 1400, "PNG"), "1400×1400 PNG"},
                          {encodedImage(1000, 1000, "JPEG"), "1000×1000 JPEG · under 1400 px"},
                          {encodedImage(3000, 2000, "JPEG"), "3000×2000 JPEG · not square"}};
    for (const Case& c : cases) {
        well.setArtwork(Artwork(c.bytes));
        settle(well);
        EXPECT_EQ(well.note(), c.note);
        EXPECT_FALSE(well.showsPlaceholder());
        EXPECT_TRUE(removeButton->isVisible());
    }

    const std::string text = "broken";
    // Bytes that can't be decoded still count as a cover: the well shows its placeholder and no
    // note, yet Remove stays so that they can be taken out.
    well.setArtwork(Artwork(Bytes(text.begin(), text.end()), "image/jpeg"));
    settle(well);
    EXPECT_TRUE(well.showsPlaceholder());
    EXPECT_EQ(well.note(), "");
    EXPECT_TRUE(removeButton->isVisible());

    QSignalSpy edited(&well, &ArtworkWell::artworkEdited);
    removeButton->click();
    ASSERT_EQ(edited.size(), 1);
    EXPECT_FALSE(well.artwork());
    EXPECT_FALSE(removeButton->isVisible());
}

TEST(ArtworkWell, TakesTheFirstDroppedFileByTheCoverRules) {
    test::TemporaryFolder folder;
    const Bytes png = encodedImage(50, 50, "PNG");
    test::writeFile(folder / "a.png", png);
    test::writeFile(folder / "b.tiff", encodedImage(60, 60, "TIFF"));
    test::writeFile(folder / "c.jpg", encodedImage(70, 70, "JPEG"));
    const std::string text = "plain text";
    test::writeFile(folder / "notes.txt", Bytes(text.begin(), text.end()));

    FakePlatform platform;
    ArtworkWell well(platform);
    well.show();
    QSignalSpy edited(&well, &ArtworkWell::artworkEdited);

    // The mime data stays owned by the test, which keeps it alive past the drop until the well has
    // settled.
    std::unique_ptr<QMimeData> three(
        test::fileDrop({folder / "a.png", folder / "b.tiff", folder / "c.jpg"}));
    test::dropOn(&well, three.get());
    settle(well);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(test::coverBytes(*well.artwork()),
              png); // kept byte for byte; the other two are ignored
    EXPECT_EQ(well.artwork()->mime, "image/png");
    EXPECT_FALSE(well.isTargeted());

    std::unique_ptr<QMimeData> tiff(test::fileDrop({folder / "b.tiff"}));
    test::dropOn(&well, tiff.get());
    settle(well);
    EXPECT_EQ(well.artwork()->mime, "image/jpeg");
    EXPECT_TRUE(isJpeg(well.artwork()->bytes()));
    EXPECT_EQ(well.note(), "60×60 JPEG · under 1400 px");

    std::unique_ptr<QMimeData> heic(test::fileDrop({heicCover}));
    test::dropOn(&well, heic.get());
    settle(well);
    EXPECT_EQ(well.artwork()->mime, "image/jpeg");
    EXPECT_EQ(well.note(), "64×48 JPEG · not square");

    // A copy, so that the comparison below has the cover as it was before the refused drop.
    const Artwork before = *well.artwork();
    std::unique_ptr<QMimeData> notes(test::fileDrop({folder / "notes.txt"}));
    // Set up before the drop, so a signal sent during it is counted; wait alone would miss one
    // that had already come.
    QSignalSpy settled(&well, &ArtworkWell::offerSettled);
    test::dropOn(&well, notes.get());
    ASSERT_TRUE(settled.size() == 1 || settled.wait(5000));
    EXPECT_EQ(*well.artwork(), before);
    // One edit for each of the PNG, TIFF and HEIC drops; the refused text file adds none.
    EXPECT_EQ(edited.size(), 3);
}

TEST(ArtworkWell, TakesDroppedImageDataAndHighlightsWhileADragIsOver) {
    FakePlatform platform;
    ArtworkWell well(platform);
    well.show();
    QMimeData mime;
    const Bytes jpeg = encodedImage(30, 30, "JPEG");
    // The picture travels as bytes under its mime type, with no file behind it, and must still be
    // kept unchanged.
    mime.setData("image/jpeg", QByteArray(reinterpret_cast<const char*>(jpeg.data()),
                                          static_cast<qsizetype>(jpeg.size())));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(well.isTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&well, &leave);
    EXPECT_FALSE(well.isTargeted());

    test::dropOn(&well, &mime);
    settle(well);
    ASSERT_TRUE(well.artwork());
    EXPECT_EQ(test::coverBytes(*well.artwork()), jpeg);
}

TEST(ArtworkWell, ChooseReadsTheChosenFileAndCancelChangesNothing) {
    test::TemporaryFolder folder;
    const Bytes jpeg = encodedImage(40, 40, "JPEG");
    test::writeFile(folder / "cover.jpg", jpeg);
    FakePlatform platform;
    ArtworkWell well(platform);
    QAbstractButton* choose = buttonNamed(well, "Choose…");
    ASSERT_TRUE(choose);

    choose->click(); // cancelled
    settle(well);
    EXPECT_FALSE(well.artwork());

    platform.filesToOpen = {{test::qPath(folder / "cover.jpg")}};
    choose->click();
    settle(well);
    ASSERT_TRUE(well.artwork());
    EXPECT_EQ(test::coverBytes(*well.artwork()), jpeg);
}

TEST(ArtworkWell, TabReachesChooseBeforeRemove) {
    // Between two fields, as in the editor's form.
    QWidget form;
    // The form owns the fields and the well as their parent, so none of them is deleted here.
    auto* before = new QLineEdit(&form);
    FakePlatform platform;
    auto* well = new ArtworkWell(platform, &form);
    auto* after = new QLineEdit(&form);
    form.show();
    QStringList buttons;
    // The focus chain also holds containers and hidden widgets. The cast passes over what is no
    // push button, and Remove is listed although the well has no cover to remove.
    for (QWidget* next = before->nextInFocusChain(); next != after; next = next->nextInFocusChain())
        if (auto* button = qobject_cast<QPushButton*>(next)) buttons << button->text();
    EXPECT_EQ(buttons, QStringList({"Choose…", "Remove"}));
    (void)well;
}

} // namespace
} // namespace vellumark
