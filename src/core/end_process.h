#pragma once

namespace fw {

// Ends the process now, with `code`, the way every program of forkwise ends: standard output
// and error flushed, then no static destructors and no waiting for worker threads (a browser
// discovery stuck on a profile file, an idle pool thread). What must last is committed before.
//
// In a build with LeakSanitizer the leak check still runs, first: it is the one the normal end
// would have run, taken while the worker threads are alive and idle rather than half torn down.
[[noreturn]] void endProcess(int code);

}  // namespace fw
