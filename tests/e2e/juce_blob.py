"""The text form JUCE gives a plug-in's state blob: MemoryBlock::toBase64Encoding, which
the stand-alone app's settings and the LV2 state keep. The byte count, a dot, then six bits
a character, lowest bits first, in JUCE's own alphabet."""

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode(text):
    size, _, digits = text.strip().partition(".")
    out = bytearray(int(size))
    for i, c in enumerate(digits):
        value = ALPHABET.index(c)
        for b in range(6):
            pos = i * 6 + b
            if value & (1 << b) and pos // 8 < len(out):
                out[pos // 8] |= 1 << (pos % 8)
    return bytes(out)


def encode(data):
    digits = []
    for i in range((len(data) * 8 + 5) // 6):
        value = 0
        for b in range(6):
            pos = i * 6 + b
            if pos // 8 < len(data) and (data[pos // 8] >> (pos % 8)) & 1:
                value |= 1 << b
        digits.append(ALPHABET[value])
    return "%d.%s" % (len(data), "".join(digits))
