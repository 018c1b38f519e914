// The pull-model drag of the light picker and the angle dial: inside the
// mouse-down, every drag and the release move the marker; the release moves
// it once more after the drag has ended, so that the mirror outlet learns
// the value.
#ifndef TESSERLACE_DIALOG_DRAGTRACKING_H
#define TESSERLACE_DIALOG_DRAGTRACKING_H

#include <functional>
#include <memory>

#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

// `move` gets the point in the view's own coordinates; `isScrolled` is 1
// while the drag lasts. True when the drag ended with the release; false
// when the view has no window, the window went, or the view itself was
// freed meanwhile (then nothing of it is touched).
bool TrackMouseDrag(ui::View& view, unsigned char& isScrolled, const std::function<void(float x, float y)>& move);
// After a release: the single-click window opens anew for `seconds` (a
// pending one is dropped), and a second click may break it again; when it
// closes, `closed` runs.
void OpenClickWindow(std::shared_ptr<ui::Timer>& timer, int& timesIsBroken, double seconds,
                     std::function<void()> closed);

#endif
