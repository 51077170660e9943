// SPDX-License-Identifier: GPL-2.0-or-later
// Tile files, the setup file and the belt: raw images of the memory blocks.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "files/file.h"
#include "game/game.h"
#include "platform/dos.h"
#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/scree.h"

namespace fw {

namespace {

constexpr char kSetupFile[] = "FALLWERK.STP";
constexpr char kBeltFile[] = "FALLWERK.ALL";

bool untitled() { return std::strcmp(g_filename.data(), kUntitled) == 0; }

constexpr int kTileFileBytes = kTileSetBytes + kTopFiveBytes;

// The bytes the current tile file began with when it was read or last
// written, and its tables then: a write-back may change only the tables, and
// only while the file holds the same set.
std::string g_auf_platte;
bool g_refused = false;
TopFiveTables g_tf_anfang{};
static_assert(sizeof(TopFiveTables) == kTopFiveBytes);

// The file read or written is the one the session goes on from.
void note_on_disk(std::string bytes) {
  g_auf_platte = std::move(bytes);
  g_tf_anfang = g_tf;
}

std::string as_bytes(const void* p, int n) {
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

// How a write-back takes its file steps: through file_unit, which asks
// the user at a failure, or without a word, for a write the user does not
// see (the page hidden), which the write at the program's end tells.
struct Schritte {
  int (*unit)(char was, const char* datei, int modus, void* ptr, unsigned wieviel);
  int (*bewegt)();
  bool laut;
};

// Its own handle: the file file_unit has open stays as it is.
int leise_hendel = -1;
int leise_bewegt = 0;

int leise_unit(char was, const char* datei, int modus, void* ptr, unsigned wieviel) {
  namespace dos = pc::dos;
  int result = -1;
  switch (was) {
    case kOpen: result = leise_hendel = dos::open(datei, modus); break;
    case kRead: result = dos::read(leise_hendel, ptr, wieviel); break;
    case kWrite: result = dos::write(leise_hendel, ptr, wieviel); break;
    case kClose: result = dos::close(leise_hendel); break;
    default: break;
  }
  if (result == -1) return 0;
  if (was == kRead || was == kWrite) leise_bewegt = result;
  return 1;
}

constexpr Schritte kMitFenster{file_unit, file_unit_moved, true};
constexpr Schritte kLeise{leise_unit, [] { return leise_bewegt; }, false};

// The file's bytes as they are now; false when the user gave up reading it.
bool jetzt_lesen(const Schritte& s, const char* datei, std::string& gelesen) {
  std::array<char, kTileFileBytes> jetzt{};
  if (!s.unit(kOpen, datei, kOpenRead, nullptr, 0)) return false;
  if (!s.unit(kRead, "", 0, jetzt.data(), kTileFileBytes)) {
    s.unit(kClose, "", 0, nullptr, 0);
    return false;
  }
  gelesen = as_bytes(jetzt.data(), s.bewegt());
  s.unit(kClose, "", 0, nullptr, 0);
  return true;
}

// Another copy of the game on the same folder holds its lock while it
// looks at the file and writes it.
class Gesperrt {
 public:
  explicit Gesperrt(const char* datei) : datei_(datei) { pc::dos::lock(datei_); }
  ~Gesperrt() { pc::dos::unlock(datei_); }
  Gesperrt(const Gesperrt&) = delete;
  Gesperrt& operator=(const Gesperrt&) = delete;

 private:
  const char* datei_;
};

// The yellow-on-red error window of three lines (the first names the file)
// and its buttons, OK alone or OK and Help.
void melden(const char* erste, const char* datei, const char* zweite, const char* dritte, const char* knoepfe,
            int hilfe) {
  fenster(24, 9, 56, 17, 78, 1, 1, "Error");
  gotoxy(27, 11);
  cprintf(erste, datei);
  gotoxy(27, 12);
  cputs(zweite);
  gotoxy(27, 13);
  cputs(dritte);
  menue_line(knoepfe[1] == '\0' ? 38 : 35, 16, knoepfe, 4, hilfe);
  restore_fenster();
}

void geaendert_melden(const char* datei) {
  melden("The file %s", datei, "has been changed on disk.", "New scores are not saved.", "O", 27);
}

// A damaged file must not lead any later step outside its tables.  A name
// written by hand in lower case is the same file to DOS; in capitals it
// compares equal with the names the program makes and the picker shows.
void make_setup_safe() {
  if (g_stp[0] < 5 || g_stp[0] > 14) g_stp[0] = kSetupDefaults[0];
  if (g_stp[1] != 0 && (g_stp[1] < 4 || g_stp[1] > 14)) g_stp[1] = kSetupDefaults[1];
  g_filename[kFileNameBytes - 1] = '\0';
  for (char& c : g_filename) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A name no tile file can have (control characters, a path) would be
  // printed as it stands wherever the name is shown, and kept at exit.
  const std::string_view name(g_filename.data());
  if (!pc::dos::is_8_3(name) || !name.ends_with(".TIL")) g_filename.fill('\0');
}

// A belt tile of colour 0 (a damaged belt file) would be drawn black on
// black, and the editor would take it for an empty slot and not recolour it:
// it is shown in light grey, the screen's own colour.  The file stays as it is.
constexpr uint8_t kColourForNone = 7;

void make_belt_visible() {
  for (int p = 0; p < kBeltTiles; ++p) {
    uint8_t& farbe = g_all[static_cast<size_t>(p * kTileBytes + 1)];
    if (farbe == 0) farbe = kColourForNone;
  }
}

// Whether the bytes of a file are a tile file the program could have
// written: exactly as long as one, at most twelve tiles, each with a colour
// on black and four shapes of at least one square in the 3 x 3 box, and a
// tile that turns with turn masks that hold the shape they lead to.  What
// the slots past the count hold is never played; the tables hold any names
// and scores.
bool ist_tile_datei(std::string_view datei) {
  if (datei.size() != static_cast<size_t>(kTileFileBytes)) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(datei.data());
  const int anzahl = tile_word(bytes);
  if (anzahl > kSlots) return false;
  constexpr uint16_t kBox = 0x1FF;
  for (int n = 0; n < anzahl; ++n) {
    const uint8_t* rec = bytes + 2 + n * kTileBytes;
    if (rec[1] == 0 || rec[1] > 15) return false;
    for (int c = 0; c < 4; ++c) {
      const uint16_t form = tile_word(rec + 2 + 4 * c);
      const uint16_t drehen = tile_word(rec + 4 + 4 * c);
      const uint16_t naechste = tile_word(rec + 2 + 4 * ((c + 1) % 4));
      if (form == 0 || (form & ~kBox) != 0 || (drehen & ~kBox) != 0) return false;
      if (rec[0] != 0 && (drehen & naechste) != naechste) return false;
    }
  }
  return true;
}

void keine_tile_datei_melden(const char* datei) {
  melden("The file %s", datei, "is no tile-file, or it is", "damaged. It is not loaded.", "OH", 31);
}

}  // namespace

void forget_tile_file() { g_auf_platte.clear(); }

bool tile_file_refused() { return g_refused; }

bool is_tile_file(std::string_view bytes) { return ist_tile_datei(bytes); }

int loadfile(const char* file) {
  // Both blocks are read, and checked, before either replaces what is in
  // memory.  The tables are read with one byte more, which only a file too
  // long for a tile file has.
  g_refused = false;
  std::array<uint8_t, kTileSetBytes> tiles{};
  std::array<uint8_t, kTopFiveBytes + 1> tables{};
  if (!file_unit(kOpen, file, kOpenRead, nullptr, 0)) return 0;
  if (!file_unit(kRead, "", 0, tiles.data(), kTileSetBytes)) {
    file_unit(kClose, "", 0, nullptr, 0);
    return 0;
  }
  std::string gelesen = as_bytes(tiles.data(), file_unit_moved());
  if (!file_unit(kRead, "", 0, tables.data(), kTopFiveBytes + 1)) {
    file_unit(kClose, "", 0, nullptr, 0);
    return 0;
  }
  gelesen += as_bytes(tables.data(), file_unit_moved());
  file_unit(kClose, "", 0, nullptr, 0);
  // A file that is no tile set would play tiles nobody can see, and a
  // score written back would make it one; it stays as it is.
  if (!ist_tile_datei(gelesen)) {
    g_refused = true;
    keine_tile_datei_melden(file);
    return 0;
  }
  g_tile_anf = tiles;
  std::copy_n(tables.begin(), kTopFiveBytes, g_tf.begin());
  note_on_disk(std::move(gelesen));
  return 1;
}

namespace {

// The set and the tables into the file; the bytes written, or nothing when
// the file was not written.
std::optional<std::string> schreiben(const Schritte& s, const char* datei, int ch, const uint8_t* tiles,
                                     const uint8_t* tables) {
  if (!s.unit(ch == 0 ? kOpen : kCreate, datei, kOpenWrite, nullptr, 0)) return std::nullopt;
  if (!s.unit(kWrite, "", 0, const_cast<uint8_t*>(tiles), kTileSetBytes) ||
      !s.unit(kWrite, "", 0, const_cast<uint8_t*>(tables), kTopFiveBytes)) {
    // The file stays as it was before the open.
    s.unit(kClose, "", 0, nullptr, 0);
    return std::nullopt;
  }
  // The close puts the new contents in the old one's place: until it has
  // succeeded, nothing is saved.
  if (!s.unit(kClose, "", 0, nullptr, 0)) return std::nullopt;
  return as_bytes(tiles, kTileSetBytes) + as_bytes(tables, kTopFiveBytes);
}

void stp_schreiben(const Schritte& s) {
  // The setup file is rewritten in place, never created.
  if (!s.unit(kOpen, kSetupFile, kOpenWrite, nullptr, 0)) return;
  if (s.unit(kWrite, "", 0, g_stp.data(), 3) && !untitled())
    s.unit(kWrite, "", 0, g_filename.data(), kFileNameBytes);
  s.unit(kClose, "", 0, nullptr, 0);
}

enum class Zurueck { geschrieben, nicht, anderer_satz };

// Under the file's lock, which no message waits under.
Zurueck tabellen_unter_sperre(const Schritte& s, const char* datei) {
  const Gesperrt gesperrt(datei);
  std::string gelesen;
  if (!jetzt_lesen(s, datei, gelesen)) return Zurueck::nicht;
  // The set in memory may hold edits the player chose not to save: the
  // tables go with the set on disk, and only while it is the one they were
  // played on.
  const std::string satz = g_auf_platte.substr(0, kTileSetBytes);
  if (gelesen.substr(0, kTileSetBytes) != satz) return Zurueck::anderer_satz;
  std::array<uint8_t, kTileSetBytes> tiles{};
  std::copy(satz.begin(), satz.end(), tiles.begin());
  // Bytes a short file lacks read as they stood when the session began.
  TopFiveTables auf_platte = g_tf_anfang;
  if (gelesen.size() > satz.size())
    std::copy(gelesen.begin() + kTileSetBytes, gelesen.end(), auf_platte.begin());
  const TopFiveTables tables = merge_new_entries(auf_platte, g_tf_anfang, g_tf);
  auto geschrieben = schreiben(s, datei, 0, tiles.data(), tables.data());
  if (!geschrieben) return Zurueck::nicht;
  g_tf = tables;
  note_on_disk(std::move(*geschrieben));
  return Zurueck::geschrieben;
}

int tabellen_zurueck(const Schritte& s) {
  if (g_ct != 1 || untitled()) return 1;
  switch (tabellen_unter_sperre(s, g_filename.data())) {
    case Zurueck::geschrieben: return 1;
    case Zurueck::nicht: return 0;
    case Zurueck::anderer_satz:
      if (s.laut) {
        geaendert_melden(g_filename.data());
        g_ct = 0;  // told once: these scores have no file left to go into
      }
      return 0;
  }
  return 0;
}

}  // namespace

int savefile(const char* datei, int ch) {
  auto geschrieben = schreiben(kMitFenster, datei, ch, g_tile_anf.data(), g_tf.data());
  if (!geschrieben) return 0;
  note_on_disk(std::move(*geschrieben));
  return 1;
}

int load_stp() {
  if (file_unit(kOpen, kSetupFile, kOpenRead, nullptr, 0)) {
    // A read given up leaves the built-in setup and no name, not the bytes
    // it got before it failed.
    auto setup = g_stp;
    auto name = g_filename;
    if (file_unit(kRead, "", 0, setup.data(), 3)) {
      g_stp = setup;
      if (file_unit(kRead, "", 0, name.data(), kFileNameBytes)) g_filename = name;
    }
    file_unit(kClose, "", 0, nullptr, 0);
    make_setup_safe();
  }
  if (!file_unit(kOpen, kBeltFile, kOpenRead, nullptr, 0)) return 0;
  if (!file_unit(kRead, "", 0, g_all.data(), kBeltBytes)) {
    file_unit(kClose, "", 0, nullptr, 0);
    return 0;
  }
  make_belt_visible();
  return file_unit(kClose, "", 0, nullptr, 0);
}

void save_stp() { stp_schreiben(kMitFenster); }

void schreibrecht_pruefen() {
  // The tile file counts only when it would be written back: a set of the
  // user's, loaded from its file.
  const bool mit_tiles = g_filename[0] != '\0' && !untitled() && !g_auf_platte.empty();
  const char* datei = nullptr;
  if (const int e = pc::dos::writable(kSetupFile); e != 0 && e != ENOENT) {
    datei = kSetupFile;
  } else if (mit_tiles && pc::dos::writable(g_filename.data()) != 0) {
    datei = g_filename.data();
  }
  if (datei != nullptr)
    melden("Unable to write %s", datei, "in this folder. The setup", "and scores are not saved.", "OH", 27);
}

int score_write_back() { return tabellen_zurueck(kMitFenster); }

void keep_quietly() {
  // Not over a file the program has open, nor with a note of a disk error
  // for its next window.
  if (file_unit_busy()) return;
  const int err = g_err;
  stp_schreiben(kLeise);
  tabellen_zurueck(kLeise);
  g_err = err;
}

}  // namespace fw
