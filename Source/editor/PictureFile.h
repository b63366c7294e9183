#pragma once

#if HALVIX_UNIT_ENGINE || HALVIX_UNIT_PROCESSOR
#error "Calls go editor -> processor -> engine: do not include editor headers below the editor."
#endif

#include <juce_graphics/juce_graphics.h>

namespace halvix
{

/** Decodes a background picture, or gives a null image for one that cannot be shown.
    JUCE's PNG and JPEG decoders crash on some damaged files (a cut-off download, a
    flipped bit), and a saved picture is decoded at every start, so a PNG or JPEG is
    decoded only once its structure has been checked whole. */
juce::Image decodePictureFile (const juce::File& file);

/** Whether bytes hold a PNG whose chunks are all present with matching checksums, whose
    header is sane and whose size is within kMaxPicturePixels. */
bool isWholePng (const void* data, size_t size);

/** Whether bytes hold a JPEG whose marker segments up to the image data are whole and
    whose image data is closed by an end marker. */
bool isWholeJpeg (const void* data, size_t size);

/** Larger pictures would need more memory to decode than a backdrop is worth. */
constexpr juce::int64 kMaxPicturePixels = 64 * 1024 * 1024;

/** Files larger than this are not read at all. */
constexpr juce::int64 kMaxPictureFileBytes = 256 * 1024 * 1024;

} // namespace halvix
