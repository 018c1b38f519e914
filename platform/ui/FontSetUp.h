// The font machinery's process-wide state: made ready before the first
// window needs it, and handed back at exit.
#ifndef TESSERLACE_PLATFORM_UI_FONTSETUP_H
#define TESSERLACE_PLATFORM_UI_FONTSETUP_H

namespace ui {

// The font machinery keeps caches for the process's life; handing them back
// at exit keeps leak checkers quiet about what is not a leak.
void ReleaseFontCachesAtExit();

// Sets up the font configuration and loads the interface's fonts with their
// Latin glyphs' metrics: 10 to 20 ms that the first text measured waits for
// otherwise. A host calls it while it has other work (decoding its
// document), so that its first window opens without that wait.
void WarmUpFonts();

}  // namespace ui

#endif
