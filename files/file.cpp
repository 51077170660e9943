// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file.h"

#include <cstring>

#include "platform/dos.h"
#include "shell/shell.h"
#include "ui/console.h"
#include "ui/scree.h"

namespace fw {

// Runs one file step at a time on a single shared handle and asks the user what to do when it
// fails. file_unit calls perform, then fehler_floppy, which shows what handler noted in g_err
// during the DOS call; both windows offer a retry, which runs the same step again.
int g_err = 0;

namespace {

namespace dos = pc::dos;

// The one open file: its handle, and the name the failure window shows.
int hendel = -1;
char stdatei[kFileNameBytes] = "";
int bewegt = 0;  // bytes the last read or write moved
// A count, not a flag, so a step nested in another leaves the outer one still busy.
int im_schritt = 0;

struct ImSchritt {
  ImSchritt() { ++im_schritt; }
  ~ImSchritt() { --im_schritt; }
  ImSchritt(const ImSchritt&) = delete;
  ImSchritt& operator=(const ImSchritt&) = delete;
};

// Indexed by step code, so the order must follow kOpen to kCreate; six bytes hold five letters and
// the terminator.
constexpr char wort[5][6] = {"open", "read", "write", "close", "creat"};

int perform(char was, const char* datei, int modus, void* ptr, unsigned wieviel) {
  switch (was) {
    case kOpen:
      hendel = dos::open(datei, modus);
      return hendel;
    case kRead:
      return dos::read(hendel, ptr, wieviel);
    case kWrite:
      return dos::write(hendel, ptr, wieviel);
    case kClose:
      return dos::close(hendel);
    case kCreate:
      dos::_fmode = dos::kBinary;
      hendel = dos::creat(datei, dos::kPermRead | dos::kPermWrite);
      return hendel;
    default:
      return -1;
  }
}

}  // namespace

int file_unit(char was, const char* datei, int modus, void* ptr, unsigned wieviel) {
  const ImSchritt schritt;
  g_err = 0;
  // An empty name keeps the earlier one, so a failed read or close can still name its file.
  if (datei[0] != '\0') {
    // An 8.3 name fits; anything longer is cut rather than overrun.
    std::strncpy(stdatei, datei, sizeof stdatei - 1);
    stdatei[sizeof stdatei - 1] = '\0';
  }
  for (;;) {
    const int result = perform(was, datei, modus, ptr, wieviel);
    bool ok = result != -1;
    if (ok && (was == kRead || was == kWrite)) bewegt = result;
    // Asked before ok is looked at: a noted disk error overrules even a result that looks good.
    int disk = fehler_floppy();
    if (disk == 2) return 0;
    if (disk == 1) continue;
    if (ok) return 1;

    fenster(27, 9, 53, 16, 78, 1, 1, "Error");
    window(32, 11, 80, 25);
    cprintf("Unable to %s\n\rfile %s", wort[static_cast<int>(was)], stdatei);
    window(1, 1, 80, 25);
    int answer = menue_line(31, 15, "RAH", 4, 27);
    restore_fenster();
    if (answer != 1) return 0;
  }
}

int file_unit_moved() { return bewegt; }

bool file_unit_busy() { return im_schritt > 0; }

int fehler_floppy() {
  if (g_err == 0) return 0;
  fenster(25, 9, 56, 17, 78, 1, 1, "Error");
  int hilfe = 30;
  switch (g_err) {
    case 1:
      gotoxy(28, 12);
      cprintf("Disk %c: is write-protected", g_d);
      hilfe = 29;
      break;
    case 2:
      gotoxy(32, 12);
      cprintf("Drive %c: not ready", g_d);
      hilfe = 28;
      break;
    default:
      gotoxy(32, 12);
      cprintf("Error on drive %c:", g_d);
      break;
  }
  int answer = menue_line(31, 16, "RAH", 4, hilfe);
  // Cleared before returning, so a retry starts with no error noted.
  g_err = 0;
  restore_fenster();
  return answer == 1 ? 1 : 2;
}

int handler(int errval, int /*ax*/, int /*bp*/, int /*si*/) {
  // Only the low byte counts: 0x1302 gives 2, drive not ready.
  switch (errval & 0xFF) {
    case 0:
      g_err = 1;
      break;
    case 2:
      g_err = 2;
      break;
    default:
      g_err = 3;
      break;
  }
  dos::hardretn(0);
  return 0;
}

}  // namespace fw
