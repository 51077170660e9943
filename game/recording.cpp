// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/file.h"
#include "game/field.h"
#include "game/game.h"
#include "platform/dos.h"

namespace fw {

// Turns games into bytes, files and lines of text, and back. A recording is written by
// encode_recording as fields in a fixed order with a checksum at the end; decode_recording checks
// the checksum first, then the ranges, and refuses with a reason. share_line and
// recording_from_line wrap the same bytes in base64url behind three letters, and tile sets travel
// likewise in a format of their own. In the game folder keep_recording numbers the files and thins
// out old ones, while the table functions match recordings to top-five entries. The globals here
// are shared with the running game.
std::optional<uint32_t> g_forced_seed;
Recording g_recording;
bool g_recording_on = false;
std::optional<std::array<char, 10>> g_close_name;
bool g_playing = false;

namespace {

constexpr char kMagic[4] = {'F', 'W', 'R', 'G'};
constexpr uint8_t kFormat = 1;
// Marks a close in the key list, so the table of key codes can use only the indexes 0 to 254.
constexpr uint8_t kCloseIndex = 255;
constexpr uint32_t kMostKeys = 1'000'000;
// The count is written as one byte.
constexpr size_t kMostAddedKeys = 255;
// With at most kMostKeys gaps of this length the summed time stays near 1.1e18, well inside an
// int64_t.
constexpr int64_t kLongestGap_us = int64_t{1} << 40;  // twelve days

// Collects the bytes in memory, numbers with the low byte first whatever the machine's own order.
class Writer {
 public:
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  }
  // Seven bits a byte, the lowest first, with the top bit set while more follow: 300 becomes 0xAC,
  // 0x02. Small time gaps so take few bytes.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      u8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<uint8_t>(v));
  }
  void bytes(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Reads what Writer wrote. A read past the end gives zeros and clears ok_, which stays cleared, so
// a caller may read a run of fields and ask ok() once after it.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == in_.size(); }
  uint8_t u8() {
    if (pos_ >= in_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<uint8_t>(in_[pos_++]);
  }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | uint32_t{u16()} << 16;
  }
  uint64_t u64() {
    const uint64_t lo = u32();
    return lo | uint64_t{u32()} << 32;
  }
  uint64_t varint() {
    uint64_t v = 0;
    // Nine bytes of seven bits at most. A number that still goes on after them counts as a failed
    // read, and the shift never reaches the width of v.
    for (int shift = 0; shift < 63; shift += 7) {
      const uint8_t b = u8();
      v |= uint64_t{b & 0x7Fu} << shift;
      if ((b & 0x80) == 0) return v;
    }
    ok_ = false;
    return 0;
  }
  void bytes(void* p, size_t n) {
    // pos_ never passes the size, so the subtraction cannot wrap. On a short input the target is
    // zeroed and nothing is taken.
    if (in_.size() - pos_ < n) {
      ok_ = false;
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, in_.data() + pos_, n);
    pos_ += n;
  }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// read_outcome must take the same fields in the same order; a change to either needs the other and
// a new format number.
void write_outcome(Writer& w, const GameOutcome& o) {
  w.u16(o.score);
  w.u16(o.lines);
  w.u32(o.tiles);
  for (uint16_t c : o.cleared) w.u16(c);
  // -1, no place, goes out as 255 and comes back as -1 through the int8_t cast.
  w.u8(static_cast<uint8_t>(o.place));
  w.bytes(o.name.data(), o.name.size());
  w.u8(o.ended);
  w.u32(o.field_crc);
  w.u64(static_cast<uint64_t>(o.length_us));
}

void read_outcome(Reader& r, GameOutcome& o) {
  o.score = r.u16();
  o.lines = r.u16();
  o.tiles = r.u32();
  for (uint16_t& c : o.cleared) c = r.u16();
  o.place = static_cast<int8_t>(r.u8());
  r.bytes(o.name.data(), o.name.size());
  o.ended = r.u8();
  o.field_crc = r.u32();
  o.length_us = static_cast<int64_t>(r.u64());
}

// A name as the program holds it: at most an 8.3 name, zero-filled after.
bool plain_set_name(const std::array<char, kFileNameBytes>& name) {
  const auto* end = std::find(name.begin(), name.end(), '\0');
  // An empty name is refused, and so is one with no zero in the array: describe() prints the name
  // as a C string and would run past its end.
  if (end == name.begin() || end == name.end()) return false;
  if (std::any_of(end, name.end(), [](char c) { return c != '\0'; })) return false;
  return pc::dos::is_8_3(std::string_view(name.data(), static_cast<size_t>(end - name.begin())));
}

std::optional<Recording> refuse(std::string* why, const char* reason) {
  // kept_recordings passes null, as it skips a bad file without giving a reason.
  if (why != nullptr) *why = reason;
  return std::nullopt;
}

}  // namespace

uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    crc ^= static_cast<uint8_t>(ch);
    // The usual reflected CRC-32, bit by bit. 0 - (crc & 1) is all ones when the low bit is set
    // and zero otherwise, so the polynomial goes in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Covers the whole grid, walls and floor included, so games of different widths differ here even
// with empty wells.
uint32_t field_crc() { return crc32(std::string_view(reinterpret_cast<const char*>(g_feld.data()), g_feld.size())); }

std::string encode_recording(const Recording& rec) {
  Writer w;
  w.bytes(kMagic, sizeof kMagic);
  w.u8(kFormat);
  w.u16(kReplayEngine);
  // A challenge is only the start of a game: setup, level, seed, tiles and table. The outcome, the
  // added keys and the keys pressed are left out below.
  w.u8(rec.challenge ? 1 : 0);
  w.bytes(rec.setup.data(), rec.setup.size());
  w.u8(rec.level);
  w.u32(rec.seed);
  w.u64(static_cast<uint64_t>(rec.start_us));
  w.u32(static_cast<uint32_t>(rec.utc_offset_s));
  w.bytes(rec.tiles.data(), rec.tiles.size());
  w.bytes(rec.set_name.data(), rec.set_name.size());
  w.bytes(rec.table.data(), rec.table.size());
  w.bytes(rec.offered_name.data(), rec.offered_name.size());
  if (!rec.challenge) {
    write_outcome(w, rec.outcome);
    w.bytes(rec.close_name.data(), rec.close_name.size());
    // The count and the loop stop at the same limit, so the reader finds as many pairs as it is
    // told.
    w.u8(static_cast<uint8_t>(std::min<size_t>(rec.added_keys.size(), kMostAddedKeys)));
    for (size_t i = 0; i < rec.added_keys.size() && i < kMostAddedKeys; ++i) {
      w.u16(rec.added_keys[i].first);
      w.u16(rec.added_keys[i].second);
    }
    // The keys of a game are few different ones: each is an index into a
    // table of them, after the time since the key before.
    std::vector<uint16_t> kinds;
    for (const RecordedKey& k : rec.keys) {
      // The character in the low byte, the scan code in the high one: 0x34 with scan 0x4B makes
      // 0x4B34.
      const uint16_t code = static_cast<uint16_t>(k.ch | k.scan << 8);
      if (!k.close && std::find(kinds.begin(), kinds.end(), code) == kinds.end() && kinds.size() < kCloseIndex)
        kinds.push_back(code);
    }
    w.u8(static_cast<uint8_t>(kinds.size()));
    for (uint16_t code : kinds) w.u16(code);
    w.varint(rec.keys.size());
    int64_t before = 0;
    // Each key is one varint with twice the gap in microseconds, plus 1 if a poll number follows,
    // and then its index. A key 1500 after the one before gives 3000 at poll 0, and 3001 followed
    // by 2 at poll 2. at_us must not go down from key to key, or the gap would wrap to a huge
    // number.
    for (const RecordedKey& k : rec.keys) {
      // Most keys come in the first look at their time.
      w.varint(static_cast<uint64_t>(k.at_us - before) << 1 | (k.poll != 0 ? 1 : 0));
      if (k.poll != 0) w.varint(k.poll);
      before = k.at_us;
      const uint16_t code = static_cast<uint16_t>(k.ch | k.scan << 8);
      const auto at = std::find(kinds.begin(), kinds.end(), code);
      w.u8(k.close || at == kinds.end() ? kCloseIndex : static_cast<uint8_t>(at - kinds.begin()));
    }
  }
  // The checksum covers all that stands before it, the magic included, so it has to be written
  // last.
  w.u32(crc32(w.out()));
  return std::move(w.out());
}

std::optional<Recording> decode_recording(std::string_view bytes, std::string* why) {
  // The length is tested first, as the lines below take the last four bytes off.
  if (bytes.size() < sizeof kMagic + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return refuse(why, "This is no FALLWERK recording.");
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader tail(bytes.substr(bytes.size() - 4));
  if (crc32(body) != tail.u32()) return refuse(why, "The recording is damaged (its checksum does not match).");
  Reader r(body);
  Recording rec;
  char magic[4];
  // Already compared above; read again only to move the reader past it.
  r.bytes(magic, sizeof magic);
  // Format and engine are checked before the other fields, because their order and sizes hold only
  // for this format.
  if (r.u8() != kFormat) return refuse(why, "The recording is of a format this version does not know.");
  if (r.u16() != kReplayEngine)
    return refuse(why, "The recording was made by a version of FALLWERK that plays differently; it cannot be played exactly.");
  const uint8_t kind = r.u8();
  if (kind > 1) return refuse(why, "The recording is of a kind this version does not know.");
  rec.challenge = kind == 1;
  r.bytes(rec.setup.data(), rec.setup.size());
  rec.level = r.u8();
  rec.seed = r.u32();
  rec.start_us = static_cast<int64_t>(r.u64());
  rec.utc_offset_s = static_cast<int32_t>(r.u32());
  r.bytes(rec.tiles.data(), rec.tiles.size());
  r.bytes(rec.set_name.data(), rec.set_name.size());
  r.bytes(rec.table.data(), rec.table.size());
  r.bytes(rec.offered_name.data(), rec.offered_name.size());
  // Asked before the ranges are looked at, so that zeros from a short input are reported as a cut
  // recording and not as an impossible game.
  if (!r.ok()) return refuse(why, "The recording is cut short.");
  // What the program itself could not have made.
  // The setup file's own rule: a handicap of none or 4 to 14 rows.
  if (rec.setup[0] < 5 || rec.setup[0] > 14 || (rec.setup[1] != 0 && (rec.setup[1] < 4 || rec.setup[1] > 14)) ||
      rec.level < 1 ||
      rec.level > 9 || rec.start_us < 0 || rec.utc_offset_s < -86'400 || rec.utc_offset_s > 86'400 ||
      (rec.tiles[0] == 0 && rec.tiles[1] == 0) || !plain_set_name(rec.set_name))
    return refuse(why, "The recording holds a game FALLWERK cannot have played.");
  if (!rec.challenge) {
    read_outcome(r, rec.outcome);
    r.bytes(rec.close_name.data(), rec.close_name.size());
    const int added = r.u8();
    for (int i = 0; i < added && r.ok(); ++i) {
      const uint16_t code = r.u16();
      const uint16_t own = r.u16();
      // add_game_key would silently drop a code out of range, and an own that is no action's key
      // would play differently; both are refused here.
      if (code >= kTasteCodes || !game_action_key(own))
        return refuse(why, "The recording holds a game FALLWERK cannot have played.");
      rec.added_keys.emplace_back(code, own);
    }
    const int kinds = r.u8();
    std::vector<uint16_t> codes(static_cast<size_t>(kinds));
    for (uint16_t& code : codes) code = r.u16();
    const uint64_t count = r.varint();
    // The count comes from the input, so it is limited before the loop relies on it.
    if (!r.ok() || count > kMostKeys) return refuse(why, "The recording is cut short.");
    int64_t at = 0;
    // Ends at the first failed read too, so a large count over few bytes does not fill the list
    // with made-up keys.
    for (uint64_t i = 0; i < count && r.ok(); ++i) {
      const uint64_t word = r.varint();
      const uint64_t gap = word >> 1;
      const uint64_t poll = (word & 1) != 0 ? r.varint() : 0;
      const uint8_t index = r.u8();
      // A low bit of 1 with a poll of 0 is something the encoder never writes. The index must lie
      // in the table read above, since codes[index] below does no check of its own.
      if (gap > kLongestGap_us || (poll == 0 && (word & 1) != 0) || poll > kMostKeys ||
          (index != kCloseIndex && index >= kinds))
        return refuse(why, "The recording holds a game FALLWERK cannot have played.");
      // Gaps add up to times since the game's start, the reverse of the encoder's subtraction.
      at += static_cast<int64_t>(gap);
      RecordedKey k;
      k.at_us = at;
      k.poll = static_cast<uint32_t>(poll);
      k.close = index == kCloseIndex;
      if (!k.close) {
        k.ch = static_cast<uint8_t>(codes[index]);
        k.scan = static_cast<uint8_t>(codes[index] >> 8);
      }
      rec.keys.push_back(k);
    }
    if (!r.ok()) return refuse(why, "The recording is cut short.");
    if (rec.outcome.place < -1 || rec.outcome.place > 4 || rec.outcome.ended > kEndedClosed ||
        rec.outcome.length_us < 0)
      return refuse(why, "The recording holds a game FALLWERK cannot have played.");
  }
  // A challenge must end right after the offered name, a recording after its last key.
  if (!r.at_end()) return refuse(why, "The recording has bytes after its end.");
  return rec;
}

// --- one line ------------------------------------------------------------

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
  const char* at = std::strchr(kAlphabet, c);
  // strchr also finds the string's closing zero, so '\0' has to be ruled out apart. 'A' gives 0
  // and '_' gives 63.
  return c != '\0' && at != nullptr ? static_cast<int>(at - kAlphabet) : -1;
}

// Chat programs add blanks, line breaks and quotes around what is pasted.
std::string_view trimmed(std::string_view line) {
  auto plain = [](char c) { return sextet(c) >= 0; };
  while (!line.empty() && !plain(line.front())) line.remove_prefix(1);
  while (!line.empty() && !plain(line.back())) line.remove_suffix(1);
  // A link's part after '#'.
  const size_t hash = line.rfind('#');
  // What stands before the last '#' goes, so a pasted "page#FWRabc" leaves "FWRabc". The character
  // '#' is not in the alphabet and cannot be part of a code.
  if (hash != std::string_view::npos) line.remove_prefix(hash + 1);
  return line;
}

constexpr char kTileMagic[4] = {'F', 'W', 'T', 'S'};

}  // namespace

// Three bytes become four characters, with no '=' at the end. acc may overflow, as only its lowest
// bits are used.
std::string base64url(std::string_view bytes) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : bytes) {
    acc = acc << 8 | static_cast<uint8_t>(ch);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 63]);
    }
  }
  // The left-over bits are filled up with zeros on the right: the byte 0x46 gives 010001, 'R', and
  // its last bits 10 become 100000, 'g'.
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
  return out;
}

// A lone last character holds too few bits for a byte and is refused. So are filling bits that are
// not zero: "Rg" gives 0x46, but "Rh", which would give the same byte, does not pass. Each byte
// string has a single spelling this way.
std::optional<std::string> from_base64url(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    const int v = sextet(ch);
    if (v < 0) return std::nullopt;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Bits left over must be the zeros the encoder put there.
  if (bits >= 6 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string share_line(const Recording& rec) {
  // The third letter repeats the kind byte inside, so a reader can tell the two apart without
  // decoding.
  return std::string(rec.challenge ? "FWC" : "FWR") + base64url(encode_recording(rec));
}

std::optional<Recording> recording_from_line(std::string_view line, std::string* why) {
  line = trimmed(line);
  // The length test comes first, as line[2] must exist.
  if (line.size() < 3 || line.substr(0, 2) != "FW" || (line[2] != 'R' && line[2] != 'C'))
    return refuse(why, "This is no FALLWERK recording or challenge code.");
  const auto bytes = from_base64url(line.substr(3));
  if (!bytes) return refuse(why, "The code is damaged (it holds characters a code cannot have).");
  if (bytes->size() < sizeof kMagic || std::memcmp(bytes->data(), kMagic, sizeof kMagic) != 0)
    return refuse(why, "The code is damaged (it holds no game).");
  auto rec = decode_recording(*bytes, why);
  // The letter lies outside the checksum, so it is compared with the kind the checksum does cover.
  if (rec && rec->challenge != (line[2] == 'C')) return refuse(why, "The code is damaged (its kind does not match).");
  return rec;
}

// The name may have at most 255 bytes and the file 65535: the lengths are cut to one and two
// bytes, while the data is written whole, and a longer one could not be read back.
std::string tile_set_line(std::string_view set_name, const uint8_t* tile_file_bytes, size_t n) {
  Writer w;
  w.bytes(kTileMagic, sizeof kTileMagic);
  w.u8(kFormat);
  w.u8(static_cast<uint8_t>(set_name.size()));
  w.bytes(set_name.data(), set_name.size());
  w.u16(static_cast<uint16_t>(n));
  w.bytes(tile_file_bytes, n);
  w.u32(crc32(w.out()));
  return "FWT" + base64url(w.out());
}

std::optional<std::pair<std::string, std::string>> tile_set_from_line(std::string_view line, std::string* why) {
  auto no = [why](const char* reason) -> std::optional<std::pair<std::string, std::string>> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  line = trimmed(line);
  if (line.size() < 3 || line.substr(0, 3) != "FWT") return no("This is no FALLWERK tile-set code.");
  const auto bytes = from_base64url(line.substr(3));
  // The shortest input still has the magic and the checksum, so taking off the last four bytes
  // cannot wrap.
  if (!bytes || bytes->size() < sizeof kTileMagic + 4) return no("The code is damaged.");
  const std::string_view all(*bytes);
  Reader tail(all.substr(all.size() - 4));
  if (crc32(all.substr(0, all.size() - 4)) != tail.u32()) return no("The code is damaged (its checksum does not match).");
  Reader r(all.substr(0, all.size() - 4));
  char magic[4];
  r.bytes(magic, sizeof magic);
  if (std::memcmp(magic, kTileMagic, sizeof magic) != 0 || r.u8() != kFormat) return no("This is no FALLWERK tile-set code.");
  // The string is made at the stated length and then filled. If fewer bytes are left, the reader
  // notes it and the test below refuses the code.
  std::string name(r.u8(), '\0');
  r.bytes(name.data(), name.size());
  std::string file(r.u16(), '\0');
  r.bytes(file.data(), file.size());
  if (!r.ok() || !r.at_end()) return no("The code is damaged.");
  // The name must be a plain DOS file name and the content a tile file before either is handed to
  // the caller.
  if (!pc::dos::is_8_3(name) || !is_tile_file(file))
    return no("The code holds no tile set FALLWERK can load.");
  return std::make_pair(name, file);
}

// --- the game folder -------------------------------------------------------

namespace {

// The file services without the program's disk-error windows, and the
// error they note put back as it was.
class QuietDisk {
 public:
  QuietDisk() : err_(g_err) {}
  // Runs at every return, so a failed open or read in here leaves the program's own error number
  // as it was.
  ~QuietDisk() { g_err = err_; }
  QuietDisk(const QuietDisk&) = delete;
  QuietDisk& operator=(const QuietDisk&) = delete;

 private:
  int err_;
};

std::optional<std::string> read_whole(const char* name) {
  const int h = pc::dos::open(name, pc::dos::kReadOnly | pc::dos::kBinary);
  if (h < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    const int n = pc::dos::read(h, buf, sizeof buf);
    // A failed read gives nothing, not the part read so far; the handle is closed on this way out
    // too.
    if (n < 0) {
      pc::dos::close(h);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Stops a little past 16 MiB, so a huge file under a recording's name does not fill the
    // memory.
    if (out.size() > (size_t{1} << 24)) break;
  }
  pc::dos::close(h);
  return out;
}

// Skips the four letters of GAME and reads up to the dot: GAME0042.FWR gives 42, and a name
// without digits there gives 0.
int number_of(const std::string& file) { return std::atoi(file.c_str() + 4); }

bool same_entry(const Recording& rec, const uint8_t* entry) {
  // The name is compared over all ten bytes, as an entry has no terminator when it uses all of
  // them.
  return rec.outcome.place >= 0 && std::memcmp(entry, rec.outcome.name.data(), kNameBytes) == 0 &&
         tf_score(entry) == rec.outcome.score;
}

// Stands the entry a recording made in the tables in memory?  Another set's
// tables are not at hand: its games are kept.
bool behind_standing_entry(const Recording& rec) {
  if (rec.outcome.place < 0) return false;
  if (std::strncmp(rec.set_name.data(), g_filename.data(), kFileNameBytes) != 0) return true;
  // One table for each width from 5 up: width 7 starts at 2 * kTableBytes. setup[0] must lie in 5
  // to 14, which note_start and decode_recording both see to.
  const uint8_t* table = g_tf.data() + (rec.setup[0] - 5) * kTableBytes;
  for (int i = 0; i < kEntriesPerTable; ++i)
    if (same_entry(rec, table + i * kEntryBytes)) return true;
  return false;
}

}  // namespace

std::vector<KeptRecording> kept_recordings() {
  QuietDisk quiet;
  std::vector<KeptRecording> out;
  pc::dos::ffblk blk;
  for (int found = pc::dos::findfirst("GAME????.FWR", &blk, 0); found == 0; found = pc::dos::findnext(&blk)) {
    const auto bytes = read_whole(blk.ff_name);
    // A file that cannot be read or decoded is passed over and stays in the folder.
    if (!bytes) continue;
    auto rec = decode_recording(*bytes, nullptr);
    if (rec && !rec->challenge) out.push_back({blk.ff_name, std::move(*rec)});
  }
  // Sorted by number, as the search promises no order; keep_recording takes the last one as the
  // highest.
  std::sort(out.begin(), out.end(),
            [](const KeptRecording& a, const KeptRecording& b) { return number_of(a.file) < number_of(b.file); });
  return out;
}

// Writes the new file first and thins out the old ones only when it is whole on disk. On a failure
// it returns without a word, and no older recording is removed.
void keep_recording(const Recording& rec) {
  std::vector<KeptRecording> kept = kept_recordings();
  QuietDisk quiet;
  // An empty folder starts at 1; 42 is followed by 43, and 9999 by 9999 % 9999 + 1 = 1.
  const int next = kept.empty() ? 1 : number_of(kept.back().file) % 9999 + 1;
  char name[16];
  std::snprintf(name, sizeof name, "GAME%04d.FWR", next);
  const std::string bytes = encode_recording(rec);
  const int h = pc::dos::creat(name, pc::dos::kPermRead | pc::dos::kPermWrite);
  if (h < 0) return;
  const bool written = pc::dos::write(h, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                       static_cast<int>(bytes.size());
  // close stands first in the condition so that the handle is closed even when the write failed.
  if (pc::dos::close(h) != 0 || !written) return;
  // creat has replaced a file of this name, so its old entry leaves the list before the new one is
  // added.
  kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const KeptRecording& k) { return k.file == name; }),
             kept.end());
  kept.push_back({name, rec});
  int others = 0;
  // From the newest back: recordings behind a top-five entry are neither counted nor removed, and
  // of the others the first kKeptOtherGames stay.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (behind_standing_entry(it->rec)) continue;
    if (++others > kKeptOtherGames) pc::dos::remove(it->file.c_str());
  }
}

std::string describe(const KeptRecording& kept) {
  const Recording& rec = kept.rec;
  // The offset kept with the game is added before gmtime_r, so the date is local time where it was
  // played, whatever zone this machine is in.
  const std::time_t local = static_cast<std::time_t>(rec.start_us / 1'000'000 + rec.utc_offset_s);
  std::tm tm{};
  gmtime_r(&local, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &tm);
  // Stops at the array's end if all ten characters are used and no zero follows.
  const char* name_end = std::find(rec.outcome.name.begin(), rec.outcome.name.end(), '\0');
  const std::string name = rec.outcome.place >= 0 ? std::string(rec.outcome.name.begin(), name_end) : "-";
  // Whole seconds, rounded down: 125 s shows as 2:05.
  const int64_t s = rec.outcome.length_us / 1'000'000;
  char line[160];
  std::snprintf(line, sizeof line, "%s  %s  %-12s  width %2d  level %d  score %5u  %-10s  %2lld:%02lld",
                kept.file.c_str(), date, rec.set_name.data(), rec.setup[0], rec.level, rec.outcome.score,
                name.c_str(), static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return line;
}

std::array<std::optional<KeptRecording>, kEntriesPerTable> recordings_of_table() {
  std::array<std::optional<KeptRecording>, kEntriesPerTable> found;
  // With no tile set loaded there is no name to match, and all the places stay empty.
  if (g_filename[0] == '\0') return found;
  // The folder is read once for the whole table.
  for (KeptRecording& k : kept_recordings()) {
    // The tables in memory belong to the loaded set, and tf_entry reads the one of the current
    // width, so a recording must match both.
    if (k.rec.setup[0] != well_width() || std::strncmp(k.rec.set_name.data(), g_filename.data(), kFileNameBytes) != 0)
      continue;
    // Entries with score 0 are left without a recording. When two recordings fit the same entry,
    // the one with the higher number wins, as it comes later in the list.
    for (int i = 0; i < kEntriesPerTable; ++i)
      if (tf_score(tf_entry(i)) != 0 && same_entry(k.rec, tf_entry(i))) found[i] = k;
  }
  return found;
}

// entry must be 0 to 4, as the array does not check it. Each call reads the whole folder, so a
// loop over the table should call recordings_of_table once instead.
std::optional<KeptRecording> recording_of_entry(int entry) { return recordings_of_table()[entry]; }

}  // namespace fw
