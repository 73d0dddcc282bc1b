// An IBStream over a growable block of memory, for component state in tests, tools and the
// offline render. Reads past the end return what is there; writes grow the block.
#pragma once

#include <vector>

#include "vst3/ref_counted.h"
#include "vst3/stream.h"

namespace Steinberg {

class MemoryStream : public RefCounted<MemoryStream, IBStream> {
public:
    MemoryStream() = default;
    // Starts with a copy of the given bytes, the cursor at 0.
    MemoryStream(const void* data, TSize size);
    virtual ~MemoryStream() = default;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) SMTG_OVERRIDE;
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) SMTG_OVERRIDE;
    // The cursor stays within 0..size; a seek outside is limited to it.
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result = nullptr) SMTG_OVERRIDE;
    tresult PLUGIN_API tell(int64* pos) SMTG_OVERRIDE;

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;

    const char* getData() const { return bytes_.data(); }
    TSize getSize() const { return TSize(bytes_.size()); }
    // Changes the size; bytes beyond the old end are zero. False when memory runs out.
    bool setSize(TSize size);
    void truncate() { setSize(cursor_); }

private:
    std::vector<char> bytes_;
    int64 cursor_ = 0;
};

} // namespace Steinberg
