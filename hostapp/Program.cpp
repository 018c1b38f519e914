#include "hostapp/Program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include "hostapp/DocumentFiles.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/Folders.h"
#include "hostapp/HostSession.h"
#include "hostapp/HostThreads.h"
#include "hostapp/OutputFormats.h"
#include "hostapp/PluginModule.h"
#include "hostapp/ProgressBar.h"
#include "hostapp/SampleImage.h"
#include "hostapp/SvgPath.h"
#include "platform/ui/FontSetUp.h"

#ifndef TESSERLACE_DEFAULT_BUNDLE
#define TESSERLACE_DEFAULT_BUNDLE "plugins/Tesserlace.plugin"
#endif
#ifndef TESSERLACE_PROGRAM_VERSION
#define TESSERLACE_PROGRAM_VERSION "unknown"
#endif

namespace hostapp {

namespace {

constexpr size_t kMaxPathFile = 1 << 20;

// A failure with its message and exit code.
struct Outcome {
  int code = kExitOk;
  std::string message;
  bool ok() const { return code == kExitOk; }
};

Outcome Fail(int code, std::string message) { return Outcome{code, std::move(message)}; }

// `meanwhile` runs while the input's rows are decoded.
Outcome LoadDocument(const ProgramOptions& o, Document* doc, const std::function<void()>& meanwhile) {
  DocumentRequest req;
  req.cmyk = o.cmyk;
  req.depth = o.depth;
  std::string error;
  LayerImage base;
  if (o.input.empty()) {
    base.name = "Background";
    base.source = "the built-in picture";
    base.image = MakeSampleImage(o.width, o.height);
  } else {
    base.name = FileStem(o.input);
    base.source = o.input;
    base.file = o.input;  // read once, straight into the document
  }
  req.layers.push_back(std::move(base));
  for (const ProgramOptions::LayerFile& f : o.layers) {
    LayerImage l;
    l.name = FileStem(f.path);
    l.source = f.path;
    l.visible = f.visible;
    l.file = f.path;
    req.layers.push_back(std::move(l));
  }
  if (!o.selection.empty()) {
    req.hasSelection = true;
    req.selectionSource = o.selection;
    if (!ReadPng(o.selection, &req.selection, &error)) return Fail(kExitBadInput, error);
  }
  for (size_t i = 0; i < o.paths.size(); ++i) {
    std::string data = o.paths[i], source = "--path " + std::to_string(i + 1);
    if (!data.empty() && data[0] == '@') {
      source = data.substr(1);
      if (!ReadTextFile(source, kMaxPathFile, &data, &error)) return Fail(kExitBadInput, error);
    }
    DocumentPath p;
    p.name = i == 0 ? "Work Path" : "Path " + std::to_string(i);
    if (!ParseSvgPath(data, &p, &error)) return Fail(kExitBadInput, source + ": " + error);
    req.paths.push_back(std::move(p));
    req.pathSources.push_back(source);
  }
  if (!BuildDocument(std::move(req), doc, &error, meanwhile)) return Fail(kExitBadInput, error);
  return Outcome{};
}

Outcome LoadSettings(const ProgramOptions& o, const PluginModule& module, ActionDescriptor* d, bool* any) {
  std::vector<ParameterSpec> specs;
  std::string error;
  if (!ParseParameterList(module.Info("parameters"), &specs, &error))
    return Fail(kExitHostFailed, module.BundlePath() + "/Contents/Info: " + error);
  if (!o.play.empty() && !ReadDescriptorFile(o.play, d, &error)) return Fail(kExitBadInput, error);
  if (!o.preset.empty() && !ReadPresetFile(o.preset, module.Info("name"), specs, d, &error))
    return Fail(kExitBadInput, error);
  for (const std::string& s : o.settings)
    if (!ApplySetting(s, specs, d, &error)) return Fail(kExitBadInput, error);
  *any = !o.play.empty() || !o.preset.empty() || !o.settings.empty();
  return Outcome{};
}

// Outputs, then the record, are staged complete before any is put in place;
// the files beside the image go in before it, so that wherever the image is,
// they are whole. A failure withdraws what was put in place.
// `filesMade` runs once every file is made, before they are put in place.
Outcome WriteResults(const ProgramOptions& o, const Document& doc, const std::string* record,
                     const std::function<void()>& filesMade) {
  std::string error;
  MadeFolders folders;  // before the staged files: removed after them
  if (!folders.MakeFor(o.output)) return Fail(kExitHostFailed, "cannot create the folder of " + o.output);
  if (record) RemoveStaleTemporariesBeside(o.record);
  const bool cmyk = IsCmykMode(doc.mode);
  std::vector<const OutputFormat*> formats;
  for (const OutputFormat& f : OutputFormats())
    if (WritesFormat(f, cmyk)) formats.push_back(&f);
  for (const OutputFormat* f : formats) RemoveStaleTemporariesBeside(OutputPathFor(o.output, *f));
  // The files are made side by side (a CMYK document's PAM is mostly
  // writing, its PNG mostly compressing); the first failure in their order is told.
  std::vector<std::unique_ptr<StagedFile>> staged;
  std::vector<std::string> errors(formats.size());
  std::vector<char> made(formats.size(), 0);
  std::vector<std::exception_ptr> threw(formats.size());
  auto stage = [&](size_t i) {
    try {
      made[i] = formats[i]->stage(OutputPathFor(o.output, *formats[i]), doc, o.pngLevel, staged[i].get(), &errors[i]);
    } catch (...) {
      threw[i] = std::current_exception();
    }
  };
  for (size_t i = 0; i < formats.size(); ++i) staged.push_back(std::make_unique<StagedFile>());
  std::vector<std::thread> beside;
  for (size_t i = 1; i < formats.size(); ++i) {
    try {
      beside.emplace_back(stage, i);
    } catch (const std::system_error&) {  // no thread: made after the first
      break;
    }
  }
  stage(0);
  for (std::thread& t : beside) t.join();
  for (size_t i = 1 + beside.size(); i < formats.size(); ++i) stage(i);
  for (size_t i = 0; i < formats.size(); ++i) {
    if (threw[i]) std::rethrow_exception(threw[i]);
    if (!made[i]) return Fail(kExitHostFailed, errors[i]);
  }
  const bool besides = staged.size() > 1;
  if (record) {
    if (!folders.MakeFor(o.record)) return Fail(kExitHostFailed, "cannot create the folder of " + o.record);
    staged.push_back(std::make_unique<StagedFile>());
    if (!StageText(o.record, *record, staged.back().get(), &error)) return Fail(kExitHostFailed, error);
  }
  if (filesMade) filesMade();
  // The image being replaced goes before the new files beside it come: a
  // kill between the two then leaves those alone, never beside the image of
  // another run.
  if (besides) unlink(ResolveLinks(o.output).c_str());
  std::vector<StagedFile*> files;
  for (const auto& f : staged) files.push_back(f.get());
  if (!CommitAll(files.data(), files.size(), &error)) return Fail(kExitHostFailed, error);
  folders.Keep();
  return Outcome{};
}

// The file a path names, comparable across spellings: its device and inode
// where it exists, else its folder's real path and its name, through its
// symbolic links.
std::string FileIdentity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  const std::string file = ResolveLinks(path), folder = FolderOf(file);
  char* real = realpath(folder.c_str(), nullptr);
  const std::string where = real ? real : folder;
  std::free(real);
  return "path " + where + "/" + file.substr(file.find_last_of('/') + 1);
}

// Outputs that could only replace something that is not a file, or that
// name one file twice (one would silently replace the other), are refused
// before the filter runs.
Outcome CheckOutputs(const ProgramOptions& o, const std::string& registry, const std::string& registryOption) {
  struct Named {
    std::string option, path;
  };
  std::vector<Named> outputs;
  for (const OutputFormat& f : OutputFormats())
    if (WritesFormat(f, o.cmyk)) outputs.push_back({f.name, OutputPathFor(o.output, f)});
  if (!o.record.empty()) outputs.push_back({"--record", o.record});
  std::string error;
  for (const Named& n : outputs)
    if (!CheckOutputPath(n.path, &error)) return Fail(kExitBadInput, error);
  if (!registry.empty()) outputs.push_back({registryOption, registry});
  for (size_t i = 0; i < outputs.size(); ++i)
    for (size_t j = i + 1; j < outputs.size(); ++j)
      if (FileIdentity(outputs[i].path) == FileIdentity(outputs[j].path))
        return Fail(kExitBadInput, outputs[i].option + " " + outputs[i].path + " and " + outputs[j].option + " " +
                                       outputs[j].path + " name the same file; nothing was written");
  return Outcome{};
}

// The registry is a regular file or none yet (through its links). Only the
// default registry's own folder is made; a registry named elsewhere, or
// reached through a link, must be in a folder that exists.
Outcome CheckRegistry(const std::string& path, bool isDefault) {
  if (path.empty()) return Outcome{};
  const std::string file = ResolveLinks(path);
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) {
    if (isDefault && file == path) return Outcome{};  // a first run makes it and its folder
    const std::string folder = FolderOf(file);
    if (!IsFolder(folder))
      return Fail(kExitBadInput, "the registry " + path + (file == path ? "" : " (" + file + ")") + " is in a folder " +
                                     folder + " that does not exist; nothing was written");
    return Outcome{};  // a first run makes it
  }
  if (S_ISDIR(st.st_mode)) return Fail(kExitBadInput, "the registry " + path + " is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return Fail(kExitBadInput, "the registry " + path + " is not a regular file");
  return Outcome{};
}

// What the filter left behind after its run, for the user to see.
void ReportLeftovers(HostSession& s, FILE* err) {
  if (s.buffers().LiveCount()) std::fprintf(err, "tesserlace: warning: the filter left %zu buffers allocated\n", s.buffers().LiveCount());
  if (s.basic().Outstanding()) std::fprintf(err, "tesserlace: warning: the filter left %d suites acquired\n", s.basic().Outstanding());
  if (s.descriptors().LiveCount())
    std::fprintf(err, "tesserlace: warning: the filter left %zu action descriptors\n", s.descriptors().LiveCount());
  if (s.references().LiveCount())
    std::fprintf(err, "tesserlace: warning: the filter left %zu action references\n", s.references().LiveCount());
}

// The dialog shows on the display, or headless when TESSERLACE_DIALOG says
// which button to press; with neither nobody could answer it.
bool DialogCanRun() {
  const char* knob = std::getenv("TESSERLACE_DIALOG");
  if (knob && (std::strcmp(knob, "ok") == 0 || std::strcmp(knob, "cancel") == 0)) return true;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// The checks cost a fresh, poisoned copy of every delivery; a plain run
// does without them unless asked.
bool ChecksWanted(const ProgramOptions& o) {
  const char* env = std::getenv("TESSERLACE_CHECK");
  return o.check || (env && *env && std::strcmp(env, "0") != 0);
}

std::string RegistryPathFor(const ProgramOptions& o) {
  if (!o.registry.empty()) return o.registry;
  const char* env = std::getenv("TESSERLACE_REGISTRY");
  if (env && *env) return env;
  return DefaultRegistryPath();
}

// Where the registry's name came from, for messages.
std::string RegistryOptionFor(const ProgramOptions& o) {
  if (!o.registry.empty()) return "--registry";
  const char* env = std::getenv("TESSERLACE_REGISTRY");
  return env && *env ? "TESSERLACE_REGISTRY" : "the registry";
}

std::string KeyText(uint32_t key) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += static_cast<char>(key >> (8 * i));
  return s;
}

}  // namespace

std::string ListKeys(const std::map<std::string, std::string>& manifest, std::string* error) {
  std::vector<ParameterSpec> specs;
  const auto declared = manifest.find("parameters");
  if (!ParseParameterList(declared == manifest.end() ? std::string() : declared->second, &specs, error)) return {};
  char line[512];
  std::snprintf(line, sizeof line, "%-4s  %-5s  %-10s  %-22s  %s\n", "KEY", "KIND", "DEFAULT", "ALLOWED RANGE", "LABEL");
  std::string out = line;
  for (const ParameterSpec& s : specs) {
    // "parameter.KEY = DEFAULT MIN..MAX LABEL"; a manifest may leave it out.
    const std::string key = KeyText(s.key);
    const auto it = manifest.find("parameter." + key);
    std::string def = "-", range = "-", label;
    if (it != manifest.end()) {
      std::istringstream in(it->second);
      in >> def >> range;
      std::getline(in >> std::ws, label);
      const size_t dots = range.find("..");
      if (dots != std::string::npos) range = range.substr(0, dots) + " .. " + range.substr(dots + 2);
    }
    std::snprintf(line, sizeof line, "%-4s  %-5s  %-10s  %-22s  %s\n", key.c_str(), s.isFloat ? "float" : "int",
                  def.c_str(), range.c_str(), label.c_str());
    std::string row = line;
    row.erase(row.find_last_not_of(" \n") + 1);
    out += row + "\n";
  }
  return out;
}

int RunProgram(const ProgramOptions& o, FILE* out, FILE* err) {
  auto report = [&](const Outcome& r) {
    if (!r.message.empty()) std::fprintf(err, "tesserlace: %s\n", r.message.c_str());
    return r.code;
  };
  if (o.version) {
    std::fprintf(out, "tesserlace %s\n", TESSERLACE_PROGRAM_VERSION);
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::Load(o.plugin.empty() ? TESSERLACE_DEFAULT_BUNDLE : o.plugin, &error);
    if (!module) return report(Fail(kExitHostFailed, error));
    std::fprintf(out, "%s %s (%s)\n", module->Info("name").c_str(), module->Info("version").c_str(),
                 module->BundlePath().c_str());
    return kExitOk;
  }
  if (o.listKeys) {
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::Load(o.plugin.empty() ? TESSERLACE_DEFAULT_BUNDLE : o.plugin, &error);
    if (!module) return report(Fail(kExitHostFailed, error));
    const std::string list = ListKeys(module->InfoMap(), &error);
    if (list.empty()) return report(Fail(kExitHostFailed, module->BundlePath() + "/Contents/Info: " + error));
    std::fputs(list.c_str(), out);
    return kExitOk;
  }
  if (o.about) {
    if (!DialogCanRun()) return report(Fail(kExitBadInput, "--about needs a display: set DISPLAY, or TESSERLACE_DIALOG=ok or cancel"));
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::Load(o.plugin.empty() ? TESSERLACE_DEFAULT_BUNDLE : o.plugin, &error);
    if (!module) return report(Fail(kExitHostFailed, error));
    HostSession session(*module);
    const int16_t result = session.Call(filterSelectorAbout);
    if (!o.quiet) std::fprintf(out, "%-10s -> %d\n", SelectorName(filterSelectorAbout), result);
    return result == noErr ? kExitOk : report(Fail(kExitFilterFailed, "the About selector failed with result code " + std::to_string(result)));
  }
  std::vector<PickerAnswer> answers;
  for (const std::string& p : o.picker) {
    PickerAnswer a;
    if (!ParsePickerAnswer(p, &a)) return report(Fail(kExitBadInput, "--picker wants R,G,B (0..255) or cancel, not '" + p + "'"));
    answers.push_back(a);
  }
  if (o.dialog && !DialogCanRun())
    return report(Fail(kExitBadInput, "--dialog needs a display: set DISPLAY, or TESSERLACE_DIALOG=ok or cancel"));
  const std::string registryFile = RegistryPathFor(o);
  Outcome r = CheckOutputs(o, registryFile, RegistryOptionFor(o));
  if (!r.ok()) return report(r);
  const bool defaultRegistry = registryFile == DefaultRegistryPath() && o.registry.empty();
  r = CheckRegistry(registryFile, defaultRegistry);
  if (!r.ok()) return report(r);
  // The filter loads while the input decodes; a bad input is told first.
  const std::string bundle = o.plugin.empty() ? TESSERLACE_DEFAULT_BUNDLE : o.plugin;
  std::string error;
  std::unique_ptr<PluginModule> module;
  Document doc;
  r = LoadDocument(o, &doc, [&] {
    module = PluginModule::Load(bundle, &error);
    // A host's window system is up before a filter's dialog opens: here its
    // fonts are set up while the input decodes, not in the dialog's opening.
    if (o.dialog) ui::WarmUpFonts();
  });
  if (!r.ok()) return report(r);
  if (!module) return report(Fail(kExitHostFailed, error));
  if (!module->Info("modes").empty() && !module->SupportsMode(doc.mode))
    return report(Fail(kExitBadInput, module->Info("name") + " does not accept image mode " + std::to_string(doc.mode)));

  ActionDescriptor played;
  bool anyValues = false;
  r = LoadSettings(o, *module, &played, &anyValues);
  if (!r.ok()) return report(r);

  HostSession session(*module);
  session.SetChecks(ChecksWanted(o));
  session.SetDocument(std::move(doc));
  session.registry().SetMakesFolder(defaultRegistry);
  if (!session.registry().UseFile(registryFile, &error))
    std::fprintf(err, "tesserlace: warning: %s; starting with no stored values\n", error.c_str());
  // The registry changes only once the run's results are in place.
  session.registry().DeferSaving();
  for (const PickerAnswer& a : answers) session.colorServices().AddPickerAnswer(a);
  // Without the dialog a descriptor is always played, so the filter runs silently.
  if (o.dialog) session.PlayDescriptor(anyValues ? &played : nullptr, plugInDialogDisplay);
  else session.PlayDescriptor(&played, plugInDialogDontDisplay);

  ProgressBar bar(err, isatty(fileno(err)) != 0);
  session.SetProgressSink([&](int32_t done, int32_t total) { bar.Report(done, total); });
  const int16_t result = session.Run();
  bar.Finish();
  if (!o.quiet)
    for (const auto& [selector, code] : session.road()) std::fprintf(out, "%-10s -> %d\n", SelectorName(selector), code);
  ReportLeftovers(session, err);

  if (result == userCanceledErr) return report(Fail(kExitCancelled, "cancelled; nothing written"));
  // The filter's own way of saying what the host says for its allocations.
  if (result == memFullErr) return report(Fail(kExitHostFailed, "out of memory; nothing written"));
  if (result != noErr)
    return report(Fail(kExitFilterFailed, "the filter failed with result code " + std::to_string(result) + "; nothing written"));

  std::string recordText;
  if (!o.record.empty()) {
    ActionDescriptor recorded;
    if (!session.TakeRecordedDescriptor(&recorded, &error)) {
      if (!error.empty()) return report(Fail(kExitHostFailed, "the recorded descriptor does not parse: " + error));
      std::fprintf(err, "tesserlace: warning: the filter recorded no descriptor; %s holds none\n", o.record.c_str());
    }
    recordText = DescriptorFileText(recorded);
  }
  // Once its files are made the document is not read again: its memory
  // (a whole layer, freed page by page), and the mapping of the samples the
  // run replaced, go back on a thread of its own while the files are
  // flushed to the disk, rather than at the exit.
  std::thread releasing;
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{releasing};
  auto release = [&] {
    if (HostThreadCount() < 2) return;
    try {
      releasing = std::thread([doc = std::move(session.document()), old = session.TakeReplacedSamples()]() mutable {
        doc = Document();
        old.Clear();
      });
    } catch (const std::system_error&) {  // no thread: it goes at the exit
    }
  };
  r = WriteResults(o, session.document(), o.record.empty() ? nullptr : &recordText, release);
  if (!r.ok()) return report(r);
  // Last: a run killed before this point leaves the registry as it was.
  session.registry().SavePending();
  if (!session.registry().saveError().empty())
    std::fprintf(err, "tesserlace: warning: the registry was not saved: %s\n", session.registry().saveError().c_str());
  if (!o.quiet) std::fprintf(out, "wrote %s\n", o.output.c_str());
  return kExitOk;
}

}  // namespace hostapp
