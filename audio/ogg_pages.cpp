/*
 * Checks that a byte buffer is a sequence of Ogg pages before decoding and computes the Ogg page
 * checksum. MakeCrcTable fills a lookup table at compile time. OggPageCrc uses that table,
 * treating the page's own CRC field as zero. IsWellFormedOggStream walks the buffer page by page,
 * checking each header, the serial number and the CRC.
 */
#include "audio/ogg_pages.h"

#include <array>

namespace {

// Uses the MSB-first table form: each byte is placed in the top eight bits and divided by the
// polynomial one bit at a time.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

uint32_t ReadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr size_t PageHeaderSize = 27;
constexpr uint8_t HeaderFlagBeginOfStream = 0x02;

} // namespace

uint32_t OggPageCrc(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // The CRC field itself (bytes 22..25 of a page) counts as zero.
        uint8_t b = (i >= 22 && i < 26) ? 0 : bytes[i];
        crc = (crc << 8) ^ CrcTable[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

bool IsWellFormedOggStream(const uint8_t* begin, size_t size)
{
    if (!begin || size < PageHeaderSize)
        return false;
    size_t position = 0;
    uint32_t serial = 0;
    bool first = true;
    while (position < size) {
        size_t left = size - position;
        const uint8_t* page = begin + position;
        if (left < PageHeaderSize)
            return false;
        if (page[0] != 'O' || page[1] != 'g' || page[2] != 'g' || page[3] != 'S' || page[4] != 0)
            return false;
        uint8_t flags = page[5];
        // Only the three low flag bits (continued, begin of stream, end of stream) may be set.
        if (flags & ~0x07)
            return false;
        uint32_t pageSerial = ReadLe32(page + 14);
        if (first) {
            if (!(flags & HeaderFlagBeginOfStream))
                return false;
            serial = pageSerial;
        } else if (pageSerial != serial || (flags & HeaderFlagBeginOfStream)) {
            return false; // chained or multiplexed streams are not decoded
        }
        size_t segmentCount = page[26];
        if (left < PageHeaderSize + segmentCount)
            return false;
        size_t bodySize = 0;
        for (size_t i = 0; i < segmentCount; ++i)
            bodySize += page[PageHeaderSize + i];
        // For example, lacing values 255 and 10 give 27 + 2 + 265 = 294 bytes.
        size_t pageSize = PageHeaderSize + segmentCount + bodySize;
        if (pageSize > left)
            return false;
        if (OggPageCrc(page, pageSize) != ReadLe32(page + 22))
            return false;
        position += pageSize;
        first = false;
    }
    // The loop ends only at exactly size bytes, so trailing bytes that are not a whole page fail.
    return true;
}
