#pragma once
// Handing work from a worker thread back to the main thread without the worker ever reading the
// application object: Qt clears that object while the program ends, and a worker that finishes just
// then would read it as it goes. Prepare, on the main thread, keeps what Post needs before a worker
// starts; once the application is going down, whatever is posted is dropped.
#include <functional>

namespace MainThread {

// Main thread only, before starting a worker that will Post.
void Prepare();

// Any thread: runs work on the main thread's event loop, after what is queued there already.
// Dropped (never run) before Prepare, and from the moment the application starts to go down.
void Post(std::function<void()> work);

} // namespace MainThread
