// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC: tick clock, waiting without burning a core, keys, random numbers.
#include <gtest/gtest.h>

#include <set>

#include "support/emulator.h"
#include "ui/console.h"
#include "ui/key.h"

namespace fw {
namespace {

using test::Emulator;
using test::kScriptEpochUs;

constexpr int64_t kSecond = 1'000'000;
constexpr int64_t kMidnight = test::kScriptMidnightUs;  // the script starts at noon UTC

TEST(TickClock, CountsFromLocalMidnightAt18Point2065Hz) {
  struct Case {
    int64_t since_midnight_us;
    int utc_offset_s;
    long ticks;
  };
  const Case cases[] = {
      {0, 0, 0},
      {54'925, 0, 0},  // the first tick ends after 65536/1193182 s
      {54'926, 0, 1},
      {3600 * kSecond, 0, 65543},
      {43200 * kSecond, 0, 786521},
      {86'399'999'999, 0, 1573042},  // the last tick of the day
      {0, 3600, 65543},              // one hour east of UTC: an hour later locally
      {0, -1800, 1540270},           // half an hour west: before midnight
  };
  for (const Case& c : cases) {
    Emulator e;
    e.host.set_now_us(kMidnight + c.since_midnight_us);
    e.host.set_utc_offset_s(c.utc_offset_s);
    EXPECT_EQ(biostime(0, 0), c.ticks) << c.since_midnight_us << " us, offset " << c.utc_offset_s;
  }
}

TEST(TickClock, WrapsToZeroAtMidnight) {
  Emulator e;
  e.host.set_now_us(kMidnight + 86'400 * kSecond - 10'000);
  EXPECT_EQ(biostime(0, 0), 1573042);
  delay(20);
  EXPECT_EQ(biostime(0, 0), 0);

  // A polling loop in the day's last tick wakes as the count wraps, not at
  // the moment a tick 1573043 would have begun.
  e.host.set_now_us(kMidnight + 86'400 * kSecond - 10'000);
  kbhit();
  kbhit();
  EXPECT_EQ(e.host.now_us(), kMidnight + 86'400 * kSecond);
}

TEST(Waiting, DelayPresentsAndAdvancesTheClockExactly) {
  Emulator e;
  int64_t start = e.host.now_us();
  delay(40);
  EXPECT_EQ(e.host.now_us() - start, 40'000);
  EXPECT_EQ(e.host.presents, 1);
}

TEST(Waiting, AFirstEmptyKbhitReturnsAtOnceARepeatedOneSleepsUntilTheNextTick) {
  Emulator e;
  e.host.set_now_us(kMidnight + 1'000'000);  // tick 18 began at 988,658 us
  const int64_t start = e.host.now_us();
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(e.host.now_us(), start);
  EXPECT_EQ(e.host.presents, 0);
  long tick = biostime(0, 0);
  EXPECT_EQ(kbhit(), 0);  // nothing drawn since: a polling loop
  EXPECT_EQ(biostime(0, 0), tick + 1);
  EXPECT_EQ(e.host.now_us(), kMidnight + 1'043'583);  // the first microsecond of tick 19
  EXPECT_EQ(e.host.presents, 1);
}

TEST(Waiting, DrawingBetweenTwoKbhitsKeepsThePollingLoopAwake) {
  Emulator e;
  const int64_t start = e.host.now_us();
  EXPECT_EQ(kbhit(), 0);
  gotoxy(1, 1);
  cputs("*");
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(e.host.now_us(), start);
}

TEST(Waiting, RewritingWhatIsThereIsNoDrawing) {
  Emulator e;
  gotoxy(1, 1);
  cputs("*");
  EXPECT_EQ(kbhit(), 0);
  const long tick = biostime(0, 0);
  gotoxy(1, 1);
  cputs("*");             // the same again: the loop only polls
  EXPECT_EQ(kbhit(), 0);  // and sleeps to the next tick
  EXPECT_EQ(biostime(0, 0), tick + 1);
}

TEST(Waiting, DiscardingTypedAheadKeysNeverSleeps) {
  Emulator e;
  e.host.key_at(e.host.now_us(), 'a');
  e.host.key_at(e.host.now_us(), 256 + 0x48);
  const int64_t start = e.host.now_us();
  discard_keys();
  EXPECT_EQ(e.host.now_us(), start);
  EXPECT_EQ(e.host.presents, 0);
  EXPECT_EQ(e.host.keys_left(), 0u);
  EXPECT_TRUE(e.machine.keyboard().empty());
}

TEST(Waiting, GetchPresentsAndWaitsForAKeyThatComesLater) {
  Emulator e;
  const int64_t start = e.host.now_us();
  e.host.key_at(start + 5 * kSecond, 'x');
  EXPECT_EQ(getch(), 'x');
  EXPECT_EQ(e.host.now_us(), start + 5 * kSecond);
  EXPECT_EQ(e.host.presents, 1);
}

TEST(Waiting, ALoopThatDrawsAndReadsTheClockWithoutWaitingShowsEachPictureForOneFrame) {
  constexpr int64_t kFrameUs = 1'000'000 / 70;
  {
    Emulator e;  // reading the clock with nothing drawn costs nothing
    const int64_t t0 = e.host.now_us();
    for (int i = 0; i < 5; ++i) biostime(0, 0);
    EXPECT_EQ(e.host.now_us(), t0);
    EXPECT_EQ(e.host.presents, 0);
  }
  // Drawing between reads, as a game does at its top speed: each picture is
  // presented, the first at once, each other once the one before has been
  // up for one frame of the 70 Hz display.  So it is wherever the loop
  // starts: at the program's start, or after pictures of its own and then a
  // wait (a beep's delay) or a key read, with the last frame not yet over.
  enum class Before { nothing, delay, key };
  for (Before before : {Before::nothing, Before::delay, Before::key}) {
    SCOPED_TRACE(before == Before::nothing ? "at the start"
                 : before == Before::delay ? "after a delay"
                                           : "after a key");
    Emulator e;
    if (before != Before::nothing) {
      for (int i = 0; i < 3; ++i) {
        putch('x');
        biostime(0, 0);
      }
      if (before == Before::delay) delay(3);
      if (before == Before::key) {
        e.machine.keyboard().push({'k', 0});
        EXPECT_EQ(getch(), 'k');
      }
    }
    gotoxy(1, 2);
    e.host.record_frames = true;
    const int64_t t0 = e.host.now_us();
    for (int i = 0; i < 5; ++i) {
      putch('0' + i);
      biostime(0, 0);
    }
    ASSERT_EQ(e.host.frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      const uint8_t* row2 = e.host.frames[i].page0.data() + 160;
      EXPECT_EQ(e.host.frames[i].at_us - t0, i * kFrameUs) << i;
      EXPECT_EQ(row2[2 * i], '0' + i) << i;
      EXPECT_EQ(row2[2 * i + 2], ' ') << i;
    }
    EXPECT_EQ(e.host.now_us() - t0, 4 * kFrameUs);
  }
}

TEST(Waiting, ALoopThatReadsKeysOrSleepsIsNeverHeldUp) {
  Emulator e;
  // A key read between drawing and the clock: the loop answers the player.
  for (int i = 0; i < 15; ++i) e.machine.keyboard().push({'x', 0});
  const int64_t t0 = e.host.now_us();
  for (int i = 0; i < 10; ++i) {
    putch('a');
    biostime(0, 0);
    if (kbhit()) getch();
  }
  EXPECT_EQ(e.host.now_us(), t0);
  // A sleep between them: a game at levels 1 to 9 wakes at each tick and
  // draws at once, held up by nothing.
  e.machine.keyboard().clear();
  const long tick0 = biostime(0, 0);
  for (int i = 1; i <= 3; ++i) {
    putch('b');
    biostime(0, 0);
    kbhit();
    kbhit();  // sleeps to the next tick
    const int64_t now = e.host.now_us();
    EXPECT_EQ(biostime(0, 0), tick0 + i);
    e.host.set_now_us(now - 1);
    EXPECT_EQ(biostime(0, 0), tick0 + i - 1) << "woke late";
    e.host.set_now_us(now);
  }
}

TEST(Waiting, IdlingUntilATickSleepsUntilItsFirstMicrosecondOrAKey) {
  using test::tick_start_us;
  {
    Emulator e;
    e.host.set_now_us(tick_start_us(1000) + 30'000);
    idle_until_tick(1009);
    EXPECT_EQ(e.host.now_us(), tick_start_us(1009));
    EXPECT_EQ(biostime(0, 0), 1009);
    EXPECT_EQ(e.host.presents, 1);
    idle_until_tick(1009);  // reached: no wait
    idle_until_tick(5);     // long past: no wait
    EXPECT_EQ(e.host.now_us(), tick_start_us(1009));
  }
  {
    Emulator e;  // a key ends the wait, and a waiting key prevents it
    e.host.set_now_us(tick_start_us(1000));
    e.host.key_at(tick_start_us(1003) + 5, 'k');
    idle_until_tick(1009);
    EXPECT_EQ(e.host.now_us(), tick_start_us(1003) + 5);
    idle_until_tick(1009);
    EXPECT_EQ(e.host.now_us(), tick_start_us(1003) + 5);
    EXPECT_EQ(getch(), 'k');
  }
  {
    Emulator e;  // a tick beyond the day's last comes as the count wraps
    e.host.set_now_us(tick_start_us(1'573'040));
    idle_until_tick(1'573'049);
    EXPECT_EQ(e.host.now_us(), kMidnight + 86'400 * kSecond);
    EXPECT_EQ(biostime(0, 0), 0);
  }
}

TEST(Keys, ExtendedKeysReadAsZeroThenTheScanCode) {
  Emulator e;
  e.host.keys({256 + 0x3B, 'q', 256 + 0x4B});
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(kbhit(), 1);  // the scan code is still to be read
  EXPECT_EQ(getch(), 0x3B);
  EXPECT_EQ(taste(), 'Q');
  EXPECT_EQ(taste(), kKeyLeft);
}

TEST(Keys, TheBufferHoldsFifteenKeysAndDropsTheRest) {
  pc::KeyboardBuffer kb;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(kb.push({static_cast<uint8_t>('a' + i), 0}));
  EXPECT_FALSE(kb.push({'z', 0}));
  EXPECT_EQ(kb.pop().ch, 'a');
  EXPECT_TRUE(kb.push({'z', 0}));
  EXPECT_EQ(kb.size(), 15);
}

TEST(RandomNumbers, StayInRangeAndRepeatForTheSameSeed) {
  Emulator e;
  srand(1234);
  std::vector<int> first;
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int r = rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    first.push_back(r);
    seen.insert(r);
  }
  EXPECT_GT(seen.size(), 1900u);
  srand(1234);
  for (int expected : first) ASSERT_EQ(rand(), expected);
}

TEST(CalendarTime, IsUnixSeconds) {
  Emulator e;
  long t = 0;
  EXPECT_EQ(time(&t), kScriptEpochUs / kSecond);
  EXPECT_EQ(t, kScriptEpochUs / kSecond);
}

TEST(Memory, MovesIntoPageZeroMayOverlap) {
  Emulator e;
  for (int i = 0; i < 200; ++i) e.machine.page(0)[i] = static_cast<uint8_t>(i);
  movedata(0xB800, 0, 0xB800, 2, 160);  // one cell to the right
  for (int i = 0; i < 160; ++i) EXPECT_EQ(e.machine.view(0)[i + 2], i) << i;
  movedata(0xB800, 170, 0xB800, 166, 20);  // two cells to the left, beyond the first move
  for (int i = 0; i < 20; ++i) EXPECT_EQ(e.machine.view(0)[166 + i], 170 + i) << i;
}

TEST(Memory, FarPointersReachLowMemoryAndVideoOnly) {
  Emulator e;
  EXPECT_EQ(far_bytes(0x40, 0x10, 1), e.machine.low_memory() + 0x410);
  EXPECT_EQ(far_bytes(0xB800, 4096, 4000), e.machine.page(1));
  EXPECT_THROW(far_bytes(0xB800, 0x3FFF, 2), std::out_of_range);
  EXPECT_THROW(far_bytes(0x1000, 0, 1), std::out_of_range);
  EXPECT_EQ(*far_bytes(0x40, 0x10, 1) & 0x30, 0x20);  // 80 x 25 colour
  e.machine.set_monochrome_display(true);
  EXPECT_EQ(*far_bytes(0x40, 0x10, 1) & 0x30, 0x30);
}

}  // namespace
}  // namespace fw
