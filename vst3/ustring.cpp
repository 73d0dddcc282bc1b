/*
 * Works on zero-terminated 16-bit text in fixed buffers. Writing methods cut the text to the
 * buffer's size and keep the last unit for the terminator; number conversions go through a
 * temporary 8-bit copy.
 */
#include "vst3/ustring.h"

#include <cstdio>

namespace Steinberg {

int32 tstrlen(const char16* text) {
    if (!text) return 0;
    int32 n = 0;
    while (text[n]) ++n;
    return n;
}

int32 strcmp16(const char16* a, const char16* b) {
    // Null sorts before any text, and two nulls are equal.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return int32(*a) - int32(*b);
}

// Bounded by size_, so a buffer without a terminator yields size_ and is not read past its end.
int32 UString::getLength() const {
    int32 n = 0;
    while (n < size_ && data_[n]) ++n;
    return n;
}

UString& UString::assign(const char16* source, int32 n) {
    if (size_ <= 0) return *this;
    // Emptied before copying, so source must not point into this buffer.
    data_[0] = 0;
    return append(source, n);
}

UString& UString::append(const char16* source, int32 n) {
    if (size_ <= 0 || !source) return *this;
    int32 at = getLength();
    if (at >= size_) at = size_ - 1;
    // A negative n copies up to the terminator. With size_ 8, appending " left" to "Gain" gives
    // "Gain le".
    for (int32 i = 0; (n < 0 || i < n) && source[i] && at < size_ - 1; ++i) data_[at++] = source[i];
    data_[at] = 0;
    return *this;
}

UString& UString::fromAscii(const char8* source, int32 n) {
    if (size_ <= 0) return *this;
    int32 at = 0;
    if (source)
        for (; (n < 0 || at < n) && source[at] && at < size_ - 1; ++at)
            data_[at] = static_cast<char16>(static_cast<unsigned char>(source[at]));
    data_[at] = 0;
    return *this;
}

const UString& UString::toAscii(char8* dest, int32 dest_size) const {
    if (dest_size <= 0) return *this;
    int32 at = 0;
    // Units from 0x80 up become one '?' each, so a surrogate pair yields two.
    for (; at < size_ && data_[at] && at < dest_size - 1; ++at)
        dest[at] = data_[at] < 0x80 ? static_cast<char8>(data_[at]) : '?';
    dest[at] = 0;
    return *this;
}

bool UString::printFloat(double value, int32 precision) {
    char8 text[128];
    if (std::snprintf(text, sizeof text, "%.*f", int(precision), value) <= 0) return false;
    fromAscii(text);
    return true;
}

bool UString::scanFloat(double& value) const {
    char8 text[128];
    toAscii(text, sizeof text);
    // Trailing text is ignored, so "440 Hz" reads as 440; without a leading number value stays
    // unchanged.
    return std::sscanf(text, "%lf", &value) == 1;
}

bool UString::printInt(int64 value) {
    char8 text[32];
    if (std::snprintf(text, sizeof text, "%lld", value) <= 0) return false;
    fromAscii(text);
    return true;
}

bool UString::scanInt(int64& value) const {
    char8 text[128];
    toAscii(text, sizeof text);
    return std::sscanf(text, "%lld", &value) == 1;
}

} // namespace Steinberg
