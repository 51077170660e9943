// SPDX-License-Identifier: GPL-2.0-or-later
// Every byte string as a recording file, and as a shared line of a
// recording, a challenge or a tile set: each is refused with a reason or
// taken, and what is taken says the same written again and plays again
// (unseen, as fast as it can) to its end without harm: a crafted recording
// may play otherwise than its outcome says, but never reaches past the
// program's memory or hangs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "game/recording.h"
#include "game/replay.h"
#include "platform/machine.h"
#include "ui/scree.h"

namespace {

void play_again(const fw::Recording& rec) {
  if (rec.challenge) return;
  fw::ReplayHost host(rec, nullptr);
  fw::pc::Machine machine(host);
  fw::pc::MachineScope scope(machine);
  try {
    fw::replay_game(rec);
  } catch (const fw::PlayedWrong&) {
    // Its keys ended while the game still waited for one: refused when watched.
  }
  fw::fuzz::require(fw::saved_windows() == 0, "a game played again left windows behind");
}

// The input with its checksum made right, as a crafter would: so the
// mutations reach past the checksum into what the decoder reads.
std::string with_checksum(std::string_view bytes) {
  std::string out(bytes.substr(0, bytes.size() - 4));
  const uint32_t crc = fw::crc32(out);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(crc >> (8 * i)));
  return out;
}

void take_file(std::string_view bytes) {
  using namespace fw;
  std::string why;
  if (const auto rec = decode_recording(bytes, &why)) {
    const std::string again = encode_recording(*rec);
    const auto back = decode_recording(again, &why);
    fuzz::require(back.has_value() && encode_recording(*back) == again, "a recording taken does not read back as itself");
    fuzz::require(share_line(*rec).find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos,
                  "a shared line holds a character a chat may change");
    play_again(*rec);
  } else {
    fuzz::require(!why.empty(), "a recording refused without a reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fw;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  take_file(bytes);
  if (size >= 8) take_file(with_checksum(bytes));
  std::string why;
  if (const auto rec = recording_from_line(bytes, &why)) {
    fuzz::require(recording_from_line(share_line(*rec), nullptr).has_value(), "a line taken does not read back");
    play_again(*rec);
  } else {
    fuzz::require(!why.empty(), "a line refused without a reason");
  }
  why.clear();
  if (const auto set = tile_set_from_line(bytes, &why)) {
    fuzz::require(set->second.size() == kTileSetBytes + kTopFiveBytes && pc::dos::is_8_3(set->first),
                  "a tile-set line gave no tile file");
  } else {
    fuzz::require(!why.empty(), "a tile-set line refused without a reason");
  }
  return 0;
}
