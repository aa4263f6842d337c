#include "core/lasting_thread_pool.h"

#include <QThreadPool>

namespace fw {

QThreadPool& newLastingThreadPool() {
    auto* pool = new QThreadPool;  // never deleted, see the header
    pool->setExpiryTimeout(-1);
    return *pool;
}

}  // namespace fw
