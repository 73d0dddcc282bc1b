/*
 * Reads and writes share one cursor into a byte vector, and each moves it by the number of bytes
 * copied. Growth goes through setSize, which turns allocation failures into a false result, so no
 * such exception crosses the interface. Both setSize and seek hold the cursor within the block,
 * which lets read and write use it as an offset directly.
 */
#include "vst3/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Steinberg {

MemoryStream::MemoryStream(const void* data, TSize size) {
    if (data && size > 0)
        bytes_.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    int64 available = std::max<int64>(0, getSize() - cursor_);
    // A negative request counts as 0, and a read at the end succeeds with 0 bytes.
    int32 count = numBytes > 0 ? int32(std::min<int64>(numBytes, available)) : 0;
    if (count > 0 && !buffer) return kInvalidArgument;
    if (count > 0) std::memcpy(buffer, bytes_.data() + cursor_, size_t(count));
    cursor_ += count;
    if (numBytesRead) *numBytesRead = count;
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (!buffer && numBytes > 0) return kInvalidArgument;
    int32 count = std::max(numBytes, 0);
    // Growing comes before the copy because resize may move the block. With 10 bytes and the
    // cursor at 8, writing 5 grows the block to 13 and overwrites the last 2 old bytes. If growing
    // fails, contents and cursor stay as they were.
    if (cursor_ + count > getSize() && !setSize(cursor_ + count)) return kOutOfMemory;
    if (count > 0) std::memcpy(bytes_.data() + cursor_, buffer, size_t(count));
    cursor_ += count;
    if (numBytesWritten) *numBytesWritten = count;
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    switch (mode) {
    case kIBSeekSet:
        base = 0;
        break;
    case kIBSeekCur:
        base = cursor_;
        break;
    case kIBSeekEnd:
        base = getSize();
        break;
    default:
        return kInvalidArgument;
    }
    // The host's offset is compared with the room on either side instead of being added, so an
    // offset near the int64 limits cannot overflow.
    int64 const size = getSize();
    // With size 100 and base 40, 70 exceeds the 60 bytes ahead and gives 100, -50 goes below -40
    // and gives 0, and 25 gives 65.
    cursor_ = pos > size - base ? size : pos < -base ? 0 : base + pos;
    if (result) *result = cursor_;
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = cursor_;
    return kResultTrue;
}

bool MemoryStream::setSize(TSize size) {
    if (size < 0) return false;
    try {
        bytes_.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // Shrinking may leave the cursor beyond the new end, so it is pulled back.
    cursor_ = std::min<int64>(cursor_, size);
    return true;
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IBStream)
    QUERY_INTERFACE(_iid, obj, IBStream::iid, IBStream)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Steinberg
