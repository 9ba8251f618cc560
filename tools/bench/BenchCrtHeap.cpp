// Linked into the table benchmarks: with QAL_BENCH_HEAP=crt in the environment the program's
// operator new and delete go to the C runtime's heap (malloc and free), as before the framework had
// a memory manager of its own, so that one build runs both ways on the same machine state.
#include <cstdlib>
#include <string_view>

#include "framework/MemoryManager.h"

namespace benchcrtheap {

void* CrtGetMem(std::size_t Size) { return std::malloc(Size ? Size : 1); }
// Blocks taken before the switch go back where they came from.
void CrtFreeMem(void* P) {
  if (IsSmallBlock(P)) SysFreeMem(P);
  else std::free(P);
}

[[maybe_unused]] const bool Installed = [] {
  const char* Heap = std::getenv("QAL_BENCH_HEAP");
  if (Heap && std::string_view(Heap) == "crt") SetMemoryManager({CrtGetMem, CrtFreeMem});
  return true;
}();

}  // namespace benchcrtheap
