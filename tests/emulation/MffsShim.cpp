// Test support for the PowerPC build under qemu-ppc. The C library's maths
// routines read the floating-point status with mffscrni and its relatives,
// which processors before ISA 3.0 execute as plain mffs (the library then
// sets the rounding mode itself). qemu 7.2 raises an illegal instruction for
// them on every 32-bit CPU it models. This handler does what the hardware
// does: it rewrites each such instruction, once, into the mffs of the same
// target register and lets it run again. Any other illegal instruction
// takes the default action.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kPrimaryMask = 0xFC000000u, kPrimaryFp = 0xFC000000u;  // opcode 63
constexpr uint32_t kXoMask = 0x7FEu, kXoMffs = 583u << 1;
constexpr uint32_t kFrtMask = 0x03E00000u;
constexpr int kNip = 32;  // the instruction address in the saved registers

bool IsMffsFamily(uint32_t insn) { return (insn & kPrimaryMask) == kPrimaryFp && (insn & kXoMask) == kXoMffs; }

void Default(int sig) {
  signal(sig, SIG_DFL);  // returning re-executes the instruction and ends the process as before
}

void OnIllegal(int sig, siginfo_t*, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  auto* at = reinterpret_cast<uint32_t*>(uc->uc_mcontext.uc_regs->gregs[kNip]);
  uint32_t insn;
  std::memcpy(&insn, at, sizeof insn);
  const uint32_t mffs = kPrimaryFp | (insn & kFrtMask) | kXoMffs | (insn & 1u);  // the same target and Rc
  if (!IsMffsFamily(insn) || insn == mffs) return Default(sig);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1));
  if (mprotect(start, page, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return Default(sig);
  std::memcpy(at, &mffs, sizeof mffs);
  mprotect(start, page, PROT_READ | PROT_EXEC);
}

__attribute__((constructor)) void InstallMffsShim() {
  struct sigaction action = {};
  action.sa_sigaction = OnIllegal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGILL, &action, nullptr);
}

}  // namespace
