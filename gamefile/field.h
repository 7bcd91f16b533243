#ifndef ORVINDEL_GAMEFILE_FIELD_H
#define ORVINDEL_GAMEFILE_FIELD_H

#include "gamefile/littleendian.h"

#include <cstdint>
#include <vector>

// One field of a fixed-size record of a game file (the scenario block, the city
// data, the game time): where it lies and how it is stored. Numbers are
// little-endian.

enum class FieldType
{
    Int16, // signed 16 bits
    Int32, // signed 32 bits
    UInt8, // one unsigned byte
    Text,  // `count` bytes of 8-bit characters up to the first NUL, if any
};

struct Field
{
    const char *name; // in the game's words; failure reasons name the field by it
    int offset;       // from the start of the record
    FieldType type;
    int count = 1; // values one after another (for a text: its bytes)

    int valueSize() const
    {
        return type == FieldType::Int32 ? 4 : type == FieldType::Int16 ? 2 : 1;
    }
    // The record's bytes up to the field's end.
    int end() const { return offset + valueSize() * count; }
    // Value `index` of a number field of the record; the record must reach end().
    std::int32_t value(const std::vector<unsigned char> &record, int index = 0) const
    {
        const unsigned char *at = record.data() + offset + index * valueSize();
        switch (type) {
        case FieldType::Int16:
            return fromLittleEndian<std::int16_t>(at);
        case FieldType::Int32:
            return fromLittleEndian<std::int32_t>(at);
        case FieldType::UInt8:
        case FieldType::Text:
            break;
        }
        return *at;
    }
};

#endif
