/*
 * Holds the search's fixed data: two version tables, a list of names, message texts and folder
 * names. Each table row carries a code, and FoundLine turns that same code into the question's
 * first line, so a new code needs a case there as well as a row.
 */
#include "installer/core/PhotoshopVersions.h"

// The "Photoshop CC" row must end the name because that text also begins "Photoshop CC 2017",
// which has no row here. The 2015 row has no such limit, so "Photoshop CC 2015.5" contains its
// pattern and fits code 9.
const PhotoshopVersion kDeepVersions[] = {
    {10, {"Photoshop CC 2016", "Photoshop CC2016"}, false, PluginsStep::Plugins},
    {9, {"Photoshop CC 2015", "Photoshop CC2015"}, false, PluginsStep::Plugins},
    {8, {"Photoshop CC 2014", "Photoshop CC2014"}, false, PluginsStep::Plugins},
    {7, {"Photoshop CC", "PhotoshopCC"}, true, PluginsStep::Plugins},
    {6, {"Photoshop CS6", "Photoshop CS 6"}, false, PluginsStep::PluginsFilters},
    {5, {"Photoshop CS5", "Photoshop CS 5"}, false, PluginsStep::PluginsFilters},
    {4, {"Photoshop CS4", nullptr}, false, PluginsStep::PluginsFilters},
    {3, {"Photoshop CS3", nullptr}, false, PluginsStep::PluginsFilters},
    {2, {"Photoshop CS2", nullptr}, false, PluginsStep::PluginsFilters},
};
// Counted here because the header declares the array without a size, so sizeof cannot be used on
// it elsewhere.
const size_t kDeepVersionCount = sizeof kDeepVersions / sizeof kDeepVersions[0];

const QuickVersion kQuickVersions[] = {
    {"Photoshop CC 2016", 10, PluginsStep::Plugins, false},
    {"Photoshop CC 2015", 9, PluginsStep::Plugins, false},
    {"Photoshop CC 2014", 8, PluginsStep::Plugins, false},
    {"Photoshop CC", 7, PluginsStep::Plugins, true},
    {"Photoshop CS6", 6, PluginsStep::Plugins, false},
    {"Photoshop CS5", 5, PluginsStep::PluginsFilters, false},
};
const size_t kQuickVersionCount = sizeof kQuickVersions / sizeof kQuickVersions[0];

// Longer names stand before those they contain: "Photoshop CC 2015.5" before "Photoshop CC 2015",
// and "Photoshop CC" last.
const char* const kSharedFolderVersions[] = {"Photoshop CC 2017", "Photoshop CC 2015.5",
                                             "Photoshop CC 2015", "Photoshop CC 2014",
                                             "Photoshop CC"};
const size_t kSharedFolderVersionCount =
    sizeof kSharedFolderVersions / sizeof kSharedFolderVersions[0];

const char* FoundLine(int8_t code, bool quick) {
  switch (code) {
    case 2: return "Adobe Photoshop CS2 was found \n";
    case 3: return "Adobe Photoshop CS3 was found \n";
    case 4: return "Adobe Photoshop CS4 was found \n";
    case 5: return "Adobe Photoshop CS5 was found \n";
    case 6: return "Adobe Photoshop CS6 was found \n";
    case 7: return "Adobe Photoshop CC was found \n";
    case 8: return "Adobe Photoshop CC 2014 was found \n";
    case 9: return quick ? "Adobe Photoshop CC2015 was found \n" : "Adobe Photoshop CC 2015 was found \n";
    case 10: return quick ? "Adobe Photoshop CC2016 was found \n" : "Adobe Photoshop CC 2016 was found \n";
    // Codes 0, 1 and -1 end here with an empty text, not null.
    default: return "";
  }
}

const char kInstallHereQuestion[] = "Do you want to install the plug-in here?\n\n";
const char kDefaultFolder[] = "Applications/Quillmark";
const char kPluginBundleName[] = "StonefoldPremium.plugin";
const char kPluginFolderName[] = "Quillmark";
const char AppEx[] = ".app";
const char PlugIns[] = "Plug-Ins";
