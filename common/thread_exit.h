// Releasing a thread's own resources when it ends.
#pragma once

namespace vget {

// Calls release(value) on the calling thread when it ends. For per-thread resources kept
// behind a plain thread_local pointer: MinGW frees thread_local storage before it runs the
// destructors of thread_local objects, so those cannot own anything there.
void release_at_thread_exit(void (*release)(void*), void* value);

}  // namespace vget
