/*
 * Checks that decodePictureFile gives back an invalid image for truncated, bit-flipped, oversized,
 * non-picture, empty, missing and directory inputs, and gives back whole PNG and JPEG files at
 * their real size. PictureScratch gives each test its own temporary folder, which is removed when
 * the test ends. encoded() draws a 64 x 48 gradient and writes it with a JUCE image format to
 * produce the source bytes. Each test writes whole or damaged copies of those bytes into the
 * folder and decodes every file from disk.
 */
#include <gtest/gtest.h>

#include "editor/PictureFile.h"

#include <vector>

// Damaged background pictures must decode to nothing: JUCE's decoders crash on some of
// them, and a saved picture is decoded at every start of the window.

namespace halvix
{

namespace
{
    struct PictureScratch
    {
        // The folder member is initialised first with a fresh temporary path, and that path is
        // then created as a directory.
        PictureScratch() { folder.createDirectory(); }
        // Deletes every file the test wrote, together with the folder.
        ~PictureScratch() { folder.deleteRecursively(); }

        juce::File write (const juce::String& name, const void* data, size_t size) const
        {
            const auto file = folder.getChildFile (name);
            // Writes exactly size bytes, so a size smaller than the buffer leaves a truncated
            // copy.
            file.replaceWithData (data, size);
            return file;
        }

        juce::File folder { juce::File::createTempFile ("halvix_pictures") };
    };

    juce::MemoryBlock encoded (juce::ImageFileFormat& format)
    {
        // The final argument clears the image before drawing, so every pixel has a defined value
        // before the gradient fills it.
        juce::Image image (juce::Image::RGB, 64, 48, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colours::teal, 0, 0, juce::Colours::orange, 64, 48, false));
        g.fillAll();

        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
} // namespace

TEST (PictureFile, WholePicturesDecodeAndDamagedOnesGiveNoPicture)
{
    PictureScratch scratch;
    juce::PNGImageFormat pngFormat;
    juce::JPEGImageFormat jpegFormat;

    struct Format
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // Each format's bytes are encoded once and then reused for the whole file and for every
    // truncated copy.
    const Format formats[] = { { "png", encoded (pngFormat) }, { "jpg", encoded (jpegFormat) } };

    for (const auto& format : formats)
    {
        const auto size = format.bytes.getSize();
        const auto whole = decodePictureFile (scratch.write (juce::String ("whole.") + format.name, format.bytes.getData(), size));
        ASSERT_TRUE (whole.isValid()) << format.name;
        EXPECT_EQ (whole.getWidth(), 64);
        EXPECT_EQ (whole.getHeight(), 48);

        // Cut inside the signature, the header, the image data and just before the end.
        for (const auto cut : { (size_t) 6, (size_t) 20, (size_t) 40, size / 2, size - 1 })
        {
            // The cut length is part of the file name, so each truncated copy gets its own file,
            // for example "cut_20.png".
            const auto file = scratch.write (juce::String ("cut_") + juce::String ((int) cut) + "." + format.name, format.bytes.getData(), cut);
            EXPECT_FALSE (decodePictureFile (file).isValid()) << format.name << " cut to " << cut << " of " << size << " bytes";
        }
    }

    // A flipped bit anywhere in a PNG breaks a chunk's checksum.
    auto flipped = formats[0].bytes;
    // XOR with 0x10 flips a single bit in the middle byte of the PNG and leaves its length
    // unchanged.
    static_cast<char*> (flipped.getData())[flipped.getSize() / 2] ^= 0x10;
    EXPECT_FALSE (decodePictureFile (scratch.write ("flipped.png", flipped.getData(), flipped.getSize())).isValid());
}

TEST (PictureFile, OddFilesGiveNoPicture)
{
    PictureScratch scratch;

    // A whole, well-formed PNG of 100000 x 100000 pixels: 40 GB to decode.
    const unsigned char huge[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0, 0x08, 0x02, 0x00, 0x00, 0x00, 0x27, 0x30, 0x9c, 0x9f, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0xf6, 0x17, 0x38, 0x55, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };
    const char text[] = "not a picture at all";

    struct Case
    {
        const char* name;
        const void* data;
        size_t size;
    };
    const Case cases[] = {
        { "huge.png", huge, sizeof (huge) },
        { "text.png", text, sizeof (text) },
        { "empty.jpg", text, 0 },
    };

    // The empty case passes a size of 0, so an empty file is written and none of the text is used.
    for (const auto& c : cases)
        EXPECT_FALSE (decodePictureFile (scratch.write (c.name, c.data, c.size)).isValid()) << c.name;

    // A path that was never written must also decode to nothing.
    EXPECT_FALSE (decodePictureFile (scratch.folder.getChildFile ("missing.png")).isValid());
    // The scratch folder itself is a directory, not a file.
    EXPECT_FALSE (decodePictureFile (scratch.folder).isValid());
}

} // namespace halvix
