// The memory stream and the event list: what hosts and the offline render rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "tests/support/alloc_guard.h"
#include "vst3/event_list.h"
#include "vst3/memory_stream.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Exercises the memory stream through reading, writing, seeking, truncating and interface queries,
// then the fixed-capacity event list. Reads and writes share one stream position, so the tests
// place it with seek and follow it through later calls; it stays between zero and the size. The
// event list is filled past its capacity while allocations are counted, then read back by index
// and cleared.
TEST(VstMemoryStream, WritesGrowAndReadsStopAtTheEnd) {
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    char hello[] = "hello";
    int32 written = 0;
    ASSERT_EQ(stream->write(hello, 5, &written), kResultTrue);
    EXPECT_EQ(written, 5);
    EXPECT_EQ(stream->getSize(), 5);

    int64 at = -1;
    // From position 1, four of the five bytes remain, so the 16-byte request below succeeds with a
    // count of 4. The count, not the result code, tells a caller that the data ran out.
    ASSERT_EQ(stream->seek(1, IBStream::kIBSeekSet, &at), kResultTrue);
    EXPECT_EQ(at, 1);
    char buffer[16] = {};
    int32 read = 0;
    ASSERT_EQ(stream->read(buffer, 16, &read), kResultTrue);
    EXPECT_EQ(read, 4);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    ASSERT_EQ(stream->read(buffer, 16, &read), kResultTrue);
    EXPECT_EQ(read, 0) << "at the end nothing more is read";

    // Two back from the end of 5 is 3. The write there replaces "lo" with "p!" and stops at the
    // old end, so the size stays 5.
    ASSERT_EQ(stream->seek(-2, IBStream::kIBSeekEnd, &at), kResultTrue);
    EXPECT_EQ(at, 3);
    char world[] = "p!";
    stream->write(world, 2, &written);
    EXPECT_EQ(std::string(stream->getData(), size_t(stream->getSize())), "help!");
    stream->tell(&at);
    EXPECT_EQ(at, 5);
}

TEST(VstMemoryStream, SeeksFarPastEitherEndStopAtIt) {
    // Added to a positive position, the int64 maximum overflows, so a seek can't form the sum
    // first and clamp it afterwards.
    constexpr int64 kFar = std::numeric_limits<int64>::max();
    constexpr int64 kFarBack = std::numeric_limits<int64>::min();
    struct Case {
        int64 from;
        int64 pos;
        int32 mode;
        int64 at;
    };
    // Each case seeks to from on a new three-byte stream, then by pos in the given mode. From 1,
    // kFar - 1 gives exactly the int64 maximum, the largest sum that still fits. The last two
    // cases are plain moves that need no clamping: 2 - 2 = 0 and 3 - 1 = 2.
    for (const Case c :
         {Case{1, kFar, IBStream::kIBSeekCur, 3}, Case{3, kFar, IBStream::kIBSeekCur, 3},
          Case{0, kFar, IBStream::kIBSeekEnd, 3}, Case{0, kFar, IBStream::kIBSeekSet, 3},
          Case{2, kFarBack, IBStream::kIBSeekCur, 0}, Case{0, kFarBack, IBStream::kIBSeekEnd, 0},
          Case{0, kFarBack, IBStream::kIBSeekSet, 0}, Case{1, kFar - 1, IBStream::kIBSeekCur, 3},
          Case{2, -2, IBStream::kIBSeekCur, 0}, Case{0, -1, IBStream::kIBSeekEnd, 2}}) {
        IPtr<MemoryStream> stream = owned(new MemoryStream("abc", 3));
        int64 at = -1;
        ASSERT_EQ(stream->seek(c.from, IBStream::kIBSeekSet, &at), kResultTrue);
        ASSERT_EQ(stream->seek(c.pos, c.mode, &at), kResultTrue);
        EXPECT_EQ(at, c.at) << "from " << c.from << " by " << c.pos << " in mode " << c.mode;
    }
}

TEST(VstMemoryStream, SeeksStayInsideTheStream) {
    MemoryStream* stream = new MemoryStream("abc", 3);
    int64 at = 0;
    stream->seek(-10, IBStream::kIBSeekCur, &at);
    EXPECT_EQ(at, 0);
    stream->seek(10, IBStream::kIBSeekSet, &at);
    EXPECT_EQ(at, 3);
    // 7 is no seek mode. The refused call leaves the position at 3, so the read below finds
    // nothing.
    EXPECT_EQ(stream->seek(0, 7, &at), kInvalidArgument);
    char byte = 0;
    // Starts at 5 so that the 0 below shows read writes the count even when it has nothing to
    // deliver.
    int32 read = 5;
    stream->read(&byte, 1, &read);
    EXPECT_EQ(read, 0);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    stream->read(&byte, 1, &read);
    EXPECT_EQ(byte, 'a');
    // Truncation cuts at the current position. The one-byte read moved it from 0 to 1, so one of
    // the three bytes stays.
    stream->truncate();
    EXPECT_EQ(stream->getSize(), 1);
    EXPECT_EQ(stream->release(), 0u);
}

TEST(VstMemoryStream, AnswersItsInterfacesWithOneCount) {
    MemoryStream* stream = new MemoryStream();
    void* face = nullptr;
    ASSERT_EQ(stream->queryInterface(IBStream::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<IBStream*>(stream));
    // The query added a reference, so this release returns 1 and the stream is still alive for the
    // next query.
    EXPECT_EQ(stream->release(), 1u);
    EXPECT_EQ(stream->queryInterface(IEventList::iid, &face), kNoInterface);
    // face still held the pointer from the first query, so the null comes from the refused one.
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(stream->release(), 0u);
}

Event note(int32 offset, int16 pitch) {
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = 0.5f;
    return e;
}

TEST(VstEventList, HoldsEventsUpToItsCapacityWithoutAllocating) {
    EventList* list = new EventList(3);
    {
        // The guard's scope starts after the list is built, so storage taken by the constructor
        // isn't counted.
        velmorant::test::AllocGuard guard;
        for (int16 pitch = 60; pitch < 64; ++pitch) {
            Event e = note(pitch - 60, pitch);
            // Four notes meet room for three: pitches 60 to 62 are accepted, and 63 is refused
            // without being stored.
            EXPECT_EQ(list->addEvent(e), pitch < 63 ? kResultTrue : kOutOfMemory);
        }
        EXPECT_EQ(guard.count(), 0);
    }
    ASSERT_EQ(list->getEventCount(), 3);
    Event e{};
    ASSERT_EQ(list->getEvent(2, e), kResultTrue);
    EXPECT_EQ(e.noteOn.pitch, 62);
    EXPECT_EQ(e.sampleOffset, 2);
    // Valid indices are 0 to 2; 3 equals the count and is already outside.
    EXPECT_EQ(list->getEvent(3, e), kInvalidArgument);
    EXPECT_EQ(list->getEvent(-1, e), kInvalidArgument);
    EXPECT_EQ(list->getEventByIndex(0)->noteOn.pitch, 60);
    list->clear();
    EXPECT_EQ(list->getEventCount(), 0);
    EXPECT_EQ(list->getEventByIndex(0), nullptr);
    EXPECT_EQ(list->release(), 0u);
}

} // namespace
