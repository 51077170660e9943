// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk on a pty that answers as a terminal with synchronized
// updates: after each picture the terminal's cursor, hidden, stands at the
// focus (where a screen reader or a braille display reads), and shown where
// a name is typed.  Each screen is looked at only between pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_session.h"

namespace {

constexpr int64_t kTimeoutUs = 10'000'000;

// What a terminal shows of the program's output: the cells' characters and
// background colours, the cursor and whether it is shown.  It knows what the
// renderer sends and passes over every other sequence.
class Screen {
 public:
  void feed(std::string_view bytes) {
    pending_ += bytes;
    size_t i = 0;
    while (i < pending_.size()) {
      const size_t used = take(std::string_view(pending_).substr(i));
      if (used == 0) break;  // cut short: the rest comes with the next bytes
      i += used;
    }
    pending_.erase(0, i);
  }

  // Between pictures: not inside a synchronized update, nothing cut short.
  bool between_pictures() const { return !in_sync_ && pending_.empty() && pictures_ > 0; }
  int x() const { return x_; }
  int y() const { return y_; }
  bool cursor_shown() const { return shown_; }
  std::string text(int x, int y, int n) const {
    std::string out;
    for (int k = x; k < x + n && k <= 80; ++k) out += cell(k, y).glyph;
    return out;
  }
  std::string text_at_cursor(int n) const { return text(x_, y_, n); }
  std::string background_at_cursor() const { return cell(x_, y_).bg; }
  std::string dump() const {
    std::string out;
    for (int row = 1; row <= 25; ++row) out += text(1, row, 80) + "\n";
    return out + "cursor " + std::to_string(x_) + "," + std::to_string(y_) + (shown_ ? " shown" : " hidden");
  }

 private:
  struct Cell {
    std::string glyph = " ";
    std::string bg;  // the SGR parameters that set it
  };
  const Cell& cell(int x, int y) const { return cells_[((y - 1) * 80 + (x - 1)) % cells_.size()]; }

  // Takes one character or sequence from the front of s: the bytes used, 0
  // when s ends before it does.
  size_t take(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == 0x1B) return escape(s);
    if (c == '\r') x_ = 1;
    if (c == '\n') y_ = std::min(25, y_ + 1);
    if (c == '\b') x_ = std::max(1, x_ - 1);
    if (c == '\r' || c == '\n' || c == '\b') wrap_ = false;
    if (c < 0x20 || c == 0x7F) return 1;
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (s.size() < n) return 0;
    print(std::string(s.substr(0, n)));
    return n;
  }

  void print(const std::string& glyph) {
    if (wrap_) {
      x_ = 1;
      y_ = std::min(25, y_ + 1);
      wrap_ = false;
    }
    cells_[(y_ - 1) * 80 + (x_ - 1)] = Cell{glyph, bg_};
    last_ = glyph;
    if (x_ == 80) {
      wrap_ = true;
    } else {
      ++x_;
    }
  }

  size_t escape(std::string_view s) {
    if (s.size() < 2) return 0;
    if (s[1] == ']' || s[1] == 'P' || s[1] == '_' || s[1] == '^') {  // a string: up to BEL or ST
      for (size_t i = 2; i < s.size(); ++i) {
        if (s[i] == '\x07') return i + 1;
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
      }
      return 0;
    }
    if (s[1] != '[') return 2;
    size_t i = 2;
    while (i < s.size() && (s[i] < 0x40 || s[i] > 0x7E)) ++i;
    if (i == s.size()) return 0;
    control(std::string(s.substr(2, i - 2)), s[i]);
    return i + 1;
  }

  void control(const std::string& params, char final) {
    std::vector<int> p;
    const bool priv = !params.empty() && params[0] == '?';
    for (size_t at = priv ? 1 : 0; at <= params.size();) {
      const size_t end = std::min(params.find(';', at), params.size());
      p.push_back(end > at ? std::atoi(params.substr(at, end - at).c_str()) : -1);
      at = end + 1;
    }
    const auto arg = [&p](size_t k, int dflt) { return k < p.size() && p[k] > 0 ? p[k] : dflt; };
    if (priv && (final == 'h' || final == 'l')) {
      for (const int mode : p) {
        if (mode == 25) shown_ = final == 'h';
        if (mode == 2026) {
          in_sync_ = final == 'h';
          if (!in_sync_) ++pictures_;
        }
      }
      return;
    }
    if (priv || params.find_first_of("$ >=<") != std::string::npos) return;
    wrap_ = false;
    switch (final) {
      case 'H':
        y_ = std::clamp(arg(0, 1), 1, 25);
        x_ = std::clamp(arg(1, 1), 1, 80);
        break;
      case 'A': y_ = std::max(1, y_ - arg(0, 1)); break;
      case 'B': y_ = std::min(25, y_ + arg(0, 1)); break;
      case 'C': x_ = std::min(80, x_ + arg(0, 1)); break;
      case 'D': x_ = std::max(1, x_ - arg(0, 1)); break;
      case 'J':
        if (arg(0, 0) == 2) cells_.fill(Cell{" ", bg_});
        break;
      case 'b':
        for (int n = arg(0, 1); n > 0; --n) print(last_);
        break;
      case 'm': {
        // What follows 48 (and the plain backgrounds) is the colour; 0 resets.
        for (size_t k = 0; k < p.size(); ++k) {
          const int v = std::max(p[k], 0);
          if (v == 0 || v == 49) bg_.clear();
          if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg_ = std::to_string(v);
          if ((v == 38 || v == 48) && k + 1 < p.size()) {
            const size_t n = p[k + 1] == 2 ? 4 : 2;
            if (v == 48) {
              bg_.clear();
              for (size_t j = k + 1; j <= k + n && j < p.size(); ++j) bg_ += std::to_string(p[j]) + ";";
            }
            k += n;
          }
        }
        break;
      }
      default: break;
    }
  }

  std::array<Cell, 80 * 25> cells_{};
  std::string pending_;
  std::string bg_;
  std::string last_ = " ";
  int x_ = 1;
  int y_ = 1;
  bool wrap_ = false;
  bool shown_ = true;
  bool in_sync_ = false;
  int pictures_ = 0;
};

// The program in the main menu, on a terminal that takes synchronized
// updates, and what it shows.
class Session {
 public:
  Session() : folder_(FALLWERK_BINARY) {
    child_ = bench::start_in_pty(FALLWERK_BINARY, folder_);
    if (!child_) return;
    child_->record();
    // In the order a terminal answers: the primary device attributes last.
    child_->answer("\x1b[?2026$p", "\x1b[?2026;2$y");
    child_->answer("\x1b[c", "\x1b[?62;22c");
    // The menu reads keys once its focus shows.
    in_menu_ = bench::enter_main_menu(*child_) == bench::Start::kMainMenu && focus_at(35, 9, "Start game");
  }
  bool in_menu() const { return in_menu_; }
  const Screen& screen() const { return screen_; }

  // Keys; "<up>", "<down>", "<left>" and "<right>" are the cursor keys.
  void send(std::string_view keys) {
    static constexpr std::array<std::pair<std::string_view, char>, 4> kCursorKeys = {
        {{"<up>", 'A'}, {"<down>", 'B'}, {"<right>", 'C'}, {"<left>", 'D'}}};
    for (const auto& [name, final] : kCursorKeys) {
      if (keys == name) return child_->send_cursor_key(final);
    }
    child_->send(std::string(keys).c_str());
  }

  // Reads until a picture ends with holds true of the screen; false (with
  // the screen told) when none does in time.
  bool until(const std::function<bool(const Screen&)>& holds, const std::string& what) {
    const int64_t until_us = bench::monotonic_us() + kTimeoutUs;
    for (;;) {
      screen_.feed(std::string_view(child_->raw()).substr(fed_));
      fed_ = child_->raw().size();
      if (screen_.between_pictures() && holds(screen_)) return true;
      if (bench::monotonic_us() >= until_us || child_->read_some(until_us) < 0) {
        ADD_FAILURE() << "never " << what << ":\n" << screen_.dump();
        return false;
      }
    }
  }

  // Until the cursor stands at (x, y), hidden, on text that begins so.
  bool focus_at(int x, int y, const std::string& text) {
    const auto cells =
        static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    return until(
        [&](const Screen& s) {
          return !s.cursor_shown() && s.x() == x && s.y() == y && s.text_at_cursor(cells) == text;
        },
        "the focus at " + std::to_string(x) + "," + std::to_string(y) + " on \"" + text + "\"");
  }

 private:
  BenchGameFolder folder_;
  std::unique_ptr<bench::Child> child_;
  bool in_menu_ = false;
  Screen screen_;
  size_t fed_ = 0;
};

// Keys, and where the focus is then.
struct Step {
  const char* keys;
  int x;
  int y;
  const char* text;
};

struct Walk {
  const char* name;
  std::vector<Step> steps;
};

class FocusOnEachScreen : public ::testing::TestWithParam<Walk> {};

TEST_P(FocusOnEachScreen, HiddenCursorFollowsIt) {
  Session session;
  ASSERT_TRUE(session.in_menu());
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(step.text);
    session.send(step.keys);
    ASSERT_TRUE(session.focus_at(step.x, step.y, step.text));
  }
}

const char* const kEsc = "\x1b";
const char* const kF1 = "\x1bOP";

INSTANTIATE_TEST_SUITE_P(
    Screens, FocusOnEachScreen,
    ::testing::Values(
        // The highlighted item, its text's first letter.
        Walk{"BarMenu",
             {{"<down>", 35, 10, "Load tiles"},
              {"<up>", 35, 9, "Start game"},
              {"<up>", 35, 16, "Quit to DOS"}}},
        // The chosen button's letter.
        Walk{"ButtonLine", {{kEsc, 36, 15, "OK"}, {"\t", 40, 15, "Cancel"}, {"<left>", 36, 15, "OK"}}},
        // Help over a menu, and the menu again after it.
        Walk{"Help", {{"<down>", 35, 10, "Load"}, {kF1, 40, 19, "OK"}, {"\r", 35, 10, "Load"}}},
        Walk{"Setup",
             {{"C", 37, 10, "Width"},
              {"<down>", 34, 11, "Handicap"},
              {"<down>", 37, 12, "Sound"},
              {"<down>", 38, 13, "Done"},
              {"<down>", 36, 14, "Cancel"},
              {"<down>", 37, 10, "Width"}}},
        // The editor's frame: the highlighted one's corner.
        Walk{"Editor", {{"E", 36, 9, "Edit"}, {"E", 39, 5, "╔"}, {"N", 48, 5, "╔"}, {"P", 39, 5, "╔"}}},
        Walk{"Picker", {{"E", 36, 9, "Edit"}, {"L", 7, 7, "CLASSIC.TIL"}, {"<down>", 7, 8, "CRAZY.TIL"}}}),
    [](const ::testing::TestParamInfo<Walk>& p) { return p.param.name; });

TEST(Focus, InANameFieldTheCursorShowsWhereTheNextCharacterGoes) {
  Session session;
  ASSERT_TRUE(session.in_menu());
  session.send("E");
  ASSERT_TRUE(session.focus_at(36, 9, "Edit"));
  session.send("S");  // Save offers the set's name, the cursor behind it
  ASSERT_TRUE(session.until(
      [](const Screen& s) {
        return s.cursor_shown() && s.y() == 14 && s.x() == 45 && s.text(34, 14, 11) == "CLASSIC.TIL";
      },
      "the cursor behind the name offered"));
  session.send("AB");
  ASSERT_TRUE(session.until([](const Screen& s) { return s.cursor_shown() && s.y() == 14 && s.x() == 36; },
                            "the cursor behind what was typed"));
  session.send(kEsc);  // back in the edit menu, its bar at the top
  ASSERT_TRUE(session.focus_at(36, 9, "Edit"));
}

TEST(Focus, FollowsTheFallingTile) {
  Session session;
  ASSERT_TRUE(session.in_menu());
  session.send("S");
  ASSERT_TRUE(session.focus_at(40, 9, "1"));
  session.send("1");
  // On a square of the tile: its colour, in the well's rows.
  const auto on_tile = [](const Screen& s) {
    return !s.cursor_shown() && s.y() >= 4 && s.y() <= 22 && s.x() >= 14 && s.x() <= 41 &&
           !s.background_at_cursor().empty() && s.background_at_cursor() != "2;0;0;0;";
  };
  ASSERT_TRUE(session.until(on_tile, "the focus on the tile"));
  const int top = session.screen().y();
  ASSERT_TRUE(session.until([&](const Screen& s) { return on_tile(s) && s.y() == top + 1; },
                            "the focus one row down"));
  const int x = session.screen().x();
  session.send("<left>");
  ASSERT_TRUE(session.until([&](const Screen& s) { return on_tile(s) && s.x() == x - 2; },
                            "the focus two columns left"));
  // Paused, the focus is the pause menu's; it comes back to the tile after.
  session.send("P");
  ASSERT_TRUE(session.until([](const Screen& s) { return s.text_at_cursor(8) == "Continue"; },
                            "the focus on Continue"));
  session.send("\r");
  ASSERT_TRUE(session.until([&](const Screen& s) { return on_tile(s) && s.x() == x - 2; },
                            "the focus back on the tile"));
}

}  // namespace
