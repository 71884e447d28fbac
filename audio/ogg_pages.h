#pragma once
#include <cstddef>
#include <cstdint>

// Structural check of an Ogg stream before a decoder sees it: the bytes must
// be a sequence of whole pages of one logical stream, each with the capture
// pattern, version 0, a segment table that fits, and a matching CRC; the first
// page opens the stream. Vorbis decoders are not hardened against corrupt
// input, so nothing that fails here is handed to one.
bool IsWellFormedOggStream(const uint8_t* begin, size_t size);

// The Ogg page checksum (polynomial 0x04C11DB7, no reflection, initial 0).
uint32_t OggPageCrc(const uint8_t* bytes, size_t size);
