// SPDX-License-Identifier: GPL-2.0-or-later
// What the page does for the program (page.h); the page's own part is in
// page.js (fwPage).
mergeInto(LibraryManager.library, {
  fw_page_show: function(rgba, top, bottom) { fwPage.show(rgba, top, bottom); },

  fw_page_sleep__deps: ['$Asyncify'],
  fw_page_sleep: function(timeoutMs) {
    return Asyncify.handleSleep(function(wakeUp) { fwPage.sleep(timeoutMs, wakeUp); });
  },

  fw_page_store__deps: ['$Asyncify'],
  fw_page_store: function() {
    return Asyncify.handleSleep(function(wakeUp) { fwPage.store(wakeUp); });
  },

  fw_page_audio: function(on) { return fwPage.audio(on); },

  fw_page_visible: function() { return document.visibilityState === 'hidden' ? 0 : 1; },

  fw_page_running: function(running) { fwPage.running(running); },

  fw_page_playing: function(playing) { fwPage.playing(playing); },
});
