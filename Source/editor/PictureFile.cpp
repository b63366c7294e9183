/*
 * Loads a background picture file and checks that a PNG or JPEG is structurally whole before JUCE
 * decodes it. decodePictureFile caps the file size, reads the bytes and probes them with JUCE's
 * PNG and JPEG format checks. Bytes that look like one of these formats must then pass the
 * matching walk: isWholePng checks chunk lengths, checksums, the header and the closing IEND,
 * while isWholeJpeg checks marker segments up to the scan and then looks for an end marker. Bytes
 * in any other format go to JUCE's loader unchecked.
 */
#include "PictureFile.h"

#include <cstdint>
#include <cstring>
#include <zlib.h>

namespace halvix
{

namespace
{
    std::uint32_t readBigEndian32 (const std::uint8_t* p)
    {
        // For example, bytes 00 00 01 02 give 258.
        return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
    }

    // The CRC-32 that PNG chunks carry is zlib's.
    std::uint32_t crc32Of (const std::uint8_t* data, size_t size)
    {
        // Starting from 0 gives the plain CRC of the span; PNG's CRC covers the chunk type and
        // body but not the length.
        return static_cast<std::uint32_t> (crc32_z (0, data, size));
    }

    bool isValidPngHeader (const std::uint8_t* ihdr)
    {
        const auto width = readBigEndian32 (ihdr);
        const auto height = readBigEndian32 (ihdr + 4);
        const int bitDepth = ihdr[8];
        const int colourType = ihdr[9];

        // The 64-bit product below cannot overflow: 8192 x 8192 is exactly kMaxPicturePixels and
        // passes, while 8193 x 8192 is rejected.
        if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
            return false;
        if ((juce::int64) width * (juce::int64) height > kMaxPicturePixels)
            return false;

        // The bit depths each colour type allows.
        switch (colourType)
        {
            case 0:
                return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
            case 3:
                return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
            case 2:
            case 4:
            case 6:
                return bitDepth == 8 || bitDepth == 16;
            default:
                return false;
        }
    }
} // namespace

bool isWholePng (const void* data, size_t size)
{
    static constexpr std::uint8_t kSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    if (size < sizeof (kSignature) || std::memcmp (bytes, kSignature, sizeof (kSignature)) != 0)
        return false;

    size_t pos = sizeof (kSignature);
    bool first = true, anyImageData = false;

    // A chunk is a length, a type, a body and a CRC, so it takes 12 bytes plus its body; running
    // out of bytes without reaching IEND ends in false.
    while (size - pos >= 12)
    {
        const auto length = readBigEndian32 (bytes + pos);
        // Comparing against what remains, rather than adding the length to pos, keeps a huge
        // length from wrapping around.
        if (length > size - pos - 12)
            return false; // cut off

        const auto* type = bytes + pos + 4;
        const auto* body = type + 4;

        // The CRC lies at body + length, which the length check above keeps in bounds.
        if (readBigEndian32 (body + length) != crc32Of (type, length + 4))
            return false;

        const bool isHeader = std::memcmp (type, "IHDR", 4) == 0;
        // Only the first chunk may be IHDR, and its body must be exactly 13 bytes.
        if (first != isHeader || (isHeader && (length != 13 || ! isValidPngHeader (body))))
            return false;

        if (std::memcmp (type, "IDAT", 4) == 0)
            anyImageData = true;
        // Bytes after IEND are ignored; an image with no IDAT chunk is refused.
        if (std::memcmp (type, "IEND", 4) == 0)
            return anyImageData;

        first = false;
        pos += 12 + length;
    }

    return false;
}

bool isWholeJpeg (const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    // A JPEG starts with the start-of-image marker FF D8.
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return false;

    size_t pos = 2;
    for (;;)
    {
        // Markers may be padded with extra 0xff bytes.
        while (pos < size && bytes[pos] == 0xff)
            ++pos;
        if (pos >= size)
            return false;

        const auto marker = bytes[pos++];
        if (marker == 0xd9 || marker == 0x00)
            return false; // an end or a stuffed byte before any image data

        // Markers without a length: restart markers and the temporary marker.
        if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01)
            continue;

        if (size - pos < 2)
            return false;
        // The segment length counts its own two bytes, so it is at least 2.
        const size_t length = (size_t (bytes[pos]) << 8) | bytes[pos + 1];
        if (length < 2 || length > size - pos)
            return false;
        pos += length;

        // The scan header has already been skipped, so pos points at the entropy-coded data.
        if (marker == 0xda)
            break; // start of scan: the entropy-coded data follows
    }

    // The image data must be closed by an end-of-image marker.
    for (size_t i = size - 1; i > pos; --i)
        if (bytes[i - 1] == 0xff && bytes[i] == 0xd9)
            return true;

    // No FF D9 pair follows the scan header.
    return false;
}

juce::Image decodePictureFile (const juce::File& file)
{
    const auto fileSize = file.getSize();
    // A file that is empty or larger than kMaxPictureFileBytes is never read.
    if (fileSize <= 0 || fileSize > kMaxPictureFileBytes)
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};

    const auto* data = bytes.getData();
    const auto size = bytes.getSize();

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    // Each probe reads its own stream, so both format checks start at the first byte.
    juce::MemoryInputStream pngProbe (data, size, false), jpegProbe (data, size, false);

    if (png.canUnderstand (pngProbe) && ! isWholePng (data, size))
        return {};
    if (jpeg.canUnderstand (jpegProbe) && ! isWholeJpeg (data, size))
        return {};

    return juce::ImageFileFormat::loadFrom (data, size);
}

} // namespace halvix
