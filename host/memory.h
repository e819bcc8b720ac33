// How the process keeps the memory it frees.
#pragma once

#include <malloc.h>

namespace host {

// What the program frees is kept for its next allocations rather than handed back to
// the system as soon as the top of the heap is free: a long print or export frees and
// asks again for the same megabytes at every page, and handing them back cost it about
// a tenth of its time in the system (the heap shrunk, then each page touched again).
// Up to 64 MB freed stays with the process. Called once, at its start. It holds for the
// C library's allocator; the one the program is linked with where it is found (see
// CMakeLists.txt) keeps freed memory by itself and takes the call as a no-op.
inline void keepFreedMemory() { mallopt(M_TRIM_THRESHOLD, 64 << 20); }

}  // namespace host
