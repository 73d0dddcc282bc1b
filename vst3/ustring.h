// UTF-16 text in caller-owned fixed buffers, as the parameter and class texts need: copying,
// widening from ASCII and number printing and scanning.
#pragma once

#include "vst3/base.h"

namespace Steinberg {

int32 tstrlen(const char16* text);
int32 strcmp16(const char16* a, const char16* b);

class UString {
public:
    // `size` is the buffer's capacity in characters, terminator included.
    UString(char16* buffer, int32 size) : data_(buffer), size_(size) {}

    int32 getSize() const { return size_; }
    int32 getLength() const;
    operator const char16*() const { return data_; }

    // Copies at most n characters (all when n < 0), cut to fit and terminated.
    UString& assign(const char16* source, int32 n = -1);
    UString& append(const char16* source, int32 n = -1);
    // Widens an 8-bit text byte by byte; narrows to 8 bits, replacing what does not fit by '?'.
    UString& fromAscii(const char8* source, int32 n = -1);
    UString& assign(const char8* source, int32 n = -1) { return fromAscii(source, n); }
    const UString& toAscii(char8* dest, int32 dest_size) const;

    bool printFloat(double value, int32 precision = 4);
    bool scanFloat(double& value) const;
    bool printInt(int64 value);
    bool scanInt(int64& value) const;

private:
    char16* data_;
    int32 size_;
};

// A UString with its own 128-character buffer.
class UString128 : public UString {
public:
    UString128() : UString(buffer_, 128) { buffer_[0] = 0; }
    explicit UString128(const char8* ascii) : UString128() { fromAscii(ascii); }
    explicit UString128(const char16* text) : UString128() { assign(text); }

private:
    char16 buffer_[128];
};

} // namespace Steinberg
