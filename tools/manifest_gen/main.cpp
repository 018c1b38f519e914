// Writes the filter bundle's manifest: the configured head (identifier,
// library, modes, ...) followed by the settings lines, made from the
// parameter table so that the manifest cannot drift from it.
//   manifest_gen HEAD OUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/Params.h"

namespace {

// Integers exactly, fractions in their shortest form; C locale (no setlocale).
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

const char* KindName(ParamKind kind) { return kind == ParamKind::Float ? "float" : "int"; }

std::string SettingsLines() {
  std::ostringstream out;
  out << "# The scripting parameters: four-character keys with their kinds, in the record's key order.\n"
      << "parameters =";
  for (const ParamKey& k : kParamKeys) out << ' ' << k.text << ':' << KindName(k.kind);
  out << "\n# Each parameter for a user of the host: default, allowed range and label.\n";
  for (const ParamKey& k : kParamKeys)
    out << "parameter." << k.text << " = " << Number(k.defaultValue) << ' ' << Number(k.allowedMin) << ".."
        << Number(k.allowedMax) << ' ' << k.label << '\n';
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: manifest_gen HEAD OUT\n");
    return 2;
  }
  std::ifstream head(argv[1], std::ios::binary);
  if (!head) {
    std::fprintf(stderr, "manifest_gen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << head.rdbuf();
  // Aside and renamed, so that a failed run leaves no half manifest that the
  // build would take for up to date.
  const std::string aside = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << text.str() << SettingsLines();
    if (!out.flush()) {
      std::fprintf(stderr, "manifest_gen: cannot write %s\n", aside.c_str());
      return 1;
    }
  }
  if (std::rename(aside.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "manifest_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
