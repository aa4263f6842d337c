#pragma once

class QThreadPool;

namespace fw {

// A new thread pool for work that can take long (reading files, waiting on other programs).
// Such work stays off Qt's global pool: the raster engine paints tall fills there in pieces and
// waits for them, so a slow task on it would hold up the windows' paints.
//
// The pool lasts until the process ends and its threads never expire: a thread torn down as the
// process exits could still be freeing its own data while a test build's leak check runs.
QThreadPool& newLastingThreadPool();

}  // namespace fw
