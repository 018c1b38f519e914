// Globals the dialog's controls share with its controller.
#ifndef TESSERLACE_DIALOG_DIALOGGLOBALS_H
#define TESSERLACE_DIALOG_DIALOGGLOBALS_H

struct PluginBundle;
namespace ui {
class Object;
}

// The plug-in's bundle; the dialog's images come from its resources.
extern PluginBundle* pluginBundle;
// The dialog controller while one exists; number fields send to it.
extern ui::Object* dialogMainControl;

#endif
