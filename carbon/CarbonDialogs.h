// The four Carbon dialogs, with the contracts of their Cocoa twins: the
// About box, the range editor, the yes/no question and the preset name.
#ifndef TESSERLACE_CARBON_CARBONDIALOGS_H
#define TESSERLACE_CARBON_CARBONDIALOGS_H

#include <cstdint>

#include "host/PresetLists.h"
#include "platform/ui/carbon/CarbonEvents.h"

namespace carbon {

class TPictCtr;

void ShowAboutDlg();
// 1 after OK with the three references holding the edited values; 0 with
// them unchanged otherwise.
int32_t ShowRangeDlg(int isInteger, float& value, float& min, float& max, float allowedMin, float allowedMax);
// 1 for Yes; 0 for No, the close box, or no window.
unsigned char YesNoAlert(const char* text);
// -1 without the plug-in's bundle, 0 cancelled (or no window), 1 a new name,
// 2 replace the preset of that name; `name` holds `capacity` bytes.
int32_t GetSaveName(char* name, PresetListKind kind, size_t capacity);

// The About box's picture and host-name link: alive while the plug-in is.
TPictCtr& AboutImage();
TPictCtr& AboutLink();

OSStatus AboutDialogEventHandler(EventHandlerCallRef, EventRef, void*);
OSStatus RangeEditEventHandler(EventHandlerCallRef, EventRef, void*);
OSStatus EditEventHandler(EventHandlerCallRef, EventRef, void*);
OSStatus YesNoDialogEventHandler(EventHandlerCallRef, EventRef, void*);
OSStatus SaveDialogEventHandler(EventHandlerCallRef, EventRef, void*);

// Makes the glue (host/DialogGlue.h) show these dialogs: the About box, the
// yes/no question and the preset name.
void InstallCarbonDialogGlue();

}  // namespace carbon

#endif
