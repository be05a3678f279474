/*
 * Tests the in-memory scan model. SampleBuffer reuses its storage when shrinking and replaces it
 * when growing. CScanLine copy assignment reuses the target's storage. CScanSet takes ownership of
 * appended lines and moves their samples into its own store, handing them out through ScanSamples
 * handles. MoveLinesFrom transfers records and samples without copying them, and Clear drops them.
 */
#include <gtest/gtest.h>

#include "scan/scan_set.h"

namespace {

// Sizes each channel and fills every sample with fill, so reads can tell lines apart by value.
std::unique_ptr<CScanLine> MakeLine(int port, int starboard, uint8_t fill) {
  auto line = std::make_unique<CScanLine>();
  line->m_port.Resize(port);
  line->m_starboard.Resize(starboard);
  std::fill_n(line->m_port.data.get(), port, fill);
  std::fill_n(line->m_starboard.data.get(), starboard, fill);
  return line;
}

}  // namespace

// Starts at capacity 0 and count 0. The first Resize allocates 100.
TEST(SampleBuffer, ShrinkingKeepsStorageAndGrowingReplacesIt) {
  SampleBuffer buffer;
  EXPECT_EQ(buffer.capacity, 0);
  EXPECT_EQ(buffer.count, 0);
  buffer.Resize(100);
  uint8_t* storage = buffer.data.get();
  // Shrinking to 10 keeps capacity 100 and the same pointer.
  buffer.Resize(10);
  EXPECT_EQ(buffer.capacity, 100);
  EXPECT_EQ(buffer.count, 10);
  EXPECT_EQ(buffer.data.get(), storage);
  // 200 exceeds the capacity of 100, so the storage is replaced and capacity equals count.
  buffer.Resize(200);
  EXPECT_EQ(buffer.capacity, 200);
  EXPECT_EQ(buffer.count, 200);
  // A negative size clamps the count to 0.
  buffer.Resize(-5);
  EXPECT_EQ(buffer.count, 0);
}

TEST(CScanLine, CopyOntoLargerLineKeepsStorageAndCopiesEverything) {
  auto source = MakeLine(3, 2, 7);
  source->m_nav = {0.1, 0.2, 3.0f, 1.5f};
  source->m_sampleSpacing = 0.25f;
  source->m_portGain = {4, -0.5, 99.0};
  source->m_starboardGain = {5, -0.25, 88.0};

  auto target = MakeLine(50, 50, 1);
  uint8_t* portStorage = target->m_port.data.get();
  *target = *source;

  EXPECT_EQ(target->m_port.capacity, 50);
  EXPECT_EQ(target->m_port.data.get(), portStorage);
  EXPECT_EQ(target->m_port.count, 3);
  EXPECT_EQ(target->m_starboard.count, 2);
  // Index 2 is the last of the three copied port samples; bytes past the count are not checked.
  EXPECT_EQ(target->m_port.data[2], 7);
  EXPECT_EQ(target->m_starboard.data[1], 7);
  EXPECT_EQ(target->m_nav.longitude, 0.2);
  EXPECT_EQ(target->m_nav.heading, 1.5f);
  EXPECT_EQ(target->m_sampleSpacing, 0.25f);
  EXPECT_EQ(target->m_portGain.level, 99.0);
  EXPECT_EQ(target->m_starboardGain.floor, 5);
}

TEST(CScanSet, MoveTransfersLinesAndSamplesAndClearDropsThem) {
  CScanSet source;
  source.m_trackLength = 12.0;
  // Fills 10, 11 and 12 make each line's samples tell which line they came from.
  for (int i = 0; i < 3; ++i) source.Append(MakeLine(4, 2, static_cast<uint8_t>(10 + i)));
  // A raw pointer kept to check that the move does not reallocate the line records.
  CScanLine* second = source.Line(1);

  CScanSet target;
  {
    const ScanSamples pinned = source.Samples(1);  // a handle taken before the move stays valid
    target.MoveLinesFrom(source);
    EXPECT_EQ(source.LineCount(), 0);
    EXPECT_FALSE(source.Samples(0));
    EXPECT_EQ(target.LineCount(), 3);
    EXPECT_EQ(target.Line(1), second);  // records keep their place
    EXPECT_EQ(pinned.Port()[3], 11);
    const ScanSamples moved = target.Samples(1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved.Port().data(), pinned.Port().data());  // the very samples, not a copy
  }

  source.Clear();                         // nothing left to drop
  EXPECT_EQ(source.m_trackLength, 12.0);  // summaries survive a clear
  EXPECT_EQ(target.LineCount(), 3);
  // Clearing the target drops the moved lines and their samples.
  target.Clear();
  EXPECT_EQ(target.LineCount(), 0);
  EXPECT_FALSE(target.Samples(0));
}

TEST(CScanSet, OutOfRangeIndexIsAMissingLine) {
  CScanSet set;
  EXPECT_EQ(set.Line(0), nullptr);
  set.Append(MakeLine(1, 0, 1));
  EXPECT_NE(set.Line(0), nullptr);
  // Negative and past-end indices both give nullptr.
  EXPECT_EQ(set.Line(-1), nullptr);
  EXPECT_EQ(set.Line(1), nullptr);
}

TEST(CScanSet, LinesBuiltInMemoryKeepRecordsAndHandTheirSamplesOut) {
  CScanSet set;
  set.Append(MakeLine(3, 2, 9));
  set.Append(MakeLine(0, 4, 7));
  EXPECT_EQ(set.Line(0)->m_port.data, nullptr);  // the samples moved into the set's store
  // The record keeps its count even though its own data pointer is now null; the samples are
  // reached only through Samples.
  EXPECT_EQ(set.Line(0)->m_port.count, 3);
  const ScanSamples first = set.Samples(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Port().size(), 3u);
  EXPECT_EQ(first.Port()[2], 9);
  EXPECT_EQ(first.Starboard().size(), 2u);
  ScanSamples second = set.Samples(1);
  // A channel with count 0 gives an empty span.
  EXPECT_TRUE(second.Port().empty());
  EXPECT_EQ(second.Starboard()[3], 7);

  // Moving a handle leaves the source handle empty.
  const ScanSamples moved = std::move(second);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
  EXPECT_TRUE(second.Starboard().empty());
  // Both -1 and the first index past the end give an empty handle.
  for (int missing : {-1, 2}) EXPECT_FALSE(set.Samples(missing)) << missing;
}
