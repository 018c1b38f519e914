/*
 * Turns the argument list into a ProgramOptions and holds the help text. ParseCommandLine walks
 * the arguments once from left to right, writes each option straight into the caller's structure
 * and stops at the first error with a message and an exit code, so after a failure the structure
 * may be partly filled. The size limit depends on the colour mode as well, so it is tested after
 * the loop. File names, settings, paths and picker answers are stored as text, without being
 * opened or parsed here.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostapp/Document.h"
#include "hostapp/OutputFormats.h"
#include "hostapp/Program.h"

namespace hostapp {

namespace {

// Nothing links this text to the parser: an option added to or changed in ParseCommandLine needs
// its lines here edited by hand.
const char kUsageOptions[] =
    "\n"
    "  -o, --output FILE      where the result goes (written whole or not at all)\n"
    "  --plugin BUNDLE        the filter bundle to load (default: the built one)\n"
    "  --mode rgb|cmyk        the document's colour mode (default rgb)\n"
    "  --depth 8|16           bits a sample (default: 16 when an input PNG has 16 bits)\n"
    "  --layer FILE           a layer above the input (repeatable); the topmost is filtered\n"
    "  --hidden-layer FILE    the same, but hidden\n"
    "  --selection MASK.png   a selection (255 = selected); the filter works on its bounds\n"
    "  --path SVGDATA|@FILE   a path from SVG path data (M L C Z, absolute and relative);\n"
    "                         repeatable, the first is the work path\n"
    "  --preset FILE          play the values of a preset file\n"
    "  --play FILE            play a recorded descriptor\n"
    "  --set KEY=VALUE        play one value by its four-character key (repeatable;\n"
    "                         tesserlace --keys lists the keys)\n"
    "  --about                show the filter's About box (sends only that selector;\n"
    "                         on DISPLAY, or headless with TESSERLACE_DIALOG set)\n"
    "  --keys                 list the filter's settings: key, kind, default, allowed\n"
    "                         range and label; runs nothing\n"
    "  --record FILE          record the descriptor the filter writes\n"
    "  --dialog               let the filter show its dialog (on DISPLAY; headless with\n"
    "                         TESSERLACE_DIALOG=ok|cancel, which presses that button)\n"
    "  --registry FILE        the registry file (default $TESSERLACE_REGISTRY, else\n"
    "                         $XDG_CONFIG_HOME/tesserlace/registry or ~/.config/tesserlace/registry)\n"
    "  --picker R,G,B|cancel  the colour picker's next answer (repeatable; none left: cancel)\n"
    "  --size WxH             size of the built-in picture (default 640x480)\n"
    "  --png-level 0..9       zlib level of the PNG output (default 1: fast)\n"
    "  -q, --quiet            print no selector results\n"
    "  --check                the host's checks: fresh, poisoned buffers for every delivery\n"
    "                         (also TESSERLACE_CHECK=1)\n"
    "  --version              the program's version and the filter bundle's\n"
    "  -h, --help             this text\n"
    "\n"
    "Exit codes: 0 done, 1 the filter failed (its result code is printed), 2 bad\n"
    "command line or input (also a selection that selects nothing), 3 cancelled,\n"
    "4 the filter could not be loaded, ran out of memory, or the output not written.\n";

// "at most 100000 pixels a side and 357913941 pixels": what one layer holds.
std::string DocumentLimitText(bool cmyk) {
  // Two bytes a sample are counted at either depth, so the limit depends on the mode alone: CMYK
  // gets 2147483648 / 8 = 268435456 pixels.
  const uint64_t pixels = kMaxDocumentBytes / (2 * (cmyk ? 4 : 3));
  return "at most " + std::to_string(kMaxDocumentSide) + " pixels a side and " + std::to_string(pixels) +
         " pixels in all in " + (cmyk ? "CMYK" : "RGB");
}

}  // namespace

const char* Usage() {
  // Built on the first call and kept for the life of the program, so the pointer returned stays
  // valid for the caller.
  static const std::string text =
      "usage: tesserlace [INPUT.png] [-o OUTPUT.png] [options]\n"
      "Runs the filter over a document made from INPUT (without one, a built-in picture)\n"
      "with the last-used values and no dialog, and writes the filtered layer to OUTPUT\n"
      "(default out/tesserlace.png; " + OutputFilesText() + ").\n" + kUsageOptions;
  return text.c_str();
}

int ParseCommandLine(int argc, char** argv, ProgramOptions* o, bool* help, std::string* error) {
  *help = false;
  // Keeps the size as text for the limit message; it starts from the preset size so that the
  // message has one even without --size.
  std::string sizeGiven = std::to_string(o->width) + "x" + std::to_string(o->height);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument whatever it looks like and advances the loop's index past it, so the
    // loop does not read it again as an option: "-o --quiet" names an output file "--quiet". It
    // fails only at the end of the list.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    // Asking for help does not end the parse: later arguments are still checked, and a bad one
    // still returns an error.
    if (a == "-h" || a == "--help") {
      *help = true;
    } else if (a == "-q" || a == "--quiet") {
      o->quiet = true;
    } else if (a == "--check") {
      o->check = true;
    } else if (a == "--keys") {
      o->listKeys = true;
    } else if (a == "--about") {
      o->about = true;
    } else if (a == "--version") {
      o->version = true;
    } else if (a == "--dialog") {
      o->dialog = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(&o->output)) return kExitBadInput;
    } else if (a == "--plugin") {
      if (!value(&o->plugin)) return kExitBadInput;
    } else if (a == "--mode") {
      if (!value(&v)) return kExitBadInput;
      // The comma operator stores the message first and then yields the exit code as the returned
      // value; the other one-line errors below work the same way.
      if (v != "rgb" && v != "cmyk") return *error = "--mode wants rgb or cmyk, not '" + v + "'", kExitBadInput;
      o->cmyk = v == "cmyk";
    } else if (a == "--depth") {
      if (!value(&v)) return kExitBadInput;
      if (v != "8" && v != "16") return *error = "--depth wants 8 or 16, not '" + v + "'", kExitBadInput;
      // The text is exactly "8" or "16" by now, so atoi has no bad input to hide.
      o->depth = std::atoi(v.c_str());
    } else if (a == "--layer" || a == "--hidden-layer") {
      if (!value(&v)) return kExitBadInput;
      // Both options feed one list, which keeps the order of the command line across shown and
      // hidden layers; the flag is true only for --layer.
      o->layers.push_back(ProgramOptions::LayerFile{v, a == "--layer"});
    } else if (a == "--selection") {
      if (!value(&o->selection)) return kExitBadInput;
    } else if (a == "--path") {
      if (!value(&v)) return kExitBadInput;
      o->paths.push_back(v);
    } else if (a == "--preset") {
      if (!value(&o->preset)) return kExitBadInput;
    } else if (a == "--play") {
      if (!value(&o->play)) return kExitBadInput;
    } else if (a == "--set") {
      if (!value(&v)) return kExitBadInput;
      o->settings.push_back(v);
    } else if (a == "--record") {
      if (!value(&o->record)) return kExitBadInput;
    } else if (a == "--registry") {
      if (!value(&o->registry)) return kExitBadInput;
      if (o->registry.empty()) return *error = "--registry needs a file", kExitBadInput;
    } else if (a == "--picker") {
      if (!value(&v)) return kExitBadInput;
      o->picker.push_back(v);
    } else if (a == "--png-level") {
      if (!value(&v)) return kExitBadInput;
      char tail = 0;
      // Exactly one field must match: "5" gives 1, "5x" gives 2 because of the tail, and "x" gives
      // 0. The number is stored before its range is tested, so a refused 12 is left in the
      // options.
      if (std::sscanf(v.c_str(), "%d%c", &o->pngLevel, &tail) != 1 || o->pngLevel < 0 || o->pngLevel > 9)
        return *error = "--png-level wants 0..9, not '" + v + "'", kExitBadInput;
    } else if (a == "--size") {
      if (!value(&v)) return kExitBadInput;
      char tail = 0;
      // "640x480" matches two fields and passes; "640" matches one and "640x480px" three, so both
      // are refused. Upper limits wait for the check after the loop.
      if (std::sscanf(v.c_str(), "%dx%d%c", &o->width, &o->height, &tail) != 2 || o->width < 1 || o->height < 1)
        return *error = "--size wants WxH, not '" + v + "'", kExitBadInput;
      sizeGiven = v;
    } else if (!a.empty() && a[0] == '-') {
      *error = "unknown option " + a;
      return kExitBadInput;
    } else if (o->input.empty()) {
      o->input = a;
    } else {
      *error = "more than one input (" + o->input + ", " + a + "); use --layer for more layers";
      return kExitBadInput;
    }
  }
  // The one limit of a document (its mode is known only now).
  size_t bytes = 0;
  // Sides are tested before the byte count. Since --mode may follow --size, testing earlier could
  // use the wrong channel count: 18000x18000 needs 1944000000 bytes in RGB and fits, but
  // 2592000000 in CMYK and is refused.
  if (o->width > kMaxDocumentSide || o->height > kMaxDocumentSide ||
      !CheckedImageBytes(o->width, o->height, o->cmyk ? 4 : 3, 2, kMaxDocumentBytes, &bytes))
    return *error = "--size " + sizeGiven + " is larger than a document can be (" + DocumentLimitText(o->cmyk) + ")",
           kExitBadInput;
  return kExitOk;
}

}  // namespace hostapp
