/*
 * Turns an RGB picture into a baseline JPEG file and can pad that file to an exact byte count. The
 * constructor does the work that doesn't depend on quality: it converts the pixels to luma and
 * chroma and stores the cosine transform of each 8x8 block. encode then quantises those stored
 * terms, Huffman-codes them through a bit writer and wraps them in the file's segments.
 * encodeToSize calls encode at falling qualities until the result fits, which is affordable
 * because the transform isn't repeated.
 */
#include "JpegEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace varngen
{
namespace
{
// Maps a position in coding order to an index in a block stored row by row: position 2 holds 8,
// the first term of the second row. The order runs from low to high frequencies, so the zeros left
// by quantising gather at the end in long runs.
constexpr int zigzag[64] { 0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                           12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                           35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                           58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

// Both quantiser tables are in row order, not zigzag order, to match the stored coefficients.
// Quality 50 uses them as they stand.
constexpr int lumaQuant[64] { 16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99 };

constexpr int chromaQuant[64] { 17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99 };

struct HuffmanSpec
{
    // counts[n] is the number of codes that are n + 1 bits long; values lists the symbols from the
    // shortest code to the longest.
    std::array<std::uint8_t, 16> counts;
    std::vector<std::uint8_t> values;
};

const HuffmanSpec dcLuma { { 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 },
                           { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } };
const HuffmanSpec dcChroma { { 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0 },
                             { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } };
// An AC symbol holds the number of zeros before a term in its high four bits and the term's bit
// size in its low four.
const HuffmanSpec acLuma {
    { 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d },
    { 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
      0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
      0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
      0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
      0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
      0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
      0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
      0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
      0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
      0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
      0xf9, 0xfa }
};
const HuffmanSpec acChroma {
    { 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77 },
    { 0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
      0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
      0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
      0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
      0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
      0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
      0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
      0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
      0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
      0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
      0xf9, 0xfa }
};

/** Code and length per symbol, built canonically from the counts. */
struct HuffmanCodes
{
    // A symbol absent from the table keeps length 0, and writing it would silently put no bits in
    // the stream.
    std::array<std::uint16_t, 256> code {};
    std::array<std::uint8_t, 256> length {};

    // Codes of one length are consecutive, and moving to the next length appends a zero bit. With
    // dcLuma, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110. A decoder
    // rebuilds the same codes from the counts and values in the file, so this numbering can't be
    // changed on its own.
    explicit HuffmanCodes(const HuffmanSpec& spec)
    {
        std::size_t k = 0;
        std::uint16_t next = 0;
        for (int len = 1; len <= 16; ++len)
        {
            for (int i = 0; i < spec.counts[static_cast<std::size_t>(len - 1)]; ++i)
            {
                // at() throws if the counts ask for more symbols than there are; the check after
                // the loops catches symbols left over.
                const auto symbol = spec.values.at(k++);
                code[symbol] = next++;
                length[symbol] = static_cast<std::uint8_t>(len);
            }
            next = static_cast<std::uint16_t>(next << 1);
        }
        if (k != spec.values.size())
            throw std::logic_error("Huffman table counts do not match its values");
    }
};

// Packs codes of varying length into bytes, highest bit first. It appends to a vector it doesn't
// own, so that vector must outlive it, and nothing else may append there between the first write
// and flush.
class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t>& target) : out(target) {}

    // Takes the lowest count bits of bits; a count of 0 writes nothing, which is what a zero DC
    // difference relies on.
    void write(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            accumulator = static_cast<std::uint8_t>((accumulator << 1) | ((bits >> i) & 1u));
            if (++filled == 8)
                emit();
        }
    }

    /** Fills the last byte with one-bits, as the format asks. */
    void flush()
    {
        // Each write raises filled by one until emit resets it to 0, so this adds at most seven
        // bits, and none when the last byte is already complete.
        while (filled != 0)
            write(1, 1);
    }

private:
    void emit()
    {
        out.push_back(accumulator);
        if (accumulator == 0xff)
            out.push_back(0x00);  // a data 0xFF would read as a marker
        accumulator = 0;
        filled = 0;
    }

    std::vector<std::uint8_t>& out;
    std::uint8_t accumulator = 0;
    int filled = 0;
};

// Number of bits needed for the magnitude of value: 0 gives 0, 5 and -5 both give 3.
int bitSize(int value)
{
    int magnitude = value < 0 ? -value : value;
    int size = 0;
    while (magnitude != 0)
    {
        ++size;
        magnitude >>= 1;
    }
    return size;
}

// Negative values are offset so that their top bit is 0, which lets a decoder tell the sign from
// the size alone. For size 2, the values -3, -2, 2 and 3 become 00, 01, 10 and 11.
std::uint32_t magnitudeBits(int value, int size)
{
    return static_cast<std::uint32_t>(value < 0 ? value + (1 << size) - 1 : value);
}

std::array<int, 64> scaledTable(const int* base, int quality)
{
    quality = std::clamp(quality, 1, 100);
    // The scale is a percentage: quality 50 gives 100, quality 95 gives 10 and quality 10 gives
    // 500. A base entry of 16 then becomes 16, 2 or 80. The clamp below keeps entries from
    // reaching zero, since encode divides by them, and within the single byte each has in the
    // file.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> table {};
    for (int i = 0; i < 64; ++i)
        table[static_cast<std::size_t>(i)] = std::clamp((base[i] * scale + 50) / 100, 1, 255);
    return table;
}

void putMarker(std::vector<std::uint8_t>& out, std::uint8_t marker)
{
    out.push_back(0xff);
    out.push_back(marker);
}

// JPEG stores 16-bit numbers with the high byte first.
void put16(std::vector<std::uint8_t>& out, int value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void putHuffmanTable(std::vector<std::uint8_t>& out, int tableClassAndId, const HuffmanSpec& spec)
{
    out.push_back(static_cast<std::uint8_t>(tableClassAndId));
    out.insert(out.end(), spec.counts.begin(), spec.counts.end());
    out.insert(out.end(), spec.values.begin(), spec.values.end());
}

// The 18 bytes are the APP0 marker's two and the 16 its length field announces, so this must
// change along with the header that encode writes.
constexpr std::size_t jfifHeaderBytes = 2 + 18;  // SOI and APP0: where the padding goes
} // namespace

JpegEncoder::JpegEncoder(const RgbImage& image) : width(image.width), height(image.height)
{
    // Blocks are cut without padding at the edges, so both sides must divide by 8; pixels are
    // three interleaved bytes, row by row.
    if (width % 8 != 0 || height % 8 != 0 || image.pixels.size() != static_cast<std::size_t>(width * height * 3))
        throw std::invalid_argument("picture size must be a multiple of 8 and match its pixels");

    const double pi = 3.14159265358979323846;
    double basis[8][8];
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            basis[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * x + 1) * u * pi / 16.0);

    const int blocksAcross = width / 8, blocksDown = height / 8;
    const std::size_t blocks = static_cast<std::size_t>(blocksAcross * blocksDown);
    // Laid out as all luma blocks, then all blocks of each chroma plane, with 64 terms per block
    // in row order. encode indexes it by the same formula.
    coefficients.assign(3 * blocks * 64, 0.0f);

    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            double planes[3][8][8];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    const auto* p = &image.pixels[static_cast<std::size_t>(((by * 8 + y) * width + bx * 8 + x) * 3)];
                    const double r = p[0], g = p[1], b = p[2];
                    // Luma is shifted by 128 to centre it on zero. The chroma weights each sum to
                    // zero, so chroma is centred already and a grey pixel gives 0.
                    planes[0][y][x] = 0.299 * r + 0.587 * g + 0.114 * b - 128.0;
                    planes[1][y][x] = -0.168736 * r - 0.331264 * g + 0.5 * b;
                    planes[2][y][x] = 0.5 * r - 0.418688 * g - 0.081312 * b;
                }

            const std::size_t block = static_cast<std::size_t>(by * blocksAcross + bx);
            for (int c = 0; c < 3; ++c)
            {
                // The two-dimensional transform splits into one pass along x and one along y,
                // which costs 16 products per term instead of 64.
                double rows[8][8];  // rows transformed along x
                for (int y = 0; y < 8; ++y)
                    for (int u = 0; u < 8; ++u)
                    {
                        double sum = 0;
                        for (int x = 0; x < 8; ++x)
                            sum += basis[u][x] * planes[c][y][x];
                        rows[y][u] = sum;
                    }
                float* target = &coefficients[(static_cast<std::size_t>(c) * blocks + block) * 64];
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u)
                    {
                        double sum = 0;
                        for (int y = 0; y < 8; ++y)
                            sum += basis[v][y] * rows[y][u];
                        target[v * 8 + u] = static_cast<float>(sum);
                    }
            }
        }
}

// Leaves the stored coefficients untouched, so it can be called repeatedly with different
// qualities.
std::vector<std::uint8_t> JpegEncoder::encode(int quality) const
{
    const auto lumaTable = scaledTable(lumaQuant, quality);
    const auto chromaTable = scaledTable(chromaQuant, quality);
    static const HuffmanCodes dcCodes[2] { HuffmanCodes(dcLuma), HuffmanCodes(dcChroma) };
    static const HuffmanCodes acCodes[2] { HuffmanCodes(acLuma), HuffmanCodes(acChroma) };

    std::vector<std::uint8_t> out;
    putMarker(out, 0xd8);

    putMarker(out, 0xe0);  // JFIF 1.01, square pixels
    put16(out, 16);
    for (char c : std::string("JFIF"))
        out.push_back(static_cast<std::uint8_t>(c));
    // The first 0 ends the JFIF identifier, and the last two say there is no thumbnail.
    out.insert(out.end(), { 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 });

    putMarker(out, 0xdb);
    put16(out, 2 + 2 * 65);
    for (int id = 0; id < 2; ++id)
    {
        out.push_back(static_cast<std::uint8_t>(id));
        const auto& table = id == 0 ? lumaTable : chromaTable;
        // The file wants the table in zigzag order, although the lookup while quantising uses row
        // order.
        for (int i = 0; i < 64; ++i)
            out.push_back(static_cast<std::uint8_t>(table[static_cast<std::size_t>(zigzag[i])]));
    }

    putMarker(out, 0xc0);
    put16(out, 8 + 3 * 3);
    out.push_back(8);
    put16(out, height);
    put16(out, width);
    out.push_back(3);
    // 0x11 is a sampling factor of 1 by 1 for each component, so chroma keeps full resolution and
    // a coding unit is one block per component. The last byte picks the quantiser table.
    for (int c = 0; c < 3; ++c)
        out.insert(out.end(), { static_cast<std::uint8_t>(c + 1), 0x11, static_cast<std::uint8_t>(c == 0 ? 0 : 1) });

    putMarker(out, 0xc4);
    // Length field, then 17 bytes of class and counts per table, then the symbols: 12 for each DC
    // table and 162 for each AC table. It must be adjusted if a table changes size.
    put16(out, 2 + 4 * 17 + 12 + 12 + 162 + 162);
    putHuffmanTable(out, 0x00, dcLuma);
    putHuffmanTable(out, 0x10, acLuma);
    putHuffmanTable(out, 0x01, dcChroma);
    putHuffmanTable(out, 0x11, acChroma);

    putMarker(out, 0xda);
    put16(out, 6 + 2 * 3);
    out.push_back(3);
    // Pairs each component with its DC and AC tables: luma uses pair 0, both chroma components
    // pair 1. This must agree with the code tables chosen in the block loop.
    out.insert(out.end(), { 1, 0x00, 2, 0x11, 3, 0x11 });
    out.insert(out.end(), { 0, 63, 0 });

    const std::size_t blocks = static_cast<std::size_t>((width / 8) * (height / 8));
    BitWriter bits(out);
    // Each component predicts its first term from its own previous block, starting from zero.
    int previousDc[3] { 0, 0, 0 };
    for (std::size_t block = 0; block < blocks; ++block)
        for (int c = 0; c < 3; ++c)
        {
            const auto& table = c == 0 ? lumaTable : chromaTable;
            const auto& dc = dcCodes[c == 0 ? 0 : 1];
            const auto& ac = acCodes[c == 0 ? 0 : 1];
            const float* terms = &coefficients[(static_cast<std::size_t>(c) * blocks + block) * 64];

            int quantised[64];
            for (int i = 0; i < 64; ++i)
            {
                const int natural = zigzag[i];
                const long value = std::lround(terms[natural] / table[static_cast<std::size_t>(natural)]);
                // Baseline Huffman categories stop at 11 bits for DC and 10 for AC terms.
                const long limit = i == 0 ? 2047 : 1023;
                quantised[i] = static_cast<int>(std::clamp(value, -limit, limit));
            }

            // The first term stays within -1024 to 1020 before quantising, so a difference fits
            // the 11 bits that the DC tables end at.
            const int diff = quantised[0] - previousDc[c];
            previousDc[c] = quantised[0];
            const int dcSize = bitSize(diff);
            bits.write(dc.code[static_cast<std::size_t>(dcSize)], dc.length[static_cast<std::size_t>(dcSize)]);
            bits.write(magnitudeBits(diff, dcSize), dcSize);

            int run = 0;
            for (int i = 1; i < 64; ++i)
            {
                if (quantised[i] == 0)
                {
                    ++run;
                    continue;
                }
                // A symbol can hold at most 15 zeros, so longer runs are split by a code for 16
                // zeros. With 20 zeros before a 5, that code is written once, then symbol 0x43 for
                // 4 zeros and 3 bits, then 101.
                while (run > 15)
                {
                    bits.write(ac.code[0xf0], ac.length[0xf0]);
                    run -= 16;
                }
                const int size = bitSize(quantised[i]);
                const auto symbol = static_cast<std::size_t>((run << 4) | size);
                bits.write(ac.code[symbol], ac.length[symbol]);
                bits.write(magnitudeBits(quantised[i], size), size);
                run = 0;
            }
            // Trailing zeros collapse into one end-of-block code; a block whose last term is
            // non-zero gets none.
            if (run > 0)
                bits.write(ac.code[0x00], ac.length[0x00]);
        }
    // The final partial byte must be out before the end marker, which goes straight to the vector
    // and bypasses the 0xFF stuffing.
    bits.flush();

    putMarker(out, 0xd9);
    return out;
}

// Returns a file of exactly targetBytes at the highest quality from 95 down to 10 that can be
// padded to that size, or an empty vector if none can.
std::vector<std::uint8_t> JpegEncoder::encodeToSize(std::size_t targetBytes) const
{
    for (int quality = 95; quality >= 10; --quality)
    {
        auto file = encode(quality);
        if (file.size() > targetBytes)
            continue;

        std::size_t padding = targetBytes - file.size();
        if (padding > 0 && padding < 4)
            continue;  // a comment segment takes at least four bytes

        std::vector<std::uint8_t> comments;
        static const std::string note = "Varn Amp factory artwork, drawn by its own generator. ";
        std::size_t noteIndex = 0;
        while (padding > 0)
        {
            // The length field counts itself but not the marker, so its limit of 65535 leaves
            // 65533 bytes of text and 65537 for the whole segment.
            std::size_t segment = std::min<std::size_t>(padding, 4 + 65533);
            // Keeps the remainder large enough for another segment: with 65539 bytes to fill, a
            // full segment would leave 2, so this one shrinks to 65533 and leaves 6.
            if (padding - segment > 0 && padding - segment < 4)
                segment -= 4;
            putMarker(comments, 0xfe);
            put16(comments, static_cast<int>(segment - 2));
            for (std::size_t i = 4; i < segment; ++i)
                comments.push_back(static_cast<std::uint8_t>(note[noteIndex++ % note.size()]));
            padding -= segment;
        }
        // The comments go after the JFIF header because that segment has to follow the start
        // marker directly.
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(jfifHeaderBytes), comments.begin(), comments.end());
        return file;
    }
    return {};
}
} // namespace varngen
