// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/game_pad.h"

#include <array>

#include "frontend/common/bios_keys.h"
#include "platform/host.h"

namespace fw::keys {
namespace {

// Turns controller buttons into the BIOS key words a PC keyboard would give, and times the repeats
// of one held key. pad_keys hands out views of the constant arrays below, which last as long as
// the program; Typematic copies the keys it is to repeat, so the caller's span need not outlive
// press.
constexpr std::array<BiosKey, 2> kChoose{kEnter, ext(kCentre.plain)};
constexpr std::array<BiosKey, 1> kBack{kEsc};
constexpr std::array<BiosKey, 1> kDrop{ordinary(' ')};
constexpr std::array<BiosKey, 1> kHelp{ext(fkey(1).plain)};
constexpr std::array<BiosKey, 1> kArrowUp{ext(kUp.plain)};
constexpr std::array<BiosKey, 1> kArrowDown{ext(kDown.plain)};
constexpr std::array<BiosKey, 1> kArrowLeft{ext(kLeft.plain)};
constexpr std::array<BiosKey, 1> kArrowRight{ext(kRight.plain)};

}  // namespace

std::span<const BiosKey> pad_keys(PadButton button) {
  switch (button) {
    case PadButton::a: return kChoose;
    case PadButton::b:
    case PadButton::start: return kBack;
    case PadButton::x: return kDrop;
    case PadButton::back: return kHelp;
    case PadButton::up: return kArrowUp;
    case PadButton::down: return kArrowDown;
    case PadButton::left: return kArrowLeft;
    case PadButton::right: return kArrowRight;
  }
  return {};
}

bool pad_repeats(PadButton button) {
  return button == PadButton::up || button == PadButton::down || button == PadButton::left ||
         button == PadButton::right;
}

void Typematic::press(int id, std::span<const BiosKey> keys, bool repeats, int64_t now_us,
                      std::vector<BiosKey>& out) {
  out.insert(out.end(), keys.begin(), keys.end());
  // A key that does not repeat leaves the one held before it in place, and that one goes on
  // repeating.
  if (!repeats || keys.empty()) return;
  id_ = id;
  keys_.assign(keys.begin(), keys.end());
  next_us_ = now_us + delay_us_;
}

void Typematic::release(int id) {
  if (id == id_) keys_.clear();
}

int64_t Typematic::repeat(int64_t now_us, std::vector<BiosKey>& out) {
  if (keys_.empty()) return pc::kNoDeadline;
  if (next_us_ <= now_us) {
    out.insert(out.end(), keys_.begin(), keys_.end());
    next_us_ += period_us_;
    // More than a period late, the missed repeats are dropped. With the default timing, due at
    // 500,000 and asked at 700,000: one repeat is typed, 591,743 is past as well, so the next is
    // due at 791,743.
    if (next_us_ <= now_us) next_us_ = now_us + period_us_;
  }
  return next_us_;
}

}  // namespace fw::keys
